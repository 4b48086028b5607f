// The frame side of an application: built on the application thread once
// the window exists, it finds its application and window through the
// registry, owns the window's DirectSound and runs the frame loop.
#pragma once

#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base {

class IAppBase;

// The window's sound device belongs to the sound subsystem, which sits above
// this one; it installs these when the program starts. Without them a frame
// has no sound.
struct AppFrameSoundHooks {
  // Makes the frame's sound link for the window (owns the window's device).
  void* (*create)(HWND hwnd) = nullptr;
  void (*destroy)(void* link) = nullptr;
};
void SetAppFrameSoundHooks(const AppFrameSoundHooks& hooks);

class IAppFrame {
 public:
  virtual void Run() = 0;
  virtual void Start() = 0;
  virtual void Close() = 0;
  virtual void ForceClose() = 0;
  virtual bool Update() = 0;
  virtual void RequestStop() = 0;
  virtual IAppBase* GetApp() = 0;
  virtual HWND GetHWnd() = 0;
  virtual bool ChangeScreenMode(int depth) = 0;
  virtual bool CanUseBitDepth(int depth) = 0;
  virtual bool IsFullScreen() = 0;
  virtual int GetScreenMode() = 0;
  virtual ~IAppFrame() = default;
};

class CAppFrame : public IAppFrame {
 public:
  // Must run on the application thread after the window exists.
  CAppFrame();
  ~CAppFrame() override;
  CAppFrame(const CAppFrame&) = delete;
  CAppFrame& operator=(const CAppFrame&) = delete;

  void Run() override;
  void Start() override;
  void Close() override;
  void ForceClose() override;
  bool Update() override;
  void RequestStop() override;
  IAppBase* GetApp() override { return m_pApp; }
  HWND GetHWnd() override { return m_hWnd; }
  bool ChangeScreenMode(int depth) override;
  bool CanUseBitDepth(int depth) override;
  bool IsFullScreen() override;
  int GetScreenMode() override;

 protected:
  IAppBase* m_pApp = nullptr;
  HWND m_hWnd = nullptr;
  bool m_CanUse16 = false;
  bool m_CanUse24 = false;
  bool m_CanUse32 = false;
  void* m_pDirectSoundFrame = nullptr;  // the sound subsystem's CDirectSoundFrame
};

}  // namespace VeskGameSDK4th::Base
