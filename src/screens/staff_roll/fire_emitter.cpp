/*
 * Simulates and draws flames made of fading, shrinking particles, singly as an emitter or as a row
 * of emitters that light up and go out in patterns. An emitter's frame spawns into free slots of a
 * fixed pool, frees the burnt-out ones and moves the rest; drawing packs the active particles into
 * one triangle list where the picture allows it and otherwise draws them one at a time. The line
 * switches its emitters on and off by a frame counter before updating them, and stops running once
 * it is being put out and no particle is left. Create must succeed and Light be called before a
 * line updates or draws.
 */
#include "screens/staff_roll/fire_emitter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/debug_trace.h"
#include "base/matrix.h"
#include "base/sin_table.h"
#include "graphics/d3d_texture.h"
#include "graphics/image_file.h"
#include "platform/win32/time.h"

namespace Base = VeskGameSDK4th::Base;
namespace Graphics = VeskGameSDK4th::Base::Graphics;

namespace {

// The particle matrices rely on a taking effect before b, so the arguments cannot be swapped.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX out;
  Base::MatrixMultiply(&out, &a, &b);
  return out;
}

// The colour part stays white, so only the opacity varies: alpha 128 gives 0x80FFFFFF.
D3DCOLOR ParticleColor(float alpha) {
  // A dying particle's alpha dips below 0 for the one frame it is drawn at zero size.
  const int a = static_cast<int>(std::clamp(alpha, 0.0f, 255.0f));
  return static_cast<D3DCOLOR>(a) << 24 | 0xFFFFFFu;
}

}  // namespace

// --- CFireEmitter ---

CFireEmitter::CFireEmitter() = default;

CFireEmitter::~CFireEmitter() { Release(); }

// The shared picture belongs to another emitter, so its pointer is only dropped; the emitter's own
// texture is released by the base class.
void CFireEmitter::Release() {
  m_pShared = nullptr;
  CTextureMulti::Release();
}

bool CFireEmitter::Create(const FIRE_EMITTER_INFO* info, Graphics::IImageFile* image, const CFireEmitter* shared) {
  if (info == nullptr) return false;
  // _Spawn takes the frame number modulo the interval, so 0 would divide by zero. A count of 0 is
  // allowed and gives an emitter without particles.
  if (info->interval < 1 || info->count < 0) {
    DebugTrace("CFireEmitter::Create() interval %d and count %d cannot run", info->interval, info->count);
    return false;
  }
  if (!info->picture.empty()) {
    if (shared != nullptr && shared != this && shared->IsCreated()) {
      Release();
      // A plain pointer without ownership: the emitter lent from must outlive this one and keep
      // its picture.
      m_pShared = shared;
    } else if (!(image != nullptr && image->IsLoaded()
                     ? CreateFromImage(image, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)
                     : CreateFromFile(info->picture, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false))) {
      // A missing picture is only traced. Create goes on and can still return true, so its result
      // says nothing about the picture.
      DebugTrace("CFireEmitter::Create() the flame picture \"%s\" could not be loaded", info->picture.c_str());
    }
  }
  // Moves the start left by half the picture so that it is centred on info->x; y is taken as
  // given. The halving is in whole pixels: a width of 33 shifts by 16.
  m_X0 = info->x - static_cast<float>(_Picture()->GetSize().cx / 2);
  m_Y0 = info->y;
  m_Count = info->count;
  m_Radius = info->radius;
  m_HalfWidth = info->halfWidth;
  m_HalfHeight = info->halfHeight;
  m_AlphaStepSpread = info->alphaStepSpread;
  m_XSpeedSpread = info->xSpeedSpread;
  m_YSpeedSpread = info->ySpeedSpread;
  m_BaseAlphaStep = info->baseAlphaStep;
  m_BaseXSpeed = info->baseXSpeed;
  m_BaseYSpeed = info->baseYSpeed;
  m_SizeScale = info->sizeScale;
  m_Interval = info->interval;
  m_Burst = info->burst;
  m_Shape = info->shape;
  // The trailing parentheses zero the particles, so every slot starts inactive. The vertices need
  // no such start, because they are written before they are drawn.
  m_pParticles.reset(new (std::nothrow) FIRE_PARTICLE[static_cast<std::size_t>(m_Count)]());
  m_pVertices.reset(new (std::nothrow) Graphics::TexturedVertex[static_cast<std::size_t>(m_Count) * 6]);
  if (m_pParticles == nullptr || m_pVertices == nullptr) {
    DebugTrace("CFireEmitter::Create() no memory for %d particles", m_Count);
    m_pParticles.reset();
    m_pVertices.reset();
    // With a count of 0 the particle loops never touch the arrays just dropped.
    m_Count = 0;
    return false;
  }
  m_bEmitting = false;
  m_Frame = 0;
  m_Spawned = 0;
  // Seeding by the clock makes each run differ; a test that needs repeatable flames has to seed
  // after Create.
  m_Random.SetSeed(timeGetTime());
  return true;
}

