#include "transitions/streak_noise.h"

#include <algorithm>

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
      // The ramp j, j - 1, ..., -j, less what the row's start still skips.
      const int length = 2 * j + 1;
      const int skipped = static_cast<int>(std::min<std::uint32_t>(skip, static_cast<std::uint32_t>(length)));
      skip -= static_cast<std::uint32_t>(skipped);
      const int count = std::min(length - skipped, width - x);
      const std::uint32_t top = static_cast<std::uint32_t>(j - skipped + 128);
      for (int i = 0; i < count; ++i) texels[x + i] = others | (((top - static_cast<std::uint32_t>(i)) & 0xFFu) << shift);
      x += count;
    }
  }
}

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
