/*
 * Writes noise row by row as ramps of random height, each falling by one per texel from j to -j,
 * in one colour channel while the others stay neutral. A random skip drawn at the start of a row
 * is used up on its first ramps, so rows need not begin at a peak. The order of the draws is
 * fixed, one for the skip and one per ramp, so the same generator state gives the same texture.
 */
#include "transitions/streak_noise.h"

#include <emmintrin.h>

#include <algorithm>

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

void FillStreakNoiseRows(void* bits, int pitch, int width, int amplitude, bool vertical, StreakHeights heights,
                         Base::CRandom& random) {
  const std::uint32_t a = amplitude > 0 ? static_cast<std::uint32_t>(amplitude) : 0u;
  const std::uint32_t b = a / 2;
  const int shift = vertical ? 8 : 16;
  // The ramp's own byte is left 0 so that its value can be ORed in: 0x80008080 sideways,
  // 0x80800080 up and down.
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
      // A skip can use up whole ramps: with skip 10 and j = 3, all 7 samples go, count is 0 and 3
      // remain for the next ramp. With skip 2 the same ramp starts at top 129 and writes 129 down
      // to 125.
      const int skipped = static_cast<int>(std::min<std::uint32_t>(skip, static_cast<std::uint32_t>(length)));
      skip -= static_cast<std::uint32_t>(skipped);
      const int count = std::min(length - skipped, width - x);
      const std::uint32_t top = static_cast<std::uint32_t>(j - skipped + 128);
      // Four texels a store: the ramp's bytes step down by four.
      int i = 0;
      if (count >= 4) {
        const __m128i keep = _mm_set1_epi32(static_cast<int>(others)), low = _mm_set1_epi32(0xFF);
        const __m128i by = _mm_cvtsi32_si128(shift), four = _mm_set1_epi32(4);
        __m128i down = _mm_sub_epi32(_mm_set1_epi32(static_cast<int>(top)), _mm_setr_epi32(0, 1, 2, 3));
        for (; i + 4 <= count; i += 4, down = _mm_sub_epi32(down, four))
          _mm_storeu_si128(reinterpret_cast<__m128i*>(texels + x + i),
                           _mm_or_si128(keep, _mm_sll_epi32(_mm_and_si128(down, low), by)));
      }
      for (; i < count; ++i) texels[x + i] = others | (((top - static_cast<std::uint32_t>(i)) & 0xFFu) << shift);
      x += count;
    }
  }
}

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
