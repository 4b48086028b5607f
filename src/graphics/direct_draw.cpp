/*
 * Wraps DirectDraw 7: one object per window, its clipper, and off-screen surfaces that can be
 * locked, drawn on through a device context or copied. Constructing a CDirectDraw starts COM,
 * creates the interface and sets the normal cooperative level; its destructor undoes this in
 * reverse. Surfaces enter themselves in a registry along with their owner, so that a dying
 * CDirectDraw can release their DirectDraw memory while the wrapper objects live on, empty and
 * detached. A surface is either locked or has a device context out, not both at once.
 */
#include "graphics/direct_draw.h"

#include <cstring>

#include "base/com_initialize.h"
#include "base/critical_lock.h"
#include "base/debug_trace.h"
#include "base/singleton.h"
#include "pixel/pixel_format.h"
#include "platform/gdi/device_context.h"

namespace VeskGameSDK4th::Base::Graphics {

// The windowed level, set at start and again on leaving full screen. DDSCL_MULTITHREADED makes
// DirectDraw guard its own calls against use from several threads.
constexpr DWORD kNormalLevel = DDSCL_NORMAL | DDSCL_MULTITHREADED;

// ---- CDirectDrawClipper ----

CDirectDrawClipper::CDirectDrawClipper(CDirectDraw* direct_draw) {
  IDirectDraw7* dd = direct_draw ? direct_draw->GetInterface() : nullptr;
  IDirectDrawClipper* clipper = nullptr;
  if (!dd || FAILED(dd->CreateClipper(0, &clipper, nullptr)) || !clipper) {
    DebugTrace("CDirectDrawClipper::CDirectDrawClipper() DirectDrawClipper作成失敗");
    return;
  }
  // Tied to the window, the clipper follows its visible region, so no clip list has to be kept up
  // by hand.
  if (FAILED(clipper->SetHWnd(0, direct_draw->GetHWnd()))) {
    DebugTrace("CDirectDrawClipper::CDirectDrawClipper() SetHWnd()に失敗しました");
    clipper->Release();  // not kept, so not leaked either
    return;
  }
  m_pClipper = clipper;
}

CDirectDrawClipper::~CDirectDrawClipper() {
  if (m_pClipper) m_pClipper->Release();
}

// ---- CDirectDraw ----

CDirectDraw::CDirectDraw(HWND window) : m_hWnd(window) {
  // A constructor cannot return failure, so a null GetInterface() is the sign that creation
  // failed.
  if (!_Initialize()) DebugTrace("CDirectDraw::CDirectDraw() DirectDraw作成に失敗しました");
}

// Every failure after InitializeCom calls UninitializeCom before returning and leaves
// m_pDirectDraw null. The destructor relies on that pairing: null means that there is no COM
// initialisation left to undo.
bool CDirectDraw::_Initialize() {
  if (!InitializeCom()) return false;
  if (FAILED(platform::ddraw::CreateDirectDraw(&m_pDirectDraw)) || !m_pDirectDraw) {
    m_pDirectDraw = nullptr;
    DebugTrace("CDirectDraw::_Initialize() CoCreateInstanceに失敗しました");
    UninitializeCom();
    return false;
  }
  if (FAILED(m_pDirectDraw->Initialize(nullptr))) {
    DebugTrace("CDirectDraw::_Initialize() HALでのInitializeに失敗しました");
    // The display driver is tried first, and DirectDraw's software emulation is the fallback. Only
    // when both refuse is the object given up.
    if (FAILED(m_pDirectDraw->Initialize(DDCREATE_EMULATIONONLY))) {
      DebugTrace("CDirectDraw::_Initialize() HELでのInitializeに失敗しました");
      m_pDirectDraw->Release();
      m_pDirectDraw = nullptr;
      UninitializeCom();
      return false;
    }
  }
  // Neither of these results is checked: the object counts as created even if the cooperative
  // level or the clipper could not be set up.
  SetCooperativeLevel(kNormalLevel);
  _CreateClipper();
  return true;
}

bool CDirectDraw::SetCooperativeLevel(DWORD flags) {
  if (!m_pDirectDraw) return false;
  if (FAILED(m_pDirectDraw->SetCooperativeLevel(m_hWnd, flags))) return false;
  // Changed only after DirectDraw accepted the level, because the destructor uses it to decide
  // whether the display mode must be put back.
  m_bFullScreen = (flags & DDSCL_FULLSCREEN) != 0;
  return true;
}

// The wrapper is kept even when it holds no clipper, so m_pClipper can be non-null while its
// GetClipper() returns null.
bool CDirectDraw::_CreateClipper() {
  delete m_pClipper;
  m_pClipper = new CDirectDrawClipper(this);
  return m_pClipper->GetClipper() != nullptr;
}

CDirectDraw::~CDirectDraw() {
  delete m_pClipper;
  m_pClipper = nullptr;
  if (!m_pDirectDraw) return;  // a failed _Initialize already undid its COM initialisation
  // The display mode is restored and exclusive use of the screen given up while the interface
  // still exists.
  if (m_bFullScreen) {
    m_pDirectDraw->RestoreDisplayMode();
    SetCooperativeLevel(kNormalLevel);
  }
  // The surfaces were created by this interface, so they are released before it. The wrapper
  // objects are not deleted here; they lose their owner and can no longer create anything.
  CDirectDrawSurfaceManager::GetInstance()->ReleaseAll(this);
  m_pDirectDraw->Release();
  m_pDirectDraw = nullptr;
  UninitializeCom();
}

// ---- CDirectDrawManager ----

CDirectDrawManager* CDirectDrawManager::GetInstance() { return CSingleton<CDirectDrawManager>::GetInstance(); }

CDirectDrawManager::CDirectDrawManager() {
  // The surface registry must outlive this manager: built first, destroyed after.
  CDirectDrawSurfaceManager::GetInstance();
}

CDirectDrawManager::~CDirectDrawManager() {
  if (!m_List.empty()) {
    DebugTrace("CDirectDrawManager::~CDirectDrawManager() DirectDrawが解放されずにいるものがあります");
    // What is still listed belongs to the manager and is deleted here.
    for (CDirectDraw* dd : m_List) delete dd;
    m_List.clear();
  }
}

// Returns false both for a window that already has an object, which stays untouched, and when
// creation fails. A failed object is deleted and never listed.
bool CDirectDrawManager::Initialize(HWND window) {
  CCriticalLock lock(&m_Lock);
  for (CDirectDraw* dd : m_List)
    if (dd->GetHWnd() == window) {
      DebugTrace("CDirectDrawManager::Initialize() hWndにDirectDrawが複数作成されようとしました");
      return false;
    }
  auto* dd = new CDirectDraw(window);
  if (!dd->GetInterface()) {
    delete dd;
    return false;
  }
  m_List.push_back(dd);
  return true;
}

// The returned pointer remains the manager's and is valid until Finalize for that window.
CDirectDraw* CDirectDrawManager::GetDirectDraw(HWND window) {
  CCriticalLock lock(&m_Lock);
  for (CDirectDraw* dd : m_List)
    if (dd->GetHWnd() == window) return dd;
  return nullptr;
}

void CDirectDrawManager::Finalize(HWND window) {
  CCriticalLock lock(&m_Lock);
  for (auto it = m_List.begin(); it != m_List.end(); ++it)
    if ((*it)->GetHWnd() == window) {
      CDirectDraw* dd = *it;
      // Unlisted before it is deleted, so a look-up made during the destruction does not find a
      // half-destroyed object. Returning at once also keeps the loop from using the erased
      // iterator.
      m_List.erase(it);
      delete dd;
      return;
    }
}

// ---- CDirectDrawSurface ----

CDirectDrawSurface::CDirectDrawSurface(CDirectDraw* owner) : m_pOwner(owner) {
  CDirectDrawSurfaceManager::GetInstance()->Register(this, owner);
}

// Gives up the DirectDraw surface first, then leaves the registry, so that ReleaseAll does not
// visit a deleted object.
CDirectDrawSurface::~CDirectDrawSurface() {
  Release();
  CDirectDrawSurfaceManager::GetInstance()->Unregister(this);
}

// Derived from the depth found at creation, where 15 stands for 16-bit pixels with five bits per
// colour. Alpha is not remembered: a surface asked for as A8R8G8B8 reports X8R8G8B8. A released
// surface has depth 0 and reports D3DFMT_UNKNOWN.
D3DFORMAT CDirectDrawSurface::GetFormat() {
  switch (m_Depth) {
    case 15: return D3DFMT_X1R5G5B5;
    case 16: return D3DFMT_R5G6B5;
    case 24: return D3DFMT_R8G8B8;
    case 32: return D3DFMT_X8R8G8B8;
    default: return D3DFMT_UNKNOWN;
  }
}

// The lock and the device context are handed back first, since both calls need m_pSurface.
// Everything then returns to the state before creation, so repeated calls do no harm. The owner is
// kept, and the surface can be created again.
void CDirectDrawSurface::Release() {
  Unlock();
  ReleaseDC();
  if (m_pSurface) m_pSurface->Release();
  m_pSurface = nullptr;
  m_bSystemMemory = false;
  m_Depth = 0;
  m_Width = 0;
  m_Height = 0;
  m_pExtra = nullptr;
  std::memset(&m_LockDesc, 0, sizeof m_LockDesc);
  m_bLocked = false;
  m_hDC = nullptr;
}

bool CDirectDrawSurface::CreateOffscreen(int width, int height, D3DFORMAT format, bool system_memory) {
  Release();
  DWORD flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  // Without DDSD_PIXELFORMAT DirectDraw uses the display's own format.
  if (format != kPixelFormatDisplay) flags |= DDSD_PIXELFORMAT;
  const DWORD caps = DDSCAPS_OFFSCREENPLAIN | (system_memory ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY);
  bool ok = Create(width, height, format, system_memory, flags, caps);
  // A failed video memory request is tried once more in system memory. A caller who needs to know
  // where the pixels ended up has to ask IsSystemMemory().
  if (!ok && !system_memory)
    ok = Create(width, height, format, true, flags, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
  if (!ok) Release();
  return ok;
}

// Frees the old surface before checking anything, so a refused call leaves this one empty. The
// caller's flags must include DDSD_PIXELFORMAT for the masks filled in below to count.
bool CDirectDrawSurface::Create(int width, int height, D3DFORMAT format, bool system_memory, DWORD flags,
                                DWORD caps) {
  Release();
  // Surfaces live only as long as their DirectDraw object.
  if (!m_pOwner || !m_pOwner->GetInterface() || width <= 0 || height <= 0) return false;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = flags;
  desc.dwWidth = static_cast<DWORD>(width);
  desc.dwHeight = static_cast<DWORD>(height);
  desc.ddsCaps.dwCaps = caps;
  if (format != kPixelFormatDisplay) {
    DDPIXELFORMAT& pf = desc.ddpfPixelFormat;
    pf.dwSize = sizeof pf;
    pf.dwFlags = DDPF_RGB;
    switch (format) {
      case D3DFMT_R8G8B8:
      // Only the colour masks are described, with no alpha mask, so the A and X variants make the
      // same request.
      case D3DFMT_A8R8G8B8:
      case D3DFMT_X8R8G8B8:
        pf.dwRGBBitCount = format == D3DFMT_R8G8B8 ? 24 : 32;
        pf.dwRBitMask = 0xFF0000;
        pf.dwGBitMask = 0xFF00;
        pf.dwBBitMask = 0xFF;
        break;
      // Five bits of red, six of green and five of blue: 0xF800 covers bits 11 to 15, 0x7E0 bits 5
      // to 10 and 0x1F bits 0 to 4.
      case D3DFMT_R5G6B5:
        pf.dwRGBBitCount = 16;
        pf.dwRBitMask = 0xF800;
        pf.dwGBitMask = 0x7E0;
        pf.dwBBitMask = 0x1F;
        break;
      case D3DFMT_X1R5G5B5:
      case D3DFMT_A1R5G5B5:
        // Five bits per colour fill bits 0 to 14. The bit count is still 16, so only the masks
        // tell this layout from R5G6B5.
        pf.dwRGBBitCount = 16;
        pf.dwRBitMask = 0x7C00;
        pf.dwGBitMask = 0x3E0;
        pf.dwBBitMask = 0x1F;
        break;
      default:
        return false;
    }
  }
  IDirectDrawSurface7* surface = nullptr;
  if (FAILED(m_pOwner->GetInterface()->CreateSurface(&desc, &surface, nullptr)) || !surface) {
    Release();
    return false;
  }
  m_pSurface = surface;
  m_bSystemMemory = system_memory;
  m_Width = width;
  m_Height = height;

  // The surface is asked what it really became, since a display-format request named no layout.
  // GetFormat() rests on the depth worked out here.
  DDSURFACEDESC2 got{};
  got.dwSize = sizeof got;
  if (SUCCEEDED(m_pSurface->GetSurfaceDesc(&got))) {
    const DDPIXELFORMAT& pf = got.ddpfPixelFormat;
    const DWORD bits = pf.dwRGBBitCount;
    if (bits == 16) {
      if (pf.dwRBitMask == 0x7C00 && pf.dwGBitMask == 0x3E0 && pf.dwBBitMask == 0x1F) {
        m_Depth = 15;
      } else {
        // Unfamiliar 16-bit masks are traced but accepted, and the surface is then treated as
        // R5G6B5.
        if (!(pf.dwRBitMask == 0xF800 && pf.dwGBitMask == 0x7E0 && pf.dwBBitMask == 0x1F))
          DebugTrace("CDirectDrawSurface::Create() 16bpp不明フォーマット[RGB:%x,%x,%x]", pf.dwRBitMask,
                     pf.dwGBitMask, pf.dwBBitMask);
        m_Depth = 16;
      }
    } else if (bits == 24 || bits == 32) {
      if (!(pf.dwRBitMask == 0xFF0000 && pf.dwGBitMask == 0xFF00 && pf.dwBBitMask == 0xFF))
        DebugTrace("CDirectDrawSurface::Create() %dbpp不明フォーマット[RGB:0x%X,0x%X,0x%X]", static_cast<int>(bits),
                   pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask);
      m_Depth = static_cast<int>(bits);
    } else {
      // Other pixel sizes cannot be reported by GetFormat(), so the surface is dropped and
      // creation fails.
      DebugTrace("CDirectDrawSurface::Create() %dbpp不明フォーマット[RGB:0x%X,0x%X,0x%X]", static_cast<int>(bits),
                 pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask);
      Release();
      return false;
    }
  } else {
    DebugTrace("CDirectDrawSurface::Create() GetSurfaceDescに失敗しました");
    // Without a description the depth comes from the request, or from the screen when the display
    // format was asked for.
    if (format == kPixelFormatDisplay) {
      HDC screen = ::GetDC(nullptr);
      m_Depth = GetDeviceCaps(screen, BITSPIXEL);
      ::ReleaseDC(nullptr, screen);
    } else {
      switch (format) {
        case D3DFMT_R8G8B8: m_Depth = 24; break;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8: m_Depth = 32; break;
        case D3DFMT_R5G6B5: m_Depth = 16; break;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: m_Depth = 15; break;
        default: m_Depth = 0; break;
      }
    }
  }
  return true;
}

// Asking again while a context is out returns the same one. There is no count: a single ReleaseDC
// ends it for everyone who holds it.
HDC CDirectDrawSurface::GetDC() {
  if (!m_pSurface) return nullptr;
  if (m_hDC) return m_hDC;
  if (m_bLocked) {
    DebugTrace("CDirectDrawSurface::GetDC() Lock中にデバイスコンテキストを取得できません");
    return nullptr;
  }
  HDC dc = nullptr;
  if (FAILED(m_pSurface->GetDC(&dc))) return nullptr;
  m_hDC = dc;
  return m_hDC;
}

bool CDirectDrawSurface::ReleaseDC() {
  if (!m_pSurface || !m_hDC) return false;
  const bool ok = SUCCEEDED(m_pSurface->ReleaseDC(m_hDC));
  // Forgotten even if DirectDraw reports failure, so that a later Lock is not refused because of
  // it.
  m_hDC = nullptr;
  return ok;
}

// Locks the whole surface and waits while it is busy. Locks do not nest: a second call fails and
// leaves the first in force. GetBits() and GetPitch() have values only until Unlock.
bool CDirectDrawSurface::Lock() {
  if (!m_pSurface) return false;
  if (m_bLocked) {
    DebugTrace("CDirectDrawSurface::Lock() Lock中に再度lockしようとしました");
    return false;
  }
  if (m_hDC) {
    DebugTrace("CDirectDrawSurface::Lock() デバイスコンテキスト取得中にLockはできません");
    return false;
  }
  std::memset(&m_LockDesc, 0, sizeof m_LockDesc);
  m_LockDesc.dwSize = sizeof m_LockDesc;
  if (FAILED(m_pSurface->Lock(nullptr, &m_LockDesc, DDLOCK_WAIT, nullptr))) {
    std::memset(&m_LockDesc, 0, sizeof m_LockDesc);
    return false;
  }
  m_bLocked = true;
  return true;
}

// Returns false if nothing was locked. The description is cleared because its pixel pointer is no
// longer valid after unlocking.
bool CDirectDrawSurface::Unlock() {
  if (!m_pSurface || !m_bLocked) return false;
  const bool ok = SUCCEEDED(m_pSurface->Unlock(nullptr));
  m_bLocked = false;
  std::memset(&m_LockDesc, 0, sizeof m_LockDesc);
  return ok;
}

// Stretches if the rectangles differ in size; a null rectangle means the whole surface. With
// use_source_key, pixels matching the source surface's colour key are left out.
bool CDirectDrawSurface::Blt(IDDrawSurface* source, RECT* dest_rect, RECT* source_rect, bool use_source_key) {
  if (!m_pSurface || !source || !source->IsCreated()) return false;
  const DWORD flags = DDBLT_WAIT | (use_source_key ? DDBLT_KEYSRC : 0);
  return m_pSurface->Blt(dest_rect, source->GetDDSurface(), source_rect, flags, nullptr) == DD_OK;
}

// Copies at the source's own size with its top left corner at x, y. BltFast neither stretches nor
// clips, so the copied area has to fit inside this surface.
bool CDirectDrawSurface::BltFast(IDDrawSurface* source, int x, int y, RECT* source_rect, bool use_source_key) {
  if (!m_pSurface || !source || !source->IsCreated()) return false;
  const DWORD flags = DDBLTFAST_WAIT | (use_source_key ? DDBLTFAST_SRCCOLORKEY : 0);
  return m_pSurface->BltFast(static_cast<DWORD>(x), static_cast<DWORD>(y), source->GetDDSurface(), source_rect,
                             flags) == DD_OK;
}

// System memory surfaces are not lost, so they are not asked. For the others, anything but DD_OK
// counts as lost.
bool CDirectDrawSurface::IsLost() {
  if (!m_pSurface || m_bSystemMemory) return false;
  return m_pSurface->IsLost() != DD_OK;
}

// Restoring brings back the memory but not the picture, so the caller has to draw the contents
// again.
bool CDirectDrawSurface::Restore() {
  if (!m_pSurface) return false;
  return m_pSurface->Restore() == DD_OK;
}

// ---- CDirectDrawSurfaceManager ----

CDirectDrawSurfaceManager* CDirectDrawSurfaceManager::GetInstance() {
  return CSingleton<CDirectDrawSurfaceManager>::GetInstance();
}

// During a walk new entries wait in m_Pending, so that m_Registry does not grow while ReleaseAll
// is going through it.
void CDirectDrawSurfaceManager::Register(CDirectDrawSurface* surface, CDirectDraw* owner) {
  CCriticalLock lock(&m_Lock);
  if (!m_bWalking) {
    m_Registry.push_back(Entry{surface, owner, true});
  } else if (surface != m_pVisiting) {
    m_Pending.push_back(Entry{surface, owner, true});
  }
}

void CDirectDrawSurfaceManager::Unregister(CDirectDrawSurface* surface) {
  CCriticalLock lock(&m_Lock);
  if (!m_bWalking) {
    for (auto it = m_Registry.begin(); it != m_Registry.end(); ++it)
      if (it->surface == surface) {
        m_Registry.erase(it);
        break;
      }
    // A surface made during a walk may still wait in the pending list.
    for (auto it = m_Pending.begin(); it != m_Pending.end(); ++it)
      if (it->surface == surface) {
        m_Pending.erase(it);
        break;
      }
    return;
  }
  if (surface == m_pVisiting) return;
  // During a walk the entry is only marked dead. Erasing it would shift the later ones down, and
  // the index in ReleaseAll would skip one.
  for (auto& e : m_Registry)
    if (e.surface == surface && e.alive) {
      e.alive = false;
      return;
    }
  for (auto it = m_Pending.begin(); it != m_Pending.end(); ++it)
    if (it->surface == surface) {
      m_Pending.erase(it);
      return;
    }
}

// The lock is held for the whole walk, so code that finds m_bWalking set is running inside it,
// called from a surface's Release.
void CDirectDrawSurfaceManager::ReleaseAll(CDirectDraw* owner) {
  CCriticalLock lock(&m_Lock);
  m_bWalking = true;
  for (std::size_t i = 0; i < m_Registry.size(); ++i) {
    if (m_Registry[i].owner != owner || !m_Registry[i].alive) continue;
    m_pVisiting = m_Registry[i].surface;
    m_pVisiting->Release();
    m_pVisiting->_Detach();
    // The entry stays alive but matches no owner any more, so a later CDirectDraw at the same
    // address does not pick it up.
    m_Registry[i].owner = nullptr;
    m_pVisiting = nullptr;
  }
  m_bWalking = false;
  // With the walk over, the surfaces that waited join the registry and the entries marked dead
  // leave it.
  m_Registry.insert(m_Registry.end(), m_Pending.begin(), m_Pending.end());
  m_Pending.clear();
  std::erase_if(m_Registry, [](const Entry& e) { return !e.alive; });
}

// After ReleaseAll the owner's surfaces no longer count: three registered surfaces give 3 before
// it and 0 after, though their entries remain.
int CDirectDrawSurfaceManager::Count(CDirectDraw* owner) {
  CCriticalLock lock(&m_Lock);
  int n = 0;
  for (const auto& e : m_Registry)
    if (e.owner == owner && e.alive) ++n;
  return n;
}

}  // namespace VeskGameSDK4th::Base::Graphics