// Draws from -|r| up to just below +|r| in steps of a thousandth: r = 0.5 gives m = 1000 and
// results from -0.5 to 0.499. Below 0.0005 m would be 0, so the modulo is skipped and no number is
// drawn.
float CFireEmitter::_RandomSymmetric(float r) {
  const float a = std::fabs(r);
  const auto m = static_cast<std::uint32_t>(2000.0f * a);
  if (m == 0) return -a;
  return static_cast<float>(m_Random.Next() % m) / 1000.0f - a;
}

void CFireEmitter::_RandomInDisc(float radius, float* dx, float* dy) {
  *dx = *dy = 0.0f;
  // Written as a negation so that a NaN radius is turned away as well; the offsets stay 0.
  if (!(radius > 0.0f)) return;
  const auto m = static_cast<std::uint32_t>(1000.0f * radius);
  const float d = static_cast<float>(m_Random.NextBelow(m)) / 1000.0f;
  // The angle is an index into the sine table, not degrees or radians.
  const unsigned angle = m_Random.Next() % Base::CSinTable::kSize;
  *dx = d * Base::LookupCos(angle);
  *dy = d * Base::LookupSin(angle);
}

void CFireEmitter::_Spawn() {
  if (!m_bEmitting) return;
  // The frame number advances only while emitting, so an emitter switched off and on resumes its
  // rhythm. With an interval of 3, particles appear in frames 0, 3, 6 and so on.
  if (m_Frame % m_Interval == 0) {
    for (int i = 0; i < m_Count; ++i) {
      FIRE_PARTICLE& p = m_pParticles[i];
      if (p.active) continue;
      float sx = m_X0, sy = m_Y0;
      // Shape 1 scatters the starts over a disc, and all other values over a rectangle given by
      // its half width and half height.
      if (m_Shape == 1) {
        float dx, dy;
        _RandomInDisc(m_Radius, &dx, &dy);
        sx += dx;
        sy += dy;
      } else {
        sx += _RandomSymmetric(m_HalfWidth);
        sy += _RandomSymmetric(m_HalfHeight);
      }
      // The order of these draws is part of the result for a given seed; reordering them changes
      // the flames of a seeded run.
      p.xSpeed = _RandomSymmetric(m_XSpeedSpread) + m_BaseXSpeed;
      p.ySpeed = _RandomSymmetric(m_YSpeedSpread) + m_BaseYSpeed;
      p.alphaStep = _RandomSymmetric(m_AlphaStepSpread) + m_BaseAlphaStep;
      p.startX = p.x = sx;
      p.startY = p.y = sy;
      p.offsetX = p.offsetY = 0.0f;
      // Full alpha at birth. The particle is freed only when alpha falls to 0, so alphaStep has to
      // come out negative or the slot stays taken.
      p.alpha = 255.0f;
      p.opacity = 1.0f;
      p.active = 1;
      // The counter survives a full pool: with a burst of 5 and 3 free slots it stays at 3, and
      // the next spawn frame adds only 2. As it is tested after the spawn, a burst of 0 still
      // makes one particle.
      if (++m_Spawned >= m_Burst) {
        m_Spawned = 0;
        ++m_Frame;
        return;
      }
    }
  }
  // The pool ran out (the rest of the burst waits for the next spawn frame),
  // or this is no spawn frame.
  ++m_Frame;
}

void CFireEmitter::_Kill() {
  for (int i = 0; i < m_Count; ++i) {
    FIRE_PARTICLE& p = m_pParticles[i];
    if (!p.active || p.alpha > 0.0f) continue;
    // Clears the active flag along with everything else, which returns the slot to the pool.
    p = FIRE_PARTICLE{};
    p.alpha = 255.0f;
    p.opacity = 1.0f;
  }
}

