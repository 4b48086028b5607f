// The SSSE3 form of the 24-to-32-bit row expansion, with byte shuffles. This
// file alone is compiled with SSSE3; it is run only where the processor probe
// reports SSSE3.
#include "pixel/convert_rows_simd.h"

#if defined(__SSSE3__)
#include <tmmintrin.h>

namespace VeskGameSDK4th::Base::Graphics::convert_rows_simd {

// Sixteen pixels (48 bytes) at a time with byte shuffles; answers the pixels done.
int Expand24To32Ssse3(BYTE* d, const BYTE* s, int width, DWORD top) {
  const __m128i shuffle = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i fourth = _mm_set1_epi32(static_cast<int>(top));
  int x = 0;
  for (; x + 16 <= width; x += 16, s += 48, d += 64) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    const __m128i p[4] = {v0, _mm_alignr_epi8(v1, v0, 12), _mm_alignr_epi8(v2, v1, 8), _mm_srli_si128(v2, 4)};
    for (int q = 0; q < 4; ++q)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * q), _mm_or_si128(_mm_shuffle_epi8(p[q], shuffle), fourth));
  }
  return x;
}

}  // namespace VeskGameSDK4th::Base::Graphics::convert_rows_simd
#endif
