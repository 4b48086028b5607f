/*
 * Checks how threads start, sleep, stop and run callbacks, and how the shared CThreadManager
 * tracks them. A thread is registered by the time Start returns and unregisters as it ends, after
 * its end hooks have run. Tests that expect exact counts rely on earlier ones having joined their
 * threads. StopAll works only once until ResetStoppingForTest, so tests that need it reset it
 * first.
 */
#include "base/thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "base/thread_manager.h"

using namespace VeskGameSDK4th::Base;

namespace {

// A body that waits for the test's release, then reports what it saw.
class GatedThread : public CThread {
 public:
  // Manual events stay set, so release may be set before Start and the body still passes.
  CEventManual release;
  CEventManual entered;
  std::atomic<int> bodies{0};
  void ThreadProc() override {
    ++bodies;
    entered.Set();
    release.Wait(INFINITE);
  }
};

class SleepingThread : public CThread {
 public:
  CEventManual entered;
  // Returns only after a stop request, which wakes the sleep and makes IsRunning false.
  void ThreadProc() override {
    entered.Set();
    while (IsRunning()) Sleep(INFINITE - 1);
  }
};

// Counts live objects so that the tests can see deletions. The call counter lies outside the
// object and stays readable after it is deleted.
struct Flag : function_callback {
  static inline int live = 0;
  std::atomic<int>* calls;
  explicit Flag(std::atomic<int>* c) : calls(c) { ++live; }
  ~Flag() override { --live; }
  void Invoke() override { ++*calls; }
};

}  // namespace

TEST(Thread, StartRegistersBeforeReturningAndStopJoins) {
  GatedThread t;
  EXPECT_EQ(t.GetThreadId(), CThread::kNoThreadId);
  ASSERT_TRUE(t.Start());
  EXPECT_TRUE(t.IsRunning());
  // The body still waits for release, so the thread cannot have ended and the count is steady.
  EXPECT_EQ(CThreadManager::GetInstance()->GetCount(), 1u);
  EXPECT_NE(t.GetThreadId(), GetCurrentThreadId());
  t.release.Set();
  t.Stop();
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(t.GetThreadId(), CThread::kNoThreadId);
  EXPECT_EQ(CThreadManager::GetInstance()->GetCount(), 0u);
  EXPECT_EQ(t.bodies.load(), 1);
}

TEST(Thread, PriorityIsGivenBeforeTheBodyRuns) {
  GatedThread t;
  ASSERT_TRUE(t.Start(THREAD_PRIORITY_LOWEST));
  EXPECT_EQ(t.GetPriority(), -2);
  EXPECT_TRUE(t.SetPriority(THREAD_PRIORITY_HIGHEST));
  EXPECT_EQ(t.GetPriority(), 2);
  t.release.Set();
  t.Stop();
  EXPECT_EQ(t.GetPriority(), 0);  // no handle
  EXPECT_FALSE(t.SetPriority(1));
  EXPECT_EQ(t.Suspend(), 0);
  EXPECT_EQ(t.Resume(), 0);
}

TEST(Thread, StartOnARunningThreadJoinsItFirst) {
  SleepingThread t;
  ASSERT_TRUE(t.Start());
  t.entered.Wait(INFINITE);
  ASSERT_TRUE(t.Start());  // the sleeping body is woken by the stop request and joined
  EXPECT_TRUE(t.IsRunning());
  EXPECT_EQ(CThreadManager::GetInstance()->GetCount(), 1u);
  t.Stop();
  EXPECT_EQ(CThreadManager::GetInstance()->GetCount(), 0u);
}

TEST(Thread, StopOnANeverStartedThreadThenStartWorks) {
  GatedThread t;
  t.Stop();
  EXPECT_FALSE(t.IsRunning());
  t.release.Set();
  ASSERT_TRUE(t.Start());
  t.Stop();
  EXPECT_EQ(t.bodies.load(), 1);
}

TEST(Thread, StopFromInsideTheBodyOnlyRequests) {
  class SelfStopping : public CThread {
   public:
    std::atomic<bool> ranOn{false};
    void ThreadProc() override {
      Stop();
      ranOn = !IsRunning();  // still here after the request
    }
  } t;
  ASSERT_TRUE(t.Start());
  // Waits for the body to end, so ranOn has its final value when it is read.
  t.Stop();
  EXPECT_TRUE(t.ranOn.load());
}

