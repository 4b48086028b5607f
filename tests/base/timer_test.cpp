/*
 * Checks the millisecond arithmetic of the timers against a manual clock, so the expected numbers
 * are exact. The resolution guard is tested with faked timer capabilities; the stopwatch and the
 * frame pacer read a clock that moves when a test advances it or when the pacer's Wait sleeps. The
 * pacer tests all follow one schedule: a Wait moves the frame start on by one frame length, and
 * lateness is measured from there.
 */
#include "base/fps_timer.h"
#include "base/timer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VeskGameSDK4th::Base;

// A minimum of 7 still raises the resolution and 8 does not. When the capability query fails
// nothing is raised, even with a minimum of 1.
TEST(TimerInitializer, RaisesResolutionOnlyBelowEightMilliseconds) {
  struct Case {
    UINT minimum;
    bool fail;
    bool raised;
  };
  for (const Case& c : {Case{1, false, true}, Case{7, false, true}, Case{8, false, false}, Case{1, true, false}}) {
    platform::SetTimerCaps(c.minimum, c.fail);
    // Compared with a baseline rather than 0, so periods raised elsewhere in the process do not
    // matter.
    const int before = platform::RaisedTimerPeriods();
    {
      CTimerInitializer init;
      EXPECT_EQ(init.IsRaised(), c.raised) << c.minimum << " " << c.fail;
      EXPECT_EQ(platform::RaisedTimerPeriods(), before + (c.raised ? 1 : 0));
    }
    EXPECT_EQ(platform::RaisedTimerPeriods(), before);  // restored at destruction
  }
  platform::ResetTimerCaps();
}

TEST(Timer, StopwatchMeasuresPausesAndSetTime) {
  platform::ManualClockScope clock(1000);
  CTimer watch;
  watch.Start();
  clock.Advance(30);
  EXPECT_EQ(watch.GetTime(), 30u);  // keeps running
  clock.Advance(20);
  watch.Pause();
  clock.Advance(500);  // paused time does not count
  EXPECT_EQ(watch.GetTime(), 50u);
  watch.Resume();
  clock.Advance(5);
  EXPECT_EQ(watch.GetTime(), 55u);
  watch.SetTime(1000);
  clock.Advance(1);
  EXPECT_EQ(watch.GetTime(), 1001u);
  // Reset also stops the watch: 9 ms later it still reads 0.
  watch.Reset();
  clock.Advance(9);
  EXPECT_EQ(watch.GetTime(), 0u);
}

TEST(Timer, StoppedStopwatchHoldsItsTime) {
  platform::ManualClockScope clock(1000);
  CTimer watch;
  watch.Stop();  // never started: nothing to add
  EXPECT_EQ(watch.GetTime(), 0u);
  watch.Start();
  clock.Advance(10);
  watch.Stop();
  // A second Stop must not add the 10 ms again, which would give 20.
  watch.Stop();
  clock.Advance(100);
  EXPECT_EQ(watch.GetTime(), 10u);
  EXPECT_EQ(watch.GetTime(), 10u);  // reading does not restart it
}

TEST(Timer, StopwatchWrapsWithTheClock) {
  platform::ManualClockScope clock(0xFFFFFFF0u);
  CTimer watch;
  watch.Start();
  // The clock passes zero and reads 0x20; the unsigned difference 0x20 - 0xFFFFFFF0 is still 0x30.
  clock.Advance(0x30);
  EXPECT_EQ(watch.GetTime(), 0x30u);
}

namespace {

// Lengths of consecutive frames that finish drawing at once: each Wait sleeps
// the whole frame, which the manual clock turns into elapsed time.
std::vector<DWORD> OnTimeFrames(CFPSTimer& pacer, int frames) {
  std::vector<DWORD> lengths;
  for (int i = 0; i < frames; ++i) {
    const DWORD before = timeGetTime();
    pacer.Wait();
    lengths.push_back(timeGetTime() - before);
    EXPECT_FALSE(pacer.IsFrameSkip());
  }
  return lengths;
}

}  // namespace

