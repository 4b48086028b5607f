/*
 * Keeps the pixels in a GDI bitmap, so the same memory can be drawn on through a device context
 * and reached directly through GetBits. GDI may batch its drawing, so it is flushed wherever
 * access passes between the two. One device context exists at a time, and Release gives it up
 * before the bitmap.
 */
#include "graphics/dib_section.h"

#include <cstdlib>

#include "base/debug_trace.h"
#include "graphics/surface_manager.h"
#include "pixel/pixel_format.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/dib_section.h"

namespace VeskGameSDK4th::Base::Graphics {

CDIBSection::~CDIBSection() { CDIBSection::Release(); }

void CDIBSection::Release() {
  CSurfaceManager::GetInstance().Unregister(this);
  Unlock();
  // The bitmap must be out of the device context first, because GDI does not delete one that is
  // still selected.
  ReleaseDC();
  if (m_hBitmap) ::DeleteObject(m_hBitmap);  // its pixels go with it
  m_hBitmap = nullptr;
  std::free(m_pAlpha);
  // Also clears m_pBits, which belonged to the bitmap, so the base destructor has nothing to free.
  _ResetFields();
}

bool CDIBSection::Create(int width, int height, bool alphaPlane, bool colorKey, D3DFORMAT format, int) {
  Release();
  if (!_SetLayout(width, height, colorKey, format)) {
    Release();
    return false;
  }
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = m_Width;
  // A negative height makes the bitmap top-down, so the first row in memory is the top one.
  info.header.biHeight = -m_Height;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(PixelFormatBytes(m_Format) * 8);
  // The 16 and 32 bit formats state their channels through masks; without them GDI would read 16
  // bits as 5-5-5 and R5G6B5 would come out wrong.
  info.header.biCompression = m_Format == D3DFMT_R8G8B8 ? BI_RGB : BI_BITFIELDS;
  info.header.biSizeImage = static_cast<DWORD>(m_Pitch) * static_cast<DWORD>(m_Height);
  switch (m_Format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: info.masks[0] = 0xFF0000; info.masks[1] = 0xFF00; info.masks[2] = 0xFF; break;
    case D3DFMT_R5G6B5: info.masks[0] = 0xF800; info.masks[1] = 0x7E0; info.masks[2] = 0x1F; break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: info.masks[0] = 0x7C00; info.masks[1] = 0x3E0; info.masks[2] = 0x1F; break;
    default: break;  // no masks: the bitmap is refused below
  }
  HDC screen = ::GetDC(nullptr);
  void* bits = nullptr;
  m_hBitmap = ::CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  ::ReleaseDC(nullptr, screen);
  if (!m_hBitmap) {
    DebugTrace("CDIBSection::Create() DIBセクションを作成できません");
    Release();
    return false;
  }
  m_pBits = static_cast<BYTE*>(bits);
  if (alphaPlane && !_AllocateAlpha(width, height)) {
    Release();
    return false;
  }
  CSurfaceManager::GetInstance().Register(this);
  return true;
}

bool CDIBSection::CreateFromFile(const std::string& path, bool colorKey, D3DFORMAT format, int extra) {
  const bool ok = _LoadImage(path, colorKey, format, extra);
  ::GdiFlush();
  return ok;
}

HDC CDIBSection::GetDC() {
  if (!IsCreated()) return nullptr;
  // Any handle given out earlier becomes invalid here.
  ReleaseDC();
  ::GdiFlush();
  m_hDC = ::CreateCompatibleDC(nullptr);
  if (!m_hDC) return nullptr;
  // The previous object is kept so that ReleaseDC can select it back, which frees the bitmap from
  // the context.
  m_hOldObject = ::SelectObject(m_hDC, m_hBitmap);
  return m_hDC;
}

void CDIBSection::ReleaseDC() {
  if (!m_hDC) return;
  if (m_hOldObject) ::SelectObject(m_hDC, m_hOldObject);
  ::DeleteDC(m_hDC);
  ::GdiFlush();
  m_hDC = nullptr;
  m_hOldObject = nullptr;
}

// The lock is a flag and not a count: after two calls a single Unlock ends it.
bool CDIBSection::Lock() {
  if (!m_bLocked) {
    ::GdiFlush();
    m_bLocked = true;
  }
  return true;
}

void CDIBSection::Unlock() {
  if (m_bLocked) {
    ::GdiFlush();
    m_bLocked = false;
  }
}

}  // namespace VeskGameSDK4th::Base::Graphics
