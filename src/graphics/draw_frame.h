// The application's per-frame adaptor to its window's device: clear, begin
// and end the scene, present, and restore a lost device.
#pragma once

#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base::Graphics {

class CDirect3D8;
class CD3DDevice;

class CDirect3DDrawFrame {
 public:
  CDirect3DDrawFrame() = default;
  virtual bool Clear(DWORD color);
  virtual bool BeginScene();
  virtual bool EndScene();
  virtual bool Present(RECT rect);
  virtual bool Present();
  virtual bool IsDeviceLost();
  virtual bool RestoreDevice();
  // Destroys the window's Direct3D object and device.
  virtual ~CDirect3DDrawFrame();
  CDirect3DDrawFrame(const CDirect3DDrawFrame&) = delete;
  CDirect3DDrawFrame& operator=(const CDirect3DDrawFrame&) = delete;

  // Binds to the calling thread's application window and builds its device.
  bool Initialize();
  CD3DDevice* GetDevice();
  // A change of screen size: the window's resources are put aside and the
  // Direct3D object goes; Reinitialize builds the new one at the window's
  // client size and gives the resources back.
  void FinalizeForReset();
  bool Reinitialize();
  // Rebinding after a change of screen size.
  void Attach(HWND window, CDirect3D8* direct3d) {
    m_hWnd = window;
    m_pDirect3D = direct3d;
  }
  HWND GetHWnd() const { return m_hWnd; }
  CDirect3D8* GetDirect3D8() { return m_pDirect3D; }

 private:
  HWND m_hWnd = nullptr;
  CDirect3D8* m_pDirect3D = nullptr;
};

}  // namespace VeskGameSDK4th::Base::Graphics
