// Texel helpers of the 512-bit samplers, for files built for AVX-512BW only:
// float steps that are never fused, places pinned and floored, addressing,
// the paired reads of neighbouring texels, the exact bilinear blend and the
// blend by source alpha, sixteen pixels at a time, each pixel's bytes those
// of the AVX2 helpers (d3d8_texel_avx2.h).
#pragma once

#if defined(__AVX512BW__)
#include <immintrin.h>

#include <cstdint>

#include "platform/d3d8/d3d8_types.h"

namespace platform::raster_simd {

// a * b rounded on its own: the compiler may not fuse it with an add that
// follows (AVX-512F has fused multiply-adds, which round once), as the AVX2
// sampler's float steps are not fused.
inline __m512 Mul16(__m512 a, __m512 b) {
  __m512 p = _mm512_mul_ps(a, b);
  __asm__("" : "+v"(p));
  return p;
}

inline __m512i Lanes16() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }

// Far-away and undefined places pinned to +-4e6 (NaN to the low end: max
// takes its second operand for NaN).
inline __m512 Pin16(__m512 v) {
  v = _mm512_max_ps(v, _mm512_set1_ps(-4.0e6f));
  return _mm512_min_ps(v, _mm512_set1_ps(4.0e6f));
}

inline __m512i Floor16(__m512 v) {
  return _mm512_cvtps_epi32(_mm512_roundscale_ps(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}

inline __m512i Address16(__m512i i, bool wrap, int mask, int size) {
  if (wrap) return _mm512_and_si512(i, _mm512_set1_epi32(mask));
  return _mm512_min_epi32(_mm512_max_epi32(i, _mm512_setzero_si512()), _mm512_set1_epi32(size - 1));
}

// A place before its floor: in 1/256 texel from the first texel's centre,
// halves upwards.
inline __m512 LinearPlace16(__m512 s) {
  const __m512 half = _mm512_set1_ps(0.5f);
  return _mm512_add_ps(Mul16(_mm512_sub_ps(s, half), _mm512_set1_ps(256.0f)), half);
}

// The place row + step x as its floor before truncation, in 1/256 texel:
// (s - 1/2) 256 + 1/2 with s = (row + step x) size is (row + step x)
// (256 size) - 127.5 rounded once (size256 = 256 size, below = 127.5),
// wherever s lies within the pins and the result is at least 0: s - 1/2 is
// exact there, and so are the multiplies by 256. Truncated, it is the floor
// LinearPlace16 and Floor16 give such a place.
inline __m512 ScaledPlace16(__m512 row, __m512 step, __m512 x, __m512 size256, __m512 below) {
  return _mm512_sub_ps(Mul16(_mm512_add_ps(row, Mul16(step, x)), size256), below);
}

// ScaledPlace16 truncated and held at 4e6 texels (far = 4e6 256), for a
// clamped picture at least two texels each way, whose clamped pairs take
// an edge's texel twice whatever the fraction: there only the edge a lane
// lies past tells its texels where the place is below 0 or past the pins.
// A place in (-1, 0) truncates to 0 with fraction 0, the first texel alone
// as the edge's pair gives it; NaN converts to the least integer, the low
// end the pins take it to; places past 4e6 are held there as by the pins.
inline __m512i HeldFloor16(__m512 row, __m512 step, __m512 x, __m512 size256, __m512 below, __m512 far) {
  return _mm512_cvttps_epi32(_mm512_min_ps(far, ScaledPlace16(row, step, x, size256, below)));
}

// The texels at offsets and 4 bytes after them, from row `base`, as two
// vectors in lane order: sixteen 64-bit reads. The pairs of pixels
// 0 1 | 4 5 | 8 9 | 12 13 and 2 3 | 6 7 | 10 11 | 14 15 share a register,
// so splitting the even and odd halves leaves every pixel in its own lane.
__attribute__((always_inline)) inline void LoadPairs16(const BYTE* base, const int* o, __m512i* first,
                                                      __m512i* second) {
  auto pair = [base, o](int a) {
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + o[a]))),
                                         reinterpret_cast<const double*>(base + o[a + 1])));
  };
  auto quad = [&](int a) {
    const __m256i lo = _mm256_inserti128_si256(_mm256_castsi128_si256(pair(a)), pair(a + 4), 1);
    const __m256i hi = _mm256_inserti128_si256(_mm256_castsi128_si256(pair(a + 8)), pair(a + 12), 1);
    return _mm512_castsi512_ps(_mm512_maskz_inserti64x4(0xFF, _mm512_castsi256_si512(lo), hi, 1));
  };
  const __m512 g0 = quad(0), g1 = quad(2);
  *first = _mm512_castps_si512(_mm512_shuffle_ps(g0, g1, _MM_SHUFFLE(2, 0, 2, 0)));
  *second = _mm512_castps_si512(_mm512_shuffle_ps(g0, g1, _MM_SHUFFLE(3, 1, 3, 1)));
}

