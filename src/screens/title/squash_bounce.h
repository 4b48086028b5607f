// Squash and stretch of a picture: two scale factors in thousandths that
// swing away from 1000 and back, a little less each time, faster each time.
#pragma once

#include <cstdint>

#include "base/counter.h"

class CSquashBounce {
 public:
  CSquashBounce();

  void Start();
  void Update();

  bool IsActive() const { return m_Active != 0; }
  int GetScaleX() const { return m_ScaleX.GetValue(); }
  int GetScaleY() const { return m_ScaleY.GetValue(); }
  int GetBounceCount() const { return m_BounceCount; }
  int GetDirection() const { return m_Direction; }
  int GetPhase() const { return m_Phase; }

  std::uint8_t m_Active = 0;
  // 1: starts by itself after m_IdleFrames; any other value: only on request.
  std::int32_t m_AutoMode = 1;
  std::int32_t m_IdleFrames = 480;
  std::int32_t m_IdleCount = 0;
  // -1: the leg away from 1000; 1: the leg back.
  std::int32_t m_Direction = -1;
  // 1: squash (wide and low) first; 0: stretch (narrow and tall) first.
  std::int32_t m_FirstPhase = 1;
  std::int32_t m_Phase = 1;
  float m_AmplitudeX = 2.0f;
  float m_AmplitudeY = 2.0f;
  float m_DecayX = 0.0f;
  float m_DecayY = 0.0f;
  std::int32_t m_Period = 60;
  std::int32_t m_Bounces = 3;
  std::int32_t m_BounceCount = 0;

 private:
  // Frames of a leg: the period shared among the bounces, then shortened.
  int _LegSteps(int divisor) const;
  void _SetLeg(int phase, float amplitudeX, float amplitudeY, int steps);

  VeskGameSDK4th::Base::CQuadraticCounter m_ScaleX;
  VeskGameSDK4th::Base::CQuadraticCounter m_ScaleY;
};