void CFireEmitter::_Move() {
  for (int i = 0; i < m_Count; ++i) {
    FIRE_PARTICLE& p = m_pParticles[i];
    if (!p.active) continue;
    p.offsetX += p.xSpeed;
    p.offsetY += p.ySpeed;
    // The position is rebuilt from the start and the summed offset, so startX and startY must stay
    // fixed for the particle's life.
    p.x = p.startX + p.offsetX;
    p.y = p.startY + p.offsetY;
    p.alpha += p.alphaStep;
    p.opacity = p.alpha / 255.0f;
    // Opacity also sets the size, so the last specks vanish at once. With a step of -2, alpha is 3
    // after 126 moves (opacity 0.012) and 1 after 127, which becomes 0.
    if (p.opacity < 0.01f) p.opacity = 0.0f;
  }
}

// Moving comes last, so a new particle is already one step along when first drawn, and one whose
// alpha has just reached 0 stays until the next update. Slots freed by _Kill are reused from the
// next frame's _Spawn on.
bool CFireEmitter::Update() {
  _Spawn();
  _Kill();
  _Move();
  return true;
}

bool CFireEmitter::AnyActive() const {
  for (int i = 0; i < m_Count; ++i)
    if (m_pParticles[i].active) return true;
  return false;
}

// The picture shrinks about its middle as it fades: at alpha 127.5 and a size scale of 2, k is 1.
// The caller's matrix comes between scaling and move, so it turns or distorts each picture but
// leaves the particle's own position alone.
D3DMATRIX CFireEmitter::_ParticleMatrix(const FIRE_PARTICLE& p, const D3DMATRIX* m, SIZE size) const {
  const float k = p.opacity * m_SizeScale;
  D3DMATRIX scaling, move;
  Base::MatrixScalingCentered(&scaling, k, k, 1.0f, size.cx, size.cy);
  Base::MatrixTranslation(&move, p.x, p.y, 0.0f);
  return m ? Multiply(Multiply(scaling, *m), move) : Multiply(scaling, move);
}

