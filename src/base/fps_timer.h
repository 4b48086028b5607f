// The frame pacer: frame lengths in 16.16 fixed point (65536000 / FPS), the
// fraction carried from frame to frame; a frame three lengths late or more skips
// its drawing, and lateness over 250 ms is forgotten.
#pragma once

#include "base/timer.h"

namespace VeskGameSDK4th::Base {

class IFPSTimer {
 public:
  virtual void BeginUpdate() = 0;
  virtual DWORD EndUpdate() = 0;
  virtual void Wait() = 0;
  virtual bool IsFrameSkip() = 0;
  virtual void Reset() = 0;
  virtual void SetFPS(DWORD fps) = 0;
  virtual DWORD GetFPS() = 0;
  virtual ~IFPSTimer() = default;
};

class CFPSTimer : public IFPSTimer {
 public:
  static constexpr DWORD kDefaultFPS = 60;
  static constexpr DWORD kForgivenLateness = 250;

  CFPSTimer();

  // Around the scene update: an update that took two frame lengths or more
  // restarts the schedule. EndUpdate answers the update's time.
  void BeginUpdate() override;
  DWORD EndUpdate() override;
  // Once per frame after drawing: sleeps out the rest of the frame, or notes how
  // late it is.
  void Wait() override;
  bool IsFrameSkip() override { return m_skip; }
  void Reset() override;
  void SetFPS(DWORD fps) override;
  DWORD GetFPS() override { return m_fps; }

  DWORD GetPeriod() const { return m_period; }
  DWORD GetFrameStart() const { return m_frameStart; }

 private:
  DWORD m_fps = 0;
  DWORD m_frameStart = 0;
  DWORD m_period = 0;
  DWORD m_carry = 0;
  bool m_skip = false;
  CTimer m_updateWatch;
};

}  // namespace VeskGameSDK4th::Base
