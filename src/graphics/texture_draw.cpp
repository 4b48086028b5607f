// The textured-quad draws of CD3DTexture in their four blend families, and the
// untextured rectangles. Every quad is four pre-transformed vertices drawn as
// a triangle strip (top-left, top-right, bottom-left, bottom-right), shifted
// by half a pixel so that texel centres land on pixel centres.
#include "graphics/texture_draw.h"

#include <algorithm>

#include "base/critical_lock.h"
#include "graphics/d3d_device.h"
#include "graphics/d3d_texture.h"
#include "graphics/textured_quad_batch.h"
#include "platform/d3dx/d3dx8.h"

namespace VeskGameSDK4th::Base::Graphics {

namespace {

// Blends one flat rectangle onto the target with the factors the caller picks. The blend mode and
// the enabled blending stay set on the device afterwards, so a caller that needs another mode next
// has to set it. Returns false without a device, otherwise what the draw call reported.
bool DrawColoredQuad(CD3DDevice* device, D3DCOLOR color, float l, float t, float r, float b, D3DBLEND src,
                     D3DBLEND dst) {
  if (device == nullptr) return false;
  // Depth 0 and rhw 1 mark the corners as finished screen positions. Edges 10 and 20 become 9.5
  // and 19.5, which covers exactly the pixels 10 to 19.
  const ColoredVertex v[4] = {{l - 0.5f, t - 0.5f, 0, 1, color},
                              {r - 0.5f, t - 0.5f, 0, 1, color},
                              {l - 0.5f, b - 0.5f, 0, 1, color},
                              {r - 0.5f, b - 0.5f, 0, 1, color}};
  // Held from the first state change to the last, so no other thread holding this lock can change
  // the device state between the setup and the draw.
  CCriticalLock lock(&device->GetLock());
  device->SetVertexShader(kColoredVertexFVF);
  device->EnableAlphaBlend(true);
  // The strip begins top-left, top-right, bottom-left, which is clockwise on screen and so
  // survives counter-clockwise culling. A rectangle with only one pair of edges swapped turns the
  // other way.
  device->SetRenderState(D3DCULL_CCW);
  device->SetAlphaBlendMode(src, dst);
  const bool drawn = device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColoredVertex));
  device->SetRenderState(D3DCULL_CCW);
  // Deselects the coloured vertex format, so a later draw has to choose its own.
  device->SetVertexShader(0);
  return drawn;
}

}  // namespace

