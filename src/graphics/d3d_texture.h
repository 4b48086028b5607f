// One Direct3D texture of one level: a picture that the draw operations put
// on the render target as a textured quad, and an ISurface whose pixels the
// pixel engine reads and writes. Sides are powers of two of at most 2048; the
// requested size is what GetSize answers. A texture in the default pool
// cannot be locked: its fills and copies go through a scratch surface.
#pragma once

#include <string>

#include "base/critical_section.h"
#include "graphics/d3d_surface.h"
#include "graphics/device_reference.h"
#include "graphics/image_file.h"
#include "graphics/restore_manager.h"
#include "pixel/surface.h"
#include "platform/d3d8/d3d8.h"

namespace VeskGameSDK4th::Base::Graphics {

class CTexturedQuadBatch;

class ID3DTexture : public ISurface {
 public:
  virtual SIZE GetTextureSize() const = 0;
  virtual D3DPOOL GetPool() const = 0;
  virtual bool IsRenderTarget() const = 0;
  virtual IDirect3DTexture8* GetD3DTexture8() = 0;
  virtual bool IsLocked() const = 0;
  // Between these the surface object holds level 0, for device copies and as
  // a render target. They do not nest.
  virtual bool OpenSurface() = 0;
  virtual bool CloseSurface() = 0;
  virtual bool IsSurfaceOpen() const = 0;
  virtual CD3DSurface* GetSurfaceObject() = 0;
  // The restore operations: before a device reset, after it, for good.
  virtual void ReleaseForReset() = 0;
  virtual void RestoreAfterReset() = 0;
  virtual void Discard() = 0;
  // Releases now and remembers how to make the texture again; such a texture
  // takes no part in resets until RecreateSaved.
  virtual void SaveAndRelease() = 0;
  virtual void RecreateSaved() = 0;
  virtual bool CopyFromD3DSurface(CD3DSurface* source, int dx, int dy, int sx, int sy, int width, int height) = 0;
  virtual bool CopyFromD3DTexture(ID3DTexture* source, int dx, int dy, int sx, int sy, int width, int height) = 0;
};

// How to make a released texture again.
struct TextureCreationRecord {
  bool resetSaved = false;
  bool explicitlySaved = false;
  int width = 0;
  int height = 0;
  int format = 0;  // the display pseudo-format when it was asked for
  int pool = 0;
  bool renderTarget = false;
  bool registered = false;
  bool colorKey = false;
  std::string fileName;
  bool alphaImage = false;
};

// The display pseudo-format: for textures and device surfaces, the back
// buffer's format.
constexpr D3DFORMAT kD3DFormatDisplay = kPixelFormatDisplay;

// The fifteen draw operations of one blend family (normal: no suffix; Add,
// Sub, Replace). dst and src are left, top, right, bottom; src in texels of
// the requested size; clip in pixels; the colour multiplies the texels.
// Names made here, each plain and with the suffix Add, Sub and Replace: DrawTransformPivot,
// DrawTransformCenterClip, DrawTransformCenter, DrawTransformAtPivot, DrawTransformAtClip, DrawTransformClip,
// DrawTransformAt, DrawTransform, DrawStretchClip, DrawStretch, DrawRectClip, DrawClip, DrawRect, Draw,
// DrawPrimitives (DrawAdd, DrawSubClip, ...).
#define VESK_D3D_TEXTURE_DRAWS(S)                                                                              \
  virtual bool DrawTransformPivot##S(const D3DMATRIX& m, float dstLeft, float dstTop, float dstRight,          \
                                     float dstBottom, float srcLeft, float srcTop, float srcRight,             \
                                     float srcBottom, D3DCOLOR color, float pivotX, float pivotY);             \
  virtual bool DrawTransformCenterClip##S(const D3DMATRIX& m, float dstLeft, float dstTop, float dstRight,     \
                                          float dstBottom, float srcLeft, float srcTop, float srcRight,        \
                                          float srcBottom, int clipLeft, int clipTop, int clipRight,           \
                                          int clipBottom, D3DCOLOR color);                                     \
  virtual bool DrawTransformCenter##S(const D3DMATRIX& m, float dstLeft, float dstTop, float dstRight,         \
                                      float dstBottom, float srcLeft, float srcTop, float srcRight,            \
                                      float srcBottom, D3DCOLOR color);                                        \
  virtual bool DrawTransformAtPivot##S(const D3DMATRIX& m, float x, float y, float srcLeft, float srcTop,      \
                                       float srcRight, float srcBottom, D3DCOLOR color, float pivotX,          \
                                       float pivotY);                                                          \
  virtual bool DrawTransformAtClip##S(const D3DMATRIX& m, float x, float y, float srcLeft, float srcTop,       \
                                      float srcRight, float srcBottom, int clipLeft, int clipTop,              \
                                      int clipRight, int clipBottom, D3DCOLOR color);                          \
  virtual bool DrawTransformClip##S(const D3DMATRIX& m, float x, float y, int clipLeft, int clipTop,           \
                                    int clipRight, int clipBottom, D3DCOLOR color);                            \
  virtual bool DrawTransformAt##S(const D3DMATRIX& m, float x, float y, float srcLeft, float srcTop,           \
                                  float srcRight, float srcBottom, D3DCOLOR color);                            \
  virtual bool DrawTransform##S(const D3DMATRIX& m, float x, float y, D3DCOLOR color);                         \
  virtual bool DrawStretchClip##S(float dstLeft, float dstTop, float dstRight, float dstBottom, float srcLeft, \
                                  float srcTop, float srcRight, float srcBottom, int clipLeft, int clipTop,    \
                                  int clipRight, int clipBottom, D3DCOLOR color);                              \
  virtual bool DrawStretch##S(float dstLeft, float dstTop, float dstRight, float dstBottom, float srcLeft,     \
                              float srcTop, float srcRight, float srcBottom, D3DCOLOR color);                  \
  virtual bool DrawRectClip##S(float x, float y, float srcLeft, float srcTop, float srcRight, float srcBottom, \
                               int clipLeft, int clipTop, int clipRight, int clipBottom, D3DCOLOR color);      \
  virtual bool DrawClip##S(float x, float y, int clipLeft, int clipTop, int clipRight, int clipBottom,         \
                           D3DCOLOR color);                                                                    \
  virtual bool DrawRect##S(float x, float y, float srcLeft, float srcTop, float srcRight, float srcBottom,     \
                           D3DCOLOR color);                                                                    \
  virtual bool Draw##S(float x, float y, D3DCOLOR color);                                                      \
  virtual bool DrawPrimitives##S(const void* vertices, UINT stride, DWORD fvf, D3DPRIMITIVETYPE type, UINT count);

