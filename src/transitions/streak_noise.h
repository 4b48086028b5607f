// Streak noise: the displacement texture of the streak-noise transitions and
// motion textures. Rows of zigzag ramps in red (displacing sideways) or green
// (up and down), read through a dependent texture lookup.
#pragma once

#include <cstdint>

#include "base/random.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

// A texel that displaces nothing; a displacement d (-127..127) is (d + 128)
// in red (rows) or green (columns), with 0x80 in the other channels.
constexpr std::uint32_t kNeutralStreakNoise = 0x80808080u;
// The rows of a noise texture.
constexpr int kStreakNoiseRows = 256;

// How the height j of each ramp is drawn from the amplitude A (taken as 0
// when negative).
enum class StreakHeights {
  kBelowAmplitude,  // 0 .. A - 1; a ramp of height 0 is one neutral texel
  kUpperHalf,       // B .. 2B - 1 with B = A / 2: no flat ramp once B > 0
};

// Fills kStreakNoiseRows rows of `width` A8R8G8B8 texels, `pitch` bytes
// apart: each row starts a random number (below A) of samples into its first
// ramp; a ramp of height j runs j, j - 1, ..., -j.
void FillStreakNoiseRows(void* bits, int pitch, int width, int amplitude, bool vertical, StreakHeights heights,
                         Base::CRandom& random);

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
