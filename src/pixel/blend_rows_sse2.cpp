// The SSE2 forms of the blend row kernels: the same bytes as the plain integer
// forms in blend_rows.cpp, 16 bytes at a time.
#include "pixel/blend_rows_simd.h"

#ifdef __SSE2__
#include <emmintrin.h>
#include <xmmintrin.h>

namespace VeskGameSDK4th::Base::Graphics::blend_rows_simd {

// (a * wa + b * wb) >> 8 on 16-bit lanes; every product and sum fits 16 bits.
inline __m128i Mix16(__m128i a, __m128i wa, __m128i b, __m128i wb) {
  // The callers pass values up to 255 and weights that add up to 256, so the sum is at most 255 *
  // 256 = 65280. The shift must be the logical one, since sums above 32767 would look negative to
  // an arithmetic shift.
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb)), 8);
}

// Bytes of d and s mixed with per-byte weights given as two 8-lane halves.
inline __m128i MixBytes16(__m128i d, __m128i s, __m128i wLo, __m128i wHi) {
  // wLo holds the weights of bytes 0 to 7 and wHi those of bytes 8 to 15. The mixed values never
  // exceed 255, so the saturating pack changes none of them.
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256);
  const __m128i lo = Mix16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, wLo), _mm_unpacklo_epi8(s, zero), wLo);
  const __m128i hi = Mix16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, wHi), _mm_unpackhi_epi8(s, zero), wHi);
  return _mm_packus_epi16(lo, hi);
}
// Mixes only the low 8 bytes; the upper half of the result is a copy, and callers store just the
// low 64 bits.
inline __m128i MixBytes8(__m128i d, __m128i s, __m128i w) {
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256);
  const __m128i lo = Mix16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, w), _mm_unpacklo_epi8(s, zero), w);
  return _mm_packus_epi16(lo, lo);
}

// A prefetch is a hint that doesn't fault, so the address may lie past the end of the row or the
// buffer.
inline void Prefetch(const BYTE* p) { _mm_prefetch(reinterpret_cast<const char*>(p) + 96, _MM_HINT_NTA); }

void BytesPlainGroupsSse2(BYTE* d, const BYTE* s, int groups, BYTE o) {
  // Needed for the result, not just for speed: at o = 0 the source weight would be 1 and the
  // destination weight 255, which darkens d = 100 over s = 0 to 99.
  if (o == 0) return;
  // D' = (S * (o + 1) + D * (255 - o)) >> 8: the source weight is o + 1.
  const __m128i ws = _mm_set1_epi16(static_cast<short>(o + 1));
  int g = 0;
  for (; g + 2 <= groups; g += 2, d += 16, s += 16) {
    Prefetch(s);
    Prefetch(d);
    const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), MixBytes16(vd, vs, ws, ws));
  }
  // An odd count leaves one group, loaded and stored as 8 bytes so that nothing beyond it is read
  // or overwritten. Five groups take two full passes and this step.
  if (g < groups) {
    const __m128i vd = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d));
    const __m128i vs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), MixBytes8(vd, vs, ws));
  }
}

// Eight 16-bit pixels with per-lane weights.
template <D3DFORMAT F>
inline __m128i MixFields(__m128i d, __m128i s, __m128i w) {
  using L = Fields16<F>;
  // Masking after the shift matters for X1R5G5B5: shifting by 10 leaves the old bit 15 just above
  // the red field, and the mask drops it. The rebuilt pixel therefore has bit 15 clear, as
  // BlendFields has it.
  const __m128i five = _mm_set1_epi16(0x1F), green = _mm_set1_epi16(L::kGreenMask);
  const __m128i wd = _mm_sub_epi16(_mm_set1_epi16(256), w);
  const __m128i r = Mix16(_mm_and_si128(_mm_srli_epi16(d, L::kRedShift), five), wd,
                          _mm_and_si128(_mm_srli_epi16(s, L::kRedShift), five), w);
  const __m128i g = Mix16(_mm_and_si128(_mm_srli_epi16(d, 5), green), wd, _mm_and_si128(_mm_srli_epi16(s, 5), green), w);
  const __m128i b = Mix16(_mm_and_si128(d, five), wd, _mm_and_si128(s, five), w);
  return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, L::kRedShift), _mm_slli_epi16(g, 5)), b);
}

