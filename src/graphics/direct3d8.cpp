/*
 * Keeps at most one Direct3D object per window in a process-wide list and hands it out by window
 * handle. Initialize hooks the software device up to the window, builds the Direct3D object with
 * its capabilities and device, and lists it only once that has worked; Finalize takes it away
 * again. FinalizeForReset and InitializeAfterReset are a pair that swaps the device while the
 * window's resources wait in the restore manager. The list is guarded by a lock, and a change
 * counter lets each thread reuse its last look-up without taking that lock.
 */
#include "graphics/direct3d8.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "base/critical_lock.h"
#include "base/debug_trace.h"
#include "base/singleton.h"
#include "graphics/d3d_device.h"
#include "graphics/device_caps.h"
#include "graphics/restore_manager.h"
#include "platform/d3d8/sdl_presenter.h"
#include "platform/d3d8/window_bridge.h"
#include "platform/win32/message_box.h"
#include "platform/win32/window.h"

namespace VeskGameSDK4th::Base::Graphics {

namespace {

// Gives the client area's size in pixels. On a null window or a failed query it returns false and
// leaves both outputs untouched.
bool WindowClientSize(HWND window, int* width, int* height) {
  RECT rc{};
  if (window == nullptr || !GetClientRect(window, &rc)) return false;
  *width = rc.right - rc.left;
  *height = rc.bottom - rc.top;
  return true;
}

// A window with no SDL window behind it shows nothing, and the caller is not told.
void PresentToWindow(HWND window, const void* pixels, int width, int height, int pitch, const RECT* dest) {
  SDL_Window* sdl = platform::GetSdlWindow(window);
  if (sdl != nullptr) platform::PresentToSdlWindow(sdl, pixels, width, height, pitch, dest);
}

void PresentRowsToWindow(HWND window, const void* pixels, int width, int height, int pitch,
                         const platform::PresentRows& rows) {
  SDL_Window* sdl = platform::GetSdlWindow(window);
  if (sdl != nullptr) platform::PresentToSdlWindow(sdl, pixels, width, height, pitch, nullptr, &rows);
}

}  // namespace

void InstallDeviceWindowBridge() {
  platform::WindowBridge bridge = platform::GetWindowBridge();
  if (bridge.client_size == nullptr) bridge.client_size = &WindowClientSize;
  // The two present hooks are set as a pair, decided by present alone. A bridge that brings its
  // own present keeps its present_rows as it is, even when that is null.
  if (bridge.present == nullptr) {
    bridge.present = &PresentToWindow;
    bridge.present_rows = &PresentRowsToWindow;
  }
  platform::SetWindowBridge(bridge);
}

// ---- CDirect3D8 ----------------------------------------------------------------

CDirect3D8::CDirect3D8(HWND window) : m_hWnd(window) {}

// The device and the capabilities were built from this object, so they go first, while m_pD3D is
// still there for them.
CDirect3D8::~CDirect3D8() {
  delete m_pDevice;
  m_pDevice = nullptr;
  delete m_pCaps;
  m_pCaps = nullptr;
  if (m_pD3D != nullptr) m_pD3D->Release();
  m_pD3D = nullptr;
  // The frames shown in the window kept a renderer of it.
  if (SDL_Window* sdl = platform::GetSdlWindow(m_hWnd)) platform::ReleaseSdlPresenter(sdl);
}

// The new Direct3D object is obtained before anything old is given up, so a failed call leaves the
// previous state whole. Each pointer is nulled before its replacement is built, so a constructor
// that looks back through this object finds null and not a deleted object.
bool CDirect3D8::_Create() {
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  if (d3d == nullptr) return false;
  if (m_pD3D != nullptr) m_pD3D->Release();
  m_pD3D = d3d;
  delete m_pCaps;
  m_pCaps = nullptr;
  m_pCaps = new CD3DDeviceCaps(this);
  delete m_pDevice;
  m_pDevice = nullptr;
  m_pDevice = new CD3DDevice(this);
  return true;
}

// The caller owns the reference on the returned device. Null means that there is no Direct3D
// object or that creation failed; only the latter is traced.
IDirect3DDevice8* CDirect3D8::CreateDevice(D3DPRESENT_PARAMETERS* params, D3DDEVTYPE type, DWORD behavior) {
  if (m_pD3D == nullptr) return nullptr;
  IDirect3DDevice8* device = nullptr;
  const HRESULT hr = m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, type, m_hWnd, behavior, params, &device);
  if (FAILED(hr)) {
    DebugTrace("CDirect3D8::CreateDevice() CreateDevice()に失敗[APIReturnValue:%s]", FormatD3DError(hr).c_str());
    return nullptr;
  }
  return device;
}

// The mode is zeroed first, so without a Direct3D object the caller reads 0 x 0.
bool CDirect3D8::GetAdapterDisplayMode(D3DDISPLAYMODE* mode) {
  *mode = D3DDISPLAYMODE{};
  if (m_pD3D == nullptr) return false;
  const HRESULT hr = m_pD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, mode);
  if (FAILED(hr)) {
    DebugTrace("CDirect3D8::GetAdapterDisplayMode() GetAdapterDisplayMode()に失敗[APIReturnValue:%s]",
               FormatD3DError(hr).c_str());
    return false;
  }
  return true;
}

// Compares the size only: a 640 x 480 mode matches whatever its colour format or refresh rate.
// Modes that cannot be read are skipped.
bool CDirect3D8::IsDisplayModeSupported(int width, int height) {
  if (m_pD3D == nullptr) return false;
  const UINT count = m_pD3D->GetAdapterModeCount(D3DADAPTER_DEFAULT);
  for (UINT i = 0; i < count; ++i) {
    D3DDISPLAYMODE mode{};
    if (FAILED(m_pD3D->EnumAdapterModes(D3DADAPTER_DEFAULT, i, &mode))) continue;
    if (static_cast<int>(mode.Width) == width && static_cast<int>(mode.Height) == height) return true;
  }
  return false;
}

