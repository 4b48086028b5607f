// Row paths of two pixel programs: the blur taps (ps.1.0: r0 = t0 c0, then
// r0 = tk ck + r0 for k = 1..3) and the rule fade. Each program's arithmetic
// is defined here once, for the rasteriser's per-pixel path and for the rows,
// so both give the same bytes: each texel channel becomes a float (c / 255),
// every register write is clamped to [-1, 1], and the result is clamped to
// [0, 1] and rounded to the nearest 8-bit value.
//
// Each blur tap coordinate is clamped to the bounds of the blur-taps vertex
// program (c4, c5) at every pixel, so a tap beyond the picture reads its edge.
//
// A pass between equal-sized pictures steps one texel per pixel along the row
// at a constant sub-texel phase on every stage, and so does the rule fade's
// full-screen quad. For such a triangle the row path finds each stage's texel
// positions by integer steps, reads the texels directly (clamped, with the
// stage's own filter and addressing), runs the program and hands the row to
// the blend.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "platform/d3d8/raster/d3d8_rasterizer.h"
#include "platform/d3d8/raster/d3d8_rasterizer_simd.h"

namespace platform {

// ---- The program's arithmetic ------------------------------------------------

// One texel as four floats c / 255, in the texel's byte order (b, g, r, a).
inline __m128 BlurTapsTexel(std::uint32_t texel) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(texel));
  const __m128i words = _mm_unpacklo_epi8(bytes, zero);
  const __m128 f = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
  return _mm_mul_ps(f, _mm_set1_ps(1.0f / 255.0f));
}

// The four weights of stage k from the program constants (r, g, b, a), in
// texel byte order.
inline __m128 BlurTapsWeight(const float c[4]) { return _mm_setr_ps(c[2], c[1], c[0], c[3]); }

// r0 = t * c (first tap) or t * c + r0, clamped to [-1, 1].
inline __m128 BlurTapsStep(__m128 r0, __m128 t, __m128 c, bool first) {
  __m128 v = _mm_mul_ps(t, c);
  v = first ? _mm_add_ps(v, _mm_setzero_ps()) : _mm_add_ps(v, r0);
  return _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-1.0f)), _mm_set1_ps(1.0f));
}

// The register as a colour: clamped to [0, 1], rounded to 8 bits.
inline std::uint32_t BlurTapsOutput(__m128 r0) {
  __m128 v = _mm_min_ps(_mm_max_ps(r0, _mm_setzero_ps()), _mm_set1_ps(1.0f));
  v = _mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
  __m128i i = _mm_cvttps_epi32(v);
  i = _mm_packs_epi32(i, i);
  i = _mm_packus_epi16(i, i);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(i));
}

// ---- The rule-fade program ---------------------------------------------------------

// ps.1.0: colour of stage 0; alpha 1 - saturate(2 c0.a - stage-1 alpha), with
// the same float steps as the other programs.
inline std::uint32_t RuleFadeChannel(float v) {
  v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  v *= 255.0f;
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<std::uint32_t>(v + 0.5f);
}
inline std::uint32_t RuleFadeOutput(std::uint32_t t0, std::uint32_t t1, float c0a) {
  constexpr float k = 1.0f / 255.0f;
  float r1a = c0a - static_cast<float>(t1 >> 24) * k;
  r1a = r1a < -1.0f ? -1.0f : (r1a > 1.0f ? 1.0f : r1a);
  r1a = r1a + c0a;
  r1a = r1a < 0.0f ? 0.0f : (r1a > 1.0f ? 1.0f : r1a);
  std::uint32_t out = RuleFadeChannel(1.0f - r1a) << 24;
  for (int sh = 0; sh < 24; sh += 8) out |= RuleFadeChannel(static_cast<float>((t0 >> sh) & 255) * k) << sh;
  return out;
}

// ---- The streak-noise program -------------------------------------------------------

// ps.1.4: the picture coordinate (t0) displaced by the noise texel (stage 1)
// as c0 (2 n - 1) + t0, kept where it is not past c1, else c1 - c3, and c2
// where negative. Only the two coordinates the dependent read uses are worked
// out; tc0 and noise as the per-pixel path gives them.
inline void StreakNoiseCoords(const float c[8][4], float u, float v, std::uint32_t noise, float* mu, float* mv) {
  auto clamp1 = [](float x) { return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x); };
  constexpr float k = 1.0f / 255.0f;
  const float r0[2] = {clamp1(u), clamp1(v)};
  const float n[2] = {static_cast<float>((noise >> 16) & 255) * k, static_cast<float>((noise >> 8) & 255) * k};
  float m[2];
  for (int i = 0; i < 2; ++i) {
    m[i] = clamp1(c[0][i] * (2.0f * n[i] - 1.0f) + r0[i]);
    const float d = clamp1(c[1][i] - m[i]);
    const float r2 = clamp1(c[1][i] - c[3][i]);
    m[i] = d >= 0.0f ? m[i] : r2;
    m[i] = m[i] >= 0.0f ? m[i] : c[2][i];
  }
  *mu = m[0];
  *mv = m[1];
}

// ---- The row path -------------------------------------------------------------

// Per triangle: whether its rows may take the row path, and each stage's
// filter. Filled by PlanProgramRows. The rule fade's 1:1 quad takes the row
// path too: its output depends on one byte of each stage, so each thread
// runs the program once per byte value into tables when the level changes.
struct ProgramRowPlan {
  bool usable = false;
  bool linear[4] = {};
  // Each stage's clamp bounds in the filter's units (texels, or 1/256 texel).
  int lo[4] = {}, hi[4] = {};
  // The blur taps' weights in texel byte order, and whether all are finite
  // and not negative (then the whole-row taps may run).
  float weights[4][4] = {};
  bool weights_rows = false;
};

