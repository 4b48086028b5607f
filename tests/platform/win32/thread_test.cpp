/*
 * Checks thread creation, nested suspension, waiting and the refusal of bad handles. Body counts
 * its runs in g_runs and sets the event it was passed, so the test can tell whether the thread ran
 * and that its argument arrived.
 */
#include "platform/win32/thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {
std::atomic<int> g_runs{0};
DWORD Body(LPVOID event) {
  ++g_runs;
  SetEvent(static_cast<HANDLE>(event));
  return 0;
}
}  // namespace

TEST(PlatformThread, SuspendedThreadRunsOnlyOnceResumed) {
  g_runs = 0;
  HANDLE ran = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 1 << 20, &Body, ran, CREATE_SUSPENDED, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
  // Both calls return the count before the change: created at 1, suspended to 2, resumed to 1
  // (still held), then resumed to 0, when Body may run.
  EXPECT_EQ(SuspendThread(t), 1u);  // counts nest
  EXPECT_EQ(ResumeThread(t), 2u);
  EXPECT_EQ(g_runs.load(), 0);
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_EQ(WaitForSingleObject(ran, 0), WAIT_OBJECT_0);
  EXPECT_EQ(g_runs.load(), 1);
  EXPECT_TRUE(CloseHandle(t));
  EXPECT_TRUE(CloseHandle(ran));
}

TEST(PlatformThread, NullAndMismatchedHandlesAreRefused) {
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(SetEvent(nullptr));
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);
  // A valid handle of the wrong kind, so the refusal depends on its type and not on null.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  EXPECT_FALSE(SetThreadPriority(event, 1));  // not a thread
  CloseHandle(event);
}
