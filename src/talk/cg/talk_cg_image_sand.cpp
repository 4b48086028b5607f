/*
 * Simulates a field of flying grains and draws each as a scaled picture. An update spawns a batch,
 * moves the grains, flags those that have left, then erases the flagged ones; drawing just reads
 * the positions the last move left behind. The CgGrain functions hold no state and take their
 * random numbers from the caller's generator. Updates do nothing until Create has succeeded and
 * set m_bActive.
 */
#include "talk/cg/talk_cg_image_sand.h"

#include <algorithm>

#include "base/debug_trace.h"
#include "gamebase/motion_texture.h"
#include "talk/cg/talk_cg_image_effect.h"

namespace VeskGameSDK4th::GameLibrary {

using namespace CgEffect;
using Base::CRandom;
using GameBase::SetTextureFilterCurrent;

// ---- The grain model ------------------------------------------------------------------------

namespace CgGrain {

std::uint32_t SpawnCount(CRandom& random, std::size_t count, int limit) {
  // The limit is soft: at exactly the limit a batch of at least 5 still spawns, and spawning
  // pauses once the count is above it. Negative limits leave first, so the casts to size_t can't
  // wrap.
  if (limit < 0 || count > static_cast<std::size_t>(limit)) return 0;
  const int range = count < static_cast<std::size_t>(limit / 3) ? limit / 128 : limit / 24;
  return std::max<std::uint32_t>(5, random.NextBelow(static_cast<std::uint32_t>(range)));
}

std::int32_t Speed(CRandom& random, std::uint32_t image, int base) {
  const long long b = base;
  // With a base of 100, image 0 gets 75..124, image 1 gets 38..62 and the others 21..45.
  switch (image) {
    case 0:
      return Wrap32(random.NextBelow(static_cast<std::uint32_t>(base / 2)) + b - b / 4);
    case 1:
      return Wrap32(random.NextBelow(static_cast<std::uint32_t>(base / 4)) + b / 2 - b / 8);
    default:
      return Wrap32(random.NextBelow(static_cast<std::uint32_t>(base / 4)) + b / 3 - b / 8);
  }
}

std::int32_t Normalize(long long angle) {
  // One turn is corrected, no more: -20 becomes 492 and 530 becomes 18, but -600 would stay
  // negative.
  if (angle < 0) angle += 512;
  if (angle > 511) angle -= 512;
  return Wrap32(angle);
}

void Move(CG_GRAIN& g) {
  g.swayPhase = Normalize(static_cast<long long>(g.swayPhase) + g.swayStep);
  const long long w = TableProduct(SinEntry(g.swayPhase), g.swayAmount);
  const long long d = g.direction;
  // x and y follow the straight path; the sway goes into drawX and drawY alone, so it never
  // accumulates. Direction 0 flies right and 128 up, which IsOutside relies on.
  g.y = Wrap32(g.y + TableProduct(SinEntry(d + 256), g.speed));
  g.x = Wrap32(g.x - TableProduct(SinEntry(d + 384), g.speed));
  g.drawX = Wrap32((g.x - TableProduct(SinEntry(d), w)) / 16);
  g.drawY = Wrap32((g.y + TableProduct(SinEntry(d + 384), w)) / 16);
  // A grain standing still would never reach a cull bound and would stay in the list for good.
  if (g.speed == 0) g.alive = false;
}

bool IsOutside(const CG_GRAIN& g, int left, int top, int right, int bottom) {
  // Testing just the sides ahead lets a grain that starts beyond the opposite edge fly in.
  // Direction 492 is quarter 3, so right and bottom count.
  switch ((g.direction & 511) >> 7) {
    case 0:
      return g.drawX > right || g.drawY < top;
    case 1:
      return g.drawX < left || g.drawY < top;
    case 2:
      return g.drawX < left || g.drawY > bottom;
    default:
      return g.drawX > right || g.drawY > bottom;
  }
}

}  // namespace CgGrain

// ---- The layer ------------------------------------------------------------------------------

const char* const CTalkCgImageSand::kImageNames[kImageCount] = {
    "parts\\0_000_000.bmp",
    "parts\\0_000_001.bmp",
    "parts\\0_000_002.bmp",
};

CTalkCgImageSand::~CTalkCgImageSand() {
  m_bActive = false;
  for (auto& image : m_Images) image.Release();
  m_Grains.clear();
}

bool CTalkCgImageSand::Create(int speedBase, int turn, int limit, int preRunUpdates) {
  if (limit > kObjectCeiling) {
    DebugTrace("砂の粒数%dは多すぎます(上限%d)", limit, kObjectCeiling);
    return false;
  }
  m_SpeedBase = speedBase;
  m_Turn = turn;
  m_Limit = limit;
  m_Direction = 0;
  for (int i = 0; i < kImageCount; ++i)
    m_Images[i].CreateFromFile(kImageNames[i], D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
  // Must be set before the pre-run, as Update returns at once while inactive.
  m_bActive = true;
  for (int i = 0; i < preRunUpdates; ++i) Update();
  return true;
}

void CTalkCgImageSand::_Spawn() {
  CG_GRAIN g;
  g.image = m_Random.Next() % 3;
  // With m_Direction 0 this gives -20..19, stored as 492..511 or 0..19.
  g.direction = CgGrain::Normalize(static_cast<long long>(m_Direction) + m_Random.Next() % 40 - 20);
  g.scale = static_cast<float>((m_Random.Next() % 20480) / 1024.0);
  // Larger grains start farther out: a scale of 1.5 gives a margin of 192 pixels.
  const int margin = Margin(g.scale);
  long long x = 0, y = 0;
  switch (m_Random.Next() & 3) {
    case 0:
      x = -margin;
      y = m_Random.Next() % kFieldHeight;
      break;
    case 1:
      x = margin + kFieldWidth;
      y = m_Random.Next() % kFieldHeight;
      break;
    case 2:
      x = m_Random.Next() % kFieldWidth;
      y = -margin;
      break;
    default:
      x = m_Random.Next() % kFieldWidth;
      y = margin + kFieldHeight;
      break;
  }
  g.x = Wrap32(x * 16);
  g.y = Wrap32(y * 16);
  g.speed = CgGrain::Speed(m_Random, g.image, m_SpeedBase);
  static constexpr std::uint32_t kSwayMask[3] = {7, 3, 1};
  g.swayStep = static_cast<std::int32_t>(m_Random.Next() & kSwayMask[g.image]);
  m_Grains.push_back(g);
}

void CTalkCgImageSand::Update() {
  if (!m_bActive) return;
  const std::uint32_t n = CgGrain::SpawnCount(m_Random, m_Grains.size(), m_Limit);
  for (std::uint32_t i = 0; i < n; ++i) _Spawn();
  for (CG_GRAIN& g : m_Grains) {
    CgGrain::Move(g);
    const int margin = Margin(g.scale);
    // Move has to come first: a new grain's draw position is 9999 until then and would be culled
    // on the right or bottom.
    if (CgGrain::IsOutside(g, -margin, -margin, margin + kFieldWidth, margin + kFieldHeight)) g.alive = false;
  }
  std::erase_if(m_Grains, [](const CG_GRAIN& g) { return !g.alive; });
}

void CTalkCgImageSand::Draw() {
  if (!_IsEffectOn()) return;
  // The whole field turns about the screen's top-left corner.
  const D3DMATRIX field = Rotation(2LL * m_Turn);
  SetTextureFilterCurrent(kFilterLinear, kFilterLinear);
  for (const CG_GRAIN& g : m_Grains) {
    Base::Graphics::CTextureMulti& image = m_Images[g.image % kImageCount];
    if (!image.IsCreated()) continue;
    // Scales about the picture point (32, 32), which lands at the draw position plus 32. At scale
    // 2 and drawX 100, the left edge falls at 68.
    D3DMATRIX m = Multiply(Translation(-32.0f, -32.0f), Scaling(g.scale, g.scale, 0.0f));
    m = Multiply(m, Translation(static_cast<float>(g.drawX) + 32.0f, static_cast<float>(g.drawY) + 32.0f));
    image.DrawTransform(Multiply(m, field), 0.0f, 0.0f, 0xFFFFFFFFu);
  }
  SetTextureFilterCurrent(kFilterPoint, kFilterPoint);
}

void CTalkCgImageSand::Suspend() {
  // The grains are kept, so the field carries on from where it was.
  for (auto& image : m_Images) image.SaveAndRelease();
}

void CTalkCgImageSand::Resume() {
  for (auto& image : m_Images) image.RecreateSaved();
}

}  // namespace VeskGameSDK4th::GameLibrary
