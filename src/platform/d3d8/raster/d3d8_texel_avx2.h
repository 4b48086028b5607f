// Texel helpers of the AVX2 samplers, for files built for AVX2 only: address
// arithmetic on eight coordinates, the paired loads of neighbouring texels and
// the exact bilinear blend the one-pixel sampler gives.
#pragma once

#if defined(__AVX2__)
#include <immintrin.h>

#include <algorithm>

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

// LoadPairs for two texel rows at once: the pairs at offsets from bits and
// from bits + pitch, each read as the low or high half of a register.
inline void LoadPairRows(const BYTE* bits, std::ptrdiff_t pitch, __m256i offsets, __m256i* c00, __m256i* c10,
                         __m256i* c01, __m256i* c11) {
  alignas(32) int o[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(o), offsets);
  __asm__ volatile("" : : "r"(o) : "memory");
  auto rows = [&o](const BYTE* base, __m256i* first, __m256i* second) {
    auto pair = [base, &o](int a, int b) {
      return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + o[a]))),
                                           reinterpret_cast<const double*>(base + o[b])));
    };
    __m256 g0 = _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(pair(0, 1)), pair(4, 5), 1));
    __m256 g1 = _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(pair(2, 3)), pair(6, 7), 1));
    *first = _mm256_castps_si256(_mm256_shuffle_ps(g0, g1, _MM_SHUFFLE(2, 0, 2, 0)));
    *second = _mm256_castps_si256(_mm256_shuffle_ps(g0, g1, _MM_SHUFFLE(3, 1, 3, 1)));
  };
  rows(bits, c00, c10);
  rows(bits + pitch, c01, c11);
}

// The LINEAR filter's four texels of eight pixels at columns x, x + 1 and
// rows y, y + 1 of a clamped picture of at least 2 x 2 texels (inner_x, inner_y
// its width and height less 2), where some lie past an edge: each lane's
// pairs are read from the place clamped to the last pair inside, then a
// lane left of (above) the picture takes its first column (row) twice and
// one right of (below) it its last, as clamping each texel's own address
// would give. Two 64-bit reads a lane rather than four gathered texels.
// Returns the byte offsets read from.
__attribute__((always_inline)) inline __m256i ClampedPairRows(const BYTE* bits, int pitch, __m256i x, __m256i y,
                                                              __m256i inner_x, __m256i inner_y, __m256i* c00,
                                                              __m256i* c10, __m256i* c01, __m256i* c11) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i px = _mm256_min_epi32(_mm256_max_epi32(x, zero), inner_x);
  const __m256i py = _mm256_min_epi32(_mm256_max_epi32(y, zero), inner_y);
  const __m256i offsets = _mm256_add_epi32(_mm256_mullo_epi32(py, _mm256_set1_epi32(pitch)), _mm256_slli_epi32(px, 2));
  LoadPairRows(bits, pitch, offsets, c00, c10, c01, c11);
  auto take = [](__m256i a, __m256i b, __m256i where) { return _mm256_blendv_epi8(a, b, where); };
  const __m256i left = _mm256_cmpgt_epi32(zero, x), right = _mm256_cmpgt_epi32(x, inner_x);
  *c10 = take(*c10, *c00, left);
  *c11 = take(*c11, *c01, left);
  *c00 = take(*c00, *c10, right);
  *c01 = take(*c01, *c11, right);
  const __m256i above = _mm256_cmpgt_epi32(zero, y), below = _mm256_cmpgt_epi32(y, inner_y);
  *c01 = take(*c01, *c00, above);
  *c11 = take(*c11, *c10, above);
  *c00 = take(*c00, *c01, below);
  *c10 = take(*c10, *c11, below);
  return offsets;
}

// c0 * 256 + (c1 - c0) * f = c0 (256 - f) + c1 f on 16-bit channels: the sum
// lies in 0..65280, so 16-bit wrap-around arithmetic gives it exactly.
inline __m256i Across(__m256i c0, __m256i c1, __m256i f) {
  return _mm256_add_epi16(_mm256_slli_epi16(c0, 8), _mm256_mullo_epi16(_mm256_sub_epi16(c1, c0), f));
}

// The constants of Bilinear below.
struct BilinearConstants {
  __m256i k255 = _mm256_set1_epi32(255), k256 = _mm256_set1_epi32(256);
  __m256i bias8 = _mm256_set1_epi8(static_cast<char>(0x80)), first = _mm256_set1_epi16(1);
  __m256i bias = _mm256_set1_epi32(32768 * 256 + 32768);
  // Made values the compiler does not know: a loop then keeps them (or reads
  // them from its stack) rather than making each again at every turn.
  void Hide() { __asm__("" : "+x"(k255), "+x"(k256), "+x"(bias8), "+x"(first), "+x"(bias)); }
};