// The four texels of each lane's bilinear footprint at byte offsets from
// `bits`: the texel and the one after it on its row and on the row below.
__attribute__((always_inline)) inline void LoadFootprints16(const BYTE* bits, int pitch, __m512i offsets,
                                                           __m512i* c00, __m512i* c10, __m512i* c01, __m512i* c11) {
  alignas(64) int o[16];
  _mm512_store_si512(o, offsets);
  // Read back from memory: one load each, cheaper than taking each lane out
  // of the register.
  __asm__ volatile("" : : "r"(o) : "memory");
  LoadPairs16(bits, o, c00, c10);
  LoadPairs16(bits + pitch, o, c01, c11);
}

// Byte offsets of each lane's footprint in a clamped picture, its place
// (x, y) brought inside so that its pairs lie in the picture (0..inner).
__attribute__((always_inline)) inline __m512i ClampedOffsets16(__m512i x, __m512i y, __m512i inner_x,
                                                              __m512i inner_y, __m512i pitch) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i px = _mm512_min_epi32(_mm512_max_epi32(x, zero), inner_x);
  const __m512i py = _mm512_min_epi32(_mm512_max_epi32(y, zero), inner_y);
  return _mm512_add_epi32(_mm512_mullo_epi32(py, pitch), _mm512_slli_epi32(px, 2));
}

// Footprints read at ClampedOffsets16, for the lanes past each edge: a lane
// left of (above) the picture takes its first column (row) twice and one
// right of (below) it its last, as clamping each texel's address would give.
__attribute__((always_inline)) inline void ClampPairsPast16(__mmask16 left, __mmask16 right, __mmask16 above,
                                                           __mmask16 under, __m512i* c00, __m512i* c10,
                                                           __m512i* c01, __m512i* c11) {
  *c10 = _mm512_mask_mov_epi32(*c10, left, *c00);
  *c11 = _mm512_mask_mov_epi32(*c11, left, *c01);
  *c00 = _mm512_mask_mov_epi32(*c00, right, *c10);
  *c01 = _mm512_mask_mov_epi32(*c01, right, *c11);
  *c01 = _mm512_mask_mov_epi32(*c01, above, *c00);
  *c11 = _mm512_mask_mov_epi32(*c11, above, *c10);
  *c00 = _mm512_mask_mov_epi32(*c00, under, *c01);
  *c10 = _mm512_mask_mov_epi32(*c10, under, *c11);
}

// The same for places x, y (texel columns and rows of the pairs' first).
__attribute__((always_inline)) inline void ClampPairsAtEdges16(__m512i x, __m512i y, __m512i inner_x, __m512i inner_y,
                                                              __m512i* c00, __m512i* c10, __m512i* c01,
                                                              __m512i* c11) {
  const __m512i zero = _mm512_setzero_si512();
  ClampPairsPast16(_mm512_cmplt_epi32_mask(x, zero), _mm512_cmpgt_epi32_mask(x, inner_x),
                   _mm512_cmplt_epi32_mask(y, zero), _mm512_cmpgt_epi32_mask(y, inner_y), c00, c10, c01, c11);
}

// Sixteen pixels of ((c00 (256 - fx) + c10 fx) (256 - fy) + (c01 (256 - fx)
// + c11 fx) fy + 32768) >> 16, channel by channel, as the AVX2 Bilinear
// works it out on each 128-bit lane.
struct Bilinear16 {
  __m512i k256 = _mm512_set1_epi32(256);
  __m512i bias8 = _mm512_set1_epi8(static_cast<char>(0x80)), first = _mm512_set1_epi16(1);
  __m512i bias = _mm512_set1_epi32(32768 * 256 + 32768);
  __m512i low_bytes = _mm512_set1_epi16(0x00FF);
  // Made values the compiler does not know: the loop keeps them rather than
  // making each again at every turn.
  void Hide() { __asm__("" : "+v"(k256), "+v"(bias8), "+v"(first), "+v"(bias), "+v"(low_bytes)); }

