// The rise of the aura's flame, four pixels at a time; the same bytes as the
// scalar row. talk_cg_image_aura_rows.cpp chooses between it and the
// eight-pixel form.
#include "talk/cg/talk_cg_image_aura_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VeskGameSDK4th::GameLibrary {

void AuraRiseRow8888Sse2(std::uint32_t* out, const std::uint32_t* center, const std::uint32_t* below, int width,
                         const AURA_COLOR_KIND& kind) {
#if defined(__SSE2__)
  const __m128i centerMask = _mm_set1_epi32(static_cast<int>(kind.centerMask));
  const __m128i belowMask = _mm_set1_epi32(static_cast<int>(kind.belowMask));
  const __m128i keep = _mm_set1_epi32(static_cast<int>(kind.keepMask));
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i zero = _mm_setzero_si128();
  // The last block is moved back to end at the last pixel (see the eight-
  // pixel form).
  const int last = width - 1 - 4;
  for (int k = 1; k <= last + 3 && last >= 1; k += 4) {
    if (k > last) k = last;
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(center + k - 1));
    const __m128i c = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(center + k)), centerMask);
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(center + k + 1));
    const __m128i d = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(below + k)), belowMask);
    __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(l, zero), _mm_unpacklo_epi8(c, zero));
    lo = _mm_add_epi16(lo, _mm_add_epi16(_mm_unpacklo_epi8(r, zero), _mm_unpacklo_epi8(d, zero)));
    __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(l, zero), _mm_unpackhi_epi8(c, zero));
    hi = _mm_add_epi16(hi, _mm_add_epi16(_mm_unpackhi_epi8(r, zero), _mm_unpackhi_epi8(d, zero)));
    const __m128i sum = _mm_packus_epi16(_mm_srli_epi16(lo, 2), _mm_srli_epi16(hi, 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_or_si128(_mm_and_si128(sum, keep), alpha));
  }
  if (last >= 1) return;
#endif
  AuraRiseRow8888Scalar(out, center, below, width, kind);
}

}  // namespace VeskGameSDK4th::GameLibrary