// Eight pixels of ((c00 (256 - fx) + c10 fx) (256 - fy) + (c01 (256 - fx) + c11 fx) fy + 32768) >> 16,
// channel by channel; fx and fy are 0..255 in 32-bit lanes.
__attribute__((always_inline)) inline __m256i Bilinear(__m256i c00, __m256i c10, __m256i c01, __m256i c11, __m256i fx,
                                                     __m256i fy, const BilinearConstants& k = BilinearConstants()) {
  // Across, each row less 32768 (which the signed multiply-add below needs):
  // with the texels less 128 as signed bytes, c0 (256 - fx) + c1 fx - 32768
  // is (c0 - 128) (255 - fx) + (c1 - 128) fx, one byte multiply-add of the
  // pair against the weights 255 - fx and fx, plus c0 - 128 (a multiply-add
  // against 1 and 0). Neither sum leaves the signed 16 bits.
  // Pixels 0 1 | 4 5 ("l") and 2 3 | 6 7 ("h"); fx's pair of byte weights,
  // (255 - fx) | fx << 8 = 255 (fx + 1), repeated for each channel.
  __m256i wx = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(fx, 8), fx), k.k255);
  wx = _mm256_or_si256(wx, _mm256_slli_epi32(wx, 16));
  const __m256i wxl = _mm256_unpacklo_epi32(wx, wx), wxh = _mm256_unpackhi_epi32(wx, wx);
  const __m256i bias8 = k.bias8, first = k.first;
  auto across = [&](__m256i c0, __m256i c1, __m256i* lo, __m256i* hi) {
    c0 = _mm256_xor_si256(c0, bias8);
    c1 = _mm256_xor_si256(c1, bias8);
    const __m256i pl = _mm256_unpacklo_epi8(c0, c1), ph = _mm256_unpackhi_epi8(c0, c1);
    *lo = _mm256_add_epi16(_mm256_maddubs_epi16(wxl, pl), _mm256_maddubs_epi16(first, pl));
    *hi = _mm256_add_epi16(_mm256_maddubs_epi16(wxh, ph), _mm256_maddubs_epi16(first, ph));
  };
  __m256i h0l, h0h, h1l, h1h;
  across(c00, c10, &h0l, &h0h);
  across(c01, c11, &h1l, &h1h);
  // Down: the signed multiply-add of the two rows, whose sum is then short
  // by 32768 * 256 exactly.
  __m256i wy = _mm256_or_si256(_mm256_sub_epi32(k.k256, fy), _mm256_slli_epi32(fy, 16));
  const __m256i bias = k.bias;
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

// The LINEAR filter's four texels for the groups of eight pixels of a span
// that moves less than a texel a pixel across and under four texel rows over
// the eight (a picture enlarged, or drawn to scale, and turned by less than
// about a quarter of a right angle), read as a window: where a group's x lie
// within the eight columns from its least and its y within `spread` rows from
// its least, and all the texels those reach lie inside the texture (so that
// addressing leaves them as they are), each texel row reached is read as two
// vectors of eight (columns from the least and from the one after) and each
// pixel's texels are taken out by lane shuffles: the same texels as reading
// each pixel's own.
//
// Without perspective every float step of a span's positions is monotonic in
// x (so is each rounding): the least x and y of every group lie in lane 0 or
// lane 7, the same lane for the whole span. How many rows past its least a
// group's y may reach is chosen for the span from its step down: one where
// the eight pixels go down less than 1.25 texel rows (a group that reaches a
// second takes the general read), three otherwise.
class TexelWindow {
 public:
  // Off (no group fits) unless the steps, in texels per pixel, allow it.
  TexelWindow(int w, int h, float step_s, float step_t) {
    const float across = step_s * 7.0f, down = (step_t < 0.0f ? -step_t : step_t) * 7.0f;
    if (!(across < 8.0f && across > -8.0f) || !(down < 4.0f)) return;
    spread_ = down < 1.25f ? 1 : 3;
    if (w < 9 || h < spread_ + 2) return;
    on_ = true;
    least_x_ = _mm256_set1_epi32(step_s < 0.0f ? 7 : 0);
    least_y_ = _mm256_set1_epi32(step_t < 0.0f ? 7 : 0);
    x_last_ = static_cast<unsigned>(w - 9);
    y_last_ = static_cast<unsigned>(h - 2 - spread_);
    rows_ = _mm256_set1_epi32(spread_);
  }
  bool on() const { return on_; }
  // How many rows past its least a group's y may reach: 1 or 3.
  int spread() const { return spread_; }

