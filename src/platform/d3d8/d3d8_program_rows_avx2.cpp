// The AVX2 row kernels of the pixel programs: eight pixels at a time with the
// float steps of the one-pixel code (d3d8_program_rows.h and the rasteriser's
// sampler), so the bytes are the same. Only this file of the program rows is
// compiled with AVX2; it runs where the processor probe reports AVX2.
#include "platform/d3d8/d3d8_program_rows.h"
#include "platform/d3d8/d3d8_texel_avx2.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace platform::raster_simd {
namespace {

// ---- The sampler's steps (see the rasteriser's one-pixel sampler) ----------

// Eight plain reads: on processors whose gather is microcoded (the
// mitigated ones) they cost a fraction of one gather instruction.
inline __m256i Gather(const BYTE* bits, __m256i offsets) {
  // Offsets are in bytes from bits, one for each lane. The arrays are 32-byte aligned because the
  // aligned store and load require it.
  alignas(32) std::int32_t o[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(o), offsets);
  alignas(32) std::uint32_t v[8];
  for (int i = 0; i < 8; ++i) std::memcpy(&v[i], bits + o[i], 4);
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(v));
}

// The texels at normalised coordinates (u, v), eight pixels.
inline __m256i SampleAvx(const SpanTexture& tex, __m256 u, __m256 v) {
  // Coordinates go from 0..1 to texel units: u = 0.5 on a texture 256 wide gives 128.
  const __m256 s = PinAvx(_mm256_mul_ps(u, _mm256_set1_ps(static_cast<float>(tex.w))));
  const __m256 t = PinAvx(_mm256_mul_ps(v, _mm256_set1_ps(static_cast<float>(tex.h))));
  const __m256i pitch = _mm256_set1_epi32(tex.pitch);
  const __m256i alpha_or = _mm256_set1_epi32(static_cast<int>(tex.alpha_or));
  // Without filtering one texel is read for each pixel, at row times pitch plus column times 4
  // bytes.
  if (!tex.linear) {
    const __m256i xa = AddressAvx(FloorAvx(s), tex.wrap_u, tex.wmask, tex.w);
    const __m256i ya = AddressAvx(FloorAvx(t), tex.wrap_v, tex.hmask, tex.h);
    return _mm256_or_si256(
        Gather(tex.bits, _mm256_add_epi32(_mm256_mullo_epi32(ya, pitch), _mm256_slli_epi32(xa, 2))), alpha_or);
  }
  const __m256 half = _mm256_set1_ps(0.5f), k256 = _mm256_set1_ps(256.0f);
  // Texel centres lie at .5, so half is taken off before scaling to 8 fraction bits; the second
  // half rounds to the nearest 1/256. For s = 10.75 this gives 2624: column 10, fraction 64.
  const __m256i fs = FloorAvx(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(s, half), k256), half));
  const __m256i ft = FloorAvx(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(t, half), k256), half));
  // The arithmetic shift keeps the sign, so positions left of the first centre work too: s = 0.25
  // gives -64, which is column -1 with fraction 192.
  const __m256i x = _mm256_srai_epi32(fs, 8), y = _mm256_srai_epi32(ft, 8);
  const __m256i one = _mm256_set1_epi32(1), k255 = _mm256_set1_epi32(255);
  const __m256i xa = _mm256_slli_epi32(AddressAvx(x, tex.wrap_u, tex.wmask, tex.w), 2);
  const __m256i xb = _mm256_slli_epi32(AddressAvx(_mm256_add_epi32(x, one), tex.wrap_u, tex.wmask, tex.w), 2);
  const __m256i ya = _mm256_mullo_epi32(AddressAvx(y, tex.wrap_v, tex.hmask, tex.h), pitch);
  const __m256i yb = _mm256_mullo_epi32(AddressAvx(_mm256_add_epi32(y, one), tex.wrap_v, tex.hmask, tex.h), pitch);
  const __m256i fx = _mm256_and_si256(fs, k255), fy = _mm256_and_si256(ft, k255);
  __m256i c00, c10, c01, c11;
  // The test needs all 32 bytes equal, so a single lane whose right neighbour was moved by the
  // addressing, say back to column 0, sends all eight lanes to the separate reads.
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(xb, _mm256_add_epi32(xa, _mm256_set1_epi32(4)))) == -1) {
    // Side by side in every lane: each row's two texels in one read.
    LoadPairs(tex.bits, _mm256_add_epi32(ya, xa), &c00, &c10);
    LoadPairs(tex.bits, _mm256_add_epi32(yb, xa), &c01, &c11);
  } else {
    c00 = Gather(tex.bits, _mm256_add_epi32(ya, xa));
    c10 = Gather(tex.bits, _mm256_add_epi32(ya, xb));
    c01 = Gather(tex.bits, _mm256_add_epi32(yb, xa));
    c11 = Gather(tex.bits, _mm256_add_epi32(yb, xb));
  }
  // The alpha bits are set before filtering, so the blend works on the same texels the one-pixel
  // code sees.
  c00 = _mm256_or_si256(c00, alpha_or);
  c10 = _mm256_or_si256(c10, alpha_or);
  c01 = _mm256_or_si256(c01, alpha_or);
  c11 = _mm256_or_si256(c11, alpha_or);
  return Bilinear(c00, c10, c01, c11, fx, fy);
}

