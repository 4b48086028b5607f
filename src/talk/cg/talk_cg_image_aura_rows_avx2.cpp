// The rise of the aura's flame, eight pixels at a time; the same bytes as the
// scalar row.
#include "talk/cg/talk_cg_image_aura_rows.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace VeskGameSDK4th::GameLibrary {

bool AuraRiseRow8888Avx2(std::uint32_t* out, const std::uint32_t* center, const std::uint32_t* below, int width,
                         const AURA_COLOR_KIND& kind) {
#if defined(__AVX2__)
  // The channels in two sets of 16-bit lanes, blue and red (even bytes) and
  // green and alpha (odd bytes): four of them sum to at most 1020, so no
  // lane overflows and no shuffle is needed.
  const __m256i centerMask = _mm256_set1_epi32(static_cast<int>(kind.centerMask));
  const __m256i belowMask = _mm256_set1_epi32(static_cast<int>(kind.belowMask));
  const __m256i keep = _mm256_set1_epi32(static_cast<int>(kind.keepMask));
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i even = _mm256_set1_epi16(0x00FF);
  const __m256i oddOut = _mm256_set1_epi16(static_cast<short>(0xFF00));
  auto load = [](const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
  // The last block is moved back to end at the last pixel: it writes some
  // pixels twice, with the same values, since `out` is not read.
  const int last = width - 1 - 8;
  for (int k = 1; k <= last + 7 && last >= 1; k += 8) {
    if (k > last) k = last;
    const __m256i l = load(center + k - 1);
    const __m256i c = _mm256_and_si256(load(center + k), centerMask);
    const __m256i r = load(center + k + 1);
    const __m256i d = _mm256_and_si256(load(below + k), belowMask);
    const __m256i evenSum =
        _mm256_add_epi16(_mm256_add_epi16(_mm256_and_si256(l, even), _mm256_and_si256(c, even)),
                         _mm256_add_epi16(_mm256_and_si256(r, even), _mm256_and_si256(d, even)));
    const __m256i oddSum =
        _mm256_add_epi16(_mm256_add_epi16(_mm256_srli_epi16(l, 8), _mm256_srli_epi16(c, 8)),
                         _mm256_add_epi16(_mm256_srli_epi16(r, 8), _mm256_srli_epi16(d, 8)));
    const __m256i sum = _mm256_or_si256(_mm256_srli_epi16(evenSum, 2),
                                        _mm256_and_si256(_mm256_slli_epi16(oddSum, 6), oddOut));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_or_si256(_mm256_and_si256(sum, keep), alpha));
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
