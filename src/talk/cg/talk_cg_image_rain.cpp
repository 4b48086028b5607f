#include "talk/cg/talk_cg_image_rain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/critical_lock.h"
#include "base/debug_trace.h"
#include "gamebase/motion_texture.h"
#include "graphics/d3d_device.h"
#include "graphics/d3d_texture.h"
#include "graphics/device_reference.h"
#include "graphics/texture_draw.h"
#include "graphics/texture_multi.h"
#include "graphics/texture_single.h"
#include "talk/cg/talk_cg_image_effect.h"

namespace VeskGameSDK4th::GameLibrary {

using namespace CgEffect;
using Base::Graphics::CTextureMulti;
using Base::Graphics::CTextureSingle;
using Base::Graphics::TexturedVertex;
using GameBase::SetTextureFilterCurrent;

namespace {

// The streak shrunk and laid along a direction, about its centre.
D3DMATRIX SlantMatrix(std::int32_t direction) {
  const D3DMATRIX m = Multiply(Translation(-202.0f, -3.0f), Scaling(0.5f, 0.3f, 0.0f));
  return Multiply(m, Rotation(-static_cast<long long>(direction)));
}

// The part of the drop matrix before the field's turn, from its slant.
D3DMATRIX StreakMatrix(const CG_GRAIN& d, const D3DMATRIX& slant) {
  return Multiply(slant, Translation(static_cast<float>(d.drawX) + 202.0f, static_cast<float>(d.drawY) + 3.0f));
}

D3DMATRIX StreakMatrix(const CG_GRAIN& d) { return StreakMatrix(d, SlantMatrix(d.direction)); }

// a x b as Multiply works it out, each entry's four products summed in the
// same order (so the same bits), a row of four entries at a time.
inline void Product(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* out) {
#if defined(__SSE2__)
  const __m128 b0 = _mm_loadu_ps(b.m[0]), b1 = _mm_loadu_ps(b.m[1]), b2 = _mm_loadu_ps(b.m[2]),
               b3 = _mm_loadu_ps(b.m[3]);
  for (int i = 0; i < 4; ++i) {
    const __m128 r = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(a.m[i][0]), b0),
                                                      _mm_mul_ps(_mm_set1_ps(a.m[i][1]), b1)),
                                           _mm_mul_ps(_mm_set1_ps(a.m[i][2]), b2)),
                                _mm_mul_ps(_mm_set1_ps(a.m[i][3]), b3));
    _mm_storeu_ps(out->m[i], r);
  }
#else
  *out = Multiply(a, b);
#endif
}

// Multiply(StreakMatrix(d, slant), field) without its calls and copies: the
// same products, so the same bits.
inline D3DMATRIX DropProduct(const CG_GRAIN& d, const D3DMATRIX& slant, const D3DMATRIX& field) {
  D3DMATRIX place{};
  place.m[0][0] = place.m[1][1] = place.m[2][2] = place.m[3][3] = 1.0f;
  place.m[3][0] = static_cast<float>(d.drawX) + 202.0f;
  place.m[3][1] = static_cast<float>(d.drawY) + 3.0f;
  D3DMATRIX streak, m;
  Product(slant, place, &streak);
  Product(streak, field, &m);
  return m;
}

// The slants of a frame's drops, worked out once for each direction (the
// rain's drops take a few directions about its own).
class SlantCache {
 public:
  const D3DMATRIX& Of(std::int32_t direction) {
    for (int i = 0; i < m_Count; ++i)
      if (m_Direction[i] == direction) return m_Slant[i];
    const int i = m_Count < kSize ? m_Count++ : kSize - 1;
    m_Direction[i] = direction;
    m_Slant[i] = SlantMatrix(direction);
    return m_Slant[i];
  }

 private:
  static constexpr int kSize = 16;
  int m_Count = 0;
  std::int32_t m_Direction[kSize] = {};
  D3DMATRIX m_Slant[kSize];
};