  // The texels of the group at whole texels x, y (unaddressed) into c00 c10
  // (row y, columns x and x + 1) and c01 c11 (row y + 1), and the byte
  // offset of the window's first texel; false, with nothing read, where the
  // group does not fit. kSpread, where not 0, is spread(), known to the
  // caller's loop: it then keeps no test of it and no rows it does not read.
  template <int kSpread = 0>
  __attribute__((always_inline)) bool Read(const BYTE* bits, int pitch, __m256i x, __m256i y, __m256i* c00,
                                           __m256i* c10, __m256i* c01, __m256i* c11, int* first) const {
    const __m256i xl = _mm256_permutevar8x32_epi32(x, least_x_), yl = _mm256_permutevar8x32_epi32(y, least_y_);
    const int x_lo = _mm256_cvtsi256_si32(xl), y_lo = _mm256_cvtsi256_si32(yl);
    if (static_cast<unsigned>(x_lo) > x_last_ || static_cast<unsigned>(y_lo) > y_last_) return false;
    // Each lane's column and row from the least; any beyond the window (or
    // below the least) fails the group.
    const __m256i column = _mm256_sub_epi32(x, xl), rel = _mm256_sub_epi32(y, yl);
    const __m256i past = _mm256_or_si256(_mm256_andnot_si256(columns_, column), _mm256_andnot_si256(rows_, rel));
    if (!_mm256_testz_si256(past, past)) return false;
    *first = y_lo * pitch + x_lo * 4;
    const BYTE* row = bits + *first;
    auto at = [&](int r, int right) {
      return _mm256_permutevar8x32_epi32(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + static_cast<std::ptrdiff_t>(r) * pitch + right * 4)),
          column);
    };
    const __m256i zero = _mm256_setzero_si256();
    const __m256i a0 = at(0, 0), b0 = at(0, 1), a1 = at(1, 0), b1 = at(1, 1), a2 = at(2, 0), b2 = at(2, 1);
    // Lanes on row 1 or below; row 2 or below, row 3 or below. (Picked by
    // whole lanes: the compiler keeps a lane mask's bytes as they are.)
    auto pick1 = [](__m256i a, __m256i b, __m256i m) {
      return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _mm256_castsi256_ps(m)));
    };
    const __m256i on1 = _mm256_cmpgt_epi32(rel, zero);
    if (kSpread == 1 || (kSpread == 0 && spread_ == 1)) {
      *c00 = pick1(a0, a1, on1);
      *c10 = pick1(b0, b1, on1);
      *c01 = pick1(a1, a2, on1);
      *c11 = pick1(b1, b2, on1);
      return true;
    }
    const __m256i a3 = at(3, 0), b3 = at(3, 1), a4 = at(4, 0), b4 = at(4, 1);
    const __m256i on2 = _mm256_cmpgt_epi32(rel, _mm256_set1_epi32(1));
    const __m256i on3 = _mm256_cmpgt_epi32(rel, _mm256_set1_epi32(2));
    auto pick = [&](__m256i r0, __m256i r1, __m256i r2, __m256i r3) {
      return pick1(pick1(pick1(r0, r1, on1), r2, on2), r3, on3);
    };
    *c00 = pick(a0, a1, a2, a3);
    *c10 = pick(b0, b1, b2, b3);
    *c01 = pick(a1, a2, a3, a4);
    *c11 = pick(b1, b2, b3, b4);
    return true;
  }

 private:
  bool on_ = false;
  int spread_ = 1;  // 1 or 3
  unsigned x_last_ = 0, y_last_ = 0;  // the greatest least x, y whose window lies inside
  __m256i least_x_ = _mm256_setzero_si256(), least_y_ = _mm256_setzero_si256();
  // The bits a lane's column and row from the least may have: 0..7, 0..spread.
  __m256i columns_ = _mm256_set1_epi32(7), rows_ = _mm256_set1_epi32(1);
};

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

// The largest n (at most 24) for which every one of the four stages' four
// channel weights times 2^n still fits a signed 16-bit multiply.
inline int TapWeightBits(const float weights[4][4]) {
  float most = 0.0f;
  for (int s = 0; s < 4; ++s)
    for (int c = 0; c < 4; ++c) most = std::max(most, weights[s][c]);
  int n = 24;
  while (n > 1 && static_cast<double>(most) * static_cast<double>(1 << n) > 32767.0) --n;
  return n;
}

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
