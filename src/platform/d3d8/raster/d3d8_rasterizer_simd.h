// The byte arithmetic the rasteriser's scalar and vector row code share, and
// the AVX2 forms of its row kernels (d3d8_rasterizer_avx2.cpp, the one file
// compiled with AVX2); d3d8_raster_*.cpp run them where the processor
// probe reports AVX2. Internal to the software device.
#pragma once

#include <cstdint>

#include "platform/d3d8/d3d8_types.h"
#include "platform/d3d8/raster/d3d8_texel_rows.h"

namespace platform::raster_simd {

// ---- Byte arithmetic of the scalar and vector row code ----------------------

// a * b / 255 for bytes, rounded to nearest.
inline std::uint32_t Mul255(std::uint32_t a, std::uint32_t b) {
  std::uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

// The byte of c at bit `shift`.
inline std::uint32_t Ch(std::uint32_t c, int shift) { return (c >> shift) & 255; }

// An A8R8G8B8 value from its four bytes.
inline std::uint32_t Pack(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// n 32-bit pixels from p fetched into the cache ahead of their turn, one
// read a cache line. For whole-row paths, two rows ahead: rows lie a page or
// more apart, and the processor's own prefetch starts late on each new row.
// (An asm statement: the compiler drops a loop that only prefetches.)
static inline void PrefetchPixels(const void* p, int n) {
  for (int i = 0; i < n; i += 16) __asm__ volatile("prefetcht0 %0" : : "m"(static_cast<const std::uint32_t*>(p)[i]));
}

// ---- Row kernels -------------------------------------------------------------

// One row of n X8R8G8B8/A8R8G8B8 pixels blended: dst = blend(src | srcOr, dst | dstOr) | dstOr.
using BlendRowFn = void (*)(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t dstOr,
                            std::uint32_t srcOr);
// The row for a pair of blend factors, each 1..D3DBLEND_SRCALPHASAT.
BlendRowFn BlendRowAvx2(DWORD srcBlend, DWORD dstBlend);
// dst[i] = src[i] | m.
void OrCopyAvx2(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t m);
// dst[i] = (src[i] | srcOr) times mod, channel by channel; dst may be src.
void ModulateRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t mod, std::uint32_t srcOr);

// A 32-bit texture (A8R8G8B8, or X8R8G8B8 with alpha_or 0xFF000000) as the
// span sampler reads it. Addressing clamps, or wraps with a power-of-two mask.
struct SpanTexture {
  const BYTE* bits = nullptr;
  int pitch = 0;
  int w = 1, h = 1;
  bool wrap_u = false, wrap_v = false;
  int wmask = 0, hmask = 0;
  bool linear = false;
  std::uint32_t alpha_or = 0;
  // The batch of draws during which the texels stay as they are (none of its
  // draws writes them), or 0: texel rows filtered for one span are kept for
  // the batch's later spans.
  std::uint64_t kept_batch = 0;
  // Texel rows filtered across are made and blended down with 512-bit
  // registers (the processor has AVX-512BW): the same bytes.
  bool wide = false;
  // And the filter across takes each group's texels with one byte permute
  // (the processor also has AVX-512 VBMI).
  bool wide_bytes = false;

  // Clamped and at least two texels each way: a pair of texels inside the
  // picture lies next to every place, read whole and its texels past an
  // edge taken again from the edge's.
  bool PairsEverywhere() const { return !wrap_u && !wrap_v && w >= 2 && h >= 2; }
};

// Texture coordinates along a row: at pixel x, u = (urow + ub * x) * inv and
// v = (vrow + vb * x) * inv, where inv = 1 / (qrow + qb * x) when perspective
// and 1 otherwise.
struct SpanCoords {
  float urow = 0, ub = 0, vrow = 0, vb = 0, qrow = 1, qb = 0;
  bool perspective = false;
  // How u and v move from one target row to the next: the texels of the rows
  // below are fetched into the cache ahead of their turn (0: not fetched).
  float uc = 0, vc = 0;
};

// out[i] = the texel sampled for pixel x0 + i, i < n: the same float steps,
// rounding and weights as the rasteriser's one-pixel sampler, eight at a time.
// Spans along which v is constant take SampleRowSpanAvx2 (while row span
// sampling is on).
void SampleSpanAvx2(const SpanTexture& tex, const SpanCoords& c, int x0, int n, std::uint32_t* out);
// SampleSpanAvx2's bytes with 512-bit registers, sixteen pixels a step, for
// LINEAR spans along which v changes (a picture turned or tilted), without
// perspective; other spans go to SampleSpanAvx2. Only where the processor
// has AVX-512BW (d3d8_span_turned_avx512bw.cpp).
void SampleSpanAvx512(const SpanTexture& tex, const SpanCoords& c, int x0, int n, std::uint32_t* out);

// How SampleBlendSpanAvx2 puts the sampled texels on the target: times mod
// channel by channel when modulate (ModulateRowAvx2 with srcOr 0), then
// blended by their alpha (BlendRowAvx2 for SRCALPHA, INVSRCALPHA with srcOr
// 0) over pixels or-ed with dst_or.
struct SpanBlend {
  bool modulate = false;
  std::uint32_t mod = 0xFFFFFFFFu;
  std::uint32_t dst_or = 0;
};

// The bytes of SampleSpanAvx2 into a row, then that row through SpanBlend's
// steps onto dst[0 .. n - 1], eight pixels at a time without the row between
// them: a turned picture's short spans pay the passes' set-up once. The
// texture must not share memory with dst. False, with nothing drawn, for a
// span along which v is constant (SampleRowSpanAvx2's, sampled apart).
bool SampleBlendSpanAvx2(const SpanTexture& tex, const SpanCoords& c, int x0, int n, const SpanBlend& blend,
                         std::uint32_t* dst);
// The bytes of SampleSpanAvx2 into a row, times blend.mod channel by channel
// when blend.modulate (ModulateRowAvx2 with srcOr 0), then added onto dst[0 ..
// n - 1] as BlendRowAvx2 for SRCCOLOR, ONE with src_or and blend.dst_or
// gives them, eight pixels at a time, each sampled on its own (whether or
// not v changes along the span): the short rows of small additive particles
// pay no pass's set-up. The texture must not share memory with dst. False,
// with nothing drawn, with perspective.
bool SampleAddSpanAvx2(const SpanTexture& tex, const SpanCoords& c, int x0, int n, const SpanBlend& blend,
                       std::uint32_t src_or, std::uint32_t* dst);
// One row of SampleAddRowsAvx2: pixels x0 .. x0 + n - 1 at dst, with
// u = urow + ub x and v = vrow + vb x (no perspective), its texels times mod
// when modulate, or-ed with src_or.
struct AddRowSpan {
  std::uint32_t* dst;
  int x0, n;
  float urow, ub, vrow, vb;
  std::uint32_t mod, src_or;
  bool modulate;
};
// SampleAddSpanAvx2 over many rows of one texture in one pass (the rows of
// small particles, a few pixels each), the texture's set-up made once: the
// bytes of drawing the rows one by one, in their order, onto pixels or-ed
// with dst_or.
void SampleAddRowsAvx2(const SpanTexture& tex, const AddRowSpan* rows, int count, std::uint32_t dst_or);
// SampleBlendSpanAvx2's bytes sixteen pixels a step for LINEAR spans along
// which v changes, without perspective, over more than sixteen pixels;
// other spans go to SampleBlendSpanAvx2. Only where the processor has
// AVX-512BW (d3d8_span_turned_avx512bw.cpp).
bool SampleBlendSpanAvx512(const SpanTexture& tex, const SpanCoords& c, int x0, int n, const SpanBlend& blend,
                           std::uint32_t* dst);
// A diffuse colour interpolated along a row (channels a, r, g, b at pixel x:
// row + step * x), and the target's or-ed bits.
struct SpanDiffuse {
  float row[4] = {};
  float step[4] = {};
  std::uint32_t dst_or = 0;
};
// The bytes of SampleSpanAvx2 into a row, each texel multiplied channel by
// channel by the pixel's diffuse colour (rounded as the per-pixel stages
// round it), blended by its alpha (BlendRowAvx2 for SRCALPHA, INVSRCALPHA
// with srcOr 0) onto dst[0 .. n - 1], eight pixels at a time (only the
// alpha where red, green and blue are 255 with no step). The texture must
// not share memory with dst. False, with nothing drawn, with perspective or
// for a span along which v is constant.
bool SampleDiffuseBlendSpanAvx2(const SpanTexture& tex, const SpanCoords& c, const SpanDiffuse& diffuse, int x0, int n,
                                std::uint32_t* dst);

// SampleBlendSpanAvx2 over the two pieces of a row that two triangles share
// side by side: the pixels before `split` with the coordinates `left`, the
// rest with `right`, in one pass. False, with nothing drawn, with
// perspective or where either piece's v is constant.
bool SampleBlendPairAvx2(const SpanTexture& tex, const SpanCoords& left, const SpanCoords& right, int split, int x0,
                         int n, const SpanBlend& blend, std::uint32_t* dst);

// One short row of a quad's two triangles for SampleBlendRowsAvx2: pixels
// x0 .. x0 + n - 1 at dst, those before `split` with the first set of
// coordinates (u = urow + ub x, v = vrow + vb x, no perspective) and the
// rest with the second; with a diffuse colour, each set's channels a, r, g,
// b at x are crow + cstep x.
struct PairRowSpan {
  std::uint32_t* dst;
  int x0, n, split;
  float urow[2], ub[2], vrow[2], vb[2];
  float crow[2][4], cstep[2][4];
};
// SampleBlendPairAvx2 over many rows in one pass (the rows of a thin turned
// quad, a few pixels each), or with `diffuse`, each pixel's texel times its
// interpolated diffuse colour as SampleDiffuseBlendSpanAvx2 gives it (blend
// then supplies only dst_or): the bytes of drawing the rows one by one. The
// rows must not share a pixel, and the texture must not share memory with
// the target. `white`: every row's diffuse red, green and blue are 255 with
// no step (crow 255, cstep 0), which leave a texel's channels as they are:
// only its alpha is multiplied.
void SampleBlendRowsAvx2(const SpanTexture& tex, const PairRowSpan* rows, int count, const SpanBlend& blend,
                         bool diffuse, bool white = false);
// A quad's rows walked a block at a time (QuadSpanWalker): its five sloped
// edges, edge 0 the diagonal its two triangles share (as the first has it),
// 1 and 2 the first triangle's others, 3 and 4 the second's. Edge e bounds
// row i of the block by q = floor((n[e] + i dn[e]) / d[e]) (inv[e] = 1 / d[e]):
// on the right (x <= q) where `right`, else on the left (x >= -q). Every
// numerator of the block and every q d lie within 2^51, so that the doubles
// hold them exactly.
constexpr int kQuadRows = 64;
struct QuadEdges {
  double n[5], dn[5], d[5], inv[5];
  bool right[5];
};
// Each triangle's piece of the block's rows 0 .. rows - 1 (rows at most
// kQuadRows), the block starting `from` rows after the row of e's
// numerators n: lo[k][i] .. hi[k][i] within the columns cl .. cr, empty
// where lo > hi (then within cl - 1 .. cr + 1), four rows a step: each q
// from a multiply by inv and one step of correction against the exact
// remainder.
void QuadRowBoundsAvx2(const QuadEdges& e, int from, int rows, int cl, int cr, std::int32_t (*lo)[kQuadRows],
                       std::int32_t (*hi)[kQuadRows]);
// True where every pixel p[0 .. n - 1] holds all of bits (a row read whole
// for the target's unused byte), eight pixels a read, or sixteen.
bool AllHoldAvx2(const std::uint32_t* p, int n, std::uint32_t bits);
bool AllHoldAvx512(const std::uint32_t* p, int n, std::uint32_t bits);
// QuadRowBoundsAvx2's bounds eight rows a step (for processors with
// AVX-512BW).
void QuadRowBoundsAvx512(const QuadEdges& e, int from, int rows, int cl, int cr, std::int32_t (*lo)[kQuadRows],
                         std::int32_t (*hi)[kQuadRows]);

// SampleBlendRowsAvx2's bytes with 512-bit registers, the rows' pixels
// eight at a time and two such pieces (of one row or of two) a step of
// sixteen (for processors with AVX-512BW).
void SampleBlendRowsAvx512(const SpanTexture& tex, const PairRowSpan* rows, int count, const SpanBlend& blend,
                           bool diffuse, bool white = false);

// SampleSpanAvx2's bytes for a span whose v does not change along it (no
// perspective, vb 0): for a picture drawn enlarged or to scale, each of the
// two texel rows filtered across (kept for the batch where tex.kept_batch
// says so), then each pixel blended down (both with 512-bit registers where
// tex.wide says so); else the two texel rows blended
// down once per texel column, then each pixel across two columns. False when the span does not qualify
// (perspective, vb not 0, a picture shrunk below a quarter); out may then
// hold anything.
bool SampleRowSpanAvx2(const SpanTexture& tex, const SpanCoords& c, int x0, int n, std::uint32_t* out);
// TexelRowAvx2 (d3d8_texel_rows.h) of the span SampleSpanAvx2 would sample,
// dst its first pixel, the pixels put onto dst as they are made: where the
// span is sampled through texel rows filtered across (an upright LINEAR
// picture drawn enlarged or to scale, while row span sampling is on); false,
// with nothing written, otherwise.
bool SampleRowSpanOntoAvx2(const SpanTexture& tex, const SpanCoords& c, int x0, int n, std::uint32_t* dst,
                           const TexelRowForm& form);
// A span of an opaque picture (`under`, coordinates uc) sampled through
// texel rows filtered across straight onto dst, then a faded picture (tex,
// c; a form of opaque texels modulated by white and blended) sampled the
// same way over it, pixels x0 .. x0 + n - 1 of both: each pixel's two samples
// blended in one pass and written once, the bytes of the two spans drawn in
// turn. False, with nothing written, unless both spans take filtered rows
// kept for the batch and the form is such a fade.
bool SampleRowSpanOverAvx2(const SpanTexture& under, const SpanCoords& uc, const SpanTexture& tex,
                           const SpanCoords& c, int x0, int n, std::uint32_t* dst, const TexelRowForm& form);
// On by default. Off: every span is sampled pixel by pixel (tests' reference).
void SetRowSpanSampling(bool on);
bool RowSpanSampling();

}  // namespace platform::raster_simd
