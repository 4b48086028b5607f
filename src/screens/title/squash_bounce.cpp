/*
 * Moves two scale counters out from 1000 and back, one pair of legs per bounce. Start sets the
 * first outward leg; Update waits for both counters to end, then sets the way back or the next
 * bounce, with squash and stretch swapped, and steps the new leg in the same call.
 */
#include "screens/title/squash_bounce.h"

#include <algorithm>

namespace {

// An amplitude of 0 or less would divide by zero or turn the picture over.
float Positive(float amplitude) { return std::max(amplitude, 0.01f); }

}  // namespace

CSquashBounce::CSquashBounce() { _SetLeg(1, m_AmplitudeX, m_AmplitudeY, _LegSteps(2)); }

int CSquashBounce::_LegSteps(int divisor) const { return m_Period / std::max(m_Bounces, 1) / divisor; }

void CSquashBounce::_SetLeg(int phase, float amplitudeX, float amplitudeY, int steps) {
  const float x = Positive(amplitudeX), y = Positive(amplitudeY);
  // The axes get opposite factors: amplitudes of 2 give 2000 and 500 in phase 1, and 500 and 2000
  // in phase 0.
  if (phase == 1) {
    m_ScaleX.Set(1000, static_cast<int>(x * 1000.0f), -steps);
    m_ScaleY.Set(1000, static_cast<int>(1000.0f / y), -steps);
  } else {
    m_ScaleX.Set(1000, static_cast<int>(1000.0f / x), -steps);
    m_ScaleY.Set(1000, static_cast<int>(y * 1000.0f), -steps);
  }
}

void CSquashBounce::Start() {
  if (m_Active) return;
  m_Phase = m_FirstPhase;
  m_Active = 1;
  m_Direction = -1;
  m_IdleCount = 0;
  m_BounceCount = 0;
  _SetLeg(m_Phase, m_AmplitudeX, m_AmplitudeY, _LegSteps(2));
}

void CSquashBounce::Update() {
  if (!m_Active) {
    if (m_AutoMode == 1 && ++m_IdleCount >= m_IdleFrames) Start();
    return;
  }
  if (m_ScaleX.IsEnd() && m_ScaleY.IsEnd()) {
    if (m_Direction == -1) {
      m_Direction = 1;
      // The divisor grows with the count: a period of 60 with 3 bounces gives pairs of legs of 10,
      // 6, 5 and 4 steps.
      const int steps = _LegSteps(m_BounceCount + 2);
      m_ScaleX.Set(m_ScaleX.GetEnd(), 1000, steps);
      m_ScaleY.Set(m_ScaleY.GetEnd(), 1000, steps);
    } else {
      if (m_BounceCount >= m_Bounces) {
        m_Active = 0;
        return;
      }
      ++m_BounceCount;
      m_Direction = -1;
      const float f = static_cast<float>(m_BounceCount) / static_cast<float>(std::max(m_Bounces, 1));
      const float fx = m_AmplitudeX - m_DecayX * f;
      const float fy = m_AmplitudeY - f * m_DecayY;
      m_Phase = m_Phase == 0 ? 1 : 0;
      _SetLeg(m_Phase, fx, fy, _LegSteps(m_BounceCount + 2));
    }
  }
  m_ScaleX.Next();
  m_ScaleY.Next();
}
