// The rise of the aura's flame, four pixels at a time; the same bytes as the
// scalar row.
#include "talk/talk_cg_image_aura_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VeskGameSDK4th::GameLibrary {

// Each byte becomes a quarter of the sum of the left, centre, right and below pixels, the last two
// masked for centre and below as the colour kind says. Blocks cover pixels 1 to width - 2, because
// the outer ones lack a neighbour.
void AuraRiseRow8888Simd(std::uint32_t* out, const std::uint32_t* center, const std::uint32_t* below, int width,
                         const AURA_COLOR_KIND& kind) {
  int k = 1;
#if defined(__SSE2__)
  const __m128i centerMask = _mm_set1_epi32(static_cast<int>(kind.centerMask));
  const __m128i belowMask = _mm_set1_epi32(static_cast<int>(kind.belowMask));
  const __m128i keep = _mm_set1_epi32(static_cast<int>(kind.keepMask));
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i zero = _mm_setzero_si128();
  for (; k + 4 <= width - 1; k += 4) {
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(center + k - 1));
    const __m128i c = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(center + k)), centerMask);
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(center + k + 1));
    const __m128i d = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(below + k)), belowMask);
    // Bytes are widened to 16 bits first: four of them add up to at most 1020, and 1020 >> 2 is
    // 255, so neither the sum nor the packing can overflow.
    __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(l, zero), _mm_unpacklo_epi8(c, zero));
    lo = _mm_add_epi16(lo, _mm_add_epi16(_mm_unpacklo_epi8(r, zero), _mm_unpacklo_epi8(d, zero)));
    __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(l, zero), _mm_unpackhi_epi8(c, zero));
    hi = _mm_add_epi16(hi, _mm_add_epi16(_mm_unpackhi_epi8(r, zero), _mm_unpackhi_epi8(d, zero)));
    const __m128i sum = _mm_packus_epi16(_mm_srli_epi16(lo, 2), _mm_srli_epi16(hi, 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_or_si128(_mm_and_si128(sum, keep), alpha));
  }
#endif
  // Moving the pointers back by k - 1 makes pixel k the scalar row's pixel 1. For width 8 the loop
  // does pixels 1 to 4, and the scalar row gets width 4 for pixels 5 and 6. Without SSE2, k is
  // still 1 and the whole row goes there.
  if (k < width - 1) AuraRiseRow8888Scalar(out + k - 1, center + k - 1, below + k - 1, width - k + 1, kind);
}

}  // namespace VeskGameSDK4th::GameLibrary
