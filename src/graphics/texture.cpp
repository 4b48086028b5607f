/*
 * Spreads fills, draws and copies of a whole picture over the tiles that make up a texture.
 * WalkTiles holds the texture's lock and hands a visitor each tile with its place in the picture;
 * the visitor cuts the request to that tile, converts it to the tile's own coordinates and passes
 * the piece on. The draw families come from macros whose shorter forms supply defaults and end in
 * _SplitDraw, while the clip forms narrow the device's viewport around the same draw. A tile that
 * the request misses counts as success.
 */
#include "graphics/texture.h"

#include <algorithm>

#include "base/critical_lock.h"
#include "graphics/d3d_device.h"
#include "graphics/d3d_surface.h"
#include "graphics/textured_quad_batch.h"
#include "graphics/viewport.h"
#include "pixel/pixel_format.h"

namespace VeskGameSDK4th::Base::Graphics {

namespace {

// A tile's extent in a walk: its picture size, or the size Direct3D allocated.
enum class TileMeasure { kPicture, kAllocated };

// Visits the tiles row by row, each with its position: the widths of the tiles
// before it in its row, and the heights of the rows above (a row is as high
// as its first tile). A tile that answers false makes the answer false, but
// the walk goes on.
template <class Visit>
bool WalkTiles(const ITexture* texture, TileMeasure measure, Visit visit) {
  // The tiles' draws and copies take the device's lock.
  CDeviceResourceLock lock(texture->GetTextureLock(), CDeviceResourceLock::Kind::kUse);
  // Positions are running sums, not stored: tiles 256, 256 and 88 wide in one row are visited at x
  // = 0, 256 and 512.
  const SIZE count = texture->GetTileCount();
  bool result = true;
  int y = 0;
  for (int row = 0; row < count.cy; ++row) {
    int x = 0;
    int rowHeight = 0;
    for (int column = 0; column < count.cx; ++column) {
      CD3DTexture* tile = texture->GetTile(column, row);
      // An absent tile is not visited and adds no width, so the next tile takes its position.
      if (tile == nullptr) continue;
      // The measure decides the coordinate system of the whole walk, since the same size also
      // advances x and y. Callers must give their rectangles in the matching coordinates.
      const SIZE size = measure == TileMeasure::kPicture ? tile->GetSize() : tile->GetTextureSize();
      if (column == 0) rowHeight = size.cy;
      if (!visit(tile, x, y, static_cast<int>(size.cx), static_cast<int>(size.cy))) result = false;
      x += size.cx;
    }
    y += rowHeight;
  }
  return result;
}

// The common part of two rectangles; false when it is empty.
bool Intersect(int l1, int t1, int r1, int b1, int l2, int t2, int r2, int b2, RECT* out) {
  // Right and bottom are exclusive, so rectangles that only touch are empty: 0..256 and 200..300
  // share 200..256, but 0..256 and 256..300 share nothing. The output is written even when the
  // answer is false and must not be used then.
  out->left = std::max(l1, l2);
  out->top = std::max(t1, t2);
  out->right = std::min(r1, r2);
  out->bottom = std::min(b1, b2);
  return out->left < out->right && out->top < out->bottom;
}

}  // namespace

// It is the texture's link that is registered, not the texture, because the manager knows only the
// restore interface. A null or unmanaged texture is passed over and so takes no part in device
// resets.
void ITexture::_RegisterRestore(ITexture* texture) {
  if (texture != nullptr && texture->IsManaged())
    CRestore3DResourceManager::GetInstance()->Register(&texture->m_RestoreLink);
}

void ITexture::_UnregisterRestore() { CRestore3DResourceManager::GetInstance()->Unregister(&m_RestoreLink); }

DWORD ITexture::GetColorKey() const {
  // The stored key is reduced on each request, so the answer follows the format the texture has at
  // that moment.
  return ReduceColorKey(m_ColorKey, GetFormat());
}

// ---- Fills --------------------------------------------------------------------------------

bool ITexture::Clear() {
  const SIZE size = GetSize();
  // The size is taken before it is known whether the texture exists; FillRect makes that check and
  // refuses.
  return FillRect(0, 0, 0, size.cx, size.cy);
}

bool ITexture::Fill(DWORD color) {
  const SIZE size = GetSize();
  return FillRect(color, 0, 0, size.cx, size.cy);
}

bool ITexture::FillRect(DWORD color, int left, int top, int right, int bottom) {
  if (!IsCreated()) return false;
  return WalkTiles(this, TileMeasure::kPicture, [&](CD3DTexture* tile, int x, int y, int w, int h) {
    RECT part;
    if (!Intersect(x, y, x + w, y + h, left, top, right, bottom, &part)) return true;
    const RECT local{part.left - x, part.top - y, part.right - x, part.bottom - y};
    return tile->FillRect(color, local);
  });
}

// ---- Draws --------------------------------------------------------------------------------

template <class TileDraw>
bool ITexture::_SplitDraw(float dstLeft, float dstTop, float dstRight, float dstBottom, float srcLeft, float srcTop,
                          float srcRight, float srcBottom, TileDraw draw) {
  // Each tile draws the part of the source it holds, at the matching part of the destination. With
  // source 0..400 drawn to 100..300 the scale is 0.5; a tile at x = 256 that is 256 wide holds
  // 256..400, which goes to 228..300 and is read from 0..144 in the tile.
  if (!IsCreated()) return false;
  return WalkTiles(this, TileMeasure::kPicture, [&](CD3DTexture* tile, int tx, int ty, int w, int h) {
    const float x = static_cast<float>(tx), y = static_cast<float>(ty);
    const float l = std::max(x, srcLeft), t = std::max(y, srcTop);
    const float r = std::min(x + static_cast<float>(w), srcRight), b = std::min(y + static_cast<float>(h), srcBottom);
    // A source with right below left ends here for each tile: nothing is drawn, and the answer is
    // true. A reversed destination passes, giving a negative scale that mirrors the pieces.
    if (r <= l || b <= t) return true;
    // The scales are only taken for a piece, so an empty source never divides.
    const float sx = (dstRight - dstLeft) / (srcRight - srcLeft);
    const float sy = (dstBottom - dstTop) / (srcBottom - srcTop);
    // Each edge is computed from the start of the whole destination, not from the neighbouring
    // piece. Adjacent tiles thus get the same value for their common edge, and no gap opens
    // between them.
    return draw(tile, dstLeft + (l - srcLeft) * sx, dstTop + (t - srcTop) * sy, dstLeft + (r - srcLeft) * sx,
                dstTop + (b - srcTop) * sy, l - x, t - y, r - x, b - y);
  });
}

template <class ClippedDraw>
bool ITexture::_Clipped(int clipLeft, int clipTop, int clipRight, int clipBottom, ClippedDraw draw) {
  if (!IsCreated()) return false;
  CD3DDevice* device = GetDevice();
  if (device == nullptr) return false;
  // A copy of the present viewport, since it has to be put back after the clip has replaced it on
  // the device.
  const CD3DViewport former = device->GetViewport();
  // A viewport starts inside the target and is never of negative size.
  const int left = std::max(clipLeft, 0), top = std::max(clipTop, 0);
  // The clamps must come before the casts to DWORD, where a negative number would become a huge
  // one. Moving the left edge also shortens the width: a clip of -10..50 gives left 0 and width
  // 50, and a reversed clip gives width 0.
  const int width = std::max(clipRight - left, 0), height = std::max(clipBottom - top, 0);
  CD3DViewport clip;
  // Only the area is narrowed; the depth range stays that of the former viewport, so clipping does
  // not alter the depth values of the draw.
  clip.Set(static_cast<DWORD>(left), static_cast<DWORD>(top), static_cast<DWORD>(width), static_cast<DWORD>(height),
           former.Get().MinZ, former.Get().MaxZ);
  // If the clip cannot be set, nothing is drawn, rather than drawing unclipped.
  if (!device->SetViewport(&clip)) return false;
  const bool result = draw();
  // Put back whether or not the draw succeeded; the answer is the draw's own.
  device->SetViewport(&former);
  return result;
}

// S is pasted onto the method names, so one body serves each blend variant, and the tile must
// offer a method with the same suffix. The pivot goes unchanged to each tile: the pieces then turn
// about one common point and stay joined. In the lambda a, b, e, f are the piece's destination and
// g, h, i, j its source within the tile; c is skipped because it is the colour.
#define VESK_DEFINE_TEXTURE_PIVOT_DRAWS(S)                                                                        \
  bool ITexture::DrawTransformPivotClip##S(const D3DMATRIX& m, float dl, float dt, float dr, float db, float sl,  \
                                           float st, float sr, float sb, int cl, int ct, int cr, int cb,          \
                                           D3DCOLOR c, float px, float py) {                                      \
    return _Clipped(cl, ct, cr, cb,                                                                               \
                    [&] { return DrawTransformPivot##S(m, dl, dt, dr, db, sl, st, sr, sb, c, px, py); });          \
  }                                                                                                               \
  bool ITexture::DrawTransformPivot##S(const D3DMATRIX& m, float dl, float dt, float dr, float db, float sl,      \
                                       float st, float sr, float sb, D3DCOLOR c, float px, float py) {            \
    return _SplitDraw(dl, dt, dr, db, sl, st, sr, sb,                                                             \
                      [&](CD3DTexture* tile, float a, float b, float e, float f, float g, float h, float i,        \
                          float j) { return tile->DrawTransformPivot##S(m, a, b, e, f, g, h, i, j, c, px, py); }); \
  }

// The forms chain downwards: a form without a source rectangle takes the whole picture, and one
// with only a position makes a destination of the source's size, so DrawRect at x = 10 with source
// 32..96 covers 10..74. The centred pivot is half the whole picture's size, even for a partial
// source, in whole pixels: a width of 101 gives 50. Clip forms wrap their unclipped twin in
// _Clipped. The chains end in DrawTransformCenter or DrawStretch, which split the draw over the
// tiles.
#define VESK_DEFINE_TEXTURE_DRAWS(S)                                                                              \
  bool ITexture::DrawTransformCenterClip##S(const D3DMATRIX& m, float dl, float dt, float dr, float db, float sl, \
                                            float st, float sr, float sb, int cl, int ct, int cr, int cb,         \
                                            D3DCOLOR c) {                                                         \
    return _Clipped(cl, ct, cr, cb, [&] { return DrawTransformCenter##S(m, dl, dt, dr, db, sl, st, sr, sb, c); }); \
  }                                                                                                               \
  bool ITexture::DrawTransformCenter##S(const D3DMATRIX& m, float dl, float dt, float dr, float db, float sl,     \
                                        float st, float sr, float sb, D3DCOLOR c) {                               \
    const SIZE size = GetSize();                                                                                  \
    const float px = static_cast<float>(size.cx / 2), py = static_cast<float>(size.cy / 2);                       \
    return _SplitDraw(dl, dt, dr, db, sl, st, sr, sb,                                                             \
                      [&](CD3DTexture* tile, float a, float b, float e, float f, float g, float h, float i,        \
                          float j) { return tile->DrawTransformPivot##S(m, a, b, e, f, g, h, i, j, c, px, py); }); \
  }                                                                                                               \
  bool ITexture::DrawTransformAtClip##S(const D3DMATRIX& m, float x, float y, float sl, float st, float sr,       \
                                        float sb, int cl, int ct, int cr, int cb, D3DCOLOR c) {                   \
    return _Clipped(cl, ct, cr, cb, [&] { return DrawTransformAt##S(m, x, y, sl, st, sr, sb, c); });              \
  }                                                                                                               \
  bool ITexture::DrawTransformClip##S(const D3DMATRIX& m, float x, float y, int cl, int ct, int cr, int cb,       \
                                      D3DCOLOR c) {                                                               \
    const SIZE size = GetSize();                                                                                  \
    return DrawTransformAtClip##S(m, x, y, 0.0f, 0.0f, static_cast<float>(size.cx), static_cast<float>(size.cy),  \
                                  cl, ct, cr, cb, c);                                                             \
  }                                                                                                               \
  bool ITexture::DrawTransformAt##S(const D3DMATRIX& m, float x, float y, float sl, float st, float sr, float sb, \
                                    D3DCOLOR c) {                                                                 \
    if (!IsCreated()) return false;                                                                               \
    return DrawTransformCenter##S(m, x, y, x + sr - sl, y + sb - st, sl, st, sr, sb, c);                           \
  }                                                                                                               \
  bool ITexture::DrawTransform##S(const D3DMATRIX& m, float x, float y, D3DCOLOR c) {                             \
    const SIZE size = GetSize();                                                                                  \
    return DrawTransformAt##S(m, x, y, 0.0f, 0.0f, static_cast<float>(size.cx), static_cast<float>(size.cy), c);   \
  }                                                                                                               \
  bool ITexture::DrawStretchClip##S(float dl, float dt, float dr, float db, float sl, float st, float sr,         \
                                    float sb, int cl, int ct, int cr, int cb, D3DCOLOR c) {                       \
    return _Clipped(cl, ct, cr, cb, [&] { return DrawStretch##S(dl, dt, dr, db, sl, st, sr, sb, c); });           \
  }                                                                                                               \
  bool ITexture::DrawStretch##S(float dl, float dt, float dr, float db, float sl, float st, float sr, float sb,   \
                                D3DCOLOR c) {                                                                     \
    return _SplitDraw(dl, dt, dr, db, sl, st, sr, sb,                                                             \
                      [&](CD3DTexture* tile, float a, float b, float e, float f, float g, float h, float i,        \
                          float j) { return tile->DrawStretch##S(a, b, e, f, g, h, i, j, c); });                  \
  }                                                                                                               \
  bool ITexture::DrawRectClip##S(float x, float y, float sl, float st, float sr, float sb, int cl, int ct,        \
                                 int cr, int cb, D3DCOLOR c) {                                                    \
    return _Clipped(cl, ct, cr, cb, [&] { return DrawRect##S(x, y, sl, st, sr, sb, c); });                        \
  }                                                                                                               \
  bool ITexture::DrawClip##S(float x, float y, int cl, int ct, int cr, int cb, D3DCOLOR c) {                      \
    const SIZE size = GetSize();                                                                                  \
    return DrawRectClip##S(x, y, 0.0f, 0.0f, static_cast<float>(size.cx), static_cast<float>(size.cy), cl, ct,    \
                           cr, cb, c);                                                                            \
  }                                                                                                               \
  bool ITexture::DrawRect##S(float x, float y, float sl, float st, float sr, float sb, D3DCOLOR c) {              \
    if (!IsCreated()) return false;                                                                               \
    return DrawStretch##S(x, y, x + sr - sl, y + sb - st, sl, st, sr, sb, c);                                     \
  }                                                                                                               \
  bool ITexture::Draw##S(float x, float y, D3DCOLOR c) {                                                          \
    const SIZE size = GetSize();                                                                                  \
    return DrawRect##S(x, y, 0.0f, 0.0f, static_cast<float>(size.cx), static_cast<float>(size.cy), c);            \
  }

// The empty argument gives the names without a suffix. Replace gets no pivot forms of its own
// here, yet its centred draws still call DrawTransformPivotReplace on the tiles.
VESK_DEFINE_TEXTURE_PIVOT_DRAWS()
VESK_DEFINE_TEXTURE_DRAWS()
VESK_DEFINE_TEXTURE_PIVOT_DRAWS(Add)
VESK_DEFINE_TEXTURE_DRAWS(Add)
VESK_DEFINE_TEXTURE_PIVOT_DRAWS(Sub)
VESK_DEFINE_TEXTURE_DRAWS(Sub)
VESK_DEFINE_TEXTURE_DRAWS(Replace)

#undef VESK_DEFINE_TEXTURE_PIVOT_DRAWS
#undef VESK_DEFINE_TEXTURE_DRAWS

bool ITexture::AddTransformTo(CTexturedQuadBatch* batch, const D3DMATRIX& m, float x, float y, D3DCOLOR c) {
  // DrawTransform's way down to the tiles: DrawTransformAt, DrawTransformCenter.
  const SIZE size = GetSize();
  // Destination, source and pivot must stay the same as those DrawTransform arrives at, or a
  // batched picture would land elsewhere than a directly drawn one.
  const float sr = static_cast<float>(size.cx), sb = static_cast<float>(size.cy);
  if (!IsCreated()) return false;
  const float px = static_cast<float>(size.cx / 2), py = static_cast<float>(size.cy / 2);
  return _SplitDraw(x, y, x + sr, y + sb, 0.0f, 0.0f, sr, sb,
                    [&](CD3DTexture* tile, float a, float b, float e, float f, float g, float h, float i, float j) {
                      // The piece goes to the batch instead of being drawn; a tile that answers
                      // false makes the whole call false, though the pieces of other tiles may
                      // already have been added.
                      return tile->AddTransformPivotTo(batch, m, a, b, e, f, g, h, i, j, c, px, py);
                    });
}

// Records the pieces of an untransformed picture. No matrix is taken, so what is recorded does not
// depend on one.
bool ITexture::PlanTransformTo(CTransformedPicture* plan, float x, float y, D3DCOLOR c) {
  const SIZE size = GetSize();
  const float sr = static_cast<float>(size.cx), sb = static_cast<float>(size.cy);
  if (!IsCreated()) return false;
  // Pivot and colour are common to the tiles and are given once, before the first piece. For a
  // texture that is not created the plan is not begun and keeps its former contents.
  plan->_Begin(static_cast<float>(size.cx / 2), static_cast<float>(size.cy / 2), c);
  return _SplitDraw(x, y, x + sr, y + sb, 0.0f, 0.0f, sr, sb,
                    [&](CD3DTexture* tile, float a, float b, float e, float f, float g, float h, float i, float j) {
                      return plan->_AddTile(tile, a, b, e, f, g, h, i, j);
                    });
}

// ---- Copies -------------------------------------------------------------------------------

bool ITexture::CopyFromD3DSurface(CD3DSurface* source, int dx, int dy, int sx, int sy, int width, int height) {
  if (!IsCreated() || source == nullptr) return false;
  // The part that falls on a tile is shifted twice: by the tile's position for the target and by
  // the distance from dx for the source. With dx = 200, sx = 10 and width 100, a tile at x = 256
  // receives 44 columns at its column 0, read from source column 66.
  return WalkTiles(this, TileMeasure::kPicture, [&](CD3DTexture* tile, int x, int y, int w, int h) {
    RECT part;
    if (!Intersect(x, y, x + w, y + h, dx, dy, dx + width, dy + height, &part)) return true;
    return tile->CopyFromD3DSurface(source, part.left - x, part.top - y, sx + (part.left - dx),
                                    sy + (part.top - dy), part.right - part.left, part.bottom - part.top);
  });
}

bool ITexture::CopyFromSurface(ISurface* source, int dx, int dy, int sx, int sy, int width, int height) {
  if (!IsCreated() || source == nullptr) return false;
  // The same split as for a Direct3D surface, with the tile choosing how to read a 2D surface.
  // Both source and destination are unscaled, so one width and height serve the two sides.
  return WalkTiles(this, TileMeasure::kPicture, [&](CD3DTexture* tile, int x, int y, int w, int h) {
    RECT part;
    if (!Intersect(x, y, x + w, y + h, dx, dy, dx + width, dy + height, &part)) return true;
    return tile->CopyFromSurface(source, part.left - x, part.top - y, sx + (part.left - dx), sy + (part.top - dy),
                                 part.right - part.left, part.bottom - part.top);
  });
}

bool ITexture::CopyFromD3DTexture(CD3DTexture* source, int dx, int dy, int sx, int sy, int width, int height) {
  if (!IsCreated() || source == nullptr) return false;
  // The source's surface is opened once for the whole walk, since more than one tile may read from
  // it. From here on the close below must be reached on success and failure alike.
  if (!source->OpenSurface()) return false;
  const bool result = CopyFromD3DSurface(source->GetSurfaceObject(), dx, dy, sx, sy, width, height);
  source->CloseSurface();
  return result;
}

bool ITexture::CopyFromTexture(ITexture* source, int dx, int dy, int sx, int sy, int width, int height) {
  if (!IsCreated() || source == nullptr) return false;
  // Both pictures may be tiled, and their tile borders need not coincide. The outer walk cuts the
  // request by the source's tiles, the inner one cuts each of those parts by this texture's tiles,
  // so a single copy involves one tile on each side.
  return WalkTiles(source, TileMeasure::kPicture, [&](CD3DTexture* from, int x, int y, int w, int h) {
    RECT part;
    if (!Intersect(x, y, x + w, y + h, sx, sy, sx + width, sy + height, &part)) return true;
    // The part of the source tile, moved to where it lands in this picture.
    const int left = part.left + dx - sx, top = part.top + dy - sy;
    // With sx = 200, dx = 0 and width 100, a source tile at x = 256 holds 256..300, which lands at
    // 56..100 in this picture.
    const int right = part.right + dx - sx, bottom = part.bottom + dy - sy;
    return WalkTiles(this, TileMeasure::kPicture, [&](CD3DTexture* to, int x2, int y2, int w2, int h2) {
      RECT target;
      if (!Intersect(x2, y2, x2 + w2, y2 + h2, left, top, right, bottom, &target)) return true;
      // The source column is the part's start within its tile plus how far the target lies into
      // the moved part. Continuing the numbers above, a tile here at x = 64 that is 64 wide takes
      // 64..100: 36 columns to its column 0, read from column 0 + 8 of the source tile.
      return to->CopyFromD3DTexture(from, target.left - x2, target.top - y2, (part.left - x) + (target.left - left),
                                    (part.top - y) + (target.top - top), target.right - target.left,
                                    target.bottom - target.top);
    });
  });
}

bool CopyTextureToSurface(ITexture* texture, ISurface* dest, int dx, int dy, int sx, int sy, int width, int height) {
  if (texture == nullptr || dest == nullptr || !dest->IsCreated() || !texture->IsCreated()) return false;
  // Source coordinates count allocated sizes here, unlike in the fills and draws. If a tile's
  // picture is 100 wide but its allocation 128, the next tile begins at 128, and the columns
  // between can be copied as well.
  return WalkTiles(texture, TileMeasure::kAllocated, [&](CD3DTexture* tile, int x, int y, int w, int h) {
    RECT part;
    if (!Intersect(x, y, x + w, y + h, sx, sy, sx + width, sy + height, &part)) return true;
    return CopyTextureRectToSurface(tile, dest, dx + (part.left - sx), dy + (part.top - sy), part.left - x,
                                    part.top - y, part.right - part.left, part.bottom - part.top);
  });
}

bool CopyTextureToD3DTexture(ITexture* texture, ID3DTexture* dest, int dx, int dy, int sx, int sy, int width,
                             int height) {
  if (texture == nullptr || dest == nullptr || !texture->IsCreated()) return false;
  // Also walks by allocated size. The destination is a single texture, so the pieces are put
  // together there at their distance from sx and sy; whether it has been created is left to its
  // own copy method.
  return WalkTiles(texture, TileMeasure::kAllocated, [&](CD3DTexture* tile, int x, int y, int w, int h) {
    RECT part;
    if (!Intersect(x, y, x + w, y + h, sx, sy, sx + width, sy + height, &part)) return true;
    return dest->CopyFromD3DTexture(tile, dx + (part.left - sx), dy + (part.top - sy), part.left - x, part.top - y,
                                    part.right - part.left, part.bottom - part.top);
  });
}

// A point outside the picture gives 0, as does a missing texture, so the caller cannot tell these
// from a pixel whose value is 0.
DWORD GetTexturePixel(ITexture* texture, int x, int y) {
  if (texture == nullptr || !texture->IsCreated()) return 0;
  DWORD pixel = 0;
  bool found = false;
  WalkTiles(texture, TileMeasure::kPicture, [&](CD3DTexture* tile, int tx, int ty, int w, int h) {
    // Right and bottom edges are exclusive, so a border point belongs to one tile: with tiles 256
    // wide, x = 256 is column 0 of the second. The walk has no early end, and the flag keeps later
    // tiles from being read once the point is found.
    if (!found && tx <= x && x < tx + w && ty <= y && y < ty + h) {
      found = true;
      pixel = tile->GetPixel(x - tx, y - ty);
    }
    return true;
  });
  return pixel;
}

}  // namespace VeskGameSDK4th::Base::Graphics
