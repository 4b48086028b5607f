// The rise of the aura's flame, eight pixels at a time; the same bytes as the
// scalar row.
#include "talk/talk_cg_image_aura_rows.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace VeskGameSDK4th::GameLibrary {

bool AuraRiseRow8888Avx2(std::uint32_t* out, const std::uint32_t* center, const std::uint32_t* below, int width,
                         const AURA_COLOR_KIND& kind) {
#if defined(__AVX2__)
  // The masks widened to one 16-bit lane per byte.
  auto widen = [](std::uint32_t mask) {
    return _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(mask)));
  };
  const __m256i centerMask = widen(kind.centerMask);
  const __m256i belowMask = widen(kind.belowMask);
  const __m256i keep = _mm256_set1_epi32(static_cast<int>(kind.keepMask));
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  auto load = [](const std::uint32_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  };
  // The last block is moved back to end at the last pixel: it writes some
  // pixels twice, with the same values, since `out` is not read.
  const int last = width - 1 - 8;
  for (int k = 1; k <= last + 7 && last >= 1; k += 8) {
    if (k > last) k = last;
    __m256i sums[2];
    for (int half = 0; half < 2; ++half) {
      const int at = k + 4 * half;
      const __m256i lr = _mm256_add_epi16(load(center + at - 1), load(center + at + 1));
      const __m256i cd = _mm256_add_epi16(_mm256_and_si256(load(center + at), centerMask),
                                          _mm256_and_si256(load(below + at), belowMask));
      sums[half] = _mm256_srli_epi16(_mm256_add_epi16(lr, cd), 2);
    }
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(sums[0], sums[1]), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                        _mm256_or_si256(_mm256_and_si256(packed, keep), alpha));
  }
  if (last < 1) AuraRiseRow8888Scalar(out, center, below, width, kind);
  return true;
#else
  (void)out;
  (void)center;
  (void)below;
  (void)width;
  (void)kind;
  return false;
#endif
}

}  // namespace VeskGameSDK4th::GameLibrary
