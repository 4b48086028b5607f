// Texel helpers of the AVX2 samplers, for files built for AVX2 only: address
// arithmetic on eight coordinates, the paired loads of neighbouring texels and
// the exact bilinear blend the one-pixel sampler gives.
#pragma once

#if defined(__AVX2__)
#include <immintrin.h>

#include <cstdint>

#include "platform/d3d8/d3d8_types.h"

namespace platform::raster_simd {

// Far-away and undefined coordinates pinned to +-4e6 (NaN to the low end).
inline __m256 PinAvx(__m256 v) {
  v = _mm256_max_ps(v, _mm256_set1_ps(-4.0e6f));  // takes the second operand for NaN
  return _mm256_min_ps(v, _mm256_set1_ps(4.0e6f));
}

inline __m256i FloorAvx(__m256 v) { return _mm256_cvtps_epi32(_mm256_floor_ps(v)); }

inline __m256i AddressAvx(__m256i i, bool wrap, int mask, int size) {
  if (wrap) return _mm256_and_si256(i, _mm256_set1_epi32(mask));
  return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), _mm256_set1_epi32(size - 1));
}

// The texels at offsets and 4 bytes after them, as two vectors in lane order.
// Eight 64-bit reads cost less than a gather here. The pairs of pixels 0 1 | 4 5
// and 2 3 | 6 7 share a register, so splitting the even and odd halves
// leaves every pixel in its own lane.
inline void LoadPairs(const BYTE* bits, __m256i offsets, __m256i* first, __m256i* second) {
  alignas(32) int o[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(o), offsets);
  // Read back from memory: one load each, cheaper than taking each lane out
  // of the register.
  __asm__ volatile("" : : "r"(o) : "memory");
  auto pair = [bits, &o](int a, int b) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bits + o[a])),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bits + o[b])));
  };
  __m256 g0 = _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(pair(0, 1)), pair(4, 5), 1));
  __m256 g1 = _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(pair(2, 3)), pair(6, 7), 1));
  *first = _mm256_castps_si256(_mm256_shuffle_ps(g0, g1, _MM_SHUFFLE(2, 0, 2, 0)));
  *second = _mm256_castps_si256(_mm256_shuffle_ps(g0, g1, _MM_SHUFFLE(3, 1, 3, 1)));
}

// c0 * 256 + (c1 - c0) * f = c0 (256 - f) + c1 f on 16-bit channels: the sum
// lies in 0..65280, so 16-bit wrap-around arithmetic gives it exactly.
inline __m256i Across(__m256i c0, __m256i c1, __m256i f) {
  return _mm256_add_epi16(_mm256_slli_epi16(c0, 8), _mm256_mullo_epi16(_mm256_sub_epi16(c1, c0), f));
}

// Eight pixels of ((c00 (256 - fx) + c10 fx) (256 - fy) + (c01 (256 - fx) + c11 fx) fy + 32768) >> 16,
// channel by channel; fx and fy are 0..255 in 32-bit lanes.
inline __m256i Bilinear(__m256i c00, __m256i c10, __m256i c01, __m256i c11, __m256i fx, __m256i fy) {
  const __m256i zero = _mm256_setzero_si256();
  // Widened to 16 bits, pixels 0 1 | 4 5 ("l") and 2 3 | 6 7 ("h"); fx repeated
  // for each channel in the same order.
  __m256i fx2 = _mm256_or_si256(fx, _mm256_slli_epi32(fx, 16));
  __m256i fxl = _mm256_unpacklo_epi32(fx2, fx2), fxh = _mm256_unpackhi_epi32(fx2, fx2);
  __m256i h0l = Across(_mm256_unpacklo_epi8(c00, zero), _mm256_unpacklo_epi8(c10, zero), fxl);
  __m256i h0h = Across(_mm256_unpackhi_epi8(c00, zero), _mm256_unpackhi_epi8(c10, zero), fxh);
  __m256i h1l = Across(_mm256_unpacklo_epi8(c01, zero), _mm256_unpacklo_epi8(c11, zero), fxl);
  __m256i h1h = Across(_mm256_unpackhi_epi8(c01, zero), _mm256_unpackhi_epi8(c11, zero), fxh);
  // Down: with both rows less 32768 (a sign flip of the top bit) they fit the
  // signed multiply-add, whose sum is then short by 32768 * 256 exactly.
  const __m256i flip = _mm256_set1_epi16(-32768);
  h0l = _mm256_xor_si256(h0l, flip);
  h0h = _mm256_xor_si256(h0h, flip);
  h1l = _mm256_xor_si256(h1l, flip);
  h1h = _mm256_xor_si256(h1h, flip);
  __m256i wy = _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(256), fy), _mm256_slli_epi32(fy, 16));
  const __m256i bias = _mm256_set1_epi32(32768 * 256 + 32768);
  __m256i r0 = _mm256_madd_epi16(_mm256_unpacklo_epi16(h0l, h1l), _mm256_shuffle_epi32(wy, 0x00));  // pixels 0 | 4
  __m256i r1 = _mm256_madd_epi16(_mm256_unpackhi_epi16(h0l, h1l), _mm256_shuffle_epi32(wy, 0x55));  // 1 | 5
  __m256i r2 = _mm256_madd_epi16(_mm256_unpacklo_epi16(h0h, h1h), _mm256_shuffle_epi32(wy, 0xAA));  // 2 | 6
  __m256i r3 = _mm256_madd_epi16(_mm256_unpackhi_epi16(h0h, h1h), _mm256_shuffle_epi32(wy, 0xFF));  // 3 | 7
  r0 = _mm256_srai_epi32(_mm256_add_epi32(r0, bias), 16);
  r1 = _mm256_srai_epi32(_mm256_add_epi32(r1, bias), 16);
  r2 = _mm256_srai_epi32(_mm256_add_epi32(r2, bias), 16);
  r3 = _mm256_srai_epi32(_mm256_add_epi32(r3, bias), 16);
  return _mm256_packus_epi16(_mm256_packus_epi32(r0, r1), _mm256_packus_epi32(r2, r3));
}

