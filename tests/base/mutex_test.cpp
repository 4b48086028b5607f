/*
 * Checks named mutexes, which are backed by lock files, and the section class that waits on them.
 * Creating a name reports 1 for a new mutex and 2 for an existing one; the name lives until its
 * last handle is closed, and the lock file goes with it. Other tests cover where that file is
 * placed, depending on environment variables, and the per-thread ownership of an unnamed mutex.
 */
#include "base/mutex.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/event.h"

using namespace VeskGameSDK4th::Base;

namespace {
// The process id keeps test runs at the same time from meeting on one name. The backslashes also
// exercise the mapping to a file name.
std::string UniqueName(const char* what) {
  return std::string("vesk-test\\") + what + "\\" + std::to_string(::getpid());
}
}  // namespace

TEST(Mutex, FirstCreatorOwnsItAndASecondHandleFindsItExisting) {
  const std::string name = UniqueName("create");
  CMutex first, second;
  EXPECT_EQ(first.Create(name.c_str()), 1);
  EXPECT_EQ(second.Create(name.c_str()), 2);
  // Both handles must close before the name is free; one left open would make the last Create
  // return 2.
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
  // Holds however the threads are scheduled: whether or not the other thread has reached Enter
  // yet, the owner has not left.
  EXPECT_FALSE(entered.load());
  owner.Leave();
  // Only after the join is it certain that the other thread has stored its result.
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

TEST(Mutex, LockFileLivesInTheRuntimeFolderAndGoesWithTheLastHandle) {
  // A writable array, because mkdtemp puts the real name in place of the X characters.
  char folder[] = "/tmp/vesk_runtime_XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied before setenv runs, which may invalidate the pointer from getenv. Later the pointer
  // serves only to tell whether the variable was set.
  const std::string saved_value = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", folder, 1);
  const std::string name = UniqueName("runtime");
  const std::string path = platform::NamedMutexPath(name.c_str());
  // A search from the end limited to position 0 is a test for a prefix.
  EXPECT_EQ(path.rfind(std::string(folder) + "/", 0), 0u) << path;
  {
    CMutex owner, other;
    ASSERT_EQ(owner.Create(name.c_str()), 1);
    ASSERT_EQ(other.Create(name.c_str()), 2);
    owner.Close();
    EXPECT_EQ(::access(path.c_str(), F_OK), 0);  // another handle still holds the name
    other.Close();
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
    CMutex again;
    // The file was deleted with the last handle, so the name counts as new and is created afresh.
    // Leaving the block removes it once more.
    EXPECT_EQ(again.Create(name.c_str()), 1);
  }
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
  // Without the variable (or with one that cannot be written) the files go
  // to the user's application-data folder, never to a folder all users share.
  const char* data = std::getenv("XDG_DATA_HOME");
  const std::string saved_data = data ? data : "";
  const std::string data_home = std::string(folder) + "/data";
  ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  // The first round has no runtime folder variable, the second names a folder that does not exist;
  // both must fall back to the data home.
  for (bool set : {false, true}) {
    if (set) ::setenv("XDG_RUNTIME_DIR", (std::string(folder) + "/missing").c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    const std::string fallback = platform::NamedMutexPath(name.c_str());
    EXPECT_EQ(fallback.rfind(data_home + "/vesk-mutex-", 0), 0u) << fallback;
    // Destroyed at the end of each round, which frees the name so that the next round can get 1
    // again.
    CMutex owner, other;
    EXPECT_EQ(owner.Create(name.c_str()), 1);
    EXPECT_EQ(other.Create(name.c_str()), 2);
  }
  // The environment belongs to the whole process, so both variables are put back, or unset if they
  // were not there before.
  if (data) ::setenv("XDG_DATA_HOME", saved_data.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
  if (saved) ::setenv("XDG_RUNTIME_DIR", saved_value.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
  ::rmdir(data_home.c_str());
  ::rmdir(folder);
}

TEST(Mutex, UnnamedMutexIsReentrantForItsOwner) {
  // TRUE makes this thread the owner from the start. With the wait below it holds the mutex twice,
  // so two releases succeed and the third fails.
  HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  // Ownership belongs to a thread, so the refusal can be seen only from another one.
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
