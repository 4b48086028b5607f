// Millisecond clocks and sleeping of the Windows interface (winmm and kernel32),
// on the monotonic clock. Tests replace the clock with a manual one so that no
// test has to sleep for time to pass.
#pragma once

#include "platform/win32/types.h"

constexpr UINT TIMERR_NOERROR = 0;
constexpr UINT TIMERR_NOCANDO = 97;

struct TIMECAPS {
  UINT wPeriodMin;
  UINT wPeriodMax;
};
using LPTIMECAPS = TIMECAPS*;

// Milliseconds since an arbitrary origin; wraps after 49.7 days and never reads 0
// (callers use 0 to mark a stopped watch).
DWORD timeGetTime();
DWORD GetTickCount();
UINT timeGetDevCaps(LPTIMECAPS caps, UINT size);
UINT timeBeginPeriod(UINT period);
UINT timeEndPeriod(UINT period);

// Gives up the processor for the given milliseconds (0: the rest of the time slice).
void Sleep(DWORD milliseconds);

namespace platform {

// Installs the manual clock: timeGetTime and GetTickCount read `start` until it is
// advanced. While it is installed, Sleep(n) advances it by n and returns at once,
// so code that paces itself with Sleep runs instantly and sees the time pass.
// Timed waits on events keep real time.
void SetManualClock(DWORD start);
void AdvanceManualClock(DWORD milliseconds);
void UseRealClock();
bool IsManualClock();

// Test hook for the timer capabilities: the minimum period reported, or a failing
// timeGetDevCaps when `fail` is set. Restore with ResetTimerCaps.
void SetTimerCaps(UINT period_min, bool fail);
void ResetTimerCaps();
// Number of timeBeginPeriod calls not yet matched by timeEndPeriod.
int RaisedTimerPeriods();

// Installs a manual clock for the life of the object and restores the real one.
class ManualClockScope {
 public:
  explicit ManualClockScope(DWORD start = 1000) { SetManualClock(start); }
  ~ManualClockScope() { UseRealClock(); }
  ManualClockScope(const ManualClockScope&) = delete;
  ManualClockScope& operator=(const ManualClockScope&) = delete;
  void Advance(DWORD milliseconds) { AdvanceManualClock(milliseconds); }
};

}  // namespace platform
