// The AVX2 form of the block dissolve's merged rows: the same bytes as the
// SSE2 form, two blocks of four pixels at a time. This file alone is compiled
// with AVX2; it is run only where the processor probe reports AVX2.
#include "pixel/transitions/transition_kernel.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace VeskGameSDK4th::Base::Graphics::transition_detail {

int MergeBlocksRowAvx2(BYTE* d, const BYTE* s, const std::int32_t* copied, int blocks, bool cleared) {
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  // Each block's word spread over its four pixels.
  const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
  int b = 0;
  auto masks = [&](int at) {
    const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(copied + at));
    return _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(two), spread);
  };
  if (cleared) {
    for (; b + 2 <= blocks; b += 2) {
      const __m256i sv = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16 * b)), opaque);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 16 * b), _mm256_and_si256(masks(b), sv));
    }
  } else {
    for (; b + 2 <= blocks; b += 2) {
      auto* dq = reinterpret_cast<__m256i*>(d + 16 * b);
      const __m256i sv = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16 * b)), opaque);
      _mm256_storeu_si256(dq, _mm256_blendv_epi8(_mm256_loadu_si256(dq), sv, masks(b)));
    }
  }
  return b;
}

}  // namespace VeskGameSDK4th::Base::Graphics::transition_detail
#endif