// The vertices are those the picture's own transformed draw makes for its one
// tile (the same pivot projection, the same half-pixel shift), so a batch puts
// exactly the pixels of one draw a particle.
int CFireEmitter::BatchVertices(const D3DMATRIX* m, Graphics::TexturedVertex* out, Graphics::CD3DTexture** drawTile) {
  *drawTile = nullptr;
  // -1 means that no batch is possible and the caller must draw another way; otherwise the result
  // is the number of quads written. Each takes six vertices, so out needs room for 6 * m_Count.
  if (m_pPictureForTest != nullptr) return -1;
  const SIZE tiles = GetTileCount();
  if (tiles.cx != 1 || tiles.cy != 1) return -1;
  Graphics::CD3DTexture* tile = GetTile(0, 0);
  if (tile == nullptr || !tile->IsCreated()) return -1;
  const SIZE size = GetSize(), allocated = tile->GetTextureSize();
  if (size.cx <= 0 || size.cy <= 0 || allocated.cx <= 0 || allocated.cy <= 0) return -1;
  *drawTile = tile;
  const float w = static_cast<float>(size.cx), h = static_cast<float>(size.cy);
  // The texture can be larger than the picture, so the coordinates stop at the picture's edge: 100
  // pixels in a 128 wide texture give u = 0.78125.
  const float u = w / static_cast<float>(allocated.cx), v = h / static_cast<float>(allocated.cy);
  // The pivot uses whole-pixel halves while the scaling centre below uses exact ones: for a width
  // of 33 they are 16 and 16.5. The two are not interchangeable.
  const float px = static_cast<float>(size.cx / 2), py = static_cast<float>(size.cy / 2);
  const float distance = 7.0f * std::max(px, py);
  // A picture of 1 by 1 has a pivot of 0 and so no viewing distance; it counts as batched with
  // nothing to draw.
  if (!(distance > 0.0f)) return 0;
  const float corners[4][4] = {{0.0f, 0.0f, 0.0f, 0.0f}, {w, 0.0f, u, 0.0f}, {0.0f, h, 0.0f, v}, {w, h, u, v}};
  // The strip's two triangles: (0, 1, 2) and (2, 1, 3).
  constexpr int kOrder[6] = {0, 1, 2, 2, 1, 3};
  const float cx = w * 0.5f, cy = h * 0.5f;
  int quads = 0;
  for (int i = 0; i < m_Count; ++i) {
    const FIRE_PARTICLE& p = m_pParticles[i];
    if (!p.active) continue;
    const D3DCOLOR color = ParticleColor(p.alpha);
    if (m == nullptr) {
      // Without a matrix of the caller's the particle's matrix scales by k
      // about the picture's middle and moves by (x, y): a corner (X, Y) goes
      // to (X k + bx, Y k + by), with bx = (cx - cx k) + x, rounded as the
      // matrices' products and the transform round them (their other terms
      // are zeros, and w is 1); z stays 0, so the projection's factor is 1.
      // Values that do not stay finite take the matrices.
      const float k = p.opacity * m_SizeScale;
      // For a width of 32, k = 0.5 and x = 100, bx is (16 - 8) + 100 = 108, so the left edge lands
      // at 108 and the right at 32 * 0.5 + 108 = 124, before the half-pixel shift.
      const float bx = (cx - cx * k) + p.x, by = (cy - cy * k) + p.y;
      if (std::isfinite(bx) && std::isfinite(by) && std::isfinite(w * k) && std::isfinite(h * k)) {
        const float ptx = px * k + bx, pty = py * k + by;
        Graphics::TexturedVertex* to = &out[static_cast<std::size_t>(quads) * 6];
        Graphics::TexturedVertex quad[4];
        for (int c = 0; c < 4; ++c) {
          const float tx = corners[c][0] * k + bx, ty = corners[c][1] * k + by;
          // Subtracting and adding ptx looks idle but repeats the rounding of the general path
          // below with a factor of 1; simplifying it could shift a pixel.
          quad[c] = {(tx - ptx) + ptx - 0.5f, (ty - pty) + pty - 0.5f, 1.0f, 1.0f, color, corners[c][2],
                     corners[c][3]};
        }
        for (int j = 0; j < 6; ++j) to[j] = quad[kOrder[j]];
        ++quads;
        continue;
      }
    }
    const D3DMATRIX pm = _ParticleMatrix(p, m, size);
    float pivot[3] = {px, py, 0.0f}, pt[3];
    // The pivot goes through the same matrix as the corners, because the perspective below pulls
    // each corner towards the moved pivot, not towards the screen's middle.
    Graphics::TransformVector3(pivot, pt, pm);
    Graphics::TexturedVertex quad[4];
    bool visible = true;
    for (int c = 0; c < 4 && visible; ++c) {
      float corner[3] = {corners[c][0], corners[c][1], 0.0f}, t[3];
      Graphics::TransformVector3(corner, t, pm);
      const float depth = distance + t[2];
      // A corner at or behind the viewpoint has no usable projection, so the whole particle is
      // left out rather than clipped.
      if (!(depth > 0.0f)) {
        visible = false;
        break;
      }
      // The perspective factor: for a 64 by 32 picture the distance is 7 * 32 = 224, and a corner
      // pushed back by 224 gets b = 0.5, half as far from the pivot.
      const float b = distance / depth;
      quad[c] = {(t[0] - pt[0]) * b + pt[0] - 0.5f, (t[1] - pt[1]) * b + pt[1] - 0.5f, 1.0f / b, b, color,
                 corners[c][2], corners[c][3]};
    }
    if (!visible) continue;
    // Written only when all four corners passed, and quads advances only then, so the output has
    // no gaps.
    Graphics::TexturedVertex* to = &out[static_cast<std::size_t>(quads) * 6];
    for (int j = 0; j < 6; ++j) to[j] = quad[kOrder[j]];
    ++quads;
  }
  return quads;
}

bool CFireEmitter::_DrawBatch(const D3DMATRIX* m, bool* drawn) {
  *drawn = false;
  Graphics::CD3DTexture* tile = nullptr;
  const int quads = BatchVertices(m, m_pVertices.get(), &tile);
  // False is kept for the case where batching is impossible. An empty batch, or a draw call that
  // reports failure, still returns true and shows only in drawn.
  if (quads < 0) return false;
  if (quads > 0)
    *drawn = tile->DrawPrimitivesAdd(m_pVertices.get(), sizeof(Graphics::TexturedVertex), Graphics::kTexturedVertexFVF,
                                     D3DPT_TRIANGLELIST, static_cast<UINT>(quads) * 2);
  return true;
}

