// ITexture: the drawable picture the program holds, made of one or more
// device-texture tiles in a grid. Draws, fills and copies are split over the
// tiles here, so a picture of any size is drawn with one call. IImageTexture
// adds creation by size, from an image and from a file.
#pragma once

#include <string>

#include "base/critical_section.h"
#include "graphics/d3d_texture.h"
#include "graphics/device_reference.h"
#include "graphics/image_file.h"
#include "graphics/restore_manager.h"
#include "pixel/surface.h"
#include "platform/d3d8/d3d8.h"

namespace VeskGameSDK4th::Base::Graphics {

class CD3DSurface;
class CTexturedQuadBatch;
class CTransformedPicture;

// The draw operations of one blend family over the whole picture (normal: no
// suffix; Add, Sub, Replace). dst and src are left, top, right, bottom, src in
// pixels of the picture; clip in pixels of the target.
// Names made here: DrawTransformPivotClip and DrawTransformPivot, plain and with the suffix Add and Sub
// (VESK_TEXTURE_PIVOT_DRAWS); DrawTransformCenterClip, DrawTransformCenter, DrawTransformAtClip,
// DrawTransformClip, DrawTransformAt, DrawTransform, DrawStretchClip, DrawStretch, DrawRectClip, DrawClip,
// DrawRect and Draw, plain and with the suffix Add, Sub and Replace (VESK_TEXTURE_DRAWS).
#define VESK_TEXTURE_PIVOT_DRAWS(S)                                                                             \
  virtual bool DrawTransformPivotClip##S(const D3DMATRIX& m, float dstLeft, float dstTop, float dstRight,      \
                                         float dstBottom, float srcLeft, float srcTop, float srcRight,         \
                                         float srcBottom, int clipLeft, int clipTop, int clipRight,            \
                                         int clipBottom, D3DCOLOR color, float pivotX, float pivotY);          \
  virtual bool DrawTransformPivot##S(const D3DMATRIX& m, float dstLeft, float dstTop, float dstRight,          \
                                     float dstBottom, float srcLeft, float srcTop, float srcRight,             \
                                     float srcBottom, D3DCOLOR color, float pivotX, float pivotY);
#define VESK_TEXTURE_DRAWS(S)                                                                                   \
  virtual bool DrawTransformCenterClip##S(const D3DMATRIX& m, float dstLeft, float dstTop, float dstRight,     \
                                          float dstBottom, float srcLeft, float srcTop, float srcRight,        \
                                          float srcBottom, int clipLeft, int clipTop, int clipRight,           \
                                          int clipBottom, D3DCOLOR color);                                     \
  virtual bool DrawTransformCenter##S(const D3DMATRIX& m, float dstLeft, float dstTop, float dstRight,         \
                                      float dstBottom, float srcLeft, float srcTop, float srcRight,            \
                                      float srcBottom, D3DCOLOR color);                                        \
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
  virtual bool Draw##S(float x, float y, D3DCOLOR color);

class ITexture : public CD3DDeviceReference {
 public:
  ITexture() = default;
  ~ITexture() override = default;
  ITexture(const ITexture&) = delete;
  ITexture& operator=(const ITexture&) = delete;

  virtual void Release() = 0;
  virtual bool IsCreated() const = 0;
  virtual D3DFORMAT GetFormat() const = 0;  // 0 when not created
  virtual D3DPOOL GetPool() const = 0;      // 0 when not created
  virtual SIZE GetTileCount() const = 0;    // columns, rows
  virtual SIZE GetTileSize(int column, int row) const = 0;
  virtual SIZE GetSize() const = 0;  // the whole picture
  virtual SIZE GetTileTextureSize(int column, int row) const = 0;
  virtual SIZE GetTotalTextureSize() const = 0;
  virtual CD3DTexture* GetTile(int column, int row) const = 0;  // null outside the grid
  virtual void SaveAndRelease() = 0;
  virtual void RecreateSaved() = 0;

  virtual bool Clear();
  virtual bool Fill(DWORD color);
  virtual bool FillRect(DWORD color, int left, int top, int right, int bottom);