// x < -1 ? -1 : (x > 1 ? 1 : x), NaN kept.
inline __m256 Clamp1Avx(__m256 x) {
  // Ordered comparisons are false for NaN, so neither blend replaces it. A min/max pair would turn
  // NaN into a bound instead.
  const __m256 one = _mm256_set1_ps(1.0f), minus = _mm256_set1_ps(-1.0f);
  x = _mm256_blendv_ps(x, one, _mm256_cmp_ps(x, one, _CMP_GT_OQ));
  return _mm256_blendv_ps(x, minus, _mm256_cmp_ps(x, minus, _CMP_LT_OQ));
}

inline float Clamp1(float x) { return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x); }

}  // namespace

// Bends the picture's coordinates by noise, then samples the picture there. On each axis v =
// clamp(c0 * (2 * noise - 1) + r0), where r0 is the clamped picture coordinate. If v exceeds c1 it
// becomes clamp(c1 - c3), and if the outcome is negative it becomes c2. The out row first serves
// as scratch for the noise texels, and each group of eight is read before it is overwritten.
void StreakRowAvx2(const SpanTexture& picture, const SpanTexture& noise, const SpanCoords& noise_coords,
                   const SpanCoords& picture_coords, const float c[8][4], int x0, int n, std::uint32_t* out) {
  // The noise texels first, with the sampler's own span code.
  SampleSpanAvx2(noise, noise_coords, x0, n, out);
  const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const __m256 ub = _mm256_set1_ps(picture_coords.ub), vb = _mm256_set1_ps(picture_coords.vb);
  const __m256 urow = _mm256_set1_ps(picture_coords.urow), vrow = _mm256_set1_ps(picture_coords.vrow);
  const __m256 k = _mm256_set1_ps(1.0f / 255.0f);
  const __m256 two = _mm256_set1_ps(2.0f), one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
  const __m256i k255 = _mm256_set1_epi32(255);
  __m256 c0[2], c1[2], c2[2], r2[2];
  for (int i = 0; i < 2; ++i) {
    c0[i] = _mm256_set1_ps(c[0][i]);
    c1[i] = _mm256_set1_ps(c[1][i]);
    c2[i] = _mm256_set1_ps(c[2][i]);
    // This replacement value depends on constants alone, so it is worked out once for the row.
    r2[i] = _mm256_set1_ps(Clamp1(c[1][i] - c[3][i]));
  }
  for (int i = 0; i < n; i += 8) {
    // Coordinates are computed from the integer x of each pixel, not by repeated adding, so no
    // rounding error builds up along the row.
    const __m256 fx = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x0 + i), lanes));
    // Lanes below n - i are active: with n = 10 and i = 8 only lanes 0 and 1 are. Masked loads and
    // stores leave memory past the row alone.
    const __m256i lane_mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lanes);
    const __m256i texels = _mm256_maskload_epi32(reinterpret_cast<const int*>(out + i), lane_mask);
    const __m256 r0[2] = {Clamp1Avx(_mm256_add_ps(urow, _mm256_mul_ps(ub, fx))),
                          Clamp1Avx(_mm256_add_ps(vrow, _mm256_mul_ps(vb, fx)))};
    // The red byte of the noise moves the first axis and the green byte the second.
    const __m256 nz[2] = {
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(texels, 16), k255)), k),
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(texels, 8), k255)), k)};
    __m256 m[2];
    for (int j = 0; j < 2; ++j) {
      __m256 v = _mm256_sub_ps(_mm256_mul_ps(two, nz[j]), one);
      v = Clamp1Avx(_mm256_add_ps(_mm256_mul_ps(c0[j], v), r0[j]));
      const __m256 d = Clamp1Avx(_mm256_sub_ps(c1[j], v));
      // A negative or NaN difference picks r2. With c0 = 0.5, noise near 1, r0 = 0.25 and c1 =
      // 0.5, v is about 0.75 and d about -0.25, so r2 is taken.
      v = _mm256_blendv_ps(r2[j], v, _mm256_cmp_ps(d, zero, _CMP_GE_OQ));
      // This test comes second on purpose of order: it also catches a negative r2 chosen just
      // above.
      m[j] = _mm256_blendv_ps(c2[j], v, _mm256_cmp_ps(v, zero, _CMP_GE_OQ));
    }
    // All eight lanes are sampled, even those past the row's end, but only the active ones are
    // stored.
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out + i), lane_mask, SampleAvx(picture, m[0], m[1]));
  }
}