bool CFireEmitter::_Draw(const D3DMATRIX* m) {
  bool drawn = false;
  // A batch that was possible ends the draw whatever drawn says; the loop below is only for
  // pictures that cannot be batched.
  if (_DrawBatch(m, &drawn)) return true;
  Graphics::ITexture* picture = _Picture();
  const SIZE size = picture->GetSize();
  for (int i = 0; i < m_Count; ++i) {
    const FIRE_PARTICLE& p = m_pParticles[i];
    if (!p.active) continue;
    picture->DrawTransformAdd(_ParticleMatrix(p, m, size), 0.0f, 0.0f, ParticleColor(p.alpha));
  }
  return true;
}

// The null matrix selects the shorter arithmetic in BatchVertices.
bool CFireEmitter::Draw() { return _Draw(nullptr); }

bool CFireEmitter::DrawMatrix(const D3DMATRIX& m) { return _Draw(&m); }

// --- CFireEmitterLine ---

void CFireEmitterLine::_SetDefaultInfo(FIRE_EMITTER_INFO* info) {
  *info = FIRE_EMITTER_INFO{};
  info->picture = "obj\\_fireS.bmp";
  info->count = 50;
  info->radius = 32.0f;
  info->alphaStepSpread = 0.1f;
  info->xSpeedSpread = 0.2f;
  info->ySpeedSpread = 0.5f;
  // With this step and a spread of 0.1 a particle holds its slot for at most 136 frames. One new
  // particle every 3 frames then needs at most 46 slots, so the pool of 50 does not run dry.
  info->baseAlphaStep = -2.0f;
  info->baseYSpeed = -2.0f;
  // Not a usable size: the line's Create replaces it with the line's scale for each emitter, as it
  // replaces the picture.
  info->sizeScale = 0.0f;
  info->interval = 3;
  info->burst = 1;
  info->shape = 1;
}

bool CFireEmitterLine::Create(const FIRE_LINE_INFO& line, const FIRE_EMITTER_INFO* settings,
                              Graphics::IImageFile* image) {
  // Comes before the checks, so a refused Create leaves an empty line and not the previous one.
  Clear();
  // Fewer than 2 emitters would make the spacing divide by n - 1 = 0, and fewer frames than
  // emitters would make the step 0, which _Walk uses as a divisor.
  if (line.n < 2 || line.totalFrames < line.n) {
    DebugTrace("CFireEmitterLine::Create() %d emitters over %d frames cannot run (at least 2, and a frame each)",
               line.n, line.totalFrames);
    return false;
  }
  FIRE_EMITTER_INFO info;
  if (settings)
    info = *settings;
  else
    _SetDefaultInfo(&info);
  if (info.interval < 1 || info.count < 0) {
    DebugTrace("CFireEmitterLine::Create() interval %d and count %d cannot run", info.interval, info.count);
    return false;
  }
  m_pEmitters.reset(new (std::nothrow) CFireEmitter[static_cast<std::size_t>(line.n)]);
  if (m_pEmitters == nullptr) return false;
  // Room for every particle of the line (without it, each emitter draws its own).
  m_pVertices.reset(new (std::nothrow)
                        Graphics::TexturedVertex[static_cast<std::size_t>(line.n) * static_cast<std::size_t>(info.count) * 6]);
  m_Line = line;
  // Whole frames between two emitters, rounded down: 10 emitters over 95 frames switch every 9
  // frames, and the walk is over a little early.
  m_Line.step = line.totalFrames / line.n;
  const float s = line.scale;
  const float left = line.left * s, top = line.top * s, right = line.right * s, bottom = line.bottom * s;
  // Only the measures the chosen shape uses are scaled.
  if (info.shape == 1) {
    info.radius *= s;
  } else {
    info.halfWidth *= s;
    info.halfHeight *= s;
  }
  m_Info = info;
  const float last = static_cast<float>(line.n - 1);
  // The picture is read and decoded once for the whole line (or taken as
  // the caller read it), and made once, by the first emitter: the others
  // show its picture. A file that does not load leaves each emitter to try
  // (and trace) on its own.
  Graphics::CImageFile own;
  if (image == nullptr) {
    // The local image lives until Create returns, long enough for every emitter made in the loop.
    image = &own;
    if (!line.picture.empty()) own.Load(line.picture);
  }
  for (int i = 0; i < line.n; ++i) {
    FIRE_EMITTER_INFO one = info;
    one.picture = line.picture;
    one.sizeScale = s;
    // Both ends are included: from 100 to 500 with 5 emitters the spacing is 100, giving 100, 200,
    // 300, 400 and 500.
    one.x = left + (right - left) / last * static_cast<float>(i);
    one.y = top + (bottom - top) / last * static_cast<float>(i);
    // Emitters after the first borrow the first one's picture. The pointer holds because all of
    // them live in one array and are freed together.
    m_pEmitters[i].Create(&one, image, i > 0 ? &m_pEmitters[0] : nullptr);
  }
  m_Frame = 0;
  m_StopFrame = 0;
  m_bRunning = false;
  m_Mode = 0;
  return true;
}