class CD3DTexture : public CD3DDeviceReference, public ID3DTexture {
 public:
  CD3DTexture();
  ~CD3DTexture() override;

  // Every creation releases what the texture held first, and fails without a
  // device of the calling thread's application.
  virtual bool Create(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget);
  virtual bool CreateFromImage(IImageFile* image, D3DFORMAT format, D3DPOOL pool, bool colorKey);
  virtual bool CreateFromFile(const std::string& path, D3DFORMAT format, D3DPOOL pool, bool colorKey);
  // The picture's blue channel becomes the texture's alpha.
  virtual bool CreateAlphaFromImage(IImageFile* image, D3DFORMAT format, D3DPOOL pool);
  virtual bool CreateAlphaFromFile(const std::string& path, D3DFORMAT format, D3DPOOL pool);
  virtual bool CopyFromSurface(ISurface* source, int dx, int dy, int sx, int sy, int width, int height);

  VESK_D3D_TEXTURE_DRAWS()
  VESK_D3D_TEXTURE_DRAWS(Add)
  VESK_D3D_TEXTURE_DRAWS(Sub)
  VESK_D3D_TEXTURE_DRAWS(Replace)

  // ISurface
  void Release() override;
  bool IsCreated() const override { return m_pTexture != nullptr; }
  bool IsColorKeyEnabled() const override { return false; }
  bool HasAlphaPlane() const override { return false; }
  SIZE GetSize() const override { return {m_Width, m_Height}; }
  D3DFORMAT GetFormat() const override { return m_Format; }
  HBITMAP GetHandle() const override { return nullptr; }
  int GetSurfaceType() const override { return kSurfaceTypeD3DTexture; }
  HDC GetDC() override { return nullptr; }
  void ReleaseDC() override {}
  bool Lock() override;
  void Unlock() override;
  void* GetBits() override { return IsLocked() ? m_pLockedBits : nullptr; }
  BYTE* GetAlphaBits() override { return nullptr; }
  int GetPitch() const override { return IsLocked() ? m_LockedPitch : 0; }
  int GetAlphaPitch() const override { return 0; }
  bool Recreate() override;
  bool Clear() override;
  bool Fill(DWORD color) override;
  bool FillRect(DWORD color, const RECT& rect) override;

