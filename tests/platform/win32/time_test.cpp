/*
 * Checks the millisecond clock in manual and real mode, and the bookkeeping of raised timer
 * periods.
 */
#include "platform/win32/time.h"

#include <gtest/gtest.h>

TEST(Clock, ManualClockAdvancesOnlyWhenTold) {
  platform::ManualClockScope clock(5000);
  EXPECT_EQ(timeGetTime(), 5000u);
  EXPECT_EQ(timeGetTime(), 5000u);
  clock.Advance(17);
  EXPECT_EQ(timeGetTime(), 5017u);
  EXPECT_EQ(GetTickCount(), 5017u);
  Sleep(16);  // sleeping code sees the time pass, at once
  EXPECT_EQ(timeGetTime(), 5033u);
}

TEST(Clock, ManualClockWrapsButNeverReadsZero) {
  platform::ManualClockScope clock(0xFFFFFFF0u);
  // The sum is exactly 2^32, which wraps to 0 and is read as 1. Five more reads 5, not 6, so the
  // substitute 1 is never added to the count.
  clock.Advance(0x10);
  EXPECT_EQ(timeGetTime(), 1u);
  clock.Advance(5);
  EXPECT_EQ(timeGetTime(), 5u);
}

TEST(Clock, RealClockIsMonotonicAndNonZero) {
  ASSERT_FALSE(platform::IsManualClock());
  DWORD a = timeGetTime();
  DWORD b = timeGetTime();
  EXPECT_NE(a, 0u);
  // Unsigned subtraction gives the right gap even if the clock wraps between the two reads.
  EXPECT_LE(b - a, 1000u);
}

TEST(Clock, DevCapsAndPeriods) {
  TIMECAPS caps{};
  ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
  EXPECT_EQ(caps.wPeriodMin, 1u);
  EXPECT_EQ(timeGetDevCaps(&caps, 4), TIMERR_NOCANDO);
  EXPECT_EQ(timeBeginPeriod(caps.wPeriodMin), TIMERR_NOERROR);
  EXPECT_EQ(platform::RaisedTimerPeriods(), 1);
  EXPECT_EQ(timeEndPeriod(caps.wPeriodMin), TIMERR_NOERROR);
  // A refused period must not be counted, so the total stays at 0.
  EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
  EXPECT_EQ(platform::RaisedTimerPeriods(), 0);
}