// The LINEAR filter's four texels for eight pixels of a span that moves
// less than a texel a pixel across and a few texel rows over the eight (a
// picture enlarged, or drawn to scale, and turned by less than about a
// quarter of a right angle): columns x and x + 1, rows y and y + 1, with x and
// y whole texels, unaddressed. Where every lane's x lies within the eight
// columns from the least one and y within kWindowRows - 1 rows from the least,
// and all the texels those reach lie inside the texture (so that addressing
// leaves them as they are), each texel row reached is read as two vectors of
// eight (columns from the least and from the one after) and each pixel's
// texels are taken out by lane shuffles: the same texels as reading each
// pixel's own. False, with nothing read, otherwise.
constexpr int kWindowRows = 4;
inline bool WindowTexels(const BYTE* bits, int pitch, int w, int h, __m256i x, __m256i y, __m256i* c00,
                         __m256i* c10, __m256i* c01, __m256i* c11) {
  // Without perspective every float step of a span's positions is monotonic
  // in x (so is each rounding): lanes 0 and 7 hold the least and the
  // greatest, either way round. (With perspective they need not: not called.)
  const int x_first = _mm256_cvtsi256_si32(x), x_last = _mm256_extract_epi32(x, 7);
  const int y_first = _mm256_cvtsi256_si32(y), y_last = _mm256_extract_epi32(y, 7);
  const int x_lo = x_first < x_last ? x_first : x_last, y_lo = y_first < y_last ? y_first : y_last;
  const int x_spread = x_first < x_last ? x_last - x_first : x_first - x_last;
  const int y_spread = y_first < y_last ? y_last - y_first : y_first - y_last;
  if (x_spread > 7 || y_spread >= kWindowRows || x_lo < 0 || x_lo > w - 9 || y_lo < 0 || y_lo > h - 2 - y_spread) return false;
  const BYTE* row = bits + static_cast<std::ptrdiff_t>(y_lo) * pitch + static_cast<std::ptrdiff_t>(x_lo) * 4;
  auto load = [](const BYTE* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
  const __m256i column = _mm256_sub_epi32(x, _mm256_set1_epi32(x_lo));
  const __m256i a0 = _mm256_permutevar8x32_epi32(load(row), column);
  const __m256i b0 = _mm256_permutevar8x32_epi32(load(row + 4), column);
  const __m256i a1 = _mm256_permutevar8x32_epi32(load(row + pitch), column);
  const __m256i b1 = _mm256_permutevar8x32_epi32(load(row + pitch + 4), column);
  if (y_spread == 0) {
    *c00 = a0;
    *c10 = b0;
    *c01 = a1;
    *c11 = b1;
    return true;
  }
  if (y_spread == 1) {
    const __m256i a2 = _mm256_permutevar8x32_epi32(load(row + 2 * static_cast<std::ptrdiff_t>(pitch)), column);
    const __m256i b2 = _mm256_permutevar8x32_epi32(load(row + 2 * static_cast<std::ptrdiff_t>(pitch) + 4), column);
    // Lanes on the lower of the two rows.
    const __m256i lower = _mm256_cmpgt_epi32(y, _mm256_set1_epi32(y_lo));
    *c00 = _mm256_blendv_epi8(a0, a1, lower);
    *c10 = _mm256_blendv_epi8(b0, b1, lower);
    *c01 = _mm256_blendv_epi8(a1, a2, lower);
    *c11 = _mm256_blendv_epi8(b1, b2, lower);
    return true;
  }
  // More rows: row r gives the upper texels of the lanes on row r and the
  // lower ones of the lanes on the row above it.
  const __m256i rel = _mm256_sub_epi32(y, _mm256_set1_epi32(y_lo));
  const __m256i on1 = _mm256_cmpeq_epi32(rel, _mm256_set1_epi32(1));
  *c00 = _mm256_blendv_epi8(a0, a1, on1);
  *c10 = _mm256_blendv_epi8(b0, b1, on1);
  *c01 = a1;
  *c11 = b1;
  for (int r = 2; r <= y_spread + 1; ++r) {
    row += pitch;
    const __m256i a = _mm256_permutevar8x32_epi32(load(row + pitch), column);
    const __m256i b = _mm256_permutevar8x32_epi32(load(row + pitch + 4), column);
    const __m256i here = _mm256_cmpeq_epi32(rel, _mm256_set1_epi32(r));
    const __m256i above = _mm256_cmpeq_epi32(rel, _mm256_set1_epi32(r - 1));
    *c00 = _mm256_blendv_epi8(*c00, a, here);
    *c10 = _mm256_blendv_epi8(*c10, b, here);
    *c01 = _mm256_blendv_epi8(*c01, a, above);
    *c11 = _mm256_blendv_epi8(*c11, b, above);
  }
  return true;
}

// The LINEAR filter's texels for eight pixels: column offsets xa, xb (bytes)
// and row offsets ya, yb, each texel or-ed with alpha_or, mixed at fx, fy.
// Where every lane's two columns lie side by side, each row's pair is one
// 64-bit read; else the four texels come from gather (eight offsets from
// bits, one texel each).
template <typename GatherFn>
inline __m256i BilinearTexels(const BYTE* bits, __m256i xa, __m256i xb, __m256i ya, __m256i yb, __m256i alpha_or,
                              __m256i fx, __m256i fy, GatherFn gather) {
  __m256i c00, c10, c01, c11;
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(xb, _mm256_add_epi32(xa, _mm256_set1_epi32(4)))) == -1) {
    LoadPairs(bits, _mm256_add_epi32(ya, xa), &c00, &c10);
    LoadPairs(bits, _mm256_add_epi32(yb, xa), &c01, &c11);
  } else {
    c00 = gather(bits, _mm256_add_epi32(ya, xa));
    c10 = gather(bits, _mm256_add_epi32(ya, xb));
    c01 = gather(bits, _mm256_add_epi32(yb, xa));
    c11 = gather(bits, _mm256_add_epi32(yb, xb));
  }
  return Bilinear(_mm256_or_si256(c00, alpha_or), _mm256_or_si256(c10, alpha_or), _mm256_or_si256(c01, alpha_or),
                  _mm256_or_si256(c11, alpha_or), fx, fy);
}