  __attribute__((always_inline)) __m512i operator()(__m512i c00, __m512i c10, __m512i c01, __m512i c11, __m512i fx,
                                                    __m512i fy) const {
    __m512i lo, hi;
    Words(c00, c10, c01, c11, fx, fy, &lo, &hi);
    return _mm512_packus_epi16(lo, hi);
  }

  // The blend as 16-bit words, a channel each: the first two pixels of each
  // 128-bit lane in lo, the last two in hi, as unpacking the bytes of the
  // blend above with zeros lays them out (every channel lies in 0 .. 255,
  // which the packing to bytes leaves as it is).
  __attribute__((always_inline)) void Words(__m512i c00, __m512i c10, __m512i c01, __m512i c11, __m512i fx,
                                            __m512i fy, __m512i* lo_words, __m512i* hi_words) const {
    // Each pixel's weights as the byte pair 255 - fx, fx, four times over
    // (a pair for each channel), the first two pixels of each 128-bit lane
    // in wxl and the last two in wxh: each fx byte spread by one shuffle,
    // then its low copies turned to 255 - fx.
    const __m512i spread_lo = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4));
    const __m512i spread_hi =
        _mm512_broadcast_i32x4(_mm_setr_epi8(8, 8, 8, 8, 8, 8, 8, 8, 12, 12, 12, 12, 12, 12, 12, 12));
    const __m512i wxl = _mm512_xor_si512(_mm512_shuffle_epi8(fx, spread_lo), low_bytes);
    const __m512i wxh = _mm512_xor_si512(_mm512_shuffle_epi8(fx, spread_hi), low_bytes);
    auto across = [&](__m512i c0, __m512i c1, __m512i* lo, __m512i* hi) {
      c0 = _mm512_xor_si512(c0, bias8);
      c1 = _mm512_xor_si512(c1, bias8);
      const __m512i pl = _mm512_unpacklo_epi8(c0, c1), ph = _mm512_unpackhi_epi8(c0, c1);
      *lo = _mm512_add_epi16(_mm512_maddubs_epi16(wxl, pl), _mm512_maddubs_epi16(first, pl));
      *hi = _mm512_add_epi16(_mm512_maddubs_epi16(wxh, ph), _mm512_maddubs_epi16(first, ph));
    };
    __m512i h0l, h0h, h1l, h1h;
    across(c00, c10, &h0l, &h0h);
    across(c01, c11, &h1l, &h1h);
    const __m512i wy = _mm512_or_si512(_mm512_sub_epi32(k256, fy), _mm512_slli_epi32(fy, 16));
    __m512i r0 = _mm512_madd_epi16(_mm512_unpacklo_epi16(h0l, h1l), _mm512_shuffle_epi32(wy, _MM_PERM_AAAA));
    __m512i r1 = _mm512_madd_epi16(_mm512_unpackhi_epi16(h0l, h1l), _mm512_shuffle_epi32(wy, _MM_PERM_BBBB));
    __m512i r2 = _mm512_madd_epi16(_mm512_unpacklo_epi16(h0h, h1h), _mm512_shuffle_epi32(wy, _MM_PERM_CCCC));
    __m512i r3 = _mm512_madd_epi16(_mm512_unpackhi_epi16(h0h, h1h), _mm512_shuffle_epi32(wy, _MM_PERM_DDDD));
    r0 = _mm512_srai_epi32(_mm512_add_epi32(r0, bias), 16);
    r1 = _mm512_srai_epi32(_mm512_add_epi32(r1, bias), 16);
    r2 = _mm512_srai_epi32(_mm512_add_epi32(r2, bias), 16);
    r3 = _mm512_srai_epi32(_mm512_add_epi32(r3, bias), 16);
    *lo_words = _mm512_packus_epi32(r0, r1);
    *hi_words = _mm512_packus_epi32(r2, r3);
  }

  // Where alpha_or goes: nowhere (0), into the blend (with no bits outside
  // 0 and 255 a byte, a channel of 255 in every texel blends to 255), or
  // into each of the four texels.
  enum class OrForm { kNone, kAfter, kBefore };
  static OrForm FormOf(std::uint32_t alpha_or) {
    if (alpha_or == 0) return OrForm::kNone;
    return ((alpha_or ^ (alpha_or >> 1)) & 0x7F7F7F7Fu) == 0 ? OrForm::kAfter : OrForm::kBefore;
  }
  // The blend of the texels with alpha_or or-ed into them.
  __attribute__((always_inline)) __m512i Or(OrForm form, __m512i alpha_or, __m512i c00, __m512i c10, __m512i c01,
                                            __m512i c11, __m512i fx, __m512i fy) const {
    if (form == OrForm::kNone) return (*this)(c00, c10, c01, c11, fx, fy);
    if (form == OrForm::kAfter) return _mm512_or_si512((*this)(c00, c10, c01, c11, fx, fy), alpha_or);
    return (*this)(_mm512_or_si512(c00, alpha_or), _mm512_or_si512(c10, alpha_or), _mm512_or_si512(c01, alpha_or),
                   _mm512_or_si512(c11, alpha_or), fx, fy);
  }
  // Or's blend as Words lays it out; or_words: alpha_or's bytes widened
  // (or-ing a byte and widening it with a zero give the same word in either
  // order).
  __attribute__((always_inline)) void OrWords(OrForm form, __m512i alpha_or, __m512i or_words, __m512i c00,
                                              __m512i c10, __m512i c01, __m512i c11, __m512i fx, __m512i fy,
                                              __m512i* lo, __m512i* hi) const {
    if (form != OrForm::kBefore) {
      Words(c00, c10, c01, c11, fx, fy, lo, hi);
      if (form == OrForm::kNone) return;
      *lo = _mm512_or_si512(*lo, or_words);
      *hi = _mm512_or_si512(*hi, or_words);
      return;
    }
    Words(_mm512_or_si512(c00, alpha_or), _mm512_or_si512(c10, alpha_or), _mm512_or_si512(c01, alpha_or),
          _mm512_or_si512(c11, alpha_or), fx, fy, lo, hi);
  }
};

