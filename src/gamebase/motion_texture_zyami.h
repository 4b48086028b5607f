// Streak-noise motion textures: the picture appears out of rows (or columns)
// torn sideways by random ramps of displacement that calm down as the noise
// counter rises. Drawn through a ps.1.4 dependent read where the device has
// it and two blend stages, otherwise through the software streak kernels.
#pragma once

#include <cstdint>

#include "base/counter.h"
#include "base/random.h"
#include "gamebase/motion_texture_families.h"
#include "transitions/streak_noise.h"

namespace VeskGameSDK4th::GameBase {

constexpr std::uint32_t kNeutralNoise = Base::Graphics::Graphics3D::kNeutralStreakNoise;

// Noise amplitude at counter value v.
int StreakNoiseAmplitude(int v, bool vertical);
// The motion textures' noise: ramp heights below the amplitude, rows and
// columns alike.
void FillStreakNoise(void* bits, int pitch, int width, int v, bool vertical, Base::CRandom& random);

struct PerspectivePoint {
  float x, y, z;
};
// A corner through the world matrix with the depth's foreshortening about
// the reference point; a flat matrix gives the plain transform with z = 1.
PerspectivePoint PerspectiveVertex(const float reference[3], const float corner[3], const D3DMATRIX& world);

class CStreakNoiseMotionTexture : public CCountedMotionTexture {
 public:
  explicit CStreakNoiseMotionTexture(bool vertical);
  void _DrawPlay(const D3DMATRIX& matrix) override;

  int GetNoiseValue() const { return m_NoiseCounter.GetValue(); }

 protected:
  struct Statics;
  // One shader holder and generator per kind, built on the first shader draw.
  virtual Statics& _Statics() = 0;

  bool _DrawShader(const D3DMATRIX& world, int v);
  bool _DrawSoftware(const D3DMATRIX& world, int v);

  Base::CLinearCounter m_NoiseCounter;
  bool m_bVertical;
};

class CZyamizyami1MotionTexture final : public CStreakNoiseMotionTexture {
 public:
  CZyamizyami1MotionTexture() : CStreakNoiseMotionTexture(false) {}

 protected:
  Statics& _Statics() override;
};

class CZyamizyami2MotionTexture final : public CStreakNoiseMotionTexture {
 public:
  CZyamizyami2MotionTexture() : CStreakNoiseMotionTexture(true) {}

 protected:
  Statics& _Statics() override;
};

}  // namespace VeskGameSDK4th::GameBase
