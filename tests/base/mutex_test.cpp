#include "base/mutex.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/event.h"

using namespace VeskGameSDK4th::Base;

namespace {
std::string UniqueName(const char* what) {
  return std::string("vesk-test\\") + what + "\\" + std::to_string(::getpid());
}
}  // namespace

TEST(Mutex, FirstCreatorOwnsItAndASecondHandleFindsItExisting) {
  const std::string name = UniqueName("create");
  CMutex first, second;
  EXPECT_EQ(first.Create(name.c_str()), 1);
  EXPECT_EQ(second.Create(name.c_str()), 2);
  first.Close();
  second.Close();
  CMutex again;
  EXPECT_EQ(again.Create(name.c_str()), 1);  // nobody holds the name any more
}

TEST(Mutex, SectionOnAnOwnedNameWaitsUntilTheOwnerCloses) {
  const std::string name = UniqueName("section");
  CMutexSection owner;
  ASSERT_TRUE(owner.Enter(name.c_str()));
  CEventManual trying;
  std::atomic<bool> entered{false};
  std::thread other([&] {
    CMutexSection section;
    trying.Set();
    entered = section.Enter(name.c_str());
    section.Leave();
  });
  trying.Wait(INFINITE);
  EXPECT_FALSE(entered.load());
  owner.Leave();
  other.join();
  EXPECT_TRUE(entered.load());
}

TEST(Mutex, NamesMapToPrivateLockFiles) {
  const std::string a = platform::NamedMutexPath("C:/GAME/APP.EXE");
  EXPECT_NE(a, platform::NamedMutexPath("C:/GAME/APP2.EXE"));
  EXPECT_EQ(a, platform::NamedMutexPath("C:/GAME/APP.EXE"));
  EXPECT_EQ(a.find('\\'), std::string::npos);
  const std::string name = UniqueName("file");
  CMutex m;
  ASSERT_EQ(m.Create(name.c_str()), 1);
  EXPECT_EQ(::access(platform::NamedMutexPath(name.c_str()).c_str(), R_OK | W_OK), 0);
}

TEST(Mutex, UnnamedMutexIsReentrantForItsOwner) {
  HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT); }).join();
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  std::thread([&] {
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    ReleaseMutex(m);
  }).join();
  CloseHandle(m);
}
