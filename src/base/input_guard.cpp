/*
 * Holds one guard at a time, by time or by frames; setting either kind replaces the other, and
 * Step ends it.
 */
#include "base/input_guard.h"

namespace VeskGameSDK4th::Base {

void CInputGuard::SetTime(DWORD milliseconds) {
  if (milliseconds == 0) {
    m_Mode = Mode::kOff;
    return;
  }
  m_Mode = Mode::kTime;
  m_Amount = milliseconds;
  m_Watch.Start();
}

void CInputGuard::SetFrames(DWORD frames) {
  if (frames == 0) {
    m_Mode = Mode::kOff;
    return;
  }
  m_Mode = Mode::kFrames;
  m_Amount = frames;
}

void CInputGuard::Step() {
  if (m_Mode == Mode::kTime) {
    if (m_Watch.GetTime() >= m_Amount) m_Mode = Mode::kOff;
  } else if (m_Mode == Mode::kFrames) {
    // Tested before counting down: SetFrames(2) stays active through two Steps and ends on the
    // third.
    if (m_Amount == 0) m_Mode = Mode::kOff;
    --m_Amount;
  }
}

}  // namespace VeskGameSDK4th::Base
