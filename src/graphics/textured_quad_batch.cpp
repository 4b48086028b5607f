/*
 * Draws many textured quads with one device call and prepares transformed pictures for it.
 * CTexturedQuadBatch collects quads, keeps one reference to each texture they use and hands them
 * over in Flush, falling back to one draw a quad. CTransformedPicture feeds it: Plan walks the
 * picture's tiles once and stores pieces and shared corners, then AddTo projects the corners for
 * each matrix and writes the quads. Plan must come before AddTo, with the same batch.
 */
#include "graphics/textured_quad_batch.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/d3d_device.h"
#include "graphics/d3d_texture.h"
#include "graphics/device_reference.h"
#include "graphics/texture.h"
#include "base/critical_lock.h"

namespace VeskGameSDK4th::Base::Graphics {

CTexturedQuadBatch::~CTexturedQuadBatch() { _ReleaseHeld(); }

// The reference covers the device texture only; the tile itself must stay alive until Flush, whose
// fallback draws through it.
void CTexturedQuadBatch::Add(CD3DTexture* tile, const TexturedVertex (&vertices)[4]) {
  IDirect3DTexture8* texture = tile->GetD3DTexture8();
  // The tiles of a few pictures take turns: the one just held is the likely one.
  if (texture != nullptr && std::find(m_Held.rbegin(), m_Held.rend(), texture) == m_Held.rend()) {
    texture->AddRef();
    m_Held.push_back(texture);
  }
  Quad& q = m_Quads.emplace_back();
  q.tile = tile;
  std::copy(std::begin(vertices), std::end(vertices), q.vertices);
  // The vertex pointer stays null until Flush, because m_Quads may reallocate as it grows. Both
  // vectors gain one element a quad, so an index means the same quad in both.
  m_Device.push_back({texture, nullptr});
}

void CTexturedQuadBatch::Hold(IDirect3DTexture8* texture) {
  if (texture != nullptr && std::find(m_Held.rbegin(), m_Held.rend(), texture) == m_Held.rend()) {
    texture->AddRef();
    m_Held.push_back(texture);
  }
}

bool CTexturedQuadBatch::Flush() {
  if (m_Quads.empty()) {
    // Textures held for quads that never came.
    _ReleaseHeld();
    return true;
  }
  // The vertices' places hold now that no more quads come.
  for (std::size_t i = 0; i < m_Quads.size(); ++i) m_Device[i].vertices = m_Quads[i].vertices;
  bool drawn = false;
  CD3DDevice* device = CD3DDeviceReference::GetDevice();
  // False sends each quad through its own tile's draw; otherwise drawn carries the device's
  // answer.
  const bool together = device != nullptr &&
                        device->DrawTexturedQuadsUP(m_Device.data(), m_Device.size(), kTexturedVertexFVF,
                                                    D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                                                    sizeof(TexturedVertex), &drawn);
  if (!together) {
    drawn = true;
    for (Quad& q : m_Quads)
      if (!q.tile->DrawPrimitives(q.vertices, sizeof(TexturedVertex), kTexturedVertexFVF, D3DPT_TRIANGLESTRIP, 2))
        drawn = false;
  }
  m_Quads.clear();
  m_Device.clear();
  _ReleaseHeld();
  return drawn;
}

void CTexturedQuadBatch::_ReleaseHeld() {
  for (IDirect3DTexture8* t : m_Held) t->Release();
  m_Held.clear();
}

// ---- CTransformedPicture --------------------------------------------------------------

namespace {

// TransformPlanePoint's sums for its four columns at once: the same products
// and additions in the same order, lane by lane, so the same bits.
inline void TransformPlanePointRows(const D3DMATRIX& m, float x, float y, float out[3]) {
  float r[4];
#if defined(__SSE2__)
  const __m128 row0 = _mm_loadu_ps(m.m[0]), row1 = _mm_loadu_ps(m.m[1]), row2 = _mm_loadu_ps(m.m[2]),
               row3 = _mm_loadu_ps(m.m[3]);
  // Row vector (x, y, 0, 1) times the matrix. The zero row stays in the sum because 0 times
  // infinity is NaN and adding +0 can turn -0 into +0, so leaving it out could change bits.
  const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(x), row0), _mm_mul_ps(_mm_set1_ps(y), row1)),
                                           _mm_mul_ps(_mm_setzero_ps(), row2)),
                                row3);
  _mm_storeu_ps(r, sum);
  ProjectedPoint(r, out);
#else
  (void)r;
  TransformPlanePoint(m, x, y, out);
#endif
}

}  // namespace

