/*
 * Holds one Direct3D surface, fills it from pictures and copies rectangles between surfaces and
 * textures. The create methods get a raw surface from the device and pass it to Attach, which
 * makes this object its owner until Release. Pixel access goes through Lock, which stores the
 * pointer and pitch in m_Locked, and ends with Unlock. Loading a picture joins these steps:
 * create, lock, convert row by row, unlock. The copy functions leave the pixels to the device and
 * need no lock.
 */
#include "graphics/d3d_surface.h"

#include "base/debug_trace.h"
#include "graphics/d3d_device.h"
#include "graphics/d3d_texture.h"
#include "pixel/alpha_from_image.h"
#include "pixel/convert_rows.h"

namespace VeskGameSDK4th::Base::Graphics {

CD3DSurface::~CD3DSurface() { CD3DSurface::Release(); }

// Unlocks first, since that still needs m_pSurface. It may be called repeatedly or on an empty
// object, which the create methods and the destructor rely on.
void CD3DSurface::Release() {
  Unlock();
  if (m_pSurface != nullptr) m_pSurface->Release();
  m_pSurface = nullptr;
  m_Locked = D3DLOCKED_RECT{};
}

// Always fills desc: it is all zeros when there is no surface or the query fails. GetSize then
// gives 0 by 0 and GetFormat gives D3DFMT_UNKNOWN, so neither needs its own error path.
void CD3DSurface::GetDesc(D3DSURFACE_DESC* desc) const {
  *desc = D3DSURFACE_DESC{};
  if (m_pSurface == nullptr) return;
  const HRESULT hr = m_pSurface->GetDesc(desc);
  if (FAILED(hr)) {
    *desc = D3DSURFACE_DESC{};
    DebugTrace("CD3DSurface::GetDesc() GetDesc()に失敗[APIReturnValue:%s]", FormatD3DError(hr).c_str());
  }
}

SIZE CD3DSurface::GetSize() const {
  D3DSURFACE_DESC d;
  GetDesc(&d);
  return {static_cast<LONG>(d.Width), static_cast<LONG>(d.Height)};
}

D3DFORMAT CD3DSurface::GetFormat() const {
  D3DSURFACE_DESC d;
  GetDesc(&d);
  return d.Format;
}

// Locks do not nest: a second call before Unlock returns false and leaves the first lock in force.
// m_Locked is written only after success.
bool CD3DSurface::Lock() {
  if (m_pSurface == nullptr || IsLocked()) return false;
  D3DLOCKED_RECT locked{};
  const HRESULT hr = m_pSurface->LockRect(&locked, nullptr, 0);
  if (FAILED(hr)) {
    DebugTrace("CD3DSurface::Lock() LockRect()に失敗[APIReturnValue:%s]", FormatD3DError(hr).c_str());
    return false;
  }
  m_Locked = locked;
  return true;
}

void CD3DSurface::Unlock() {
  if (m_pSurface == nullptr || !IsLocked()) return;
  const HRESULT hr = m_pSurface->UnlockRect();
  if (FAILED(hr)) DebugTrace("CD3DSurface::Unlock() UnlockRect()に失敗[APIReturnValue:%s]", FormatD3DError(hr).c_str());
  // Cleared even if UnlockRect failed, so the old pixel pointer is not used again.
  m_Locked = D3DLOCKED_RECT{};
}

// The old surface is gone even if creation fails. A 32-bit request that fails is tried once more
// with 16 bits: 100 by 50 pixels then need about 10000 bytes instead of 20000. Callers must read
// the format actually obtained from GetFormat.
bool CD3DSurface::Create(int width, int height, D3DFORMAT format) {
  Release();
  CD3DDevice* device = GetDevice();
  if (device == nullptr) return false;
  // Resolved before the first attempt, so the fallback below also applies when the display format
  // turns out to be a 32-bit one.
  if (format == kD3DFormatDisplay) format = device->GetBackBufferFormat();
  if (Attach(device->CreateSurface(width, height, format))) return true;
  if (format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8)
    return Attach(device->CreateSurface(width, height, D3DFMT_A4R4G4B4));
  return false;
}

// The device's CreateStencilSurface returns null, so this ends with an empty object and false.
bool CD3DSurface::CreateDepthStencil(int width, int height, D3DFORMAT format) {
  Release();
  CD3DDevice* device = GetDevice();
  if (device == nullptr) return false;
  return Attach(device->CreateStencilSurface(width, height, format));
}

// Takes over the caller's reference without adding one, so the caller must not release it as well.
// Null is accepted and leaves the object empty, which lets creation results be passed in
// unchecked.
bool CD3DSurface::Attach(IDirect3DSurface8* surface) {
  Release();
  if (surface == nullptr) return false;
  m_pSurface = surface;
  return true;
}

namespace {

// Maps a picture's bit count to its pixel layout: 15 and 16 both take two bytes per pixel but
// split the bits differently. 32 maps to a format without alpha, since alpha is read from the
// picture's separate plane.
D3DFORMAT ImageFormat(int bits) {
  switch (bits) {
    case 15: return D3DFMT_X1R5G5B5;
    case 16: return D3DFMT_R5G6B5;
    case 24: return D3DFMT_R8G8B8;
    case 32: return D3DFMT_X8R8G8B8;
    default: return D3DFMT_UNKNOWN;
  }
}

}  // namespace

// On true the surface is left locked and the caller must unlock it. If only the lock fails, false
// is returned but the new surface stays attached.
bool CD3DSurface::_CreateAndLockForImage(IImageFile* image, D3DFORMAT format, D3DFORMAT* sourceFormat) {
  if (image == nullptr) return false;
  const SIZE size = image->GetSize();
  if (!Create(size.cx, size.cy, format)) return false;
  *sourceFormat = ImageFormat(image->GetBitCount());
  return Lock();
}

bool CD3DSurface::CreateFromImage(IImageFile* image, D3DFORMAT format, bool colorKey) {
  D3DFORMAT source = D3DFMT_UNKNOWN;
  if (!_CreateAndLockForImage(image, format, &source)) return false;
  const SIZE size = image->GetSize();
  if (colorKey) {
    // The key as set, not reduced to this surface's precision: the converter
    // reduces it to the picture's, so a surface that fell back to fewer bits
    // still matches the key pixels.
    DispatchConvertRowsColorKey(GetBits(), GetPitch(), GetFormat(), image->GetBits(), image->GetPitch(), source,
                                size.cx, size.cy, image->GetAlphaBits(), m_ColorKey, image->GetAlphaPitch());
  } else {
    // Without a key, transparency can come only from the picture's alpha plane. Each side has its
    // own pitch, because rows may be padded beyond width times pixel size.
    DispatchConvertRowsAlphaPlane(GetBits(), GetPitch(), GetFormat(), image->GetBits(), image->GetPitch(), source,
                                  size.cx, size.cy, image->GetAlphaBits(), image->GetAlphaPitch());
  }
  Unlock();
  return true;
}

// Follows the same steps as CreateFromImage, but derives the alpha from the picture's pixels and
// uses neither its alpha plane nor m_ColorKey.
bool CD3DSurface::CreateAlphaFromImage(IImageFile* image, D3DFORMAT format) {
  D3DFORMAT source = D3DFMT_UNKNOWN;
  if (!_CreateAndLockForImage(image, format, &source)) return false;
  const SIZE size = image->GetSize();
  DispatchAlphaFromImage(image->GetBits(), source, image->GetPitch(), GetBits(), GetFormat(), GetPitch(), size.cx,
                         size.cy);
  Unlock();
  return true;
}

bool CopyD3DSurfaceRect(CD3DSurface* dest, CD3DSurface* source, int dx, int dy, int sx, int sy, int width,
                        int height) {
  if (dest == nullptr || source == nullptr || !dest->IsCreated() || !source->IsCreated()) return false;
  if (dest->GetD3DSurface() == nullptr || source->GetD3DSurface() == nullptr) return false;
  CD3DDevice* device = CD3DDeviceReference::GetDevice();
  if (device == nullptr) return false;
  const POINT point{dx, dy};
  // The right and bottom edges are exclusive: sx 10 with width 20 gives 10 to 30, which is 20
  // columns.
  const RECT rect{sx, sy, sx + width, sy + height};
  return device->CopyRects(dest, source, point, rect);
}

// Opens the texture's surface just for the copy. Past that point every path reaches CloseSurface,
// so keep it that way when adding checks.
bool CopyD3DTextureRectToSurface(CD3DSurface* dest, ID3DTexture* source, int dx, int dy, int sx, int sy, int width,
                                 int height) {
  if (dest == nullptr || source == nullptr || !dest->IsCreated() || !source->IsCreated()) return false;
  if (!source->OpenSurface()) return false;
  bool result = false;
  CD3DSurface* level = source->GetSurfaceObject();
  if (dest->GetD3DSurface() != nullptr && level->GetD3DSurface() != nullptr)
    result = CopyD3DSurfaceRect(dest, level, dx, dy, sx, sy, width, height);
  source->CloseSurface();
  return result;
}

// Gives bits per pixel, so 32 at width 100 means 400 bytes before any padding. Formats not listed
// give 0, which callers must test for before dividing by the result.
int GetD3DFormatBitCount(D3DFORMAT format) {
  switch (static_cast<int>(format)) {
    case 21: case 22: case 62: case 63: case 64: case 65: case 71: case 75: case 77: case 79: case 102:
      return 32;
    case 20:
      return 24;
    case 23: case 24: case 25: case 26: case 29: case 30: case 40: case 51: case 60: case 61: case 70: case 73:
    case 80: case 101:
      return 16;
    case 27: case 28: case 41: case 50: case 52:
      return 8;
    default:
      return 0;
  }
}

}  // namespace VeskGameSDK4th::Base::Graphics