void CFireEmitterLine::Clear() {
  m_pEmitters.reset();
  m_pVertices.reset();
  m_Line = FIRE_LINE_INFO{};
  m_Info = FIRE_EMITTER_INFO{};
  m_bRunning = false;
  m_Mode = 0;
  m_Frame = m_StopFrame = m_K = m_Cursor = 0;
}

void CFireEmitterLine::SeedForTest(std::uint32_t seed) {
  // Each emitter gets its own seed, so that the flames do not all move alike.
  for (int i = 0; i < GetEmitterCount(); ++i) m_pEmitters[i].GetRandom().SetSeed(seed + static_cast<std::uint32_t>(i));
}

bool CFireEmitterLine::Light(int mode) {
  if (m_pEmitters == nullptr) return false;
  // A line already running keeps its mode and reports success; the new mode is ignored until it
  // has gone out.
  if (m_bRunning) return true;
  m_Mode = mode;
  m_bRunning = true;
  m_Frame = 0;
  m_K = 0;
  // Mode 4 spreads from the middle outwards, mode 5 closes in from both ends starting at the first
  // emitter.
  if (mode == 4) m_Cursor = m_Line.n / 2;
  if (mode == 5) m_Cursor = 0;
  return true;
}

// Takes over even in the middle of lighting, since there is only one mode: emitters not yet lit
// stay dark. The frame is noted so that the putting-out walk counts from 0.
bool CFireEmitterLine::PutOut(int mode) {
  if (!m_bRunning) return false;
  m_StopFrame = m_Frame;
  m_Mode = mode;
  m_K = 0;
  if (mode == 9) m_Cursor = m_Line.n / 2;
  if (mode == 10) m_Cursor = 0;
  return true;
}

void CFireEmitterLine::_Switch(int i, bool on) {
  // Ignores positions outside the line, so the walks need no range check of their own.
  if (i >= 0 && i < m_Line.n) m_pEmitters[i].SetEmitting(on);
}

void CFireEmitterLine::_Walk(int pattern, int f, bool on) {
  const int n = m_Line.n, step = m_Line.step;
  // One emitter is switched each step frames; the frames between change nothing.
  if (f % step != 0) return;
  switch (pattern) {
    case 2:
    case 3: {
      const int q = f / step;
      // Pattern 2 runs from first to last and pattern 3 backwards. Once q reaches n the walk is
      // finished and later frames do nothing.
      if (q < n) _Switch(pattern == 2 ? q : n - 1 - q, on);
      break;
    }
    case 4:
      if (m_K >= n) break;
      // The jumps grow by one and change sides: for n = 5 the cursor starts at 2 and visits 2, 1,
      // 3, 0, 4.
      m_Cursor += (m_K % 2 == 0) ? m_K : -m_K;
      _Switch(m_Cursor, on);
      ++m_K;
      break;
    case 5:
      if (m_K >= n) break;
      _Switch(m_Cursor, on);
      ++m_K;
      // The jumps shrink by one and change sides, and use m_K after its increment. For n = 5 the
      // cursor moves by +4, -3, +2, -1 and visits 0, 4, 1, 3, 2.
      m_Cursor += (m_K % 2 == 0) ? m_K - n : n - m_K;
      break;
    default: break;
  }
}