// Lays the colour over the target weighted by its alpha. 0x80FF0000 over white leaves red at 255
// and brings green and blue down to about 127, while alpha 0 changes nothing.
bool DrawFillRect(CD3DDevice* device, D3DCOLOR color, float left, float top, float right, float bottom) {
  return DrawColoredQuad(device, color, left, top, right, bottom, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
}

// Turns each colour channel in the rectangle into its complement. Running it twice over the same
// area brings the first picture back, which the subtracting draws rely on.
bool InvertTargetRect(CD3DDevice* device, float left, float top, float right, float bottom) {
  if (device == nullptr) return false;
  // DrawColoredQuad takes the same lock again, so the lock must be re-entrant. Taking it here as
  // well keeps the blend reset below in one unbroken hold with the draw.
  CCriticalLock lock(&device->GetLock());
  // White times the inverse of the target, plus the target times zero, leaves one minus the
  // target: 0x40 becomes 0xBF. Any source colour other than white would scale the result and spoil
  // the way back.
  const bool drawn =
      DrawColoredQuad(device, 0xFFFFFFFF, left, top, right, bottom, D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO);
  // DrawColoredQuad leaves the inverting factors set. This replaces them with a plain overwrite,
  // so they cannot leak into a later draw that sets no mode.
  device->SetAlphaBlendMode(D3DBLEND_ONE, D3DBLEND_ZERO);
  return drawn;
}

// Transforms a point of three floats and writes the result to both arrays, so the caller's input
// is overwritten too. The D3DX call treats the point as having w = 1 and divides the result by the
// transformed w.
void TransformVector3(float* v, float* out, const D3DMATRIX& m) {
  // The input is copied before anything is written, so v and out may be the same array.
  const D3DXVECTOR3 in(v[0], v[1], v[2]);
  D3DXVECTOR3 r;
  const D3DXMATRIX matrix(m);
  D3DXVec3TransformCoord(&r, &in, &matrix);
  v[0] = out[0] = r.x;
  v[1] = out[1] = r.y;
  v[2] = out[2] = r.z;
}

// ---- The shared steps ----------------------------------------------------------------

bool CD3DTexture::_DrawPrimitives(DrawFamily family, const void* vertices, UINT stride, DWORD fvf,
                                  D3DPRIMITIVETYPE type, UINT count) {
  // The texture's lock comes first and the device's lock second. Keep that order in new code that
  // needs both, since the opposite order in another thread could deadlock.
  CCriticalLock lock(&m_Lock);
  if (!IsCreated()) return false;
  CD3DDevice* device = GetDevice();
  if (device == nullptr) return false;
  CCriticalLock deviceLock(&device->GetLock());
  // These defaults are ordinary alpha blending, and each family below changes only the factors in
  // which it differs.
  D3DBLEND src = D3DBLEND_SRCALPHA, dst = D3DBLEND_INVSRCALPHA;
  switch (family) {
    case DrawFamily::kNormal: break;
    case DrawFamily::kAdd:
    // The source is multiplied by itself and added to the target, so a channel of 128 adds about
    // 64, and alpha has no part in the weighting. Sub uses the same factors on the inverted
    // target: 200 inverts to 55, becomes 119 and inverts back to 136, which is 200 less 64.
    // Because the addition stops at 255, the subtraction stops at 0.
    case DrawFamily::kSub: src = D3DBLEND_SRCCOLOR, dst = D3DBLEND_ONE; break;
    // The target is dropped but the source is still scaled by its alpha, so a fully transparent
    // texel writes black rather than its own colour.
    case DrawFamily::kReplace: dst = D3DBLEND_ZERO; break;
  }
  // Subtraction is an addition between two inversions of the whole target.
  int width = 0, height = 0;
  if (family == DrawFamily::kSub) {
    // The size is read once and used for both inversions, which must cover the same area or a
    // strip of the target would stay negative. Each subtracting draw therefore costs two extra
    // quads of back buffer size.
    device->GetBackBufferSize(&width, &height);
    InvertTargetRect(device, 0, 0, static_cast<float>(width), static_cast<float>(height));
  }
  const bool drawn = device->DrawTexturedUP(this, fvf, src, dst, type, count, vertices, stride);
  // Runs even when the draw failed, because the target is already inverted and would otherwise
  // stay so. The result of the inversions is not reported; only that of the textured draw is.
  if (family == DrawFamily::kSub)
    InvertTargetRect(device, 0, 0, static_cast<float>(width), static_cast<float>(height));
  return drawn;
}

bool CD3DTexture::_StretchVertices(void* out, float dl, float dt, float dr, float db, float sl, float st, float sr,
                                   float sb, D3DCOLOR c) {
  // The sizes are divisors below, so a zero is refused here. The out buffer must have room for
  // four TexturedVertex entries.
  if (!IsCreated() || m_TextureWidth == 0 || m_TextureHeight == 0) return false;
  // Source pixels are divided by the size of the device texture, not by m_Width and m_Height,
  // which can differ from it. With a picture 100 wide in a texture 128 wide, the right edge gets u
  // = 100 / 128 = 0.78125.
  const float tw = static_cast<float>(m_TextureWidth), th = static_cast<float>(m_TextureHeight);
  // Nothing is clamped here. Passing sl greater than sr mirrors the picture while the corner order
  // on screen stays the same.
  const float ul = sl / tw, vt = st / th, ur = sr / tw, vb = sb / th;
  auto* v = static_cast<TexturedVertex*>(out);
  v[0] = {dl - 0.5f, dt - 0.5f, 0, 1, c, ul, vt};
  v[1] = {dr - 0.5f, dt - 0.5f, 0, 1, c, ur, vt};
  v[2] = {dl - 0.5f, db - 0.5f, 0, 1, c, ul, vb};
  v[3] = {dr - 0.5f, db - 0.5f, 0, 1, c, ur, vb};
  return true;
}

bool CD3DTexture::_TransformVertices(void* out, const D3DMATRIX& m, float dl, float dt, float dr, float db, float sl,
                                     float st, float sr, float sb, D3DCOLOR c, float px, float py) {
  // Supplies the colour and texture coordinates, which are kept; only x, y, z and rhw are replaced
  // below. After a later failure the buffer holds a mix of both, so callers must not draw it when
  // this returns false.
  if (!_StretchVertices(out, dl, dt, dr, db, sl, st, sr, sb, c)) return false;
  // The viewing distance grows with the pivot, so large and small pictures show similar
  // perspective. Pivot (64, 32) gives 7 * 64 = 448. If neither pivot coordinate is above zero,
  // nothing is drawn.
  const float distance = 7.0f * std::max(px, py);
  // A viewing distance or a corner depth at or behind the eye has no
  // projection: nothing is drawn rather than a division by zero.
  if (!(distance > 0.0f)) return false;
  float p[3];
  // The transformed pivot is the centre of the perspective: corners are drawn towards it or pushed
  // away from it. Only its x and y are used.
  TransformPlanePoint(m, px, py, p);
  const float corners[4][2] = {{dl, dt}, {dr, dt}, {dl, db}, {dr, db}};
  auto* v = static_cast<TexturedVertex*>(out);
  for (int i = 0; i < 4; ++i) {
    float t[3];
    TransformPlanePoint(m, corners[i][0], corners[i][1], t);
    const float depth = distance + t[2];
    // Written as a negated comparison so that a depth that is not a number is refused as well. One
    // bad corner rejects the whole quad.
    if (!(depth > 0.0f)) return false;
    // The scale is 1 at z = 0, smaller for greater z and larger for negative z. With distance 448
    // and z 448 it is 0.5, so a corner at x = 164 around a pivot at 64 lands on 114, or 113.5
    // after the half-pixel shift.
    const float b = distance / depth;
    v[i].x = (t[0] - p[0]) * b + p[0] - 0.5f;
    v[i].y = (t[1] - p[1]) * b + p[1] - 0.5f;
    v[i].z = 1.0f / b;
    // Passing the scale as rhw makes the device interpolate the texture coordinates in
    // perspective. With 1 for every corner, a tilted picture would show a bend along the diagonal
    // between its two triangles.
    v[i].rhw = b;
  }
  return true;
}

// Builds the same vertices as DrawTransformPivot but hands them to the batch instead of drawing.
// True means only that the quad was handed over. The batch pointer is used unchecked and must not
// be null.
bool CD3DTexture::AddTransformPivotTo(CTexturedQuadBatch* batch, const D3DMATRIX& m, float dl, float dt, float dr,
                                      float db, float sl, float st, float sr, float sb, D3DCOLOR c, float px,
                                      float py) {
  CCriticalLock lock(&m_Lock);
  TexturedVertex v[4] = {};
  if (!_TransformVertices(v, m, dl, dt, dr, db, sl, st, sr, sb, c, px, py)) return false;
  batch->Add(this, v);
  return true;
}

// Narrows the viewport to the clip rectangle, runs the unclipped draw and puts the viewport back.
// Pre-transformed vertices are already in target pixels, so the viewport trims the quad without
// moving it.
template <class DrawFn>
bool CD3DTexture::_Clipped(int clipLeft, int clipTop, int clipRight, int clipBottom, DrawFn draw) {
  CCriticalLock lock(&m_Lock);
  if (!IsCreated()) return false;
  CD3DDevice* device = GetDevice();
  if (device == nullptr) return false;
  // Held by value, so it still has the old viewport after the device has been given the new one.
  const CD3DViewport former = device->GetViewport();
  // A viewport starts inside the target and is never of negative size.
  const int left = std::max(clipLeft, 0), top = std::max(clipTop, 0);
  // Measured from the clamped left and top, so a clip from -10 to 50 gives a width of 50, not 60.
  // Reversed edges give 0; a negative number would turn into a huge DWORD in the cast below.
  const int width = std::max(clipRight - left, 0), height = std::max(clipBottom - top, 0);
  CD3DViewport clip;
  // The depth range is carried over from the former viewport, so clipping changes only the area.
  clip.Set(static_cast<DWORD>(left), static_cast<DWORD>(top), static_cast<DWORD>(width),
           static_cast<DWORD>(height), former.Get().MinZ, former.Get().MaxZ);
  if (!device->SetViewport(&clip)) return false;
  // The result is kept rather than returned at once, so the former viewport comes back after a
  // failed draw too.
  const bool result = draw();
  device->SetViewport(&former);
  return result;
}

// ---- The fifteen operations of a family --------------------------------------------------

#define VESK_DEFINE_TEXTURE_DRAWS(S, F)                                                                          \
  bool CD3DTexture::DrawTransformPivot##S(const D3DMATRIX& m, float dl, float dt, float dr, float db, float sl,  \
                                          float st, float sr, float sb, D3DCOLOR c, float px, float py) {       \
    CCriticalLock lock(&m_Lock);                                                                                 \
    TexturedVertex v[4] = {};                                                                                    \
    if (!_TransformVertices(v, m, dl, dt, dr, db, sl, st, sr, sb, c, px, py)) return false;                      \
    return DrawPrimitives##S(v, sizeof(TexturedVertex), kTexturedVertexFVF, D3DPT_TRIANGLESTRIP, 2);             \
  }                                                                                                              \
  bool CD3DTexture::DrawTransformCenterClip##S(const D3DMATRIX& m, float dl, float dt, float dr, float db,       \
                                               float sl, float st, float sr, float sb, int cl, int ct, int cr,   \
                                               int cb, D3DCOLOR c) {                                             \
    return _Clipped(cl, ct, cr, cb, [&] { return DrawTransformCenter##S(m, dl, dt, dr, db, sl, st, sr, sb, c); }); \
  }                                                                                                              \
  bool CD3DTexture::DrawTransformCenter##S(const D3DMATRIX& m, float dl, float dt, float dr, float db, float sl, \
                                           float st, float sr, float sb, D3DCOLOR c) {                           \
    CCriticalLock lock(&m_Lock);                                                                                 \
    return DrawTransformPivot##S(m, dl, dt, dr, db, sl, st, sr, sb, c, static_cast<float>(m_Width / 2),          \
                                 static_cast<float>(m_Height / 2));                                              \
  }                                                                                                              \
  bool CD3DTexture::DrawTransformAtPivot##S(const D3DMATRIX& m, float x, float y, float sl, float st, float sr,  \
                                            float sb, D3DCOLOR c, float px, float py) {                          \
    CCriticalLock lock(&m_Lock);                                                                                 \
    if (!IsCreated()) return false;                                                                              \
    return DrawTransformPivot##S(m, x, y, x + sr - sl, y + sb - st, sl, st, sr, sb, c, px, py);                  \
  }                                                                                                              \
  bool CD3DTexture::DrawTransformAtClip##S(const D3DMATRIX& m, float x, float y, float sl, float st, float sr,   \
                                           float sb, int cl, int ct, int cr, int cb, D3DCOLOR c) {               \
    return _Clipped(cl, ct, cr, cb, [&] { return DrawTransformAt##S(m, x, y, sl, st, sr, sb, c); });             \
  }                                                                                                              \
  bool CD3DTexture::DrawTransformClip##S(const D3DMATRIX& m, float x, float y, int cl, int ct, int cr, int cb,   \
                                         D3DCOLOR c) {                                                           \
    CCriticalLock lock(&m_Lock);                                                                                 \
    return DrawTransformAtClip##S(m, x, y, 0, 0, static_cast<float>(m_Width), static_cast<float>(m_Height), cl,  \
                                  ct, cr, cb, c);                                                                \
  }                                                                                                              \
  bool CD3DTexture::DrawTransformAt##S(const D3DMATRIX& m, float x, float y, float sl, float st, float sr,       \
                                       float sb, D3DCOLOR c) {                                                   \
    CCriticalLock lock(&m_Lock);                                                                                 \
    return DrawTransformAtPivot##S(m, x, y, sl, st, sr, sb, c, static_cast<float>(m_Width / 2),                  \
                                   static_cast<float>(m_Height / 2));                                            \
  }                                                                                                              \
  bool CD3DTexture::DrawTransform##S(const D3DMATRIX& m, float x, float y, D3DCOLOR c) {                         \
    CCriticalLock lock(&m_Lock);                                                                                 \
    return DrawTransformAt##S(m, x, y, 0, 0, static_cast<float>(m_Width), static_cast<float>(m_Height), c);      \
  }                                                                                                              \
  bool CD3DTexture::DrawStretchClip##S(float dl, float dt, float dr, float db, float sl, float st, float sr,     \
                                       float sb, int cl, int ct, int cr, int cb, D3DCOLOR c) {                   \
    return _Clipped(cl, ct, cr, cb, [&] { return DrawStretch##S(dl, dt, dr, db, sl, st, sr, sb, c); });          \
  }                                                                                                              \
  bool CD3DTexture::DrawStretch##S(float dl, float dt, float dr, float db, float sl, float st, float sr,         \
                                   float sb, D3DCOLOR c) {                                                       \
    CCriticalLock lock(&m_Lock);                                                                                 \
    TexturedVertex v[4] = {};                                                                                    \
    if (!_StretchVertices(v, dl, dt, dr, db, sl, st, sr, sb, c)) return false;                                   \
    return DrawPrimitives##S(v, sizeof(TexturedVertex), kTexturedVertexFVF, D3DPT_TRIANGLESTRIP, 2);             \
  }                                                                                                              \
  bool CD3DTexture::DrawRectClip##S(float x, float y, float sl, float st, float sr, float sb, int cl, int ct,     \
                                    int cr, int cb, D3DCOLOR c) {                                                \
    return _Clipped(cl, ct, cr, cb, [&] { return DrawRect##S(x, y, sl, st, sr, sb, c); });                       \
  }                                                                                                              \
  bool CD3DTexture::DrawClip##S(float x, float y, int cl, int ct, int cr, int cb, D3DCOLOR c) {                  \
    CCriticalLock lock(&m_Lock);                                                                                 \
    return DrawRectClip##S(x, y, 0, 0, static_cast<float>(m_Width), static_cast<float>(m_Height), cl, ct, cr,   \
                           cb, c);                                                                               \
  }                                                                                                              \
  bool CD3DTexture::DrawRect##S(float x, float y, float sl, float st, float sr, float sb, D3DCOLOR c) {          \
    CCriticalLock lock(&m_Lock);                                                                                 \
    if (!IsCreated()) return false;                                                                              \
    return DrawStretch##S(x, y, x + sr - sl, y + sb - st, sl, st, sr, sb, c);                                    \
  }                                                                                                              \
  bool CD3DTexture::Draw##S(float x, float y, D3DCOLOR c) {                                                      \
    CCriticalLock lock(&m_Lock);                                                                                 \
    return DrawRect##S(x, y, 0, 0, static_cast<float>(m_Width), static_cast<float>(m_Height), c);               \
  }                                                                                                              \
  bool CD3DTexture::DrawPrimitives##S(const void* vertices, UINT stride, DWORD fvf, D3DPRIMITIVETYPE type,       \
                                      UINT count) {                                                              \
    return _DrawPrimitives(F, vertices, stride, fvf, type, count);                                               \
  }

// Each line creates one family, and the short forms fill in arguments for the longer ones. Draw
// goes through DrawRect and DrawStretch, DrawTransform through DrawTransformAt,
// DrawTransformAtPivot and DrawTransformPivot, and both end in _DrawPrimitives with the family.
// Draw at (10, 20) of a 64 by 32 picture stretches the source 0, 0, 64, 32 onto 10, 20, 74, 52.
// Default pivots use integer halves, so width 101 gives 50. The nested calls take m_Lock again at
// each level, so it must stay recursive.
VESK_DEFINE_TEXTURE_DRAWS(, DrawFamily::kNormal)
VESK_DEFINE_TEXTURE_DRAWS(Add, DrawFamily::kAdd)
VESK_DEFINE_TEXTURE_DRAWS(Sub, DrawFamily::kSub)
VESK_DEFINE_TEXTURE_DRAWS(Replace, DrawFamily::kReplace)

#undef VESK_DEFINE_TEXTURE_DRAWS

}  // namespace VeskGameSDK4th::Base::Graphics