// Eight pixels from column i of a row of n: whole vectors, or the row's last
// pixels through a lane mask (lanes past the end neither read nor written).
struct RowLanes {
  RowLanes() = default;
  RowLanes(int i, int n)
      : whole(n - i >= 8),
        mask(_mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0))) {}
  __m256i Load(const std::uint32_t* p) const {
    return whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
                 : _mm256_maskload_epi32(reinterpret_cast<const int*>(p), mask);
  }
  void Store(std::uint32_t* p, __m256i v) const {
    if (whole)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    else
      _mm256_maskstore_epi32(reinterpret_cast<int*>(p), mask, v);
  }
  bool whole = true;
  __m256i mask = _mm256_set1_epi32(-1);
};

// The 16-bit weights of taps a and b of four taps' four channels, paired
// channel by channel for one multiply-add of two texels (both halves alike).
inline __m256i PairedWeights(const std::int16_t (&w)[4][4], int a, int b) {
  alignas(32) std::int16_t v[16];
  for (int half = 0; half < 2; ++half)
    for (int c = 0; c < 4; ++c) {
      v[half * 8 + c * 2] = w[a][c];
      v[half * 8 + c * 2 + 1] = w[b][c];
    }
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(v));
}

}  // namespace platform::raster_simd

#endif
