// The DirectSound device of each application window and the registry that
// finds it by window handle from any thread of the application.
#pragma once

#include <vector>

#include "base/critical_section.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/types.h"
#include "sound/direct_sound_buffer.h"
#include "sound/direct_sound_config.h"

namespace VeskGameSDK4th::Base {

// The device of one window: priority cooperation with a 44.1 kHz 16-bit
// stereo primary buffer when it can have it, normal cooperation otherwise.
class CDirectSound {
 public:
  // Initialises the device; GetDirectSound() is null when that failed.
  explicit CDirectSound(HWND hwnd);
  virtual ~CDirectSound();
  CDirectSound(const CDirectSound&) = delete;
  CDirectSound& operator=(const CDirectSound&) = delete;

  HWND GetHWnd() const { return m_hWnd; }
  IDirectSound* GetDirectSound() const { return m_pDirectSound; }
  const DSCAPS& GetCaps() const { return m_Caps; }
  CDirectSoundPrimaryBuffer* GetPrimaryBuffer() const { return m_pPrimaryBuffer; }

  bool SetCooperativeLevel(DWORD level);

 private:
  bool _Initialize();
  bool _CreatePrimaryBuffer();
  void _Release();

  HWND m_hWnd;
  IDirectSound* m_pDirectSound = nullptr;
  DSCAPS m_Caps{};
  CDirectSoundPrimaryBuffer* m_pPrimaryBuffer = nullptr;
  // This object's share of the thread's COM initialisation, given back once.
  bool m_ComInitialized = false;
};

class CDirectSoundManager {
 public:
  static CDirectSoundManager* GetInstance();
  // One device per window; a second request for a window is refused.
  static bool Initialize(HWND hwnd);
  // Lets the window's wave sounds drop their buffers, then ends the device.
  static void Release(HWND hwnd);
  static CDirectSound* Find(HWND hwnd);
  virtual ~CDirectSoundManager();

 private:
  CDirectSoundManager() = default;

  std::vector<CDirectSound*> m_List;
  CCriticalSection m_Lock;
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
  bool m_Owner;  // this frame made the window's device
};

// Lets every application frame make its window's device (program start).
void InstallAppFrameSound();

}  // namespace VeskGameSDK4th::Base
