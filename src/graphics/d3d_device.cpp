// The device's life: creation with its fallbacks, default state, loss and
// restore. The wrappers are in d3d_device_wrappers.cpp.
#include "graphics/d3d_device.h"

#include <atomic>

#include "base/app_base.h"
#include "base/app_manager.h"
#include "base/critical_lock.h"
#include "base/debug_trace.h"
#include "base/matrix.h"
#include "base/system_util.h"
#include "base/window.h"
#include "graphics/d3d_texture.h"
#include "graphics/device_caps.h"
#include "graphics/direct3d8.h"
#include "graphics/restore_manager.h"
#include "platform/d3dx/d3dx8.h"
#include "platform/win32/window.h"

namespace VeskGameSDK4th::Base::Graphics {

// The buffer starts zeroed and the call is told of one byte less than it holds, so the text stays
// terminated.
std::string FormatD3DError(HRESULT result) {
  char buffer[2048] = {};
  D3DXGetErrorString(result, buffer, 2047);
  return buffer;
}

namespace {

// Texture memory from which the pool gets 24 or 16 MiB (else 8).
constexpr DWORD kPoolLargeMemory = 0x4100000;
constexpr DWORD kPoolMediumMemory = 0x2800000;
// Presentation waits for the vertical blank only on a 60 Hz display with at
// least this much texture memory.
constexpr DWORD kVSyncMemory = 0x5000000;

}  // namespace

// Creation may fail without the constructor saying so: m_pDevice then stays null, IsDeviceLost
// answers true, and a later RestoreDevice tries again through ResetDevice.
CD3DDevice::CD3DDevice(CDirect3D8* owner) : m_pOwner(owner), m_TexturePool(this) {
  static std::atomic<std::uint64_t> built{0};
  m_Generation = ++built;
  CCriticalLock lock(&m_Lock);
  CreateDevice();
  SetDefaultState();
  ResourceManagerDiscardBytes();
  _TakeDefaultSurfaces();
  m_DefaultViewport = GetViewport();
  CD3DDeviceCaps* caps = GetDeviceCaps();
  const DWORD memory = caps ? caps->GetTextureMemory() : 0;
  // With 64 MiB (0x4000000) the first test fails, as it asks for 65 MiB, and the second passes, so
  // the pool gets 16 MiB. Unknown capabilities count as no memory and give 8 MiB.
  m_TexturePool.SetCapacity(memory >= kPoolLargeMemory ? 0x1800000 : memory >= kPoolMediumMemory ? 0x1000000 : 0x800000);
}

CD3DDevice::~CD3DDevice() {
  {
    CCriticalLock lock(&m_Lock);
    // Resources of this device's own window, whichever thread destroys it.
    if (!m_bKeepResources)
      CRestore3DResourceManager::GetInstance()->DiscardAll(m_pOwner ? m_pOwner->GetHWnd() : nullptr);
    // Surfaces and pool textures are let go before the device: a Direct3D resource holds a
    // reference to its device, which would otherwise outlive ReleaseDevice.
    _ReleaseDefaultSurfaces();
    SetDefaultState();
    ResourceManagerDiscardBytes();
    m_TexturePool._ReleaseAllTexture();
    ReleaseDevice();
  }
}

CD3DDeviceCaps* CD3DDevice::GetDeviceCaps() { return m_pOwner ? m_pOwner->GetDeviceCaps() : nullptr; }

// On failure both sizes are 0. The CreateDevice overloads do not test the answer, so they then
// record 0 x 0.
bool CD3DDevice::_ClientSize(int* width, int* height) {
  *width = *height = 0;
  RECT rc{};
  if (m_pOwner == nullptr || !GetClientRect(m_pOwner->GetHWnd(), &rc)) return false;
  *width = rc.right - rc.left;
  *height = rc.bottom - rc.top;
  return true;
}

// Needs m_pOwner, which the callers test first. The back buffer's width and height stay 0, which
// makes Direct3D take the window's client area; its format follows the display, as windowed
// presentation requires.
bool CD3DDevice::_BuildPresentParameters(D3DPRESENT_PARAMETERS* params) {
  D3DDISPLAYMODE mode{};
  m_pOwner->GetAdapterDisplayMode(&mode);
  *params = D3DPRESENT_PARAMETERS{};
  params->BackBufferFormat = mode.Format;
  params->BackBufferCount = 1;
  params->MultiSampleType = D3DMULTISAMPLE_NONE;
  params->SwapEffect = D3DSWAPEFFECT_COPY;
  params->Windowed = TRUE;
  params->EnableAutoDepthStencil = FALSE;
  params->AutoDepthStencilFormat = D3DFMT_D16;
  // Cleared first, so that a rebuild after the display left 60 Hz does not keep the old answer.
  m_bVSyncPresent = false;
  CD3DDeviceCaps* caps = GetDeviceCaps();
  // A display that reports 59 Hz, or a card with 64 MiB where 80 are asked for, keeps the plain
  // copy.
  if (mode.RefreshRate == 60 && caps != nullptr && caps->GetTextureMemory() >= kVSyncMemory &&
      GetWindowsVersion() >= kWindowsVista) {
    params->SwapEffect = D3DSWAPEFFECT_COPY_VSYNC;
    m_bVSyncPresent = true;
  }
  m_Format = mode.Format;
  return true;
}

// Takes the first kind of device that can be made, in table order. m_pDevice must be null on
// entry: an attempt may overwrite it without a release, and in the silent branch a leftover
// pointer would pass for success.
bool CD3DDevice::_CreateAttempts(D3DPRESENT_PARAMETERS* params) {
  struct Attempt {
    D3DDEVTYPE type;
    DWORD flags;
    const char* message;
  };
  static constexpr Attempt kAttempts[] = {
      {D3DDEVTYPE_HAL, 0x44, "CD3DDevice::CreateDevice() D3D_HAL/HardwareVertex での作成に失敗"},
      {D3DDEVTYPE_HAL, 0x24, "CD3DDevice::CreateDevice() D3D_HAL/SoftwareVertex での作成に失敗"},
      {D3DDEVTYPE_SW, 0x24, "CD3DDevice::CreateDevice() D3D_SW/SoftwareVertex での作成に失敗"},
      {D3DDEVTYPE_REF, 0x24, "CD3DDevice::CreateDevice() D3D_REF/SoftwareVertex での作成に失敗"},
  };
  for (const Attempt& a : kAttempts) {
    // Direct3D may write the actual back-buffer values into the structure, so each attempt starts
    // from its own copy.
    D3DPRESENT_PARAMETERS p = *params;
    // The Direct3D object's own line is part of each attempt's report.
    if (m_bCreateFailureReported) {
      IDirect3D8* d3d = m_pOwner->GetDirect3D();
      IDirect3DDevice8* device = nullptr;
      if (d3d != nullptr && SUCCEEDED(d3d->CreateDevice(D3DADAPTER_DEFAULT, a.type, m_pOwner->GetHWnd(), a.flags,
                                                         &p, &device))) {
        m_pDevice = device;
      }
    } else {
      m_pDevice = m_pOwner->CreateDevice(&p, a.type, a.flags);
      if (m_pDevice == nullptr) DebugTrace("%s", a.message);
    }
    if (m_pDevice != nullptr) {
      m_bCreateFailureReported = false;
      return true;
    }
  }
  if (!m_bCreateFailureReported) DebugTrace("CD3DDevice::CreateDevice() 以降Direct3Dを使用することができません");
  // A device that cannot be made is tried again on every active frame; the
  // lines above say it once until a creation succeeds.
  m_bCreateFailureReported = true;
  return false;
}

bool CD3DDevice::CreateDevice() {
  CCriticalLock lock(&m_Lock);
  // This also zeroes the recorded size, so a failed creation leaves 0 x 0 and not the old device's
  // size.
  ReleaseDevice();
  if (m_pOwner == nullptr) return false;
  int width = 0, height = 0;
  _ClientSize(&width, &height);
  D3DPRESENT_PARAMETERS params{};
  _BuildPresentParameters(&params);
  if (!_CreateAttempts(&params)) return false;
  m_Width = width;
  m_Height = height;
  SetDefaultState();
  return true;
}

bool CD3DDevice::CreateDevice(int width, int height) {
  CCriticalLock lock(&m_Lock);
  if (m_pDevice != nullptr) m_pDevice->Release();
  m_pDevice = nullptr;
  if (m_pOwner == nullptr) return false;
  // Only a pair of zeros asks for the client area. The size is recorded for GetBackBufferSize and
  // does not reach the presentation parameters.
  if (width == 0 && height == 0) _ClientSize(&width, &height);
  D3DPRESENT_PARAMETERS params{};
  _BuildPresentParameters(&params);
  if (!_CreateAttempts(&params)) return false;
  m_Width = width;
  m_Height = height;
  SetDefaultState();
  return true;
}

void CD3DDevice::ReleaseDevice() {
  CCriticalLock lock(&m_Lock);
  if (m_pDevice != nullptr) m_pDevice->Release();
  m_pDevice = nullptr;
  m_bInScene = false;
  m_Width = m_Height = 0;
}

bool CD3DDevice::ResetDevice(int width, int height) {
  CCriticalLock lock(&m_Lock);
  IAppBase* app = CAppManager::GetCurrentApp();
  IWindow* window = app ? app->GetWindow() : nullptr;
  // An inactive or minimised window leaves the device as it is; the caller can try again later.
  if (window == nullptr || !window->IsActive() || ::IsIconic(window->GetHWnd())) return false;
  // Direct3D refuses a reset while the device still reports D3DERR_DEVICELOST; it has to reach
  // D3DERR_DEVICENOTRESET first.
  if (IsLostUnresettable()) return false;
  if (m_pOwner == nullptr) return false;
  if (m_pDevice == nullptr) return CreateDevice(width, height);
  if (width == 0 && height == 0) _ClientSize(&width, &height);
  D3DPRESENT_PARAMETERS params{};
  _BuildPresentParameters(&params);
  // Reset fails while default-pool resources are alive, so they must be released beforehand, as
  // RestoreDevice does.
  const HRESULT hr = m_pDevice->Reset(&params);
  if (FAILED(hr)) {
    DebugTrace("CD3DDevice::ResetDevice() Reset()に失敗[APIReturnValue:%s]", FormatD3DError(hr).c_str());
    return CreateDevice(width, height);
  }
  m_Width = width;
  m_Height = height;
  SetDefaultState();
  return true;
}

bool CD3DDevice::RestoreDevice() {
  CCriticalLock lock(&m_Lock);
  const HWND key = CAppManager::GetHWnd();
  // Skipped on a retry: if the first call fails, it has released the resources and set
  // m_bResetFailed, so a second call goes on to the reset without releasing them again.
  if (!m_bResetFailed) CRestore3DResourceManager::GetInstance()->ReleaseAll(key);
  _ReleaseDefaultSurfaces();
  // A windowed back buffer takes the client area's size at a reset: the size
  // kept from before would be stale once the window was given another size.
  if (!ResetDevice(0, 0)) {
    m_bResetFailed = true;
    return false;
  }
  // Cleared before the next two steps: while it is set IsDeviceLost answers true, and the wrappers
  // that fetch surfaces and create resources would refuse.
  m_bResetFailed = false;
  _TakeDefaultSurfaces();
  CRestore3DResourceManager::GetInstance()->RestoreAll(key);
  return true;
}

bool CD3DDevice::IsDeviceLost() {
  CCriticalLock lock(&m_Lock);
  if (m_pDevice == nullptr || m_bResetFailed) return true;
  // Fails for a device that can be reset as well as for one that cannot yet; IsLostUnresettable
  // tells the two apart.
  return FAILED(m_pDevice->TestCooperativeLevel());
}

bool CD3DDevice::IsLostUnresettable() {
  CCriticalLock lock(&m_Lock);
  // A missing device answers false here, which lets ResetDevice go on to create one.
  return m_pDevice != nullptr && m_pDevice->TestCooperativeLevel() == D3DERR_DEVICELOST;
}

void CD3DDevice::GetBackBufferSize(int* width, int* height) {
  CCriticalLock lock(&m_Lock);
  if (width) *width = m_Width;
  if (height) *height = m_Height;
}

D3DFORMAT CD3DDevice::GetBackBufferFormat() {
  CCriticalLock lock(&m_Lock);
  IDirect3DSurface8* back = GetBackBuffer();
  // Without a back buffer the answer is the display format noted when the presentation parameters
  // were last built.
  if (back == nullptr) return m_Format;
  D3DSURFACE_DESC desc{};
  back->GetDesc(&desc);
  // GetBackBuffer gave the caller a reference; keeping it would make a later Reset fail.
  back->Release();
  return desc.Format;
}

bool CD3DDevice::IsVSyncPresent() {
  CCriticalLock lock(&m_Lock);
  return m_bVSyncPresent;
}

void CD3DDevice::_ReleaseDefaultSurfaces() {
  if (m_pDefaultTarget != nullptr) m_pDefaultTarget->Release();
  if (m_pDefaultDepth != nullptr) m_pDefaultDepth->Release();
  // Nulled so that a second call, such as the one that opens _TakeDefaultSurfaces, does not
  // release them twice.
  m_pDefaultTarget = m_pDefaultDepth = nullptr;
}

void CD3DDevice::_TakeDefaultSurfaces() {
  _ReleaseDefaultSurfaces();
  m_pDefaultTarget = GetRenderTargetSurface();
  m_pDefaultDepth = GetRenderZBufferSurface();
}

// Answers true whatever the single setters answer, so the result does not tell whether the device
// took the states.
bool CD3DDevice::SetDefaultState() {
  CCriticalLock lock(&m_Lock);
  EnableZBuffer(false, false);
  EnableStencil();
  ClearTarget(0xff000000);
  ClearZBuffer(1.0f);
  SetVertexShader(0);
  SetVertexBuffer(nullptr);
  EnableDither();
  EnableSpecular();
  EnableAntialias();
  SetShadeMode();
  SetRenderState(D3DCULL_CCW);
  D3DMATRIX view;
  MatrixLookAt(&view, D3DVECTOR{0, 0, 0}, D3DVECTOR{0, 0, 1}, D3DVECTOR{0, 1, 0});
  SetViewTransform(view);
  SetPerspective(100.0f, 1000.0f, 0.7853982f);
  SetZBufferFunc();
  EnableAlphaBlend(false);
  // ONE and ZERO let the source replace the destination, so turning blending on without choosing a
  // mode still draws opaque.
  SetAlphaBlendMode(D3DBLEND_ONE, D3DBLEND_ZERO);
  EnableAlphaBlendTest();
  SetAlphaBlendTestFunc();
  SetPixelShader(0);
  EnableLight(false);
  SetLightAmbient();
  SetMaterial();
  for (DWORD stage = 0; stage < kStages; ++stage) {
    // Unbinding every stage also drops the device's hold on the textures, which the destructor
    // relies on before it empties the pool.
    SetTexture(nullptr, stage);
    SetTextureAddressMode(stage, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    SetTextureFilter(stage, D3DTEXF_POINT, D3DTEXF_POINT);
    SetTextureColorBlendMode(stage, D3DTOP_DISABLE, D3DTA_TEXTURE);
    SetTextureAlphaBlendMode(stage, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
  }
  EnableFog();
  SetFogColor();
  SetFogRange(0.0f, 1.0f);
  return true;
}

// Draws on the same pool that GetTexturePool exposes, so a texture created through either route
// can go back through ReleasePoolTexture, as CaptureThumbnail does.
CD3DTexture* CD3DDevice::CreatePoolTexture(D3DFORMAT format, bool keep, int width, int height) {
  return m_TexturePool.CreateTexture(format, keep, width, height);
}

void CD3DDevice::ReleasePoolTexture(CD3DTexture* texture) { m_TexturePool.ReleaseTexture(texture); }

}  // namespace VeskGameSDK4th::Base::Graphics
