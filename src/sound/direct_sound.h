// The DirectSound layer's process-wide options and the per-window device
// registry. Each application window has one device, made when its frame is
// built and released with it.
#pragma once

#include <mutex>
#include <vector>

#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base {

class CDirectSoundConfig {
 public:
  static CDirectSoundConfig* GetInstance();

  bool m_PanControl = true;
  bool m_FrequencyControl = false;
  // Buffers keep sounding while another window has the focus.
  bool m_GlobalFocus = true;
  bool m_HardwareMixing = false;
};

// The device of one window.
class CDirectSound {
 public:
  explicit CDirectSound(HWND hwnd) : m_hWnd(hwnd) {}
  virtual ~CDirectSound() = default;
  HWND GetHWnd() const { return m_hWnd; }

 private:
  HWND m_hWnd;
};

class CDirectSoundManager {
 public:
  static CDirectSoundManager* GetInstance();
  // One device per window; a second request for a window is refused.
  static bool Initialize(HWND hwnd);
  static void Release(HWND hwnd);
  static CDirectSound* Find(HWND hwnd);
  virtual ~CDirectSoundManager();

 private:
  std::vector<CDirectSound*> m_List;
  std::recursive_mutex m_Lock;
};

// Held by the application frame: the window's device lives as long as it.
class CDirectSoundFrame {
 public:
  explicit CDirectSoundFrame(HWND hwnd);
  virtual ~CDirectSoundFrame();
  CDirectSoundFrame(const CDirectSoundFrame&) = delete;
  CDirectSoundFrame& operator=(const CDirectSoundFrame&) = delete;

 private:
  HWND m_hWnd;
};

// Lets every application frame make its window's device (program start).
void InstallAppFrameSound();

}  // namespace VeskGameSDK4th::Base
