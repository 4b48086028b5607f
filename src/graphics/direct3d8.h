// The Direct3D object of one window with its device and capabilities, and the
// process-wide registry of them keyed by window handle.
#pragma once

#include <vector>

#include "base/critical_section.h"
#include "platform/d3d8/d3d8.h"

namespace VeskGameSDK4th::Base::Graphics {

class CD3DDevice;
class CD3DDeviceCaps;

class CDirect3D8 {
 public:
  explicit CDirect3D8(HWND window);
  virtual ~CDirect3D8();
  CDirect3D8(const CDirect3D8&) = delete;
  CDirect3D8& operator=(const CDirect3D8&) = delete;

  // Builds the Direct3D object, then the capabilities and the device.
  bool _Create();
  IDirect3DDevice8* CreateDevice(D3DPRESENT_PARAMETERS* params, D3DDEVTYPE type, DWORD behavior);
  bool GetAdapterDisplayMode(D3DDISPLAYMODE* mode);
  bool IsDisplayModeSupported(int width, int height);
  // Whether adapter 0 offers a display mode of exactly this size.
  bool HasDisplayMode(int width, int height) { return IsDisplayModeSupported(width, height); }

  HWND GetHWnd() const { return m_hWnd; }
  IDirect3D8* GetDirect3D() { return m_pD3D; }
  CD3DDevice* GetDevice() { return m_pDevice; }
  CD3DDeviceCaps* GetDeviceCaps() { return m_pCaps; }

 private:
  HWND m_hWnd;
  IDirect3D8* m_pD3D = nullptr;
  CD3DDevice* m_pDevice = nullptr;
  CD3DDeviceCaps* m_pCaps = nullptr;
};

class CDirect3D8Manager {
 public:
  static CDirect3D8Manager* GetInstance();

  CDirect3D8Manager();
  virtual ~CDirect3D8Manager();
  CDirect3D8Manager(const CDirect3D8Manager&) = delete;
  CDirect3D8Manager& operator=(const CDirect3D8Manager&) = delete;

  bool Initialize(HWND window);
  void Finalize(HWND window);
  // A new device for the window without losing what was drawn with the old
  // one: the window's resources are released as for a reset, the old object
  // and device go, and InitializeAfterReset makes the new ones and restores
  // the resources on them.
  void FinalizeForReset(HWND window);
  bool InitializeAfterReset(HWND window);
  CDirect3D8* GetDirect3D8(HWND window);

 private:
  std::vector<CDirect3D8*> m_List;
  CCriticalSection m_Lock;
};

// Connects the software device to the window layer (client size, showing
// finished frames) where nothing else has; called before a device is made.
void InstallDeviceWindowBridge();

}  // namespace VeskGameSDK4th::Base::Graphics