void CFireEmitterLine::_StepLight() {
  if (m_Mode == 1) {
    for (int i = 0; i < m_Line.n; ++i) m_pEmitters[i].SetEmitting(true);
  } else if (m_Mode >= 2 && m_Mode <= 5) {
    _Walk(m_Mode, m_Frame, true);
  }
}

void CFireEmitterLine::_StepPutOut() {
  // Modes 6 to 10 put out; for a lighting mode nothing here applies, so a line cannot stop by
  // itself while it is lit.
  if (m_Mode < 6 || m_Mode > 10) return;
  if (m_Mode == 6) {
    for (int i = 0; i < m_Line.n; ++i) m_pEmitters[i].SetEmitting(false);
  } else {
    // Modes 7 to 10 reuse the lighting patterns 2 to 5, switching off instead of on.
    _Walk(m_Mode - 5, m_Frame - m_StopFrame, false);
  }
  // Before this frame's emitter updates: the particles as last drawn.
  for (int i = 0; i < m_Line.n; ++i)
    if (m_pEmitters[i].AnyActive()) return;
  m_bRunning = false;
  m_Mode = 0;
}

bool CFireEmitterLine::Update() {
  if (m_pEmitters == nullptr || !m_bRunning) return false;
  // Switching comes before the emitters' updates, so one lit in this frame can spawn in this
  // frame. The counter goes up last, which makes the first update after Light frame 0.
  _StepLight();
  _StepPutOut();
  for (int i = 0; i < m_Line.n; ++i) m_pEmitters[i].Update();
  ++m_Frame;
  return true;
}

// Every emitter shows the line's one picture file, so their pictures hold the
// same texels: all particles go as one draw on the first emitter's tile, in
// the order the emitters' own draws would put them. A line whose emitters
// cannot batch alike draws emitter by emitter.
bool CFireEmitterLine::_DrawBatch(const D3DMATRIX* m) {
  // Without the shared vertex buffer the line falls back to one draw per emitter.
  if (m_pVertices == nullptr || m_Line.picture.empty()) return false;
  Graphics::CD3DTexture* first = nullptr;
  SIZE size{}, allocated{};
  std::size_t quads = 0;
  for (int i = 0; i < m_Line.n; ++i) {
    CFireEmitter& e = m_pEmitters[i];
    Graphics::CD3DTexture* tile = nullptr;
    // Each emitter writes right behind the quads of those before it. The buffer has room for
    // info.count particles per emitter, so it cannot overrun.
    const int n = e.BatchVertices(m, &m_pVertices[quads * 6], &tile);
    // Nothing has been drawn yet at this point, so the caller can start over emitter by emitter
    // without doubling any flame.
    if (n < 0) return false;
    if (i == 0) {
      first = tile;
      size = e.GetSize();
      allocated = tile->GetTextureSize();
    } else {
      const SIZE s = e.GetSize(), a = tile->GetTextureSize();
      // The texture coordinates were worked out from these sizes, so they fit the first tile only
      // if both sizes agree.
      if (s.cx != size.cx || s.cy != size.cy || a.cx != allocated.cx || a.cy != allocated.cy) return false;
    }
    quads += static_cast<std::size_t>(n);
  }
  if (quads > 0)
    first->DrawPrimitivesAdd(m_pVertices.get(), sizeof(Graphics::TexturedVertex), Graphics::kTexturedVertexFVF,
                             D3DPT_TRIANGLELIST, static_cast<UINT>(quads * 2));
  return true;
}

bool CFireEmitterLine::Draw() {
  // False means nothing was drawn, either because the line was never created or because it is not
  // lit.
  if (m_pEmitters == nullptr || !m_bRunning) return false;
  if (_DrawBatch(nullptr)) return true;
  for (int i = 0; i < m_Line.n; ++i) m_pEmitters[i].Draw();
  return true;
}

bool CFireEmitterLine::DrawMatrix(const D3DMATRIX& m) {
  if (m_pEmitters == nullptr || !m_bRunning) return false;
  if (_DrawBatch(&m)) return true;
  for (int i = 0; i < m_Line.n; ++i) m_pEmitters[i].DrawMatrix(m);
  return true;
}

// Looks at the switches, not at the particles, so it can be true before any flame is visible.
bool CFireEmitterLine::IsAllEmitting() const {
  for (int i = 0; i < GetEmitterCount(); ++i)
    if (!m_pEmitters[i].IsEmitting()) return false;
  return true;
}