// (x f + 128) * 257 >> 16 for each 16-bit x, f: x f / 255 rounded.
inline __m512i Mul255x32(__m512i x, __m512i f) {
  const __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(x, f), _mm512_set1_epi16(128));
  return _mm512_mulhi_epu16(t, _mm512_set1_epi16(257));
}

// Sixteen pixels s blended by their alpha over d (already or-ed with dst_or)
// channel by channel, s a + d (255 - a), each product rounded (Mul255x32),
// then or-ed with dst_or: the eight-pixel span blend's bytes. Here s comes
// as 16-bit words, a channel each (Bilinear16::Words's layout: the first two
// pixels of each 128-bit lane in s_lo, the last two in s_hi). The second
// term is taken as d less d a / 255 rounded: d a / 255 never lies halfway
// between two whole numbers (255 is odd), so the two roundings agree and no
// lanes of 255 - a are made.
__attribute__((always_inline)) inline __m512i SourceAlphaBlendWords16(__m512i s_lo, __m512i s_hi, __m512i d,
                                                                     __m512i dor) {
  const __m512i zero = _mm512_setzero_si512();
  // Each pixel's alpha word (its fourth) in all four of its words.
  const __m512i alphas = _mm512_broadcast_i32x4(_mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15));
  auto half = [&](__m512i sw, __m512i dw) {
    const __m512i a = _mm512_shuffle_epi8(sw, alphas);
    return _mm512_add_epi16(Mul255x32(sw, a), _mm512_sub_epi16(dw, Mul255x32(dw, a)));
  };
  const __m512i lo = half(s_lo, _mm512_unpacklo_epi8(d, zero));
  const __m512i hi = half(s_hi, _mm512_unpackhi_epi8(d, zero));
  return _mm512_or_si512(_mm512_packus_epi16(lo, hi), dor);
}

// The same with s as bytes.
__attribute__((always_inline)) inline __m512i SourceAlphaBlend16(__m512i s, __m512i d, __m512i dor) {
  const __m512i zero = _mm512_setzero_si512();
  return SourceAlphaBlendWords16(_mm512_unpacklo_epi8(s, zero), _mm512_unpackhi_epi8(s, zero), d, dor);
}

}  // namespace platform::raster_simd

#endif
