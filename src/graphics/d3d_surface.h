// One Direct3D surface seen as an ISurface, so that the pixel engine can read
// and write it: image surfaces in system memory, a texture's level 0, the
// back buffer and render targets. Also the bits per pixel of every format.
#pragma once

#include "graphics/device_reference.h"
#include "graphics/image_file.h"
#include "pixel/surface.h"
#include "platform/d3d8/d3d8.h"

namespace VeskGameSDK4th::Base::Graphics {

class ID3DTexture;

class CD3DSurface : public CD3DDeviceReference, public ISurface {
 public:
  CD3DSurface() = default;
  ~CD3DSurface() override;

  void Release() override;
  bool IsCreated() const override { return m_pSurface != nullptr; }
  bool IsColorKeyEnabled() const override { return false; }
  bool HasAlphaPlane() const override { return false; }
  SIZE GetSize() const override;
  D3DFORMAT GetFormat() const override;
  HBITMAP GetHandle() const override { return nullptr; }
  int GetSurfaceType() const override { return kSurfaceTypeD3DSurface; }
  HDC GetDC() override { return nullptr; }
  void ReleaseDC() override {}
  bool Lock() override;
  void Unlock() override;
  void* GetBits() override { return m_Locked.pBits; }
  BYTE* GetAlphaBits() override { return nullptr; }
  int GetPitch() const override { return m_Locked.Pitch; }
  int GetAlphaPitch() const override { return 0; }
  bool Recreate() override { return false; }

  virtual bool IsLocked() const { return m_Locked.pBits != nullptr; }

  // An image surface in system memory; the display pseudo-format means the
  // back buffer's. 32-bit formats the device refuses fall back to A4R4G4B4.
  bool Create(int width, int height, D3DFORMAT format);
  bool CreateDepthStencil(int width, int height, D3DFORMAT format);
  // Takes over the surface and the caller's reference.
  bool Attach(IDirect3DSurface8* surface);
  // Pixels keyed by the colour key (compared at the picture's precision)
  // become transparent; otherwise alpha comes from the picture's alpha file.
  bool CreateFromImage(IImageFile* image, D3DFORMAT format, bool colorKey);
  // The picture's blue channel becomes the surface's alpha.
  bool CreateAlphaFromImage(IImageFile* image, D3DFORMAT format);
  void GetDesc(D3DSURFACE_DESC* desc) const;
  IDirect3DSurface8* GetD3DSurface() { return m_pSurface; }

 private:
  bool _CreateAndLockForImage(IImageFile* image, D3DFORMAT format, D3DFORMAT* sourceFormat);

  IDirect3DSurface8* m_pSurface = nullptr;
  D3DLOCKED_RECT m_Locked{};
};

// Device copy of the source rectangle (x, y, width, height) to the point.
bool CopyD3DSurfaceRect(CD3DSurface* dest, CD3DSurface* source, int dx, int dy, int sx, int sy, int width,
                        int height);
bool CopyD3DTextureRectToSurface(CD3DSurface* dest, ID3DTexture* source, int dx, int dy, int sx, int sy, int width,
                                 int height);
int GetD3DFormatBitCount(D3DFORMAT format);

}  // namespace VeskGameSDK4th::Base::Graphics
