/*
 * Reads time from the steady clock or from a manual counter, chosen at each call by one atomic
 * flag. In manual mode Sleep adds to the counter that timeGetTime reads, which ties pacing code to
 * the clock. The timer-period calls only check their range and keep a count; they change no system
 * setting.
 */
#include "platform/win32/time.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<bool> g_manual{false};
std::atomic<DWORD> g_manual_now{1};
std::atomic<UINT> g_caps_min{1};
std::atomic<bool> g_caps_fail{false};
std::atomic<int> g_raised{0};

constexpr UINT kPeriodMax = 1000000;

// A wrapped reading of 0 becomes 1, so 1 can be read for two milliseconds running.
DWORD NeverZero(DWORD v) { return v == 0 ? 1 : v; }

DWORD RealMilliseconds() {
  using namespace std::chrono;
  // A fixed origin per process; the offset keeps the first readings away from 0.
  static const steady_clock::time_point origin = steady_clock::now();
  auto ms = duration_cast<milliseconds>(steady_clock::now() - origin).count();
  // The sum is made in 64 bits and then cut to 32: the first reading is about 65536, and
  // 4294901760 ms later it wraps to 0.
  return static_cast<DWORD>(static_cast<std::uint64_t>(ms) + 0x10000u);
}

}  // namespace

DWORD timeGetTime() {
  if (g_manual.load(std::memory_order_acquire)) return NeverZero(g_manual_now.load(std::memory_order_acquire));
  return NeverZero(RealMilliseconds());
}

DWORD GetTickCount() { return timeGetTime(); }

UINT timeGetDevCaps(LPTIMECAPS caps, UINT size) {
  if (caps == nullptr || size < sizeof(TIMECAPS) || g_caps_fail.load()) return TIMERR_NOCANDO;
  caps->wPeriodMin = g_caps_min.load();
  caps->wPeriodMax = kPeriodMax;
  return TIMERR_NOERROR;
}

UINT timeBeginPeriod(UINT period) {
  if (period < g_caps_min.load() || period > kPeriodMax) return TIMERR_NOCANDO;
  g_raised.fetch_add(1);
  return TIMERR_NOERROR;
}

UINT timeEndPeriod(UINT period) {
  // Same range test as timeBeginPeriod, so a period refused there is refused here too and the
  // count stays balanced.
  if (period < g_caps_min.load() || period > kPeriodMax) return TIMERR_NOCANDO;
  g_raised.fetch_sub(1);
  return TIMERR_NOERROR;
}

void Sleep(DWORD milliseconds) {
  if (g_manual.load(std::memory_order_acquire)) {
    // Adding INFINITE would wrap the counter and set it back by 1, so it is left out.
    if (milliseconds != 0 && milliseconds != INFINITE) g_manual_now.fetch_add(milliseconds);
    std::this_thread::yield();
    return;
  }
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace platform {

void SetManualClock(DWORD start) {
  // The start value goes in before the flag: a reader that sees the flag set then also sees this
  // start or a later value.
  g_manual_now.store(start, std::memory_order_release);
  g_manual.store(true, std::memory_order_release);
}

void AdvanceManualClock(DWORD milliseconds) { g_manual_now.fetch_add(milliseconds); }

void UseRealClock() { g_manual.store(false, std::memory_order_release); }

bool IsManualClock() { return g_manual.load(std::memory_order_acquire); }

void SetTimerCaps(UINT period_min, bool fail) {
  g_caps_min.store(period_min);
  g_caps_fail.store(fail);
}

void ResetTimerCaps() { SetTimerCaps(1, false); }

int RaisedTimerPeriods() { return g_raised.load(); }

}  // namespace platform
