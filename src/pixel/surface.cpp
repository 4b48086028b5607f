/*
 * Implements pixel access, fills, the colour key and small properties of a surface on top of its
 * own lock, buffer, pitch, format and size. Pixel access and rectangle fills check that the
 * surface is created, hold a CSurfaceLocker for the scope, then write directly or hand the buffer
 * to the copy and fill dispatchers, which know the formats. The locker's destructor unlocks on
 * each way out, so buffer pointers are used only while it lives.
 */
#include "pixel/surface.h"

#include <cstring>

#include "pixel/affected_rect.h"
#include "pixel/copy_blit.h"
#include "pixel/fill_rect.h"
#include "pixel/pixel_format.h"

namespace VeskGameSDK4th::Base::Graphics {

// The owner window is the creating thread's application window; until the
// application registry hands one out, surfaces start without one.
ISurface::ISurface() = default;
ISurface::~ISurface() = default;

// Draws the colour argument as a 1 x 1 source image. A point outside the surface is clipped away
// and still returns true, unlike in SetAlpha.
bool ISurface::SetPixel(int x, int y, DWORD color) {
  if (!IsCreated()) return false;
  CSurfaceLocker lock(this);
  if (!lock.IsLocked() || !GetBits()) return false;
  const SIZE size = GetSize();
  // The colour is read as X8R8G8B8: its alpha byte is no alpha, so the pixel
  // (or plane) becomes opaque.
  const RECT src{0, 0, 1, 1}, clip{0, 0, size.cx, size.cy};
  return DispatchCopyBlit(GetBits(), GetPitch(), GetFormat(), GetAlphaBits(), GetAlphaPitch(), &color, 4,
                          D3DFMT_X8R8G8B8, nullptr, 0, false, size.cx, size.cy, 1, 1, x, y, src, clip);
}

// Returns 0 on failure or outside the surface, which a caller cannot tell from a transparent black
// pixel.
DWORD ISurface::GetPixel(int x, int y) {
  if (!IsCreated()) return 0;
  CSurfaceLocker lock(this);
  if (!lock.IsLocked() || !GetBits()) return 0;
  const SIZE size = GetSize();
  if (x < 0 || y < 0 || x >= size.cx || y >= size.cy) return 0;
  DWORD result = 0;
  const RECT src{x, y, x + 1, y + 1}, clip{0, 0, 1, 1};
  // The roles of SetPixel are reversed: result is a 1 x 1 A8R8G8B8 destination, and the surface's
  // alpha plane goes in as the source mask so that it counts in the top byte.
  if (!DispatchCopyBlit(&result, 4, D3DFMT_A8R8G8B8, nullptr, 0, GetBits(), GetPitch(), GetFormat(), GetAlphaBits(),
                        GetAlphaPitch(), false, 1, 1, size.cx, size.cy, 0, 0, src, clip))
    return 0;
  return result;
}

// Sets the alpha of one pixel: the plane byte when there is a plane, else the
// format's own alpha field (nothing for a format without one).
bool ISurface::SetAlpha(int x, int y, BYTE alpha) {
  if (!IsCreated()) return false;
  CSurfaceLocker lock(this);
  if (!lock.IsLocked() || !GetBits()) return false;
  const SIZE size = GetSize();
  if (x < 0 || y < 0 || x >= size.cx || y >= size.cy) return false;
  // The plane is tried before the format is looked at, so a format without alpha can still carry
  // it there, and the pixel's own field stays untouched.
  if (BYTE* plane = GetAlphaBits()) {
    plane[static_cast<std::ptrdiff_t>(y) * GetAlphaPitch() + x] = alpha;
    return true;
  }
  const D3DFORMAT format = GetFormat();
  // Must come before the address is formed: PixelFormatBytes gives 0 for other formats, which
  // would point each x at the start of the row.
  if (!IsSoftwarePixelFormat(format)) return false;
  BYTE* p = static_cast<BYTE*>(GetBits()) + static_cast<std::ptrdiff_t>(y) * GetPitch() +
            static_cast<std::ptrdiff_t>(x) * PixelFormatBytes(format);
  // The traits need the format at compile time, hence one case each. Alpha is narrowed: 0x80 is
  // kept as nibble 8 in A4R4G4B4 and reads back as 0x8F, while A1R5G5B5 sets its bit for any
  // nonzero value.
  switch (format) {
    case D3DFMT_A8R8G8B8: PixelFormatTraits<D3DFMT_A8R8G8B8>::WriteAlpha(p, alpha); break;
    case D3DFMT_A1R5G5B5: PixelFormatTraits<D3DFMT_A1R5G5B5>::WriteAlpha(p, alpha); break;
    case D3DFMT_A4R4G4B4: PixelFormatTraits<D3DFMT_A4R4G4B4>::WriteAlpha(p, alpha); break;
    case D3DFMT_A8R3G3B2: PixelFormatTraits<D3DFMT_A8R3G3B2>::WriteAlpha(p, alpha); break;
    default: break;
  }
  return true;
}

BYTE ISurface::GetAlpha(int x, int y) { return static_cast<BYTE>(GetPixel(x, y) >> 24); }

bool ISurface::Clear() {
  if (!IsCreated()) return false;
  CSurfaceLocker lock(this);
  // A failed lock gives no buffer to write: report it rather than write blind.
  void* bits = lock.IsLocked() ? GetBits() : nullptr;
  if (!bits) return false;
  const SIZE size = GetSize();
  // Zeroes whole rows, padding included, in one run from the first byte, so the pitch must be
  // positive. This is not the same as Fill(0), which stores 0xF000 in each X4R4G4B4 pixel.
  std::memset(bits, 0, static_cast<std::size_t>(GetPitch()) * static_cast<std::size_t>(size.cy));
  if (BYTE* plane = GetAlphaBits())
    std::memset(plane, 0, static_cast<std::size_t>(GetAlphaPitch()) * static_cast<std::size_t>(size.cy));
  return true;
}

bool ISurface::Fill(DWORD color) {
  const SIZE size = GetSize();
  return FillRect(color, RECT{0, 0, size.cx, size.cy});
}

bool ISurface::FillRect(DWORD color, const RECT& rect) {
  if (!IsCreated()) return false;
  CSurfaceLocker lock(this);
  if (!lock.IsLocked()) return false;
  const SIZE size = GetSize();
  // The rectangle serves as fill area, target point and clip at once, so the area stays in place
  // and parts beyond the surface are cut off. A null buffer is reported by the dispatcher.
  return DispatchFillRect(GetBits(), GetPitch(), GetFormat(), GetAlphaBits(), GetAlphaPitch(), size.cx, size.cy,
                          rect, rect.left, rect.top, rect, color);
}

bool ISurface::FillColor(DWORD color) {
  const SIZE size = GetSize();
  return FillColorRect(color, RECT{0, 0, size.cx, size.cy});
}

bool ISurface::FillColorRect(DWORD color, const RECT& rect) {
  if (!IsCreated()) return false;
  CSurfaceLocker lock(this);
  if (!lock.IsLocked()) return false;
  const SIZE size = GetSize();
  // No alpha plane is passed, so both the plane and the pixel's alpha field keep their values.
  return DispatchFillRectColor(GetBits(), GetPitch(), GetFormat(), size.cx, size.cy, rect, rect.left, rect.top, rect,
                               color);
}

bool ISurface::FillZero(DWORD value) {
  const SIZE size = GetSize();
  return FillZeroRect(value, RECT{0, 0, size.cx, size.cy});
}

// The value is ignored. Colour 0 also zeroes the alpha plane, but beside a plane an A8R8G8B8 pixel
// becomes 0xFF000000, since its own alpha is made opaque.
bool ISurface::FillZeroRect(DWORD, const RECT& rect) { return FillRect(0, rect); }

bool ISurface::StretchBlt(ISurface* source, const RECT& dstRect, const RECT& srcRect) {
  const SIZE size = GetSize();
  return _LockAndStretchBlit(this, 0, source, dstRect, srcRect, RECT{0, 0, size.cx, size.cy});
}

void ISurface::SetColorKey(DWORD color) { m_ColorKey = color; }

// The key is stored as given and reduced on each read, so it follows the surface's format:
// 0x00FF00FF comes back as 0x00F800F8 on R5G6B5.
DWORD ISurface::GetColorKey() const {
  return ReduceColorKey(m_ColorKey, GetFormat());
}

void ISurface::SetHWnd(HWND hwnd) { m_hWnd = hwnd; }
HWND ISurface::GetHWnd() const { return m_hWnd; }
void ISurface::SetManaged(bool managed) { m_bManaged = managed; }
bool ISurface::IsManaged() const { return m_bManaged; }

void ISurface::OnStretchBlt(ISurface*, const RECT&, const RECT&, const RECT&, int, int, const RECT&) {}
void ISurface::OnBlt(ISurface*, int, int, const RECT&, const RECT&, int, int, const RECT&) {}
void ISurface::OnReserved(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t,
                          std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t,
                          std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t,
                          std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t) {}

// A null surface counts as not locked, so callers must test IsLocked before they use the buffer.
CSurfaceLocker::CSurfaceLocker(ISurface* surface) : m_pSurface(surface), m_bLocked(surface ? surface->Lock() : false) {}

CSurfaceLocker::~CSurfaceLocker() {
  // Unlocks only what this object locked; after a failed Lock or a null surface there is nothing
  // to undo.
  if (m_bLocked) m_pSurface->Unlock();
}

}  // namespace VeskGameSDK4th::Base::Graphics
