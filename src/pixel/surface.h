// The pixel engine's view of a picture: a rectangle of pixels in one of the ten
// formats, an optional 8-bit alpha plane, a colour key, locking and a device
// context. The pixel, fill and stretch operations have base implementations on
// the software engine; the concrete surfaces live in graphics/.
#pragma once

#include <cstdint>
#include <string>

#include "pixel/pixel_format.h"
#include "platform/d3d8/d3d8_types.h"

namespace VeskGameSDK4th::Base::Graphics {

// Type codes answered by ISurface::GetSurfaceType (4 is not used).
enum SurfaceType : int {
  kSurfaceTypeDIB = 0,
  kSurfaceTypeDIBSection = 1,
  kSurfaceTypeDDSurface = 2,
  kSurfaceTypeSurface = 3,
  kSurfaceTypeD3DSurface = 5,
  kSurfaceTypeD3DTexture = 6,
  kSurfaceTypeTextSurface = 7,
};

class ISurface {
 public:
  ISurface();
  ISurface(const ISurface&) = delete;
  ISurface& operator=(const ISurface&) = delete;

  virtual void Release() = 0;
  virtual bool IsCreated() const = 0;
  virtual bool IsColorKeyEnabled() const = 0;
  virtual bool HasAlphaPlane() const = 0;
  virtual SIZE GetSize() const = 0;  // (0, 0) when not created
  virtual D3DFORMAT GetFormat() const = 0;
  virtual HBITMAP GetHandle() const = 0;  // the DIB section holding the pixels, else null
  virtual int GetSurfaceType() const = 0;
  virtual HDC GetDC() = 0;
  virtual void ReleaseDC() = 0;
  virtual bool Lock() = 0;
  virtual void Unlock() = 0;
  virtual void* GetBits() = 0;       // pixel row 0 (valid while locked)
  virtual BYTE* GetAlphaBits() = 0;  // alpha-plane row 0, or null
  virtual int GetPitch() const = 0;
  virtual int GetAlphaPitch() const = 0;
  virtual bool Recreate() = 0;

  // Pixel operations on the software engine; false (or 0) when not created or
  // the lock fails. Colours are A8R8G8B8 values.
  virtual bool SetPixel(int x, int y, DWORD color);
  virtual DWORD GetPixel(int x, int y);
  virtual bool SetAlpha(int x, int y, BYTE alpha);
  virtual BYTE GetAlpha(int x, int y);
  virtual bool Clear();
  virtual bool Fill(DWORD color);
  virtual bool FillRect(DWORD color, const RECT& rect);
  virtual bool FillColor(DWORD color);
  virtual bool FillColorRect(DWORD color, const RECT& rect);
  virtual bool FillZero(DWORD value);
  virtual bool FillZeroRect(DWORD value, const RECT& rect);
  virtual bool StretchBlt(ISurface* source, const RECT& dstRect, const RECT& srcRect);
  virtual void SetColorKey(DWORD color);
  // The key reduced to the precision of this surface's format.
  virtual DWORD GetColorKey() const;
  virtual void SetHWnd(HWND hwnd);
  virtual HWND GetHWnd() const;
  virtual void SetManaged(bool managed);
  virtual bool IsManaged() const;
  // Notifications after a stretch, copy or blend onto this surface.
  virtual void OnStretchBlt(ISurface* source, const RECT& dstRect, const RECT& srcRect, const RECT& clipRect,
                            int opacity, int flag, const RECT& affectedRect);
  virtual void OnBlt(ISurface* source, int x, int y, const RECT& srcRect, const RECT& clipRect, int opacity,
                     int flag, const RECT& affectedRect);
  virtual void OnReserved(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t,
                          std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t,
                          std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t,
                          std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t);
  virtual ~ISurface();

 protected:
  HWND m_hWnd = nullptr;
  bool m_bManaged = true;
  DWORD m_ColorKey = 0xFF00FF00u;
};

// Adds creation by size and from an image file. The format may be the display
// pseudo-format (kPixelFormatDisplay); `extra` belongs to the class.
class ISurfaceImage : public ISurface {
 public:
  virtual bool Create(int width, int height, bool alphaPlane, bool colorKey, D3DFORMAT format, int extra) = 0;
  virtual bool CreateFromFile(const std::string& path, bool colorKey, D3DFORMAT format, int extra) = 0;
};

// Scoped lock; unlocks on destruction only when its lock succeeded.
class CSurfaceLocker {
 public:
  explicit CSurfaceLocker(ISurface* surface);
  CSurfaceLocker(const CSurfaceLocker&) = delete;
  CSurfaceLocker& operator=(const CSurfaceLocker&) = delete;
  virtual ~CSurfaceLocker();
  bool IsLocked() const { return m_bLocked; }

 private:
  ISurface* m_pSurface;
  bool m_bLocked;
};

}  // namespace VeskGameSDK4th::Base::Graphics
