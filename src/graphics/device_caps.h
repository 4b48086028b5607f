// What the adapter can do, read once when the window's Direct3D object is
// built, and the count of texture memory in use.
#pragma once

#include "base/critical_section.h"
#include "platform/d3d8/d3d8.h"

namespace VeskGameSDK4th::Base::Graphics {

class CDirect3D8;

class CD3DDeviceCaps {
 public:
  explicit CD3DDeviceCaps(CDirect3D8* owner);
  virtual ~CD3DDeviceCaps() = default;
  CD3DDeviceCaps(const CD3DDeviceCaps&) = delete;
  CD3DDeviceCaps& operator=(const CD3DDeviceCaps&) = delete;

  bool IsTextureFormat(D3DFORMAT format, bool renderTarget, bool depthStencil);
  bool IsTextureFormat(D3DFORMAT format, bool renderTarget, bool depthStencil, D3DFORMAT adapterFormat);
  // Pixel shaders 1.minor or a later minor of the same major version.
  bool CanUsePixelShader(DWORD minorVersion) const;

  const D3DCAPS8& GetCaps() const { return m_Caps; }
  DWORD GetMaxTextureWidth() const { return m_Caps.MaxTextureWidth; }
  DWORD GetMaxTextureHeight() const { return m_Caps.MaxTextureHeight; }
  bool IsSquareOnly() const { return (m_Caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0; }
  DWORD GetTextureMemory() const { return m_TotalTextureMemory; }
  DWORD GetFreeTextureMemory() const { return m_FreeTextureMemory; }
  // Memory values as read, before the limit for devices without pixel shaders.
  DWORD GetReportedTextureMemory() const { return m_ReportedTextureMemory; }

  void AddUsedTextureMemory(long long bytes);
  long long GetUsedTextureMemory();

 private:
  UINT m_Adapter = 0;
  D3DDEVTYPE m_DeviceType = D3DDEVTYPE_HAL;
  CDirect3D8* m_pOwner;
  D3DCAPS8 m_Caps{};
  DWORD m_TotalTextureMemory = 0;
  DWORD m_FreeTextureMemory = 0;
  DWORD m_ReportedTextureMemory = 0;
  long long m_UsedTextureMemory = 0;
  CCriticalSection m_Lock;
};

}  // namespace VeskGameSDK4th::Base::Graphics
