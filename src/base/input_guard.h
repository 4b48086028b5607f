// The input guard shared by keyboard and mouse: for a time or for a number of
// frames after it is set, nothing reads as pressed, triggered or released.
#pragma once

#include "base/timer.h"
#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base {

class CInputGuard {
 public:
  enum class Mode { kOff, kTime, kFrames };

  // Guards for the given milliseconds (from now) or frames (Update calls);
  // 0 ends the guard.
  void SetTime(DWORD milliseconds);
  void SetFrames(DWORD frames);
  // Once per Update, before the device reads its state: a time guard ends
  // when its time has passed; a frame guard counts one frame down.
  void Step();
  bool IsActive() const { return m_Mode != Mode::kOff; }
  Mode GetMode() const { return m_Mode; }

 private:
  Mode m_Mode = Mode::kOff;
  DWORD m_Amount = 0;
  CTimer m_Watch;
};

}  // namespace VeskGameSDK4th::Base