// ---- CDirect3D8Manager -----------------------------------------------------------

namespace {

// Changes with every change of the list (made under its lock), so that a
// thread keeps the object it found for a window while the number holds:
// every texture draw asks for its device.
std::atomic<std::uint64_t> g_list_serial{1};
void ListChanged() { g_list_serial.fetch_add(1, std::memory_order_acq_rel); }

// One remembered look-up per thread. Serial 0 marks it as empty, since the list's serial starts at
// 1. A null d3d is a valid answer too: the window had no object at that serial.
struct FoundDirect3D8 {
  std::uint64_t serial = 0;
  HWND window = nullptr;
  CDirect3D8* d3d = nullptr;
};
thread_local FoundDirect3D8 t_found;

}  // namespace

CDirect3D8Manager* CDirect3D8Manager::GetInstance() { return CSingleton<CDirect3D8Manager>::GetInstance(); }

CDirect3D8Manager::CDirect3D8Manager() {
  // Devices left at exit discard their resources through the restore
  // manager: built first, it is destroyed after this one.
  CRestore3DResourceManager::GetInstance();
}

CDirect3D8Manager::~CDirect3D8Manager() {
  CCriticalLock lock(&m_Lock);
  if (!m_List.empty()) DebugTrace("CDirect3D8Manager::~CDirect3D8Manager() Direct3Dが解放されずにいるものがあります");
  for (CDirect3D8* d3d : m_List) delete d3d;
  m_List.clear();
  ListChanged();
}

// A window that already has an object keeps it, and the call returns false. The new object is
// listed only after _Create, so GetDirect3D8 does not find it while its device is being
// constructed.
bool CDirect3D8Manager::Initialize(HWND window) {
  CCriticalLock lock(&m_Lock);
  for (CDirect3D8* d3d : m_List)
    if (d3d->GetHWnd() == window) {
      DebugTrace("CDirect3DManager::Initialize() hWndにDirect3Dが複数作成されようとしました");
      return false;
    }
  InstallDeviceWindowBridge();
  auto* d3d = new CDirect3D8(window);
  d3d->_Create();
  if (d3d->GetDirect3D() == nullptr) {
    DebugTrace("CDirect3D8::CDirect3D8() Direct3D作成に失敗しました");
    MessageBoxA(nullptr,
                "CDirect3D8::CDirect3D8() Direct3D作成に失敗しました\nDirectX8に対応したデバイスドライバが必要です。",
                "error", MB_ICONERROR);
    delete d3d;
    return false;
  }
  m_List.push_back(d3d);
  ListChanged();
  return true;
}

// Does nothing for a window that has no object.
void CDirect3D8Manager::Finalize(HWND window) {
  CCriticalLock lock(&m_Lock);
  auto it = std::find_if(m_List.begin(), m_List.end(), [&](CDirect3D8* d) { return d->GetHWnd() == window; });
  if (it == m_List.end()) return;
  // Deleted while still listed: the device's resources, discarded during its
  // destruction, still find it to unbind themselves and count their memory.
  delete *it;
  m_List.erase(it);
  ListChanged();
}

void CDirect3D8Manager::FinalizeForReset(HWND window) {
  CCriticalLock lock(&m_Lock);
  auto it = std::find_if(m_List.begin(), m_List.end(), [&](CDirect3D8* d) { return d->GetHWnd() == window; });
  if (it == m_List.end()) return;
  if (CD3DDevice* device = (*it)->GetDevice()) {
    // The device's lock first, as for every broadcast.
    CCriticalLock deviceLock(&device->GetLock());
    CRestore3DResourceManager::GetInstance()->ReleaseAll(window);
    // The resources were released just above and must survive for the later restore, so the
    // device's destructor is told not to discard them.
    device->KeepResourcesOnDestroy();
  } else {
    CRestore3DResourceManager::GetInstance()->ReleaseAll(window);
  }
  // deviceLock ended with its block above. It had to, because the lock it holds belongs to the
  // device that is destroyed here.
  delete *it;
  m_List.erase(it);
  ListChanged();
}

bool CDirect3D8Manager::InitializeAfterReset(HWND window) {
  // Without a device the resources stay released; they still answer a later
  // discard or restore.
  if (!Initialize(window)) return false;
  CDirect3D8* d3d = GetDirect3D8(window);
  if (d3d == nullptr || d3d->GetDevice() == nullptr) return false;
  // The restore runs under the new device's lock, as the release ran under the old one's.
  CCriticalLock deviceLock(&d3d->GetDevice()->GetLock());
  CRestore3DResourceManager::GetInstance()->RestoreAll(window);
  return true;
}

// The pointer stays the manager's and is good until the window is finalized. Null means that the
// window has no object.
CDirect3D8* CDirect3D8Manager::GetDirect3D8(HWND window) {
  // The serial is read before the look-up: a change during it leaves the
  // kept answer out of date at once.
  const std::uint64_t serial = g_list_serial.load(std::memory_order_acquire);
  if (t_found.serial == serial && t_found.window == window) return t_found.d3d;
  CCriticalLock lock(&m_Lock);
  CDirect3D8* found = nullptr;
  for (CDirect3D8* d3d : m_List)
    if (d3d->GetHWnd() == window) {
      found = d3d;
      break;
    }
  // If the serial read above was 5 and another thread has since made it 6, the answer is stored
  // under 5, so the next call sees 6 and searches again.
  t_found = FoundDirect3D8{serial, window, found};
  return found;
}

}  // namespace VeskGameSDK4th::Base::Graphics