D3DMATRIX FieldMatrix(int turn) {
  return Multiply(Multiply(Translation(-400.0f, -300.0f), Rotation(2LL * turn)), Translation(400.0f, 300.0f));
}

// The device's viewport, where draws can land; no bounds without a device or
// an answer (an empty viewport is what a failed question gives).
RECT DrawnArea() {
  constexpr LONG kLow = std::numeric_limits<LONG>::min(), kHigh = std::numeric_limits<LONG>::max();
  constexpr RECT kEverywhere{kLow, kLow, kHigh, kHigh};
  Base::Graphics::CD3DDevice* device = Base::Graphics::CD3DDeviceReference::GetDevice();
  if (device == nullptr) return kEverywhere;
  const D3DVIEWPORT8 vp = device->GetViewport().Get();
  if (vp.Width == 0 || vp.Height == 0) return kEverywhere;
  const long long right = static_cast<long long>(vp.X) + vp.Width, bottom = static_cast<long long>(vp.Y) + vp.Height;
  return {static_cast<LONG>(std::min<long long>(vp.X, kHigh)), static_cast<LONG>(std::min<long long>(vp.Y, kHigh)),
          static_cast<LONG>(std::min<long long>(right, kHigh)), static_cast<LONG>(std::min<long long>(bottom, kHigh))};
}

// Whether a picture of the given size drawn through m lands wholly beside the
// area, so that drawing it would change nothing on the target. Only a flat
// matrix (no depth, no projection, as every streak's) is judged; its corners
// are taken with two pixels to spare, more than the half pixel the draw
// moves them by and its rounding. NaN corners are never beside.
bool BesideArea(const D3DMATRIX& m, SIZE size, const RECT& area) {
  if (m.m[0][2] != 0.0f || m.m[1][2] != 0.0f || m.m[3][2] != 0.0f || m.m[0][3] != 0.0f || m.m[1][3] != 0.0f ||
      m.m[3][3] != 1.0f)
    return false;
  const float w = static_cast<float>(size.cx), h = static_cast<float>(size.cy);
  const float corners[4][2] = {{0.0f, 0.0f}, {w, 0.0f}, {0.0f, h}, {w, h}};
  float left = 0, top = 0, right = 0, bottom = 0;
  for (int i = 0; i < 4; ++i) {
    float x, y;
    TransformPoint(m, corners[i][0], corners[i][1], &x, &y);
    left = i == 0 ? x : std::min(left, x);
    right = i == 0 ? x : std::max(right, x);
    top = i == 0 ? y : std::min(top, y);
    bottom = i == 0 ? y : std::max(bottom, y);
  }
  constexpr float kSpare = 2.0f;
  return right < static_cast<float>(area.left) - kSpare || left > static_cast<float>(area.right) + kSpare ||
         bottom < static_cast<float>(area.top) - kSpare || top > static_cast<float>(area.bottom) + kSpare;
}

// How far a streak's pixels can reach from its drop's centre (drawX + 202,
// drawY + 3) whatever its slant and the field's turn: its farthest corner
// once shrunk, with a little to spare for the table's turns, which are not
// quite of length one.
float StreakReach(SIZE size) {
  const double across = std::max(202.0, std::abs(size.cx - 202.0)) * 0.5;
  const double down = std::max(3.0, std::abs(size.cy - 3.0)) * 0.3;
  return static_cast<float>(std::sqrt(across * across + down * down) * 1.01 + 4.0);
}

// Whether a drop's streak lies beside the area by its centre alone, before
// its matrix is made: the centre through the field's turn, more than the
// reach away. Far fewer steps than BesideArea, for the drops still on their
// way in.
bool CentreBeside(const CG_GRAIN& d, const D3DMATRIX& field, float reach, const RECT& area) {
  float x, y;
  TransformPoint(field, static_cast<float>(d.drawX) + 202.0f, static_cast<float>(d.drawY) + 3.0f, &x, &y);
  return x + reach < static_cast<float>(area.left) || x - reach > static_cast<float>(area.right) ||
         y + reach < static_cast<float>(area.top) || y - reach > static_cast<float>(area.bottom);
}

}  // namespace