// The texture-coordinate planes of the triangle's four coordinate sets
// (value = a + b x + c y; planes[stage][u or v] = {a, b, c}), its column
// range and whether each stage filters linearly. The triangle must be
// affine (no perspective).
void PlanProgramRows(const RasterState& st, const float planes[4][2][3], const bool linear[4], int x_min,
                     int x_max, ProgramRowPlan* plan);

// The program's output for pixels xl..xr of row y into out (at most 256).
// The blur taps and the rule fade (stages 0 and 1).
void ProgramRow(const RasterState& st, const float planes[4][2][3], const ProgramRowPlan& plan, int y, int xl,
                int xr, std::uint32_t* out);

// The run of pixels xl..xr of row y of a rule fade whose two stages read
// their texels one to one (no clamp, no filtering phase), for a constant at
// which the program passes the picture's colour unchanged and gives the
// rule's alpha plus a constant, clamped (as RuleFadeBlendRowAvx2 takes it;
// every level of the transitions does): the columns first..last, and the two
// texture rows at column first. False when there is none.
// A picture read LINEAR off the texel grid (as a blur leaves stage 0) comes
// with filtered set: its texel rows picture and picture_below at column first
// are then mixed at the fixed phase (fx, fy), its alpha or-ed with picture_or
// (raster_simd::BilinearRowAvx2), before the program runs on them.
struct RuleFadeRun {
  int first = 0, last = -1;
  const std::uint32_t* picture = nullptr;
  const std::uint32_t* rule = nullptr;
  std::uint32_t rule_or = 0;
  int alpha_offset = 0;
  bool filtered = false;
  const std::uint32_t* picture_below = nullptr;
  std::uint32_t picture_or = 0, fx = 0, fy = 0;
};
bool FindRuleFadeRun(const RasterState& st, const float planes[4][2][3], const ProgramRowPlan& plan, int y, int xl,
                     int xr, RuleFadeRun* run);

// The streak-noise program along a row, eight pixels at a time (AVX2): the
// noise texel from its span, the displaced picture coordinate, the picture's
// texel. picture_coords gives the row's stage-0 coordinates (no perspective).
// With ahead (a later row's stage-0 coordinates), the picture texels that row
// may read, by the displacements this row's noise gives, are fetched into the
// cache: the displaced reads come in an order no hardware prefetcher follows.
// (The whole-row path for quads that are not turned, reading POINT, works out
// a piece of row's texel offsets before reading any: it needs no fetch ahead.)
namespace raster_simd {
void StreakRowAvx2(const SpanTexture& picture, const SpanTexture& noise, const SpanCoords& noise_coords,
                   const SpanCoords& picture_coords, const float c[8][4], int x0, int n, std::uint32_t* out,
                   const SpanCoords* ahead = nullptr);
// The rule-fade program on texels read one to one (each or-ed with its
// stage's alpha), for a finite constant whose colour channels pass unchanged.
void RuleFadeRowAvx2(const std::uint32_t* picture, std::uint32_t picture_or, const std::uint32_t* rule,
                     std::uint32_t rule_or, float c0a, int n, std::uint32_t* out);
// The rule fade's pixels blended with source alpha (SRCALPHA, INVSRCALPHA)
// onto an X8R8G8B8 or A8R8G8B8 row (dst_or 0xFF000000 for X8R8G8B8), for a
// constant at which the program's alpha is the rule's alpha (or-ed with
// rule_or) plus alpha_offset, clamped to 0..255, and its colour the picture's:
// the bytes of the program's pixels and then BlendRowAvx2, without the pixels
// in between.
void RuleFadeBlendRowAvx2(std::uint32_t* dst, const std::uint32_t* picture, const std::uint32_t* rule,
                          std::uint32_t rule_or, int alpha_offset, int n, std::uint32_t dst_or);
// The blur taps on texels read one to one (rows[s] at the run's first texel
// of stage s, or-ed with its alpha), for weights that are finite and not
// negative (in texel byte order): then no sum leaves [0, 1] before the last,
// and the program's clamps change nothing. The sums are made in integers,
// with the float steps only where a byte could round the other way.
void BlurTapsRowAvx2(const std::uint32_t* const rows[4], const std::uint32_t alpha_or[4], const float weights[4][4],
                     int n, std::uint32_t* out);
// out[i] = the LINEAR filter's mix of row0[i], row0[i + 1], row1[i] and
// row1[i + 1] (each or-ed with alpha_or) at the fixed phase fx, fy (0..255).
void BilinearRowAvx2(const std::uint32_t* row0, const std::uint32_t* row1, std::uint32_t alpha_or, std::uint32_t fx,
                     std::uint32_t fy, int n, std::uint32_t* out);
}  // namespace raster_simd


// The rasteriser's batches: a fresh number for each run of a batch, and the
// batch whose rows the calling thread draws (0 after). The blur program keeps
// texel rows of the textures it reads for the draws of one batch only (they
// write their target and nothing else), and so do upright pictures drawn
// enlarged (their repeated rows).
std::uint64_t NextProgramRowBatch();
void SetProgramRowBatch(std::uint64_t batch);
std::uint64_t ProgramRowBatch();


}  // namespace platform
