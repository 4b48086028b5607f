// Display changers: switch the screen into a full-screen mode and back.
#pragma once

#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base {

class IChangeDisplay {
 public:
  // depth 0 means Reset.
  virtual bool ChangeDisplay(int width, int height, int depth) = 0;
  virtual bool CanChangeDisplay(int width, int height, int depth) = 0;
  virtual bool Reset() = 0;
  virtual bool IsChanged() = 0;
  // 1 for the system-settings changer, 2 for the DirectDraw changer.
  virtual int GetType() = 0;
  virtual ~IChangeDisplay() = default;
};

class CChangeDisplayWin32API : public IChangeDisplay {
 public:
  CChangeDisplayWin32API() = default;
  bool ChangeDisplay(int width, int height, int depth) override;
  bool CanChangeDisplay(int width, int height, int depth) override;
  bool Reset() override;
  bool IsChanged() override { return m_Changed; }
  int GetType() override { return 1; }
  ~CChangeDisplayWin32API() override { _Finalize(); }

 private:
  void _Finalize();
  bool m_Changed = false;
};

// Changes the mode through the window's DirectDraw object; without one (no
// window yet, or no DirectDraw for it) every operation is the contained
// system-settings changer's.
class CChangeDisplayDDraw : public IChangeDisplay {
 public:
  CChangeDisplayDDraw();
  bool ChangeDisplay(int width, int height, int depth) override;
  bool CanChangeDisplay(int width, int height, int depth) override;
  bool Reset() override;
  bool IsChanged() override;
  int GetType() override { return 2; }
  ~CChangeDisplayDDraw() override = default;

 private:
  HWND m_hWnd = nullptr;
  void* m_pDirectDraw = nullptr;  // not owned; none until DirectDraw exists for the window
  bool m_Changed = false;
  CChangeDisplayWin32API m_Win32;
};

}  // namespace VeskGameSDK4th::Base