// Keeps the picture's colour and makes a new alpha from the rule's alpha a1 and the constant c0a.
// With c0a = 0.5, a rule alpha of 255 gives 255 and one of 0 gives 0.
void RuleFadeRowAvx2(const std::uint32_t* picture, std::uint32_t picture_or, const std::uint32_t* rule,
                     std::uint32_t rule_or, float c0a, int n, std::uint32_t* out) {
  const __m256 c = _mm256_set1_ps(c0a), k = _mm256_set1_ps(1.0f / 255.0f);
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), minus = _mm256_set1_ps(-1.0f);
  const __m256 k255 = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
  const __m256i por = _mm256_set1_epi32(static_cast<int>(picture_or));
  const __m256i ror = _mm256_set1_epi32(static_cast<int>(rule_or));
  const __m256i color = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  for (int i = 0; i < n; i += 8) {
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lanes);
    const __m256i t0 = _mm256_or_si256(_mm256_maskload_epi32(reinterpret_cast<const int*>(picture + i), mask), por);
    const __m256i t1 = _mm256_or_si256(_mm256_maskload_epi32(reinterpret_cast<const int*>(rule + i), mask), ror);
    // 1 - saturate(saturate±1(c0a - a1) + c0a), as the program's one-pixel steps.
    __m256 r = _mm256_sub_ps(c, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(t1, 24)), k));
    // This first clamp is to -1..1, not 0..1: a negative difference has to survive until c is
    // added back.
    r = _mm256_min_ps(_mm256_max_ps(r, minus), one);
    r = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(r, c), zero), one);
    __m256 a = _mm256_min_ps(_mm256_max_ps(_mm256_sub_ps(one, r), zero), one);
    // Adding a half before truncation rounds to nearest. As a is at most 1, the result is at most
    // 255 and fits the top byte after the shift.
    a = _mm256_add_ps(_mm256_mul_ps(a, k255), half);
    const __m256i alpha = _mm256_slli_epi32(_mm256_cvttps_epi32(a), 24);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out + i), mask,
                           _mm256_or_si256(_mm256_and_si256(t0, color), alpha));
  }
}

// Sums four source rows at the same index, each channel with its own weight. Weights follow the
// bytes in memory, so weights[s][0] is for blue and weights[s][3] for alpha.
void BlurTapsRowAvx2(const std::uint32_t* const rows[4], const std::uint32_t alpha_or[4], const float weights[4][4],
                     int n, std::uint32_t* out) {
  const __m256 k = _mm256_set1_ps(1.0f / 255.0f), zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  const __m256 k255 = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
  __m256 w[4];
  __m128i aor[4];
  for (int s = 0; s < 4; ++s) {
    const __m128 ws = _mm_loadu_ps(weights[s]);
    // Each 128-bit half holds one pixel, so the four channel weights are repeated in both halves.
    w[s] = _mm256_set_m128(ws, ws);
    aor[s] = _mm_set1_epi32(static_cast<int>(alpha_or[s]));
  }
  // Two pixels of the program's sum, channel by channel: the taps in order,
  // each texel c / 255 times its weight.
  auto two = [&](int j) {
    __m256 acc = zero;
#pragma GCC unroll 4
    for (int s = 0; s < 4; ++s) {
      // Loads exactly 8 bytes, two pixels, so the last group of four never reads past the row.
      const __m128i texels = _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[s] + j)), aor[s]);
      const __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(texels)), k);
      // Product and sum are rounded separately, and the taps keep their order; a fused step or
      // another order could change the last bit and with it a byte.
      acc = _mm256_add_ps(_mm256_mul_ps(t, w[s]), acc);
    }
    acc = _mm256_min_ps(_mm256_max_ps(acc, zero), one);
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(acc, k255), half));
  };
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    // Pixels 0 1 and 2 3 packed to bytes, lanes put back in order.
    const __m256i words = _mm256_packs_epi32(two(i), two(i + 2));  // 0 2 | 1 3
    const __m256i bytes = _mm256_packus_epi16(words, words);          // 0 2 0 2 | 1 3 1 3
    // Packing works within each half and leaves the pixels as 0 2 and 1 3; picking elements 0, 4,
    // 1, 5 restores 0 1 2 3.
    const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(ordered));
  }
  // The one to three pixels left over take the same float steps singly: n = 7 does four above and
  // three here.
  for (; i < n; ++i) {
    __m128 acc = _mm_setzero_ps();
    for (int s = 0; s < 4; ++s) {
      const __m128i texel = _mm_cvtsi32_si128(static_cast<int>(rows[s][i] | alpha_or[s]));
      const __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_cvtepu8_epi32(texel)), _mm_set1_ps(1.0f / 255.0f));
      acc = _mm_add_ps(_mm_mul_ps(t, _mm_loadu_ps(weights[s])), acc);
    }
    acc = _mm_min_ps(_mm_max_ps(acc, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    __m128i v = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(acc, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    v = _mm_packs_epi32(v, v);
    // The four channels, already within 0..255, are packed to bytes, and the lowest 32 bits are
    // the pixel.
    out[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
  }
}

}  // namespace platform::raster_simd
#endif