bool CTransformedPicture::Plan(ITexture* picture, float x, float y, D3DCOLOR color, CTexturedQuadBatch* batch) {
  m_bPlanned = false;
  m_Corners.clear();
  m_Pieces.clear();
  // Not created: nothing is drawn, as the draw would answer.
  if (picture == nullptr || !picture->IsCreated()) return false;
  m_bAllTiles = picture->PlanTransformTo(this, x, y, color);
  m_bPlanned = true;
  // These references go at the batch's flush, so the picture must be planned again before quads
  // are added for the next one.
  for (const Piece& p : m_Pieces) batch->Hold(p.texture);
  // One place for each x, y pair: two tiles side by side with a common edge give six corners, not
  // eight.
  m_Placed.resize(m_Corners.size() / 2);
  return m_bAllTiles;
}

void CTransformedPicture::_Begin(float pivotX, float pivotY, D3DCOLOR color) {
  m_PivotX = pivotX;
  m_PivotY = pivotY;
  m_Color = color;
}

int CTransformedPicture::_Corner(float x, float y) {
  // Neighbouring tiles share their edges' corners: each is taken through the
  // matrix once. Compared by bits, so that zeros of either sign stay apart.
  for (std::size_t i = 0; i < m_Corners.size(); i += 2)
    if (std::memcmp(&m_Corners[i], &x, sizeof(float)) == 0 && std::memcmp(&m_Corners[i + 1], &y, sizeof(float)) == 0)
      return static_cast<int>(i / 2);
  m_Corners.push_back(x);
  m_Corners.push_back(y);
  return static_cast<int>(m_Corners.size() / 2 - 1);
}

bool CTransformedPicture::_AddTile(CD3DTexture* tile, float dl, float dt, float dr, float db, float sl, float st,
                                   float sr, float sb) {
  // What CD3DTexture::AddTransformPivotTo works out before the matrix.
  CCriticalLock lock(&tile->GetLock());
  const SIZE allocated = tile->GetTextureSize();
  if (!tile->IsCreated() || allocated.cx == 0 || allocated.cy == 0) return false;
  // No viewing distance: the draw never draws.
  if (!(7.0f * std::max(m_PivotX, m_PivotY) > 0.0f)) return false;
  const float tw = static_cast<float>(static_cast<UINT>(allocated.cx)),
              th = static_cast<float>(static_cast<UINT>(allocated.cy));
  Piece p;
  p.tile = tile;
  p.texture = tile->GetD3DTexture8();
  // Texture coordinates are fractions of the allocated texture, not of the part drawn: texel 100
  // of 128 gives 0.78125.
  p.u[0] = sl / tw;
  p.v[0] = st / th;
  p.u[1] = sr / tw;
  p.v[1] = sb / th;
  // Strip order. AddTo relies on it, picking u by bit 0 of the index and v by bit 1, so corner 2
  // takes u[0] and v[1].
  p.corner[0] = _Corner(dl, dt);
  p.corner[1] = _Corner(dr, dt);
  p.corner[2] = _Corner(dl, db);
  p.corner[3] = _Corner(dr, db);
  m_Pieces.push_back(p);
  return true;
}

bool CTransformedPicture::AddTo(CTexturedQuadBatch* batch, const D3DMATRIX& m) {
  if (!m_bPlanned) return false;
  // CD3DTexture::_TransformVertices, each corner once.
  const float distance = 7.0f * std::max(m_PivotX, m_PivotY);
  float p[3];
  TransformPlanePointRows(m, m_PivotX, m_PivotY, p);
  for (std::size_t i = 0; i < m_Placed.size(); ++i) {
    float t[3];
    TransformPlanePointRows(m, m_Corners[2 * i], m_Corners[2 * i + 1], t);
    Placed& c = m_Placed[i];
    const float depth = distance + t[2];
    c.drawable = depth > 0.0f;
    // Scale towards the pivot: distance 700 and t[2] 700 give 0.5, so t[0] 140 around a pivot at
    // 100 lands on 119.5 after the half pixel shift. At depth 0 it is infinite, but quads with
    // such a corner are skipped below.
    const float b = distance / depth;
    c.x = (t[0] - p[0]) * b + p[0] - 0.5f;
    c.y = (t[1] - p[1]) * b + p[1] - 0.5f;
    c.z = 1.0f / b;
    c.rhw = b;
  }
  // Starts false when Plan missed a tile, though the tiles it did plan are still added.
  bool result = m_bAllTiles;
  for (const Piece& piece : m_Pieces) {
    const Placed* k[4] = {&m_Placed[piece.corner[0]], &m_Placed[piece.corner[1]], &m_Placed[piece.corner[2]],
                          &m_Placed[piece.corner[3]]};
    if (!(k[0]->drawable && k[1]->drawable && k[2]->drawable && k[3]->drawable)) {
      result = false;
      continue;
    }
    // The place holds only until the next add, which may reallocate, so the four vertices are
    // written at once.
    TexturedVertex* v = batch->AddInPlace(piece.tile, piece.texture);
    for (int i = 0; i < 4; ++i) v[i] = {k[i]->x, k[i]->y, k[i]->z, k[i]->rhw, m_Color, piece.u[i & 1], piece.v[i >> 1]};
  }
  return result;
}

}  // namespace VeskGameSDK4th::Base::Graphics