TEST(FPSTimer, FrameLengthsCarryTheFraction) {
  platform::ManualClockScope clock(1000);
  CFPSTimer pacer;
  EXPECT_EQ(pacer.GetFPS(), 60u);
  EXPECT_EQ(pacer.GetPeriod(), 65536000u / 60);
  // The period is milliseconds times 65536, rounded down to 1092266, about 16.66666 ms. Three of
  // them come to just under 50, so the third frame ends at 49 and lasts 16 ms, not 17; twelve end
  // at 199.
  EXPECT_EQ(OnTimeFrames(pacer, 12), (std::vector<DWORD>{16, 17, 16, 17, 17, 16, 17, 17, 16, 17, 17, 16}));
  EXPECT_EQ(timeGetTime(), 1199u);

  pacer.SetFPS(30);
  EXPECT_EQ(pacer.GetPeriod(), 65536000u / 30);
  // The new rate starts without the old fraction. Twelve frames left almost a whole millisecond
  // over, which would have made the first length 34.
  EXPECT_EQ(OnTimeFrames(pacer, 6), (std::vector<DWORD>{33, 33, 33, 34, 33, 33}));
}

TEST(FPSTimer, LateFramesSkipAtThreeLengthsAndForgetOver250ms) {
  struct Case {
    DWORD late;  // beyond the frame's 16 ms
    bool skip;
    DWORD kept;  // lateness that stays in the schedule
  };
  // The first frame is 16 ms long, so skipping starts at 3 * 16 = 48. Lateness of exactly 250 is
  // still kept; 300 is dropped whole and the schedule restarts at the current time.
  for (const Case& c : {Case{40, false, 40}, Case{47, false, 47}, Case{48, true, 48}, Case{50, true, 50},
                        Case{250, true, 250}, Case{300, false, 0}}) {
    platform::ManualClockScope clock(1000);
    CFPSTimer pacer;
    clock.Advance(16 + c.late);
    pacer.Wait();
    EXPECT_EQ(pacer.IsFrameSkip(), c.skip) << c.late;
    EXPECT_EQ(pacer.GetFrameStart(), timeGetTime() - c.kept) << c.late;
    EXPECT_EQ(timeGetTime(), 1000u + 16 + c.late) << "a late frame does not sleep";
  }
}

TEST(FPSTimer, KeptLatenessIsCaughtUpByLaterFrames) {
  platform::ManualClockScope clock(1000);
  CFPSTimer pacer;
  clock.Advance(16 + 60);
  pacer.Wait();
  EXPECT_TRUE(pacer.IsFrameSkip());
  clock.Advance(5);
  pacer.Wait();  // 65 ms taken of 17: 48 late, under three lengths (51)
  EXPECT_FALSE(pacer.IsFrameSkip());
  pacer.Wait();  // 48 of 16
  pacer.Wait();  // 32 of 17
  EXPECT_EQ(timeGetTime(), 1081u);  // no sleeping while behind
  pacer.Wait();  // 15 of 17: sleeps the last 2 ms
  EXPECT_FALSE(pacer.IsFrameSkip());
  EXPECT_EQ(timeGetTime(), 1000u + 16 + 17 + 16 + 17 + 17);
}

TEST(FPSTimer, SlowUpdateRestartsTheSchedule) {
  platform::ManualClockScope clock(1000);
  CFPSTimer pacer;
  pacer.BeginUpdate();
  clock.Advance(40);  // two lengths are 32 ms
  // Had the start stayed at 1000, the Wait below would find the frame 24 ms late and return
  // without sleeping.
  EXPECT_EQ(pacer.EndUpdate(), 40u);
  EXPECT_EQ(pacer.GetFrameStart(), 1040u);
  pacer.Wait();
  EXPECT_FALSE(pacer.IsFrameSkip());
  EXPECT_EQ(timeGetTime(), 1056u);  // a whole frame from the restart

  pacer.BeginUpdate();
  clock.Advance(31);
  pacer.EndUpdate();
  EXPECT_EQ(pacer.GetFrameStart(), 1056u);  // under two lengths: kept
}

TEST(FPSTimer, SetFPSWithTheSameValueOrZeroKeepsTheSchedule) {
  platform::ManualClockScope clock(1000);
  CFPSTimer pacer;
  // Moves the clock off the frame start, so a restarted schedule would show as 1005.
  clock.Advance(5);
  pacer.SetFPS(60);
  EXPECT_EQ(pacer.GetFrameStart(), 1000u);
  pacer.SetFPS(0);
  EXPECT_EQ(pacer.GetFrameStart(), 1000u);
  EXPECT_EQ(pacer.GetPeriod(), 65536000u / 60);
}
