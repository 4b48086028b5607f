/*
 * Mixes 16-bit stereo frames into a float accumulator with AVX2, leaving the frames past the last
 * multiple of eight to the caller.
 */
#include <immintrin.h>

#include "platform/dsound/mixer_simd.h"

namespace platform::dsound::detail {

int MixUnitS16StereoAvx2(const BYTE* src, float* acc, int count, float gainLeft, float gainRight) {
  const __m256 gain = _mm256_setr_ps(gainLeft, gainRight, gainLeft, gainRight, gainLeft, gainRight, gainLeft,
                                     gainRight);
  int i = 0;
  // A count of 21 runs at 0 and 8 and returns 16; each step reads 32 source bytes and updates 16
  // floats.
  for (; i + 8 <= count; i += 8) {
    const __m256i lo = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i)));
    const __m256i hi = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i + 16)));
    float* a = acc + 2 * i;
    _mm256_storeu_ps(a, _mm256_add_ps(_mm256_loadu_ps(a), _mm256_mul_ps(_mm256_cvtepi32_ps(lo), gain)));
    _mm256_storeu_ps(a + 8, _mm256_add_ps(_mm256_loadu_ps(a + 8), _mm256_mul_ps(_mm256_cvtepi32_ps(hi), gain)));
  }
  return i;
}

}  // namespace platform::dsound::detail