template <D3DFORMAT F>
void Fields16GroupsSse(BYTE* d, const BYTE* s, int groups, BYTE o) {
  // The same step from 255 to 256 as in the scalar form, so that full opacity reproduces the
  // source fields; the bytes of the two forms agree only while both keep it.
  const __m128i w = _mm_set1_epi16(static_cast<short>(o == 255 ? 256 : o));
  int g = 0;
  for (; g + 2 <= groups; g += 2, d += 16, s += 16) {
    Prefetch(s);
    Prefetch(d);
    const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), MixFields<F>(vd, vs, w));
  }
  // The last 4 pixels, when groups is odd, go through the low half of the register, and only 8
  // bytes are written back.
  if (g < groups) {
    const __m128i vd = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d));
    const __m128i vs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), MixFields<F>(vd, vs, w));
  }
}
void Fields16GroupsSse2R5G6B5(BYTE* d, const BYTE* s, int groups, BYTE o) {
  Fields16GroupsSse<D3DFMT_R5G6B5>(d, s, groups, o);
}
void Fields16GroupsSse2X1R5G5B5(BYTE* d, const BYTE* s, int groups, BYTE o) {
  Fields16GroupsSse<D3DFMT_X1R5G5B5>(d, s, groups, o);
}

// The eight thresholds of a group as 16-bit lanes.
inline __m128i Thresholds(const BYTE* m, BYTE o) {
  // Subtracting 255 - o with unsigned saturation gives max(0, m + o - 255) in one step. At o = 100
  // it takes away 155, so a mask of 200 becomes 45 and a mask of 100 stops at 0.
  const __m128i t = _mm_subs_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m)),
                                  _mm_set1_epi8(static_cast<char>(255 - o)));
  return _mm_unpacklo_epi8(t, _mm_setzero_si128());
}

void MaskBytes4GroupsSse2(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  for (int g = 0; g < groups; ++g, d += 32, s += 32, m += 8) {
    Prefetch(s);
    Prefetch(d);
    Prefetch(m);
    if (Load64(m) == 0) continue;
    const __m128i t = Thresholds(m, o);
    // Each threshold is doubled here and doubled again below, giving four equal lanes per pixel,
    // one for each of its bytes. w[0] covers pixels 0 and 1, w[1] pixels 2 and 3, and so on, so
    // pass q needs w[2q] and w[2q + 1].
    const __m128i t0123 = _mm_unpacklo_epi16(t, t), t4567 = _mm_unpackhi_epi16(t, t);
    const __m128i w[4] = {_mm_unpacklo_epi32(t0123, t0123), _mm_unpackhi_epi32(t0123, t0123),
                          _mm_unpacklo_epi32(t4567, t4567), _mm_unpackhi_epi32(t4567, t4567)};
    for (int q = 0; q < 2; ++q) {
      __m128i* dp = reinterpret_cast<__m128i*>(d + 16 * q);
      const __m128i vd = _mm_loadu_si128(dp);
      const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * q));
      _mm_storeu_si128(dp, MixBytes16(vd, vs, w[2 * q], w[2 * q + 1]));
    }
  }
}

void MaskBytes3GroupsSse2(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  // One weight for each of the 24 bytes in a group, with each threshold written three times. The
  // array is aligned to 16 because _mm_load_si128 demands it. Pixel 2 spans the first two
  // registers: its weights are w[6], w[7] and w[8].
  alignas(16) std::uint16_t w[24];
  for (int g = 0; g < groups; ++g, d += 24, s += 24, m += 8) {
    Prefetch(s);
    Prefetch(d);
    Prefetch(m);
    if (Load64(m) == 0) continue;
    for (int p = 0; p < 8; ++p) {
      const std::uint16_t t = static_cast<std::uint16_t>(Threshold(m[p], o));
      w[3 * p] = w[3 * p + 1] = w[3 * p + 2] = t;
    }
    const __m128i w0 = _mm_load_si128(reinterpret_cast<const __m128i*>(w));
    const __m128i w1 = _mm_load_si128(reinterpret_cast<const __m128i*>(w + 8));
    const __m128i w2 = _mm_load_si128(reinterpret_cast<const __m128i*>(w + 16));
    const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), MixBytes16(vd, vs, w0, w1));
    // The last 8 of the 24 bytes use half-width loads and a half-width store, as a full register
    // would run 8 bytes into the next group or past the row.
    const __m128i vd2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + 16));
    const __m128i vs2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 16));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), MixBytes8(vd2, vs2, w2));
  }
}

