// The AVX2 form of the 24-to-32-bit row expansion: eight pixels a shuffle.
// This file alone is compiled with AVX2; it is run only where the processor
// probe reports AVX2.
#include "pixel/convert_rows_simd.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace VeskGameSDK4th::Base::Graphics::convert_rows_simd {

namespace {

// Pixels 0..3 come from the low lane's bytes 0..11 and pixels 4..7 from the
// high lane's bytes 4..15, the high lane being read 8 bytes on: every read
// stays within the group's 24 bytes.
inline __m256i Expand8(const BYTE* s, __m256i shuffle, __m256i fourth) {
  const __m256i v = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8)), 1);
  return _mm256_or_si256(_mm256_shuffle_epi8(v, shuffle), fourth);
}

}  // namespace

int Expand24To32Avx2(BYTE* d, const BYTE* s, int width, DWORD top) {
  const __m256i shuffle = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                           4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  const __m256i fourth = _mm256_set1_epi32(static_cast<int>(top));
  int x = 0;
  for (; x + 32 <= width; x += 32, s += 96, d += 128) {
    const __m256i a = Expand8(s, shuffle, fourth), b = Expand8(s + 24, shuffle, fourth);
    const __m256i c = Expand8(s + 48, shuffle, fourth), e = Expand8(s + 72, shuffle, fourth);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 64), c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 96), e);
  }
  for (; x + 8 <= width; x += 8, s += 24, d += 32)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), Expand8(s, shuffle, fourth));
  return x;
}

}  // namespace VeskGameSDK4th::Base::Graphics::convert_rows_simd
#endif
