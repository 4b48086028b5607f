/*
 * Checks the interval timer, which calls callbacks on its own thread after a delay and then
 * periodically. Most timing tests freeze time with a manual clock and advance it by exact steps,
 * so a call is due at a known millisecond. To show that something was not called, a test runs a
 * probe entry through the timer and then reads the counter. Counters must outlive the timer's
 * thread, so they are declared before the timer while it is running.
 */
#include "base/interval_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/win32/time.h"

using namespace VeskGameSDK4th::Base;

namespace {

struct Counter {
  // Raised on the timer's thread and read on the test's thread, hence atomic.
  std::atomic<int> calls{0};
  CEvent called;
};

// Counts calls and tells the test after each one.
struct CountingCallback : function_callback {
  Counter* counter;
  explicit CountingCallback(Counter* c) : counter(c) {}
  void Invoke() override {
    // The count goes up before the event is set, so a test woken by the event reads the new value.
    ++counter->calls;
    counter->called.Set();
  }
};

// The timer serves its entries in order within a pass, so a probe added after
// the entries under test has run once every earlier entry that was due in that
// pass has been called.
void Pass(CIntervalTimer& timer) {
  Counter probe;
  // No delay and a count of 1 make the probe due at once and remove it after its call. The
  // 10-second wait below only keeps a failure from hanging the test.
  const DWORD id = timer.Add(new CountingCallback(&probe), 0, 0, 1);
  ASSERT_EQ(probe.called.Wait(10000), WAIT_OBJECT_0);
  timer.WaitRemoved(id);  // the probe's call has returned before it goes
}

}  // namespace

TEST(IntervalTimer, IdsStartAtTwoAndNullCallbacksAreRefused) {
  Counter c;  // outlives the timer's thread
  CIntervalTimer timer;
  // Zero is the answer for a refused entry, so it can never be a valid id. The refusal also uses
  // up no id, since the next entry gets 2.
  EXPECT_EQ(timer.Add(nullptr, 0, 0, 0), 0u);
  EXPECT_EQ(timer.Add(new CountingCallback(&c), 1000, 10, 0), 2u);
  EXPECT_EQ(timer.Add(new CountingCallback(&c), 1000, 10, 0), 3u);
  EXPECT_EQ(timer.GetPriority(), THREAD_PRIORITY_HIGHEST);
}

TEST(IntervalTimer, DelayThenPeriodUntilTheCountIsReached) {
  platform::ManualClockScope clock(1000);
  Counter c;  // outlives the timer's thread
  CIntervalTimer timer;
  // Due times with the clock starting at 1000: the first call at 1010, then 1025 and 1040. The
  // test stops one millisecond short of the first two, at 1009 and 1024, to show that nothing runs
  // early.
  const DWORD id = timer.Add(new CountingCallback(&c), 10, 15, 3);
  clock.Advance(9);
  Pass(timer);
  EXPECT_EQ(c.calls.load(), 0);
  clock.Advance(1);
  ASSERT_EQ(c.called.Wait(10000), WAIT_OBJECT_0);
  EXPECT_EQ(c.calls.load(), 1);
  clock.Advance(14);
  Pass(timer);
  EXPECT_EQ(c.calls.load(), 1);
  clock.Advance(1);
  ASSERT_EQ(c.called.Wait(10000), WAIT_OBJECT_0);
  clock.Advance(15);
  ASSERT_EQ(c.called.Wait(10000), WAIT_OBJECT_0);
  EXPECT_EQ(c.calls.load(), 3);
  timer.WaitRemoved(id);  // removed after its last call
  EXPECT_EQ(timer.CountEntries(id), 0u);
  clock.Advance(100);
  Pass(timer);
  EXPECT_EQ(c.calls.load(), 3);
}

TEST(IntervalTimer, PausedTimeDoesNotCount) {
  platform::ManualClockScope clock(1000);
  Counter c;  // outlives the timer's thread
  CIntervalTimer timer;
  const DWORD id = timer.Add(new CountingCallback(&c), 100, 100, 0);
  // The full 100 ms are still to go when the entry is paused. The 500 ms that pass meanwhile do
  // not count, so after resuming at 1500 the call is due at 1600, not at 1599.
  timer.Pause(id);
  clock.Advance(500);
  Pass(timer);
  EXPECT_EQ(c.calls.load(), 0);
  timer.Resume(id);
  clock.Advance(99);
  Pass(timer);
  EXPECT_EQ(c.calls.load(), 0);
  clock.Advance(1);
  ASSERT_EQ(c.called.Wait(10000), WAIT_OBJECT_0);
  timer.Remove(id);
  timer.WaitRemoved(id);
}

