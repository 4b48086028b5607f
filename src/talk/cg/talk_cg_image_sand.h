// The sand layer: grains enter from the edges of an 800 x 600 field, fly in
// a common direction with small random deviations and vanish when they leave
// it. The grain model (spawn count, speed, move, cull by the quarter of the
// direction) is shared with the rain layers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/random.h"
#include "graphics/texture_multi.h"
#include "talk/cg/talk_cg_image_task_base.h"

namespace VeskGameSDK4th::GameLibrary {

// One grain or drop. Positions in sixteenths of a pixel, angles in 512 steps
// a turn; the two end alphas are used by the spray only.
struct CG_GRAIN {
  bool alive = true;
  std::uint32_t image = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t direction = 0;
  std::int32_t speed = 0;
  std::int32_t swayPhase = 0;
  std::int32_t swayAmount = 0;
  std::int32_t swayStep = 0;
  std::int32_t headAlpha = 0;
  std::int32_t tailAlpha = 0;
  std::int32_t drawX = 9999;
  std::int32_t drawY = 9999;
  float scale = 0.0f;
};

namespace CgGrain {

// How many to spawn this frame: none while the count is above the limit,
// else the larger of 5 and a random number below limit / 128 (while the
// count is below a third of the limit) or limit / 24.
std::uint32_t SpawnCount(VeskGameSDK4th::Base::CRandom& random, std::size_t count, int limit);
// The step length of a new grain of the image from the speed base.
std::int32_t Speed(VeskGameSDK4th::Base::CRandom& random, std::uint32_t image, int base);
// An angle brought into 0..511 by one turn either way.
std::int32_t Normalize(long long angle);
// One step along the direction with the sway; speed 0 marks it dead.
void Move(CG_GRAIN& grain);
// Outside the box on the sides the direction's quarter flies to.
bool IsOutside(const CG_GRAIN& grain, int left, int top, int right, int bottom);

}  // namespace CgGrain

class CTalkCgImageSand : public ITalkCgImageTaskBase {
 public:
  static constexpr int kFieldWidth = 800;
  static constexpr int kFieldHeight = 600;
  static constexpr int kImageCount = 3;
  static const char* const kImageNames[kImageCount];

  CTalkCgImageSand() = default;
  ~CTalkCgImageSand() override;

  void Update() override;
  void Draw() override;
  void Suspend() override;
  void Resume() override;

  int GetKind() override { return 11; }
  void SetPosition(int x, int y) override {
    m_X = x;
    m_Y = y;
  }
  POINT GetPosition() override { return {m_X, m_Y}; }
  void SetAlpha(int alpha) override { m_Alpha = alpha; }
  int GetAlpha() override { return m_Alpha; }
  void SetShakeOffset(int x, int y) override {
    m_ShakeX = x;
    m_ShakeY = y;
  }
  POINT GetShakeOffset() override { return {m_ShakeX, m_ShakeY}; }

  static constexpr int kPreRunUpdates = 1000;

  // Loads the grain pictures and pre-runs the field (tests may ask for
  // fewer updates). Missing pictures leave their grains invisible; only a
  // limit above the ceiling fails.
  bool Create(int speedBase, int turn, int limit, int preRunUpdates = kPreRunUpdates);

  // The margin beyond the field at which a grain of the scale is culled.
  static int Margin(float scale) { return static_cast<int>(static_cast<double>(scale) * 64.0 * 2); }

  const std::vector<CG_GRAIN>& GetGrains() const { return m_Grains; }
  VeskGameSDK4th::Base::CRandom& GetRandom() { return m_Random; }
  bool IsActive() const { return m_bActive; }

 private:
  void _Spawn();

  VeskGameSDK4th::Base::Graphics::CTextureMulti m_Images[kImageCount];
  std::vector<CG_GRAIN> m_Grains;
  int m_X = 0;
  int m_Y = 0;
  int m_ShakeX = 0;
  int m_ShakeY = 0;
  int m_Alpha = 0;
  int m_SpeedBase = 0;
  int m_Direction = 0;
  int m_Turn = 0;
  int m_Limit = 0;
  bool m_bActive = false;
  VeskGameSDK4th::Base::CRandom m_Random;
};

}  // namespace VeskGameSDK4th::GameLibrary
