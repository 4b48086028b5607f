/*
 * Paces frames against timeGetTime: Wait sleeps until the scheduled end of the frame and advances
 * m_frameStart by schedule, not by wake-up time, so sleep errors do not add up.
 */
#include "base/fps_timer.h"

namespace VeskGameSDK4th::Base {

CFPSTimer::CFPSTimer() {
  SetFPS(kDefaultFPS);
  Reset();
}

void CFPSTimer::BeginUpdate() { m_updateWatch.Start(); }

DWORD CFPSTimer::EndUpdate() {
  const DWORD taken = m_updateWatch.GetTime();
  // At 60 FPS the whole part is 16, so 32 ms or more restarts.
  if (taken >= 2 * (m_period >> 16)) Reset();
  return taken;
}

void CFPSTimer::Wait() {
  const DWORD now = timeGetTime();
  // Keeps only the fraction: 60 FPS gives 16, 17, 16, 17 ms.
  m_carry = (m_carry & 0xFFFF) + m_period;
  const DWORD length = m_carry >> 16;
  const DWORD taken = now - m_frameStart;
  if (taken >= length) {
    DWORD lateness = taken - length;
    if (lateness > kForgivenLateness) lateness = 0;
    m_skip = lateness >= 3 * length;
    // Back-dating the start makes the next frames shorter until the lateness is caught up.
    m_frameStart = now - lateness;
    ::Sleep(0);
  } else {
    ::Sleep(length - taken);
    m_frameStart += length;
    m_skip = false;
  }
}

void CFPSTimer::Reset() {
  // Avoids a division by zero; the old period stays in force.
  if (m_fps == 0) return;
  m_updateWatch.Start();
  m_frameStart = timeGetTime();
  m_carry = 0;
  m_skip = false;
  m_period = 65536000u / m_fps;
}

void CFPSTimer::SetFPS(DWORD fps) {
  if (fps == m_fps) return;
  m_fps = fps;
  Reset();
}

}  // namespace VeskGameSDK4th::Base