TEST(IntervalTimer, CallbackThatRemovesItselfIsNotCalledAgain) {
  platform::ManualClockScope clock(1000);
  std::atomic<int> calls{0};
  DWORD id = 0;
  CIntervalTimer timer;
  struct SelfRemoving : function_callback {
    CIntervalTimer* timer;
    DWORD* id;
    std::atomic<int>* calls;
    void Invoke() override {
      ++*calls;
      // Runs inside the entry's own call on the timer's thread, so the removal must not wait for
      // that call to end.
      timer->Remove(*id);
    }
  };
  auto* cb = new SelfRemoving;
  cb->timer = &timer;
  cb->id = &id;
  cb->calls = &calls;
  id = timer.Add(cb, 5, 5, 0);  // not due before the clock moves, so the id is known in time
  clock.Advance(5);
  timer.WaitRemoved(id);
  EXPECT_EQ(calls.load(), 1);
  // Ten more periods of 5 ms pass, enough to expose an entry that was still in the list.
  clock.Advance(50);
  Pass(timer);
  EXPECT_EQ(calls.load(), 1);
}

TEST(IntervalTimer, RemoveOfAnUnknownIdAndRemoveAll) {
  platform::ManualClockScope clock(1000);
  Counter a, b;
  CIntervalTimer timer;
  const DWORD ia = timer.Add(new CountingCallback(&a), 10, 10, 0);
  const DWORD ib = timer.Add(new CountingCallback(&b), 10, 10, 0);
  // An unknown id must be ignored without disturbing the two real entries.
  timer.Remove(12345);
  timer.RemoveAll();
  timer.WaitRemoved(ia);
  timer.WaitRemoved(ib);
  // The clock reaches the due time only after both removals are confirmed, so one call would
  // already be an error.
  clock.Advance(10);
  Pass(timer);
  EXPECT_EQ(a.calls.load() + b.calls.load(), 0);
}

TEST(IntervalTimer, WaitRemovedOnAStoppedTimerRemovesDirectly) {
  CIntervalTimer timer;
  timer.Stop();
  // May be declared after the timer here, because the stopped timer makes no more calls.
  Counter c;
  const DWORD id = timer.Add(new CountingCallback(&c), 0, 0, 0);
  ASSERT_EQ(timer.CountEntries(id), 1u);
  // With no thread left to take the entry out, the waiting call has to remove it itself or it
  // would never return.
  timer.WaitRemoved(id);
  EXPECT_EQ(timer.CountEntries(id), 0u);
  EXPECT_EQ(c.calls.load(), 0);
}

TEST(IntervalTimer, DestructionWaitsForARunningCallback) {
  struct Blocking : function_callback {
    CEventManual* entered;
    CEventManual* release;
    std::atomic<bool>* running;
    std::atomic<bool>* deletedWhileRunning;
    void Invoke() override {
      *running = true;
      entered->Set();
      release->Wait(INFINITE);
      *running = false;
    }
    // Records whether the timer deleted the callback while Invoke was still blocked or finishing.
    ~Blocking() override {
      if (*running) *deletedWhileRunning = true;
    }
  };
  // The manual events stay set, so a further call of the callback passes straight through and
  // cannot hang the destruction.
  CEventManual entered, release;
  std::atomic<bool> running{false}, deletedWhileRunning{false};
  auto timer = std::make_unique<CIntervalTimer>();
  auto* cb = new Blocking;
  cb->entered = &entered;
  cb->release = &release;
  cb->running = &running;
  cb->deletedWhileRunning = &deletedWhileRunning;
  timer->Add(cb, 0, 0, 0);
  // Makes sure the callback is inside Invoke before destruction begins.
  ASSERT_EQ(entered.Wait(10000), WAIT_OBJECT_0);
  // The destructor waits for the callback, so it runs on a second thread while this one sets the
  // event that lets the callback return.
  std::thread destroyer([&] { timer.reset(); });
  release.Set();
  destroyer.join();
  EXPECT_FALSE(deletedWhileRunning.load());
}