  VESK_TEXTURE_PIVOT_DRAWS()
  VESK_TEXTURE_DRAWS()
  VESK_TEXTURE_PIVOT_DRAWS(Add)
  VESK_TEXTURE_DRAWS(Add)
  VESK_TEXTURE_PIVOT_DRAWS(Sub)
  VESK_TEXTURE_DRAWS(Sub)
  VESK_TEXTURE_DRAWS(Replace)

  // The quads DrawTransform(m, x, y, color) draws, tile by tile, added to the
  // batch instead (drawn at its flush, with the same pixels); false when not
  // created.
  bool AddTransformTo(CTexturedQuadBatch* batch, const D3DMATRIX& m, float x, float y, D3DCOLOR color);
  // Walks the tiles as AddTransformTo(batch, m, x, y, color) does, handing
  // each piece to the plan instead (CTransformedPicture::Plan calls this).
  bool PlanTransformTo(CTransformedPicture* plan, float x, float y, D3DCOLOR color);

  // Copies of (sx, sy, width, height) of the source to (dx, dy) of the picture.
  virtual bool CopyFromD3DSurface(CD3DSurface* source, int dx, int dy, int sx, int sy, int width, int height);
  virtual bool CopyFromD3DTexture(CD3DTexture* source, int dx, int dy, int sx, int sy, int width, int height);
  virtual bool CopyFromTexture(ITexture* source, int dx, int dy, int sx, int sy, int width, int height);
  virtual bool CopyFromSurface(ISurface* source, int dx, int dy, int sx, int sy, int width, int height);

  virtual void SetColorKey(DWORD color) { m_ColorKey = color; }
  // The key reduced to the precision of the texture's format.
  virtual DWORD GetColorKey() const;
  // Set before the creation to take effect.
  virtual void SetManaged(bool managed) { m_bManaged = managed; }
  virtual bool IsManaged() const { return m_bManaged; }

  // The device-loss operations, reached through the restore link.
  virtual void ReleaseForReset() = 0;
  virtual void RestoreAfterReset() = 0;
  virtual void Discard() { Release(); }
  IRestore3DResource* GetRestoreResource() { return &m_RestoreLink; }
  CCriticalSection& GetTextureLock() const { return m_Lock; }

  // Registers the texture for restore when it is managed; every creation
  // ends with it.
  static void _RegisterRestore(ITexture* texture);

 protected:
  void _UnregisterRestore();

  bool m_bManaged = true;
  DWORD m_ColorKey = 0xFF00FF00u;
  // Held by the shared operations and by the classes' creations and
  // releases, so that a loader thread building a texture never changes the
  // tile list under a walk. Recursive; taken before any tile's own lock,
  // and through CDeviceResourceLock by whatever may go on to the device or
  // the restore manager.
  mutable CCriticalSection m_Lock;

 private:
  template <class TileDraw>
  bool _SplitDraw(float dstLeft, float dstTop, float dstRight, float dstBottom, float srcLeft, float srcTop,
                  float srcRight, float srcBottom, TileDraw draw);
  template <class ClippedDraw>
  bool _Clipped(int clipLeft, int clipTop, int clipRight, int clipBottom, ClippedDraw draw);

  CRestore3DResourceLink<ITexture> m_RestoreLink{this};
};

class IImageTexture : public ITexture {
 public:
  virtual bool Create(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget) = 0;
  virtual bool CreateFromImage(IImageFile* image, D3DFORMAT format, D3DPOOL pool, bool colorKey) = 0;
  // A file that cannot be loaded leaves the texture as it was.
  virtual bool CreateFromFile(const std::string& path, D3DFORMAT format, D3DPOOL pool, bool colorKey) = 0;
};

// A rectangle of the picture onto a CPU surface.
bool CopyTextureToSurface(ITexture* texture, ISurface* dest, int dx, int dy, int sx, int sy, int width, int height);
// A rectangle of the picture into a device texture.
bool CopyTextureToD3DTexture(ITexture* texture, ID3DTexture* dest, int dx, int dy, int sx, int sy, int width,
                             int height);
// The texel at a point of the picture; 0 outside it or when not created.
DWORD GetTexturePixel(ITexture* texture, int x, int y);

}  // namespace VeskGameSDK4th::Base::Graphics