CTalkCgImageRainBase::CTalkCgImageRainBase(bool singleTile) {
  for (int i = 0; i < kStreakCount; ++i) {
    if (singleTile) {
      m_Streak[i] = std::make_unique<CTextureSingle>();
      m_Source[i] = std::make_unique<CTextureSingle>();
    } else {
      m_Streak[i] = std::make_unique<CTextureMulti>();
      m_Source[i] = std::make_unique<CTextureMulti>();
    }
  }
}

CTalkCgImageRainBase::~CTalkCgImageRainBase() {
  m_bActive = false;
  for (int i = 0; i < kStreakCount; ++i) {
    m_Streak[i]->Release();
    m_Source[i]->Release();
  }
}

D3DMATRIX CTalkCgImageRainBase::DropMatrix(const CG_GRAIN& drop, int turn) {
  return Multiply(StreakMatrix(drop), FieldMatrix(turn));
}

void CTalkCgImageRainBase::_BuildTextures() {
  for (int i = 0; i < kStreakCount; ++i) {
    m_Source[i]->CreateFromFile(kFileName, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
    const SIZE size = m_Source[i]->GetSize();
    // Without the picture the streak stays empty and nothing shows.
    if (!m_Source[i]->IsCreated() || size.cx <= 0) {
      m_Streak[i]->Release();
      continue;
    }
    if (!m_Streak[i]->Create(size.cx, kStreakHeight, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) continue;
    m_Streak[i]->Fill(0);
    m_Streak[i]->CopyFromTexture(m_Source[i].get(), 0, 0, 0, 0, size.cx, std::min<int>(size.cy, kStreakHeight));
  }
}

bool CTalkCgImageRainBase::_Start(int limit, int preRunUpdates) {
  if (limit > kObjectCeiling) {
    DebugTrace("雨の粒数%dは多すぎます(上限%d)", limit, kObjectCeiling);
    return false;
  }
  m_Limit = limit;
  _BuildTextures();
  m_bActive = true;
  for (int i = 0; i < preRunUpdates; ++i) Update();
  return true;
}

void CTalkCgImageRainBase::Restore() {
  if (m_bActive) _BuildTextures();
}

void CTalkCgImageRainBase::Update() {
  if (!m_bActive) return;
  const std::uint32_t n = CgGrain::SpawnCount(m_Random, m_Drops.size(), m_Limit);
  for (std::uint32_t i = 0; i < n; ++i) _Spawn();
  for (CG_GRAIN& d : m_Drops) {
    CgGrain::Move(d);
    _Grow(d);
    if (CgGrain::IsOutside(d, kCullLeft, kCullTop, kCullRight, kCullBottom)) d.alive = false;
  }
  std::erase_if(m_Drops, [](const CG_GRAIN& d) { return !d.alive; });
}

// ---- Rain ----------------------------------------------------------------------------------

bool CTalkCgImageRain::Create(int speedBase, int turn, int limit, int preRunUpdates) {
  m_SpeedBase = speedBase;
  m_Turn = turn;
  m_Direction = 0;
  return _Start(limit, preRunUpdates);
}

void CTalkCgImageRain::_Spawn() {
  CG_GRAIN d;
  d.image = m_Random.Next() % 3;
  d.direction = CgGrain::Normalize(static_cast<long long>(m_Direction) + m_Random.Next() % 11 - 10);
  d.scale = static_cast<float>((m_Random.Next() % 20480) / 1024.0);
  long long x = 0, y = 0;
  switch (m_Random.Next() & 3) {
    case 0:
      x = -888;
      y = static_cast<long long>(m_Random.Next() % 1080) - 108;
      break;
    case 1:
      x = 2168;
      y = static_cast<long long>(m_Random.Next() % 1080) - 108;
      break;
    case 2:
      x = static_cast<long long>(m_Random.Next() % 1920) - 192;
      y = -888;
      break;
    default:
      x = static_cast<long long>(m_Random.Next() % 1920) - 192;
      y = 1608;
      break;
  }
  d.x = Wrap32(x * 16);
  d.y = Wrap32(y * 16);
  d.speed = CgGrain::Speed(m_Random, d.image, m_SpeedBase);
  m_Drops.push_back(d);
}

void CTalkCgImageRain::Draw() {
  if (!_IsEffectOn()) return;
  const D3DMATRIX field = FieldMatrix(m_Turn);
  // Most drops fly in from far beyond the screen: those wholly beside the
  // viewport are not handed to the device at all.
  const RECT area = DrawnArea();
  bool created[kStreakCount];
  SIZE sizes[kStreakCount];
  float reach[kStreakCount];
  for (int i = 0; i < kStreakCount; ++i) {
    created[i] = m_Streak[i]->IsCreated();
    sizes[i] = created[i] ? m_Streak[i]->GetSize() : SIZE{0, 0};
    reach[i] = StreakReach(sizes[i]);
  }
  for (int i = 0; i < kStreakCount; ++i)
    if (created[i]) m_Plans[i].Plan(m_Streak[i].get(), 0.0f, 0.0f, 0x80C8C8C8u, &m_Batch);
  SlantCache slants;
  SetTextureFilterCurrent(kFilterLinear, kFilterLinear);
  for (const CG_GRAIN& d : m_Drops) {
    const int image = static_cast<int>(d.image % kStreakCount);
    if (!created[image] || CentreBeside(d, field, reach[image], area)) continue;
    const D3DMATRIX m = DropProduct(d, slants.Of(d.direction), field);
    if (BesideArea(m, sizes[image], area)) continue;
    // As m_Streak[image]->AddTransformTo(&m_Batch, m, 0, 0, colour) adds them.
    m_Plans[image].AddTo(&m_Batch, m);
  }
  m_Batch.Flush();
  SetTextureFilterCurrent(kFilterPoint, kFilterPoint);
}

// ---- Spray ---------------------------------------------------------------------------------

bool CTalkCgImageRainEx::Create(int speedBase, int limit, int centerX, int centerY, int preRunUpdates) {
  m_SpeedBase = speedBase;
  m_CenterX = centerX;
  m_CenterY = centerY;
  m_Direction = 0;
  m_Turn = 0;
  return _Start(limit, preRunUpdates);
}

void CTalkCgImageRainEx::_Spawn() {
  CG_GRAIN d;
  d.image = m_Random.Next() % 3;
  d.direction = static_cast<std::int32_t>(m_Random.Next() & 511);
  d.scale = static_cast<float>((m_Random.Next() % 20480) / 1024.0);
  d.headAlpha = -128;
  d.tailAlpha = 0;
  // The centre is given for the 1280-wide screen.
  long long cx = m_CenterX, cy = m_CenterY;
  const int screenClass = ScreenClass(m_pConfig);
  if (screenClass != 0) {
    const double s = screenClass == 1 ? 0.8 : 0.625;
    cx = static_cast<long long>(static_cast<double>(m_CenterX) * s);
    cy = static_cast<long long>(static_cast<double>(m_CenterY) * s);
  }
  const std::uint32_t j = m_Random.Next(), k = m_Random.Next();
  d.x = Wrap32((cx + j % 20 - 212) * 16);
  d.y = Wrap32((cy + k % 20 - 10) * 16);
  d.speed = CgGrain::Speed(m_Random, d.image, m_SpeedBase);
  d.swayPhase = static_cast<std::int32_t>(m_Random.Next() & 511);
  m_Drops.push_back(d);
}

void CTalkCgImageRainEx::_Grow(CG_GRAIN& d) {
  const double step = d.speed / 50.0;
  auto grow = [step](std::int32_t alpha) {
    const double v = alpha + step;
    if (v >= 256.0) return 255;
    // A negative speed fades forever: held far below zero instead of
    // running out of range.
    return static_cast<std::int32_t>(std::max(v, -1.0e9));
  };
  d.headAlpha = grow(d.headAlpha);
  d.tailAlpha = grow(d.tailAlpha);
}

void CTalkCgImageRainEx::Draw() {
  if (!_IsEffectOn()) return;
  constexpr int kDirections = 512;
  if (m_Slants.empty()) {
    m_Slants.resize(kDirections);
    m_SlantMade.assign(kDirections, false);
  }
  D3DMATRIX other;
  auto slant = [&](std::int32_t direction) -> const D3DMATRIX& {
    if (direction < 0 || direction >= kDirections) return other = SlantMatrix(direction);
    const auto i = static_cast<std::size_t>(direction);
    if (!m_SlantMade[i]) {
      m_Slants[i] = SlantMatrix(direction);
      m_SlantMade[i] = true;
    }
    return m_Slants[i];
  };
  const D3DMATRIX field = FieldMatrix(m_Turn);
  // Each streak's tile, read under its lock once a frame: the batch holds
  // its texture until the flush.
  struct Streak {
    Base::Graphics::CD3DTexture* tile = nullptr;
    IDirect3DTexture8* texture = nullptr;
    float w = 0.0f, h = 0.0f, u = 0.0f, v = 0.0f;
  } streaks[kStreakCount];
  for (int i = 0; i < kStreakCount; ++i) {
    Base::Graphics::IImageTexture* streak = m_Streak[i].get();
    Base::Graphics::CD3DTexture* tile = streak->IsCreated() ? streak->GetTile(0, 0) : nullptr;
    if (tile == nullptr) continue;
    Base::CCriticalLock lock(&tile->GetLock());
    const SIZE size = streak->GetSize(), allocated = tile->GetTextureSize();
    if (allocated.cx <= 0 || allocated.cy <= 0) continue;
    Streak& s = streaks[i];
    s.w = static_cast<float>(size.cx);
    s.h = static_cast<float>(size.cy);
    s.u = s.w / static_cast<float>(allocated.cx);
    s.v = s.h / static_cast<float>(allocated.cy);
    s.texture = tile->GetD3DTexture8();
    s.tile = tile;
    m_Batch.Hold(s.texture);
  }
  SetTextureFilterCurrent(kFilterLinear, kFilterLinear);
  for (const CG_GRAIN& d : m_Drops) {
    const Streak& s = streaks[d.image % kStreakCount];
    if (s.tile == nullptr) continue;
    const float w = s.w, h = s.h, u = s.u, v = s.v;
    const D3DMATRIX m = DropProduct(d, slant(d.direction), field);
    const D3DCOLOR head = static_cast<D3DCOLOR>(std::clamp(d.headAlpha, 0, kMaxAlpha)) << 24 | 0xFFFFFFu;
    const D3DCOLOR tail = static_cast<D3DCOLOR>(std::clamp(d.tailAlpha, 0, kMaxAlpha)) << 24 | 0xFFFFFFu;
    const struct {
      float x, y, u, v;
      D3DCOLOR color;
    } corners[4] = {
        {-0.5f, -0.5f, 0.0f, 0.0f, head},
        {w - 0.5f, -0.5f, u, 0.0f, tail},
        {-0.5f, h - 0.5f, 0.0f, v, head},
        {w - 0.5f, h - 0.5f, u, v, tail},
    };
    TexturedVertex* vertices = m_Batch.AddInPlace(s.tile, s.texture);
    for (int i = 0; i < 4; ++i) {
      float x, y;
      TransformPoint(m, corners[i].x, corners[i].y, &x, &y);
      vertices[i] = {x, y, 0.0f, 1.0f, corners[i].color, corners[i].u, corners[i].v};
    }
  }
  m_Batch.Flush();
  SetTextureFilterCurrent(kFilterPoint, kFilterPoint);
}

}  // namespace VeskGameSDK4th::GameLibrary
