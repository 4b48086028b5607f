#include "transitions/streak_noise.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

void FillStreakNoiseRows(void* bits, int pitch, int width, int amplitude, bool vertical, StreakHeights heights,
                         Base::CRandom& random) {
  const std::uint32_t a = amplitude > 0 ? static_cast<std::uint32_t>(amplitude) : 0u;
  const std::uint32_t b = a / 2;
  const int shift = vertical ? 8 : 16;
  const std::uint32_t others = kNeutralStreakNoise & ~(0xFFu << shift);
  auto* row = static_cast<std::uint8_t*>(bits);
  for (int y = 0; y < kStreakNoiseRows; ++y, row += pitch) {
    auto* texels = reinterpret_cast<std::uint32_t*>(row);
    std::uint32_t skip = random.NextBelow(a);
    int x = 0;
    while (x < width) {
      const int j =
          static_cast<int>(heights == StreakHeights::kUpperHalf ? random.NextBelow(b) + b : random.NextBelow(a));
      if (j == 0) {
        texels[x++] = kNeutralStreakNoise;
        continue;
      }
      for (int k = j; k >= -j && x < width; --k) {
        if (skip > 0) {
          --skip;
          continue;
        }
        texels[x++] = others | ((static_cast<std::uint32_t>(k + 128) & 0xFFu) << shift);
      }
    }
  }
}

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
