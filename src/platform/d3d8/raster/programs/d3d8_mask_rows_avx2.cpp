// The row form of a mask stretched twice across (see d3d8_mask_rows.h). The
// one-pixel sampler's LINEAR alpha is (A0 (256 - fx) + A1 fx + 32768) >> 16
// with An = an0 (256 - fy) + an1 fy for the two texel rows; these column sums
// are the same for every pixel over a column, so each is worked out once.
// POINT reads one texel's alpha a pixel, each texel twice.
#include "platform/d3d8/raster/programs/d3d8_mask_rows.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include <cstddef>

namespace platform::raster_simd {
namespace {

constexpr int kPiece = 256;
// The columns a piece reaches (half a texel a pixel, and the one after),
// rounded for the eight-wide reads past the last.
constexpr int kColumns = kPiece / 2 + 24;

inline int AddressOne(int i, bool wrap, int mask, int size) {
  if (wrap) return i & mask;
  return i < 0 ? 0 : (i >= size ? size - 1 : i);
}

inline void Store(std::uint32_t* out, int left, __m256i v) {
  if (left >= 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
  } else if (left > 0) {
    const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out), _mm256_cmpgt_epi32(_mm256_set1_epi32(left), lanes), v);
  }
}

// Pixels at column c + j .. c + j + 7 and the next, at phase f: the filter's
// rounded result, one per 32-bit lane.
inline __m256i Across(const int* columns, int c, int f) {
  const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + c));
  const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + c + 1));
  // v0 (256 - f) + v1 f, never negative and below 2^24.
  const __m256i sum = _mm256_add_epi32(_mm256_slli_epi32(v0, 8), _mm256_mullo_epi32(_mm256_sub_epi32(v1, v0), _mm256_set1_epi32(f)));
  return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(32768)), 16);
}

}  // namespace

void DoubledAlphaRowAvx2(const SpanTexture& tex, int ft, int fs, int n, std::uint32_t* out) {
  if (n <= 0) return;
  if (n > kPiece) n = kPiece;
  const int y = ft >> 8, fy = ft & 255;
  const BYTE* row0 = tex.bits + static_cast<std::ptrdiff_t>(AddressOne(y, tex.wrap_v, tex.hmask, tex.h)) * tex.pitch;
  // On a texel row the second row weighs nothing: it is not read.
  const BYTE* row1 =
      fy == 0 ? row0 : tex.bits + static_cast<std::ptrdiff_t>(AddressOne(y + 1, tex.wrap_v, tex.hmask, tex.h)) * tex.pitch;
  // The texel row two target rows on will read (besides these): fetched now,
  // as its turn comes too late for the processor's own prefetch.
  const BYTE* ahead = tex.bits + static_cast<std::ptrdiff_t>(AddressOne(y + (fy == 0 ? 1 : 2), tex.wrap_v, tex.hmask,
                                                                        tex.h)) * tex.pitch;
  // Pixel 2j reads columns lo + j and the next at phase f0; pixel 2j + 1
  // columns lo + c1 + j and the next at f1.
  const int lo = fs >> 8;
  const int c1 = ((fs + 128) >> 8) - lo;
  const int f0 = fs & 255, f1 = (fs + 128) & 255;
  const int pairs = (n + 1) / 2;
  if (!tex.linear) {
    // POINT: pixel 2j shows texel lo + j, pixel 2j + 1 texel lo + c1 + j.
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i alpha_or = _mm256_set1_epi32(static_cast<int>(tex.alpha_or));
    for (int j = 0; j < pairs; j += 8) {
      __m256i even, odd;
      if (!tex.wrap_u && lo + j >= 0 && lo + c1 + j + 8 <= tex.w) {
        _mm_prefetch(reinterpret_cast<const char*>(ahead + static_cast<std::ptrdiff_t>(lo + j) * 4), _MM_HINT_T0);
        even = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + static_cast<std::ptrdiff_t>(lo + j) * 4));
        odd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + static_cast<std::ptrdiff_t>(lo + c1 + j) * 4));
      } else {
        alignas(32) int at[16];
        for (int i = 0; i < 8; ++i) {
          at[i] = AddressOne(lo + j + i, tex.wrap_u, tex.wmask, tex.w);
          at[8 + i] = AddressOne(lo + c1 + j + i, tex.wrap_u, tex.wmask, tex.w);
        }
        even = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row0),
                                      _mm256_load_si256(reinterpret_cast<const __m256i*>(at)), 4);
        odd = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row0),
                                     _mm256_load_si256(reinterpret_cast<const __m256i*>(at + 8)), 4);
      }
      even = _mm256_and_si256(_mm256_or_si256(even, alpha_or), alpha);
      odd = _mm256_and_si256(_mm256_or_si256(odd, alpha_or), alpha);
      const __m256i l = _mm256_unpacklo_epi32(even, odd), h = _mm256_unpackhi_epi32(even, odd);
      Store(out + 2 * j, n - 2 * j, _mm256_permute2x128_si256(l, h, 0x20));
      Store(out + 2 * j + 8, n - 2 * j - 8, _mm256_permute2x128_si256(l, h, 0x31));
    }
    return;
  }
  const int reach = ((pairs + 7) & ~7) + 2;  // columns the pixels read
  alignas(32) int columns[kColumns];
  const __m256i weights = _mm256_set1_epi32((256 - fy) | (fy << 16));
  const __m256i alpha_or = _mm256_set1_epi32(static_cast<int>(tex.alpha_or));
  const __m256i second = _mm256_set1_epi32(0x00FF0000);
  for (int k = 0; k < reach; k += 8) {
    __m256i a, b;
    if (!tex.wrap_u && lo + k >= 0 && lo + k + 8 <= tex.w) {
      a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + static_cast<std::ptrdiff_t>(lo + k) * 4));
      b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row1 + static_cast<std::ptrdiff_t>(lo + k) * 4));
      _mm_prefetch(reinterpret_cast<const char*>(ahead + static_cast<std::ptrdiff_t>(lo + k) * 4), _MM_HINT_T0);
    } else {
      alignas(32) int at[8];
      for (int i = 0; i < 8; ++i) at[i] = AddressOne(lo + k + i, tex.wrap_u, tex.wmask, tex.w);
      const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
      a = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row0), x, 4);
      b = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row1), x, 4);
    }
    a = _mm256_or_si256(a, alpha_or);
    b = _mm256_or_si256(b, alpha_or);
    // Each lane the two rows' alphas as 16-bit halves: one multiply-add.
    const __m256i both = _mm256_or_si256(_mm256_srli_epi32(a, 24), _mm256_and_si256(_mm256_srli_epi32(b, 8), second));
    _mm256_store_si256(reinterpret_cast<__m256i*>(columns + k), _mm256_madd_epi16(both, weights));
  }
  for (int j = 0; j < pairs; j += 8) {
    const __m256i even = Across(columns, j, f0);
    const __m256i odd = Across(columns, c1 + j, f1);
    // Pixels 0 1 2 3 | 8 9 10 11 and 4 5 6 7 | 12 13 14 15 of these sixteen.
    const __m256i l = _mm256_unpacklo_epi32(even, odd), h = _mm256_unpackhi_epi32(even, odd);
    Store(out + 2 * j, n - 2 * j, _mm256_slli_epi32(_mm256_permute2x128_si256(l, h, 0x20), 24));
    Store(out + 2 * j + 8, n - 2 * j - 8, _mm256_slli_epi32(_mm256_permute2x128_si256(l, h, 0x31), 24));
  }
}

}  // namespace platform::raster_simd
#endif