  // ID3DTexture
  SIZE GetTextureSize() const override {
    return {static_cast<LONG>(m_TextureWidth), static_cast<LONG>(m_TextureHeight)};
  }
  D3DPOOL GetPool() const override { return m_Pool; }
  bool IsRenderTarget() const override { return m_bRenderTarget; }
  IDirect3DTexture8* GetD3DTexture8() override { return m_pTexture; }
  bool IsLocked() const override { return m_bLocked && m_pLockedBits != nullptr; }
  bool OpenSurface() override;
  bool CloseSurface() override;
  bool IsSurfaceOpen() const override { return m_bSurfaceOpen; }
  CD3DSurface* GetSurfaceObject() override { return &m_Surface; }
  void ReleaseForReset() override;
  void RestoreAfterReset() override;
  void Discard() override;
  void SaveAndRelease() override;
  void RecreateSaved() override;
  bool CopyFromD3DSurface(CD3DSurface* source, int dx, int dy, int sx, int sy, int width, int height) override;
  bool CopyFromD3DTexture(ID3DTexture* source, int dx, int dy, int sx, int sy, int width, int height) override;

  // Level 0 with a reference for the caller, or null.
  IDirect3DSurface8* GetSurface();
  D3DSURFACE_DESC GetDesc();
  const std::string& GetFileName() const { return m_FileName; }
  bool IsAlphaImage() const { return m_bAlphaImage; }
  bool IsDisplayFormat() const { return m_bDisplayFormat; }
  const TextureCreationRecord& GetCreationRecord() const { return m_Record; }
  IRestore3DResource* GetRestoreResource() { return &m_RestoreLink; }
  CCriticalSection& GetLock() { return m_Lock; }
  // The quad DrawTransformPivot draws, added to the batch instead.
  bool AddTransformPivotTo(CTexturedQuadBatch* batch, const D3DMATRIX& m, float dstLeft, float dstTop,
                           float dstRight, float dstBottom, float srcLeft, float srcTop, float srcRight,
                           float srcBottom, D3DCOLOR color, float pivotX, float pivotY);

 protected:
  enum class DrawFamily { kNormal, kAdd, kSub, kReplace };
  bool _DrawPrimitives(DrawFamily family, const void* vertices, UINT stride, DWORD fvf, D3DPRIMITIVETYPE type,
                       UINT count);
  // Fills the four strip vertices of a stretch; false when not created.
  bool _StretchVertices(void* vertices, float dstLeft, float dstTop, float dstRight, float dstBottom, float srcLeft,
                        float srcTop, float srcRight, float srcBottom, D3DCOLOR color);
  bool _TransformVertices(void* vertices, const D3DMATRIX& m, float dstLeft, float dstTop, float dstRight,
                          float dstBottom, float srcLeft, float srcTop, float srcRight, float srcBottom,
                          D3DCOLOR color, float pivotX, float pivotY);
  // Runs the draw with the clip rectangle as the viewport, then puts the
  // former viewport back.
  template <class DrawFn>
  bool _Clipped(int clipLeft, int clipTop, int clipRight, int clipBottom, DrawFn draw);
  TextureCreationRecord _BuildRecord(bool resetSaved, bool explicitlySaved) const;
  void _Recreate(const TextureCreationRecord& record);

 private:
  IDirect3DTexture8* m_pTexture = nullptr;
  std::string m_FileName;
  bool m_bAlphaImage = false;
  int m_Width = 0;
  int m_Height = 0;
  UINT m_TextureWidth = 0;
  UINT m_TextureHeight = 0;
  D3DFORMAT m_Format = D3DFMT_UNKNOWN;
  D3DPOOL m_Pool = D3DPOOL_DEFAULT;
  bool m_bRenderTarget = false;
  bool m_bLocked = false;
  int m_LockedPitch = 0;
  void* m_pLockedBits = nullptr;
  bool m_bColorKey = false;
  bool m_bRegistered = false;
  bool m_bSurfaceOpen = false;
  CD3DSurface m_Surface;
  bool m_bDisplayFormat = false;
  TextureCreationRecord m_Record;
  CCriticalSection m_Lock;
  CRestore3DResourceLink<CD3DTexture> m_RestoreLink{this};
};

// Puts a rectangle of the texture's level 0 onto a CPU surface (blended at
// full opacity).
bool CopyTextureRectToSurface(CD3DTexture* texture, ISurface* dest, int dx, int dy, int sx, int sy, int width,
                              int height);

}  // namespace VeskGameSDK4th::Base::Graphics
