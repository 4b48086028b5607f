/*
 * Checks a critical section that counts the entries of its owning thread, and a scoped lock that
 * keeps its own count of what it holds. Misuse is expected to leave a trace line and otherwise
 * change nothing, and the threaded tests show that others are kept out until the last leave. Where
 * reports from a destructor matter, the capture is declared first, so it is still listening when
 * the section or lock ends.
 */
#include "base/critical_lock.h"
#include "base/critical_section.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/trace_capture.h"

using VeskGameSDK4th::Base::CCriticalLock;
using VeskGameSDK4th::Base::CCriticalSection;

namespace {
// These are the complete trace lines, so a change of wording in the classes has to be repeated
// here.
const char kSectionLeave[] = "CCriticalSection::Leave() Enter()されていないのにLeave()が呼び出された。";
const char kSectionDestroy[] = "CCriticalSection::~CCriticalSection() Leave()されていないまま解放されようとしている。";
const char kLockNull[] = "CCriticalLock::CCriticalLock() 無効なクリティカルセクションが渡された。";
const char kLockLeave[] = "CCriticalLock::Leave() Enter()されていないのにLeaveが呼び出された。";
}  // namespace

TEST(CriticalSection, SecondLeaveIsReportedAndSectionStaysUsable) {
  vesk_test::TraceCapture capture;
  CCriticalSection cs;
  cs.Enter();
  cs.Leave();
  cs.Leave();
  ASSERT_EQ(capture.Lines(), std::vector<std::string>{kSectionLeave});
  // The surplus Leave() must not take the count below 0.
  EXPECT_EQ(cs.GetCount(), 0);
  cs.Enter();
  cs.Enter();  // re-entrant for its owner
  EXPECT_EQ(cs.GetCount(), 2);
  cs.Leave();
  cs.Leave();
  EXPECT_EQ(capture.Lines().size(), 1u);
}

TEST(CriticalSection, LeaveFromAnotherThreadIsReportedAndKeepsTheOwnersHold) {
  vesk_test::TraceCapture capture;
  CCriticalSection cs;
  cs.Enter();
  // Joined at once, so the foreign Leave() is over before the count is read.
  std::thread([&] { cs.Leave(); }).join();
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{kSectionLeave});
  EXPECT_EQ(cs.GetCount(), 1);
  EXPECT_TRUE(cs.IsOwnedByCurrentThread());

  // The section still excludes the other thread until the owner leaves.
  std::atomic<bool> entered{false};
  std::thread other([&] {
    cs.Enter();
    entered = true;
    cs.Leave();
  });
  // Holds whether or not the other thread has reached Enter() yet, because it cannot get past it
  // while this thread is inside.
  EXPECT_FALSE(entered.load());
  cs.Leave();
  other.join();
  EXPECT_TRUE(entered.load());
  EXPECT_EQ(capture.Lines().size(), 1u);
}

TEST(CriticalSection, DestroyedWhileEnteredTwiceReportsOnceAndLeavesBoth) {
  vesk_test::TraceCapture capture;
  {
    // The inner block destroys the section while the capture is still alive; two open entries give
    // one line.
    CCriticalSection cs;
    cs.Enter();
    cs.Enter();
  }
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{kSectionDestroy});
}

TEST(CriticalLock, NullSectionReportsOnceThenOnlyCounts) {
  vesk_test::TraceCapture capture;
  {
    CCriticalLock lock(nullptr);
    // Without a section the lock still counts: 1 here, then 0, 1, 2 and 1, with the last one given
    // back silently by the destructor.
    EXPECT_EQ(lock.GetHeld(), 1);
    lock.Leave();
    lock.Enter();
    lock.Enter();
    lock.Leave();
  }
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{kLockNull});
}

TEST(CriticalLock, LeaveWithNothingHeldIsReportedAndDestructorBalances) {
  vesk_test::TraceCapture capture;
  CCriticalSection cs;
  {
    CCriticalLock lock(&cs);
    lock.Leave();
    // The first Leave() gave back the constructor's entry. The lock reports this one itself and
    // does not pass it on, so the section's own message is absent.
    lock.Leave();
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{kLockLeave});
    lock.Enter();
    lock.Enter();
    EXPECT_EQ(cs.GetCount(), 2);
  }
  // The destructor gave back both open entries.
  EXPECT_EQ(cs.GetCount(), 0);
  EXPECT_EQ(capture.Lines().size(), 1u);
}

TEST(CriticalLock, ExcludesOtherThreads) {
  CCriticalSection cs;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        CCriticalLock lock(&cs);
        // A plain int, so without exclusion increments would be lost and the total could fall
        // short of 4 * 10000.
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}

TEST(CriticalSection, NestedEntriesExcludeOtherThreadsUntilTheLastLeave) {
  CCriticalSection cs;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        cs.Enter();
        cs.Enter();
        ++counter;
        cs.Leave();
        // If the inner Leave() already let others in, this increment could be lost. The full total
        // is 4 threads * 5000 rounds * 2 = 40000.
        ++counter;  // still held once
        cs.Leave();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
  EXPECT_EQ(cs.GetCount(), 0);
}
