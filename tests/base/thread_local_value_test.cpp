/*
 * Checks per-thread values and the manager that lists them, the nesting of COM initialisation, and
 * the one-time building of singletons. The COM tests each run on a fresh thread, because the call
 * counts and the forced result belong to the calling thread.
 */
#include "base/thread_local_value.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/com_initialize.h"
#include "base/singleton.h"
#include "platform/win32/com.h"

using namespace VeskGameSDK4th::Base;

TEST(ThreadLocalValue, EachThreadSeesOnlyItsOwnValue) {
  ThreadLocal<int> value;
  EXPECT_EQ(value.Get(), nullptr);
  value.Set(7);
  std::thread([&] {
    EXPECT_EQ(value.Get(), nullptr);
    value.Set(9);
    EXPECT_EQ(*value.Get(), 9);
    // Drops this thread's value only; the 7 set by the outer thread is still there after the join.
    value.Release();
    EXPECT_EQ(value.Get(), nullptr);
  }).join();
  ASSERT_NE(value.Get(), nullptr);
  EXPECT_EQ(*value.Get(), 7);
  value.Set(8);
  EXPECT_EQ(*value.Get(), 8);
  value.ReleaseAll();
  EXPECT_EQ(value.Get(), nullptr);
}

TEST(ThreadLocalValue, RegistersWithTheManagerUntilDetached) {
  ThreadLocalManager* manager = ThreadLocalManager::GetInstance();
  const std::size_t before = manager->GetCount();
  {
    ThreadLocal<int> value;
    EXPECT_EQ(manager->GetCount(), before + 1);
  }
  EXPECT_EQ(manager->GetCount(), before);
  ThreadLocalBase* gone = nullptr;
  {
    ThreadLocal<int> value;
    gone = &value;
    // A detached value no longer unregisters in its destructor, which is why the count stays one
    // higher.
    manager->DetachAll();
  }
  EXPECT_EQ(manager->GetCount(), before + 1);  // detached: left registered
  // The object is already destroyed; this takes its leftover entry out of the shared manager.
  manager->Unregister(gone);
}

TEST(Com, NestedCallsReachThePlatformOnlyAtTheOutermostPair) {
  std::thread([] {
    EXPECT_TRUE(InitializeCom());
    EXPECT_TRUE(InitializeCom());
    UninitializeCom();
    UninitializeCom();
    UninitializeCom();  // nothing left to undo
    platform::ComCalls calls = platform::ComCallsOnThisThread();
    EXPECT_EQ(calls.initialize, 1);
    EXPECT_EQ(calls.uninitialize, 1);
  }).join();
}

TEST(Com, RefusedInitialisationLeavesNothingToUndo) {
  std::thread([] {
    platform::SetCoInitializeResultOnThisThread(RPC_E_CHANGED_MODE);
    EXPECT_FALSE(InitializeCom());
    UninitializeCom();
    EXPECT_EQ(platform::ComCallsOnThisThread().uninitialize, 0);
  }).join();
}

namespace {
struct Slow {
  static inline std::atomic<int> built{0};
  // Yielding during construction gives the other threads a chance to ask for the instance before
  // it is finished.
  Slow() {
    ++built;
    std::this_thread::yield();
  }
};
}  // namespace

TEST(Singleton, ConcurrentFirstCallsBuildOneInstance) {
  std::vector<std::thread> threads;
  std::vector<Slow*> seen(8);
  // Sized before the threads start, and each thread writes only its own element, so no lock is
  // needed.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = CSingleton<Slow>::GetInstance(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(Slow::built.load(), 1);
  for (Slow* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_NE(GetSingletonLock(), nullptr);
}

TEST(Singleton, StartUpThreadRandIsSeededWithTheFixedSeed) {
  // Nothing in this program calls rand before main, so the start-up seeding is
  // all that has happened to the main thread's sequence (once per process).
  static bool checked = false;
  // A repeated run in the same process would find the sequence already advanced.
  if (checked) GTEST_SKIP();
  checked = true;
  // Must be drawn before srand, which restarts the sequence.
  const int first = std::rand();
  std::srand(58931);
  EXPECT_EQ(first, std::rand());
}
