// The AVX2 form of the A8R8G8B8-over-X8R8G8B8 row: the same bytes as the SSE2
// form, 8 pixels at a time. This file alone is compiled with AVX2; it is run
// only where the processor probe reports AVX2.
#include "pixel/blend_rows_simd.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace VeskGameSDK4th::Base::Graphics::blend_rows_simd {
namespace {

// The high half of the product is a shift by 16, and 7 more make 23. The lanes are unsigned, so v
// may go up to 65025: 65024 gives 254 and 65025 gives 255.
inline __m256i Div255Avx2(__m256i v) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(v, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}
template <bool kFull>
inline __m256i ArgbOverHalfAvx2(__m256i sv, __m256i dv, __m256i vo, __m256i* a) {
  // Copies each pixel's alpha, its fourth lane, over all four of its lanes.
  __m256i sa = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sv, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  if constexpr (!kFull) sa = Div255Avx2(_mm256_mullo_epi16(sa, vo));
  *a = sa;
  return _mm256_add_epi16(Div255Avx2(_mm256_mullo_epi16(sa, sv)),
                          Div255Avx2(_mm256_mullo_epi16(_mm256_sub_epi16(_mm256_set1_epi16(255), sa), dv)));
}
template <bool kFull>
int ArgbOverX8Avx2T(BYTE* d, const BYTE* s, int n, BYTE o) {
  const __m256i zero = _mm256_setzero_si256(), vo = _mm256_set1_epi16(o);
  const __m256i rgbMask = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i vs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i));
    const __m256i vd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 4 * i));
    __m256i aLo, aHi;
    // Unpacking works inside each 128-bit half, so lo holds pixels 0, 1, 4, 5 and hi holds 2, 3,
    // 6, 7. The packs below work by halves too, which restores the order; a step that crosses
    // halves would break it.
    const __m256i lo = ArgbOverHalfAvx2<kFull>(_mm256_unpacklo_epi8(vs, zero), _mm256_unpacklo_epi8(vd, zero), vo, &aLo);
    const __m256i hi = ArgbOverHalfAvx2<kFull>(_mm256_unpackhi_epi8(vs, zero), _mm256_unpackhi_epi8(vd, zero), vo, &aHi);
    const __m256i mixed = _mm256_packus_epi16(lo, hi);
    // This can match only when kFull is true, as a smaller opacity keeps the scaled alpha below
    // 255.
    const __m256i full = _mm256_cmpeq_epi32(_mm256_packus_epi16(aLo, aHi), _mm256_set1_epi32(-1));
    const __m256i same = _mm256_cmpeq_epi32(vs, _mm256_or_si256(_mm256_and_si256(vd, rgbMask), alphaMask));
    const __m256i out = _mm256_or_si256(_mm256_and_si256(mixed, rgbMask),
                                        _mm256_andnot_si256(full, _mm256_and_si256(vd, alphaMask)));
    // Where same is set, the old pixel goes back with its byte 3 intact.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i), _mm256_blendv_epi8(out, vd, same));
  }
  return i;
}

}  // namespace

// At opacity 255 scaling the alpha would change nothing, so that variant leaves the step out.
int ArgbOverX8Avx2(BYTE* d, const BYTE* s, int n, BYTE o) {
  return o == 255 ? ArgbOverX8Avx2T<true>(d, s, n, o) : ArgbOverX8Avx2T<false>(d, s, n, o);
}

}  // namespace VeskGameSDK4th::Base::Graphics::blend_rows_simd
#endif
