/*
 * Reads the adapter's capabilities and texture memory once at construction, then answers format
 * and shader questions from them or from the Direct3D object. The owner must outlive this object,
 * since the format checks go back to it on each call. The used-memory count is separate from the
 * figures read at the start and has its own lock.
 */
#include "graphics/device_caps.h"

#include "base/critical_lock.h"
#include "base/debug_trace.h"
#include "base/system_report.h"
#include "base/system_util.h"
#include "graphics/d3d_device.h"
#include "graphics/direct3d8.h"

namespace VeskGameSDK4th::Base::Graphics {

CD3DDeviceCaps::CD3DDeviceCaps(CDirect3D8* owner) : m_pOwner(owner) {
  if (m_pOwner == nullptr || m_pOwner->GetDirect3D() == nullptr) return;
  DWORD total = 0, free = 0;
  if (Base::GetTextureMemory(&total, &free)) {
    m_TotalTextureMemory = total;
    m_FreeTextureMemory = free;
  }
  // Copied before the limit below can lower the total, so that the value as read stays available.
  m_ReportedTextureMemory = m_TotalTextureMemory;
  const HRESULT hr = m_pOwner->GetDirect3D()->GetDeviceCaps(m_Adapter, m_DeviceType, &m_Caps);
  if (FAILED(hr)) {
    DebugTrace("CD3DDeviceCaps::CD3DDeviceCaps() GetDeviceCaps()に失敗[APIReturnValue:%s]",
               FormatD3DError(hr).c_str());
    return;
  }
  // Comes before the limit, so the report is handed the memory figures as read.
  Auxiliary::WriteSystemReportSoon(m_pOwner->GetDirect3D(), m_Caps, m_TotalTextureMemory, m_FreeTextureMemory);
  // A device without pixel shaders is treated as having too little texture
  // memory for every feature that asks for it.
  if (!CanUsePixelShader(0)) {
    // Only lowers: a total of 128 becomes 32, while 16 stays 16.
    if (m_TotalTextureMemory >= 32) m_TotalTextureMemory = 32;
    if (m_FreeTextureMemory >= 32) m_FreeTextureMemory = 32;
  }
}

// Checks against the current display mode's format, which is asked for anew on each call and so
// follows a mode change.
bool CD3DDeviceCaps::IsTextureFormat(D3DFORMAT format, bool renderTarget, bool depthStencil) {
  if (m_pOwner == nullptr || m_pOwner->GetDirect3D() == nullptr) return false;
  D3DDISPLAYMODE mode{};
  const HRESULT hr = m_pOwner->GetDirect3D()->GetAdapterDisplayMode(m_Adapter, &mode);
  if (FAILED(hr)) {
    DebugTrace("CD3DDeviceCaps::IsTextureFormat() GetAdapterDisplayMode()に失敗[APIReturnValue:%s]",
               FormatD3DError(hr).c_str());
    return false;
  }
  return IsTextureFormat(format, renderTarget, depthStencil, mode.Format);
}

bool CD3DDeviceCaps::IsTextureFormat(D3DFORMAT format, bool renderTarget, bool depthStencil,
                                     D3DFORMAT adapterFormat) {
  if (m_pOwner == nullptr || m_pOwner->GetDirect3D() == nullptr) return false;
  // A render target takes precedence when both flags are set; with neither, the check is for a
  // plain texture.
  const DWORD usage = renderTarget ? D3DUSAGE_RENDERTARGET : depthStencil ? D3DUSAGE_DEPTHSTENCIL : 0;
  const HRESULT hr = m_pOwner->GetDirect3D()->CheckDeviceFormat(m_Adapter, m_DeviceType, adapterFormat, usage,
                                                                D3DRTYPE_TEXTURE, format);
  // An unsupported format also arrives as a failure code, so merely probing for one writes a trace
  // line.
  if (FAILED(hr)) {
    DebugTrace("CD3DDeviceCaps::IsTextureFormat() CheckDeviceFormat()に失敗[APIReturnValue:%s]",
               FormatD3DError(hr).c_str());
    return false;
  }
  return true;
}

// Version 1.3 passes for minors 0 to 3 and fails for 4. A major version of 0, as in capabilities
// that are still zeroed, fails for every minor.
bool CD3DDeviceCaps::CanUsePixelShader(DWORD minorVersion) const {
  const DWORD v = m_Caps.PixelShaderVersion;
  return D3DSHADER_VERSION_MAJOR(v) != 0 && D3DSHADER_VERSION_MINOR(v) >= minorVersion;
}

// The amount is signed, so a negative one lowers the count.
void CD3DDeviceCaps::AddUsedTextureMemory(long long bytes) {
  CCriticalLock lock(&m_Lock);
  m_UsedTextureMemory += bytes;
}

long long CD3DDeviceCaps::GetUsedTextureMemory() {
  CCriticalLock lock(&m_Lock);
  return m_UsedTextureMemory;
}

}  // namespace VeskGameSDK4th::Base::Graphics