TEST(Thread, SleepReturnsAtOnceOffItsThreadOrWithZero) {
  CThread t;
  // If this did sleep, it would last 4294967294 ms, about 49 days.
  t.Sleep(INFINITE - 1);  // not the thread itself
  class ZeroSleep : public CThread {
   public:
    void ThreadProc() override { Sleep(0); }
  } z;
  ASSERT_TRUE(z.Start());
  z.Stop();
}

TEST(Thread, CallbackReplacesTheBodyAndRebindingDeletesThePrevious) {
  std::atomic<int> calls{0};
  GatedThread t;
  t.SetCallback(new Flag(&calls));
  t.SetCallback(new Flag(&calls));
  EXPECT_EQ(Flag::live, 1);
  // The third callback replaces the second, so one object is alive again at the end.
  ASSERT_TRUE(t.StartWithCallback(new Flag(&calls)));
  t.Stop();
  EXPECT_EQ(calls.load(), 1);
  // The gated body would have waited for a release that is never set, so Stop returning also shows
  // that it did not run.
  EXPECT_EQ(t.bodies.load(), 0);
  EXPECT_EQ(Flag::live, 1);  // the thread object still owns it
}

TEST(ThreadManager, StopAllActsOnceAndWaitsForEveryThread) {
  SleepingThread a, b;
  ASSERT_TRUE(a.Start());
  ASSERT_TRUE(b.Start());
  CThreadManager* manager = CThreadManager::GetInstance();
  // An earlier test may have used up the one StopAll that takes effect.
  manager->ResetStoppingForTest();
  EXPECT_TRUE(manager->StopAll());
  EXPECT_EQ(manager->GetCount(), 0u);
  EXPECT_FALSE(a.IsRunning());

  ASSERT_TRUE(a.Start());
  // Threads can still be started after StopAll, and this second call leaves the new one running.
  EXPECT_FALSE(manager->StopAll());  // second call: nothing requested
  EXPECT_TRUE(a.IsRunning());
  a.Stop();
  b.Stop();
  manager->WaitAll();
}

TEST(ThreadManager, StopAllFromTheOnlyRegisteredThreadReturnsAtOnce) {
  class Stopper : public CThread {
   public:
    std::atomic<bool> result{false};
    std::atomic<bool> stillRunning{false};
    CEventManual done;
    void ThreadProc() override {
      // The caller is itself registered. Waiting for the count to reach zero here would never end,
      // so it neither waits for itself nor asks itself to stop.
      result = CThreadManager::GetInstance()->StopAll();
      stillRunning = IsRunning();
      done.Set();
    }
  } t;
  CThreadManager::GetInstance()->ResetStoppingForTest();
  ASSERT_TRUE(t.Start());
  t.done.Wait(INFINITE);  // Stop forgets the id, so let the body finish first
  t.Stop();
  EXPECT_TRUE(t.result.load());
  EXPECT_TRUE(t.stillRunning.load());
}

TEST(ThreadManager, UnregisterOfAnUnknownThreadStillSignalsAChange) {
  CThreadManager manager;
  CThread stranger;
  manager.WaitAll();  // nothing registered
  manager.Register(&stranger);
  manager.Unregister(&stranger);
  // The second removal finds nothing, and the count must stay at 0 instead of wrapping.
  manager.Unregister(&stranger);
  EXPECT_EQ(manager.GetCount(), 0u);
  manager.WaitAll();
}

TEST(ThreadManager, EndHooksRunOnTheEndingThreadBeforeItUnregisters) {
  struct Seen {
    std::atomic<DWORD> id{0};
    // Starts at a count the test cannot produce, so a hook that never ran is not mistaken for one
    // that saw 0 or 1.
    std::atomic<std::size_t> registered{99};
  } seen;
  auto hook = [](DWORD id, void* user) {
    auto* s = static_cast<Seen*>(user);
    s->id = id;
    s->registered = CThreadManager::GetInstance()->GetCount();
  };
  CThreadManager* manager = CThreadManager::GetInstance();
  manager->AddThreadEndHook(hook, &seen);
  GatedThread t;
  ASSERT_TRUE(t.Start());
  // Read before Stop, which resets the id to kNoThreadId.
  const DWORD id = t.GetThreadId();
  t.release.Set();
  t.Stop();
  // The hook points at seen on this stack, so it must be removed before the test returns.
  manager->RemoveThreadEndHook(hook, &seen);
  EXPECT_EQ(seen.id.load(), id);
  // A count of 1 means the ending thread was still registered when the hook ran.
  EXPECT_EQ(seen.registered.load(), 1u);
}