template <D3DFORMAT F>
void MaskFields16GroupsSse(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  for (int g = 0; g < groups; ++g, d += 16, s += 16, m += 8) {
    Prefetch(s);
    Prefetch(d);
    Prefetch(m);
    const std::uint64_t masks = Load64(m);
    if (masks == 0) continue;
    const __m128i t = Thresholds(m, o);
    // The comparison yields -1 in lanes where t is positive, and subtracting it adds 1: 255
    // becomes 256, and 0 stays 0.
    const __m128i w = _mm_sub_epi16(t, _mm_cmpgt_epi16(t, _mm_setzero_si128()));  // t + 1 where t > 0
    const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    // Each 64-bit half of keep is all ones when its four mask bytes are all 0. The machine is
    // little-endian, so the low 32 bits of masks belong to pixels 0 to 3, and _mm_set_epi64x takes
    // the high half first. Those pixels must come from vd, because MixFields would clear their bit
    // 15 in X1R5G5B5 even at weight 0.
    const __m128i keep = _mm_set_epi64x((masks >> 32) == 0 ? -1 : 0, (masks & 0xFFFFFFFFu) == 0 ? -1 : 0);
    const __m128i mixed = MixFields<F>(vd, vs, w);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(_mm_and_si128(keep, vd), _mm_andnot_si128(keep, mixed)));
  }
}
void MaskFields16GroupsSse2R5G6B5(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  MaskFields16GroupsSse<D3DFMT_R5G6B5>(d, s, m, groups, o);
}
void MaskFields16GroupsSse2X1R5G5B5(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  MaskFields16GroupsSse<D3DFMT_X1R5G5B5>(d, s, m, groups, o);
}

// floor(v / 255) for v <= 65025, exactly: (v * 0x8081) >> 23.
inline __m128i Div255(__m128i v) { return _mm_srli_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(static_cast<short>(0x8081))), 7); }

// Two pixels in 16-bit lanes: M[a][S] + M[255 - a][D] per channel, with a the
// source alpha times the opacity (the source alpha itself at full opacity).
template <bool kFull>
inline __m128i ArgbOverHalf(__m128i sv, __m128i dv, __m128i vo, __m128i* a) {
  // Spreads each pixel's alpha from its fourth lane over all four. With alpha 128 and opacity 128
  // the next step makes it 16384 / 255 = 64; a source of 200 over 100 then gives 50 + 74 = 124.
  __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sv, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  if constexpr (!kFull) sa = Div255(_mm_mullo_epi16(sa, vo));
  *a = sa;
  // The rounded-down terms are at most a and 255 - a, so their sum never passes 255.
  return _mm_add_epi16(Div255(_mm_mullo_epi16(sa, sv)),
                       Div255(_mm_mullo_epi16(_mm_sub_epi16(_mm_set1_epi16(255), sa), dv)));
}

template <bool kFull>
int ArgbOverX8Sse(BYTE* d, const BYTE* s, int n, BYTE o) {
  const __m128i zero = _mm_setzero_si128(), vo = _mm_set1_epi16(o);
  const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF), alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  // Only whole groups of 4 are touched, so a row shorter than 4 returns 0 and the caller finishes
  // it from the returned index.
  for (; i + 4 <= n; i += 4) {
    const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
    const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
    __m128i aLo, aHi;
    const __m128i lo = ArgbOverHalf<kFull>(_mm_unpacklo_epi8(vs, zero), _mm_unpacklo_epi8(vd, zero), vo, &aLo);
    const __m128i hi = ArgbOverHalf<kFull>(_mm_unpackhi_epi8(vs, zero), _mm_unpackhi_epi8(vd, zero), vo, &aHi);
    const __m128i mixed = _mm_packus_epi16(lo, hi);
    // Full alpha writes the pixel whole (byte 3 = 0); an equal opaque colour is
    // left as it is; otherwise byte 3 is kept.
    const __m128i full = _mm_cmpeq_epi32(_mm_packus_epi16(aLo, aHi), _mm_set1_epi32(-1));
    // The source's own alpha must be 255, but the opacity plays no part in the test. Without it,
    // rounding down twice would darken equal colours: 100 over 100 at opacity 128 gives 50 + 49 =
    // 99.
    const __m128i same = _mm_cmpeq_epi32(vs, _mm_or_si128(_mm_and_si128(vd, rgbMask), alphaMask));
    // mixed supplies the three colour bytes; byte 3 comes from the destination unless full is set,
    // when it becomes 0.
    const __m128i out =
        _mm_or_si128(_mm_and_si128(mixed, rgbMask), _mm_andnot_si128(full, _mm_and_si128(vd, alphaMask)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i),
                     _mm_or_si128(_mm_and_si128(same, vd), _mm_andnot_si128(same, out)));
  }
  return i;
}

// Below opacity 255 the scaled alpha can't reach 255, so full never matches in that variant and
// byte 3 of the destination is kept.
int ArgbOverX8Sse2(BYTE* d, const BYTE* s, int n, BYTE o) {
  return o == 255 ? ArgbOverX8Sse<true>(d, s, n, o) : ArgbOverX8Sse<false>(d, s, n, o);
}

}  // namespace VeskGameSDK4th::Base::Graphics::blend_rows_simd
#endif
