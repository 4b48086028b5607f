// Streak noise: the picture tears into jittering streaks, sideways along rows
// (ZyamiZyami1) or up and down along columns (ZyamiZyami2). The disturbance
// grows on the old picture, which gives way to the new one at level 512, and
// dies away. With ps.1.4 and two blend stages the displacement is a
// dependent read through a noise texture made afresh every frame; otherwise
// the software streak kernel draws the frame into a texture.
#pragma once

#include <cstdint>

#include "base/random.h"
#include "graphics/d3d_texture.h"
#include "transitions/read_back_scratch.h"
#include "transitions/streak_noise.h"
#include "transitions/trans3d_base.h"
#include "transitions/trans3d_shader.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

constexpr std::uint32_t kZyamiNeutralNoise = kNeutralStreakNoise;

// The noise amplitude at a level (1..1022): rising over the old picture,
// falling over the new one.
int ZyamiNoiseAmplitude(int level, bool vertical);

// The transitions' noise: rows take ramp heights below the amplitude,
// columns the upper half.
void FillZyamiNoise(void* bits, int pitch, int width, int amplitude, bool vertical, Base::CRandom& random);

class CTrans3DZyamiZyamiBase : public ITrans3DBase {
 public:
  int GetKind() override { return kTrans3DKindBoth; }
  bool DrawBoth(CD3DDevice* device, ITexture* oldImage, ITexture* newImage, int level) override;

  ShaderZyami& GetShader() { return m_Shader; }

 protected:
  virtual bool _IsVertical() const = 0;
  virtual Base::CRandom& _Random() = 0;

 private:
  bool _DrawShader(CD3DDevice* device, ITexture* picture, int level);
  bool _DrawSoftware(ITexture* picture, int level);

  ShaderZyami m_Shader;
  // The noise, filled afresh every frame into the same texture.
  CD3DTexture m_Noise;
  // The software path's read-back picture and kernel texture.
  ReadBackScratch m_Soft;
};

class CTrans3DZyamiZyami1 final : public CTrans3DZyamiZyamiBase {
 public:
  // The class's noise generator, made (seeded from the clock) on first use
  // and never seeded again; tests seed it.
  static Base::CRandom& GetRandom();

 protected:
  bool _IsVertical() const override { return false; }
  Base::CRandom& _Random() override { return GetRandom(); }
};

class CTrans3DZyamiZyami2 final : public CTrans3DZyamiZyamiBase {
 public:
  static Base::CRandom& GetRandom();

 protected:
  bool _IsVertical() const override { return true; }
  Base::CRandom& _Random() override { return GetRandom(); }
};

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
