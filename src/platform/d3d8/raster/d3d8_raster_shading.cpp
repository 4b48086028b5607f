// The software rasteriser: shading rows.
#include "platform/d3d8/raster/d3d8_rasterizer_internal.h"
#include "platform/d3d8/raster/d3d8_texel_rows.h"
#include "platform/d3d8/raster/programs/d3d8_blur_rows.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform::raster {

// ---- Shading ----------------------------------------------------------------------

// One pixel of a recognised pixel program. tc: coordinate sets 0..3.
std::uint32_t RunProgram(const DrawContext& dc, const float tc[4][2]) {
  const RasterState& st = *dc.st;
  const auto& c = st.ps_const;
  switch (st.program) {
    case RasterPixelProgram::kRuleFade:
      return RuleFadeOutput(dc.samplers[0].Sample(tc[0][0], tc[0][1]), dc.samplers[1].Sample(tc[1][0], tc[1][1]),
                            c[0][3]);
    case RasterPixelProgram::kStreakNoise: {
      float mu, mv;
      StreakNoiseCoords(c, tc[0][0], tc[0][1], dc.samplers[1].Sample(tc[1][0], tc[1][1]), &mu, &mv);
      return dc.samplers[0].Sample(mu, mv);
    }
    case RasterPixelProgram::kBlurTaps: {
      __m128 r0 = _mm_setzero_ps();
      for (int k = 0; k < 4; ++k) {
        const float u = std::min(std::max(tc[k][0], st.tap_min[0]), st.tap_max[0]);
        const float v = std::min(std::max(tc[k][1], st.tap_min[1]), st.tap_max[1]);
        r0 = BlurTapsStep(r0, BlurTapsTexel(dc.samplers[k].Sample(u, v)), BlurTapsWeight(c[k]), k == 0);
      }
      return BlurTapsOutput(r0);
    }
    default:
      return 0;
  }
}

// Fixed-function texture stages for one pixel.
inline std::uint32_t RunStages(const DrawContext& dc, std::uint32_t diffuse, const float tc[4][2]) {
  const RasterState& st = *dc.st;
  std::uint32_t current = diffuse;
  for (int s = 0; s < dc.active; ++s) {
    const RasterStage& rs = st.stages[s];
    if (!dc.samplers[s].present) continue;  // a stage without its texture passes the colour on
    int set = static_cast<int>(rs.tex_coord_index & 3);
    std::uint32_t texel = dc.samplers[s].Sample(tc[set][0], tc[set][1]);
    std::uint32_t color = StageOp4(rs.color_op, StageArg(rs.color_arg1, diffuse, current, texel, st.texture_factor),
                                   StageArg(rs.color_arg2, diffuse, current, texel, st.texture_factor), 0, 24);
    std::uint32_t alpha = current & 0xFF000000u;
    if (rs.alpha_op != D3DTOP_DISABLE)
      alpha = StageOp4(rs.alpha_op, StageArg(rs.alpha_arg1, diffuse, current, texel, st.texture_factor),
                       StageArg(rs.alpha_arg2, diffuse, current, texel, st.texture_factor), 24, 32);
    current = alpha | color;
  }
  return current;
}

void ModulateRow(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t mod, std::uint32_t src_or) {
  if (RowKernels().avx2) {
    raster_simd::ModulateRowAvx2(dst, src, n, mod, src_or);
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i m = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(mod)), zero);
  const __m128i sor = _mm_set1_epi32(static_cast<int>(src_or));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i s = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), sor);
    __m128i lo = Mul255Sse(_mm_unpacklo_epi8(s, zero), m);
    __m128i hi = Mul255Sse(_mm_unpackhi_epi8(s, zero), m);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
  for (; i < n; ++i) {
    std::uint32_t c = src[i] | src_or, out = 0;
    for (int sh = 0; sh < 32; sh += 8) out |= Mul255(Ch(c, sh), Ch(mod, sh)) << sh;
    dst[i] = out;
  }
}

// Draws one row of a 1:1 copy; false when the texels leave the texture (the
// general path then handles the row with its addressing rules).
bool CopyRow(const DrawContext& dc, const Tri& t, int y, int xl, int xr, std::uint32_t* buf) {
  const RasterState& st = *dc.st;
  const Sampler& smp = dc.samplers[0];
  int sx = xl + t.off_s, sy = y + t.off_t, n = xr - xl + 1;
  if (sx < 0 || sy < 0 || sy >= smp.h || sx + n > smp.w) return false;
  const std::uint32_t mod = t.copy_mod;
  const CopyMode mode = static_cast<CopyMode>(t.copy_mode);
  const BYTE* row = smp.bits + static_cast<std::ptrdiff_t>(sy) * smp.pitch;
  if (mode == CopyMode::kIdentity && (smp.format == D3DFMT_A8R8G8B8 || smp.format == D3DFMT_X8R8G8B8)) {
    // Texels go straight from the texture row to the target.
    WriteSpan(st, xl, y, reinterpret_cast<const std::uint32_t*>(row) + sx, n,
              smp.format == D3DFMT_X8R8G8B8 || smp.opaque ? 0xFF000000u : 0u);
    return true;
  }
  bool opaque_format = !D3DFormatHasAlpha(smp.format) || smp.opaque;
  bool opaque = opaque_format && (mode == CopyMode::kIdentity || (mod >> 24) == 255);
  for (int x0 = 0; x0 < n; x0 += kChunk) {
    int m = std::min(kChunk, n - x0);
    const std::uint32_t* src;
    {
      if (mode == CopyMode::kModulate && (smp.format == D3DFMT_A8R8G8B8 || smp.format == D3DFMT_X8R8G8B8)) {
        // One pass from the texture row: no copy into the buffer first.
        ModulateRow(buf, reinterpret_cast<const std::uint32_t*>(row) + sx + x0, m, mod,
                    smp.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u);
        WriteSpan(st, xl + x0, y, buf, m, opaque ? 0xFF000000u : 0u);
        continue;
      }
      if (smp.format == D3DFMT_A8R8G8B8 || smp.format == D3DFMT_X8R8G8B8) {
        std::memcpy(buf, reinterpret_cast<const std::uint32_t*>(row) + sx + x0, static_cast<std::size_t>(m) * 4);
        if (smp.format == D3DFMT_X8R8G8B8)
          for (int i = 0; i < m; ++i) buf[i] |= 0xFF000000u;
      } else {
        for (int i = 0; i < m; ++i)
          buf[i] = texel::ReadPixel(smp.format, row + static_cast<std::ptrdiff_t>(sx + x0 + i) * smp.bpp);
      }
      if (mode == CopyMode::kModulate) {
        ModulateRow(buf, buf, m, mod, 0u);
      } else if (mode == CopyMode::kGeneric) {
        for (int i = 0; i < m; ++i) {
          std::uint32_t texel = buf[i];
          const RasterStage& rs = st.stages[0];
          std::uint32_t d = t.color;
          std::uint32_t color = StageOp4(rs.color_op, StageArg(rs.color_arg1, d, d, texel, st.texture_factor),
                                         StageArg(rs.color_arg2, d, d, texel, st.texture_factor), 0, 24);
          std::uint32_t alpha = d & 0xFF000000u;
          if (rs.alpha_op != D3DTOP_DISABLE)
            alpha = StageOp4(rs.alpha_op, StageArg(rs.alpha_arg1, d, d, texel, st.texture_factor),
                             StageArg(rs.alpha_arg2, d, d, texel, st.texture_factor), 24, 32);
          buf[i] = alpha | color;
        }
      }
      src = buf;
    }
    WriteSpan(st, xl + x0, y, src, m, opaque ? 0xFF000000u : 0u);
  }
  return true;
}

// dst[i] = a[i] times b[i], channel by channel (the stages' MODULATE); dst
// may be a.
void MultiplyPixels(std::uint32_t* dst, const std::uint32_t* a, const std::uint32_t* b, int n) {
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i lo = Mul255Sse(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
    const __m128i hi = Mul255Sse(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
  for (; i < n; ++i) dst[i] = StageOp4(D3DTOP_MODULATE, a[i], b[i], 0, 32);
}

// The interpolated diffuse colour of pixel fx: as the per-pixel path rounds
// each channel (max and min keep NaN at 0), four channels at once.
inline std::uint32_t DiffuseAt(__m128 row, __m128 step, float fx, float inv, bool perspective) {
  __m128 v = _mm_add_ps(row, _mm_mul_ps(step, _mm_set1_ps(fx)));
  if (perspective) v = _mm_mul_ps(v, _mm_set1_ps(inv));
  v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  __m128i i = _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
  i = _mm_packs_epi32(i, i);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(i, i)));
}

// The span sampler: sixteen pixels a step where the processor has AVX-512BW
// (turned LINEAR pictures; other spans keep the AVX2 form), eight otherwise.
inline void SampleSpan(const raster_simd::SpanTexture& tex, const raster_simd::SpanCoords& sc, int x0, int m,
                       std::uint32_t* out) {
  if (RowKernels().avx512)
    raster_simd::SampleSpanAvx512(tex, sc, x0, m, out);
  else
    raster_simd::SampleSpanAvx2(tex, sc, x0, m, out);
}

// Texels x0..x0+m-1 of a row of a triangle's first stage (coordinate planes
// pu, pv at this row's urow, vrow, qrow) into out: through the span sampler
// where the texture has one (tex and sc set up for the row), else one texel
// at a time.
inline void SampleRowTexels(const Sampler& smp, const raster_simd::SpanTexture& tex,
                            const raster_simd::SpanCoords& sc, const Tri& t, const Plane& pu, const Plane& pv,
                            float urow, float vrow, float qrow, int x0, int m, std::uint32_t* out) {
  if (smp.span) {
    SampleSpan(tex, sc, x0, m, out);
    return;
  }
  for (int i = 0; i < m; ++i) {
    const float fx = static_cast<float>(x0 + i);
    const float inv = t.perspective ? 1.0f / t.q.At(qrow, fx) : 1.0f;
    out[i] = smp.Sample(pu.At(urow, fx) * inv, pv.At(vrow, fx) * inv);
  }
}

// A row of a triangle with diffuse_rows: the texels sampled a span at a time,
// the diffuse colour and the stage's result worked out with the per-pixel
// path's steps.
void DiffuseRow(const DrawContext& dc, const Tri& t, int y, int xl, int xr, float qrow, const float crow[4],
                const float trow[4][2], std::uint32_t* buf) {
  const RasterState& st = *dc.st;
  const Sampler& smp = dc.samplers[0];
  const int set = static_cast<int>(st.stages[0].tex_coord_index & 3);
  const Plane& pu = t.tex[set][0];
  const Plane& pv = t.tex[set][1];
  const float urow = trow[set][0], vrow = trow[set][1];
  // Lanes b g r a, the order of the bytes of a pixel.
  const __m128 row = _mm_setr_ps(crow[3], crow[2], crow[1], crow[0]);
  const __m128 step = _mm_setr_ps(t.col[3].b, t.col[2].b, t.col[1].b, t.col[0].b);
  const std::uint32_t color_mask = 0x00FFFFFFu;
  raster_simd::SpanCoords sc;
  if (smp.span) sc = {urow, pu.b, vrow, pv.b, qrow, t.q.b, t.perspective, pu.c, pv.c};
  raster_simd::SpanTexture tex = smp.span_texture;
  tex.linear = smp.linear;
  std::uint32_t diffuse[kChunk], product[kChunk];
  for (int x0 = xl; x0 <= xr; x0 += kChunk) {
    const int m = std::min(kChunk, xr - x0 + 1);
    SampleRowTexels(smp, tex, sc, t, pu, pv, urow, vrow, qrow, x0, m, buf);
    for (int i = 0; i < m; ++i) {
      const float fx = static_cast<float>(x0 + i);
      const float inv = t.perspective ? 1.0f / t.q.At(qrow, fx) : 1.0f;
      diffuse[i] = DiffuseAt(row, step, fx, inv, t.perspective);
    }
    if (t.diffuse_color == kFromProduct && t.diffuse_alpha == kFromProduct) {
      MultiplyPixels(buf, buf, diffuse, m);
    } else {
      if (t.diffuse_color == kFromProduct || t.diffuse_alpha == kFromProduct) MultiplyPixels(product, buf, diffuse, m);
      for (int i = 0; i < m; ++i) {
        auto part = [&](std::uint8_t source) {
          return source == kFromTexel ? buf[i] : source == kFromDiffuse ? diffuse[i] : product[i];
        };
        buf[i] = (part(t.diffuse_color) & color_mask) | (part(t.diffuse_alpha) & ~color_mask);
      }
    }
    WriteSpan(st, x0, y, buf, m, 0u);
  }
}

// dst[i] = the colour of c[i] with the alpha of a[i].
void MergeColorAlpha(std::uint32_t* dst, const std::uint32_t* c, const std::uint32_t* a, int n) {
  const __m128i color = _mm_set1_epi32(0x00FFFFFF);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_or_si128(_mm_and_si128(x, color), _mm_andnot_si128(color, y)));
  }
  for (; i < n; ++i) dst[i] = (c[i] & 0x00FFFFFFu) | (a[i] & 0xFF000000u);
}

// The texels of stage s for pixels x0 .. x0 + m - 1 of row y: straight from
// the texture's row when the stage reads it 1:1 and the span stays inside,
// else sampled into `scratch`.
const std::uint32_t* StageTexels(const DrawContext& dc, const Tri& t, int s, int y, int x0, int m,
                                 const float trow[4][2], std::uint32_t* scratch) {
  const Sampler& smp = dc.samplers[s];
  if (t.stage_copy & (1u << s)) {
    const int sx = x0 + t.stage_off[s][0], sy = y + t.stage_off[s][1];
    if (sx >= 0 && sy >= 0 && sy < smp.h && sx + m <= smp.w) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(smp.bits + static_cast<std::ptrdiff_t>(sy) * smp.pitch) + sx;
      if (smp.span_texture.alpha_or == 0) return row;
      OrCopy(scratch, row, m, smp.span_texture.alpha_or);
      return scratch;
    }
  }
  const int set = static_cast<int>(dc.st->stages[s].tex_coord_index & 3);
  raster_simd::SpanTexture tex = smp.span_texture;
  tex.linear = smp.linear;
  const raster_simd::SpanCoords sc{trow[set][0], t.tex[set][0].b, trow[set][1], t.tex[set][1].b, 1.0f, 0.0f,
                                   false,         t.tex[set][0].c, t.tex[set][1].c};
  SampleSpan(tex, sc, x0, m, scratch);
  return scratch;
}

// A row of a triangle with stage_rows: each stage's texels sampled a span at
// a time (or read as rows where they map 1:1), then its operations done over
// the whole span with the per-pixel path's byte arithmetic. False (nothing
// drawn) when a texture cannot be read by spans.
bool StageRows(const DrawContext& dc, const Tri& t, int y, int xl, int xr, const float trow[4][2],
               std::uint32_t* buf) {
  const RasterState& st = *dc.st;
  for (int s = 0; s < dc.active; ++s)
    if (dc.samplers[s].present && !dc.samplers[s].span) return false;
  std::uint32_t scratch[kChunk], diffuse[kChunk], color[kChunk], alpha[kChunk], next[kChunk];
  const __m128i fill = _mm_set1_epi32(static_cast<int>(t.color));
  for (int i = 0; i < std::min(kChunk, xr - xl + 1); i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(diffuse + i), fill);  // kChunk is a multiple of 4
  for (int x0 = xl; x0 <= xr; x0 += kChunk) {
    const int m = std::min(kChunk, xr - x0 + 1);
    // The current colour; it only ever points at diffuse, buf or next.
    const std::uint32_t* current = diffuse;
    for (int s = 0; s < dc.active; ++s) {
      if (!dc.samplers[s].present) continue;  // a stage without its texture passes the colour on
      const RasterStage& rs = st.stages[s];
      const std::uint32_t* texel = StageTexels(dc, t, s, y, x0, m, trow, scratch);
      auto arg = [&](DWORD a) -> const std::uint32_t* {
        return a == D3DTA_TEXTURE ? texel : (a == D3DTA_DIFFUSE ? diffuse : current);
      };
      auto part = [&](DWORD op, DWORD a1, DWORD a2, std::uint32_t* out) -> const std::uint32_t* {
        if (op == D3DTOP_SELECTARG1) return arg(a1);
        if (op == D3DTOP_SELECTARG2) return arg(a2);
        MultiplyPixels(out, arg(a1), arg(a2), m);
        return out;
      };
      const std::uint32_t* c = part(rs.color_op, rs.color_arg1, rs.color_arg2, color);
      const std::uint32_t* a = rs.alpha_op == D3DTOP_DISABLE ? current : part(rs.alpha_op, rs.alpha_arg1, rs.alpha_arg2, alpha);
      // Into the buffer the current colour does not occupy.
      std::uint32_t* out = current == buf ? next : buf;
      MergeColorAlpha(out, c, a, m);
      current = out;
    }
    if (current != buf) std::copy(current, current + m, buf);
    WriteSpan(st, x0, y, buf, m, 0u);
  }
  return true;
}

// Pixels x .. x + n - 1 of target row y (if there is one) into the cache.
void PrefetchTargetRow(const RasterSurface& target, int y, int x, int n) {
  if (y < target.height && D3DFormatBytes(target.format) == 4)
    raster_simd::PrefetchPixels(target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch + x * 4, n);
}

// A row of a triangle with mask_rows: the mask's alpha along the row (the row
// form, or sampled), put on the picture's colour straight from its texture row
// and blended, a piece at a time. False (nothing drawn) when the picture's
// span leaves its texture or the mask cannot be read by spans.
bool MaskRows(const DrawContext& dc, const Tri& t, int y, int xl, int xr, const float trow[4][2],
              std::uint32_t* buf) {
  const RasterState& st = *dc.st;
  const Sampler& mask = dc.samplers[0];
  const Sampler& picture = dc.samplers[1];
  const int sx = xl + t.stage_off[1][0], sy = y + t.stage_off[1][1], n = xr - xl + 1;
  if (!mask.span || sx < 0 || sy < 0 || sy >= picture.h || sx + n > picture.w) return false;
  const auto* colors =
      reinterpret_cast<const std::uint32_t*>(picture.bits + static_cast<std::ptrdiff_t>(sy) * picture.pitch) + sx;
  const MaskRowPlan& plan = t.mask_rows;
  const int set = StageSet(st, 0);
  raster_simd::SpanTexture tex = mask.span_texture;
  tex.linear = mask.linear;
  const bool doubled = plan.doubled && plan.linear == mask.linear && xl >= plan.first_x && xr <= plan.last_x;
  int ft = 0;
  if (doubled) {
    // The row's position with the one-pixel sampler's float steps.
    const float v =
        PinTexelCoordinate(t.tex[set][1].At(trow[set][1], static_cast<float>(xl)) * static_cast<float>(mask.h));
    ft = mask.linear ? LinearTexelPosition(v) : FloorToInt(v) * 256;
  }
  const raster_simd::SpanCoords sc{trow[set][0], t.tex[set][0].b, trow[set][1], t.tex[set][1].b, 1.0f, 0.0f, false};
  const RasterSurface& target = st.target;
  const bool fused = st.blend && st.src_blend == D3DBLEND_SRCALPHA && st.dst_blend == D3DBLEND_INVSRCALPHA &&
                     (target.format == D3DFMT_A8R8G8B8 || target.format == D3DFMT_X8R8G8B8);
  auto* dst = reinterpret_cast<std::uint32_t*>(target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch);
  const std::uint32_t dst_or = target.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
  alignas(32) std::uint32_t alpha[kChunk];
  for (int x0 = xl; x0 <= xr; x0 += kChunk) {
    const int m = std::min(kChunk, xr - x0 + 1);
    if (doubled)
      raster_simd::DoubledAlphaRowAvx2(tex, ft, plan.first_pos + 128 * (x0 - plan.first_x), m, alpha);
    else
      SampleSpan(tex, sc, x0, m, alpha);
    const std::uint32_t* c = colors + (x0 - xl);
    if (sy + 2 < picture.h) raster_simd::PrefetchPixels(reinterpret_cast<const BYTE*>(c) + 2 * picture.pitch, m);
    PrefetchTargetRow(target, y + 2, x0, m);
    if (fused) {
      raster_simd::MaskBlendRowAvx2(dst + x0, c, alpha, m, dst_or);
      continue;
    }
    MergeColorAlpha(buf, c, alpha, m);
    WriteSpan(st, x0, y, buf, m, 0u);
  }
  return true;
}

// A picture drawn upright and enlarged shows each texel row (for LINEAR, each
// pair of rows at one weight) on several target rows in turn, and they all
// get the same pixels: the sampled pixels of a simple row depend only on the
// texture, where the row starts in u and how u steps along it, the texel
// row position, and the stage's modulation. The textures do not change while
// a batch runs (its draws write their target only), so such rows are kept per
// thread for the rest of the batch, each over the columns asked for so far.
struct KeptSimpleRow {
  std::uint64_t batch = 0;
  std::uint64_t used = 0;
  raster_simd::SpanTexture tex;
  std::uint32_t urow = 0, ub = 0;  // the floats' bits
  int position = 0;                // texel row (1/256 texel for LINEAR)
  int copy_mode = 0;
  std::uint32_t copy_mod = 0;
  int lo = 0, hi = -1;  // the columns held
  std::vector<std::uint32_t> pixels;  // by column
};

bool SameSpanTexture(const raster_simd::SpanTexture& a, const raster_simd::SpanTexture& b) {
  return a.bits == b.bits && a.pitch == b.pitch && a.w == b.w && a.h == b.h && a.wrap_u == b.wrap_u &&
         a.wrap_v == b.wrap_v && a.wmask == b.wmask && a.hmask == b.hmask && a.linear == b.linear &&
         a.alpha_or == b.alpha_or;
}

// The batch the calling thread draws, if stage 0's texels stay as they are
// while it runs (the texture lies apart from the target, which the batch's
// draws alone write); else 0.
std::uint64_t TexelsKeptBatch(const DrawContext& dc) {
  const std::uint64_t batch = ProgramRowBatch();
  if (batch == 0) return 0;
  const Sampler& smp = dc.samplers[0];
  const RasterSurface& target = dc.st->target;
  const auto tex_at = reinterpret_cast<std::uintptr_t>(smp.bits);
  const auto target_at = reinterpret_cast<std::uintptr_t>(target.bits);
  const std::uintptr_t tex_bytes = static_cast<std::uintptr_t>(smp.pitch) * static_cast<std::uintptr_t>(smp.h);
  const std::uintptr_t target_bytes =
      static_cast<std::uintptr_t>(target.pitch) * static_cast<std::uintptr_t>(target.height);
  if (smp.pitch <= 0 || target.pitch <= 0 || (tex_at < target_at + target_bytes && target_at < tex_at + tex_bytes))
    return 0;
  return batch;
}

// The pixels xl .. xr of a simple row without perspective whose v is the same
// all along (pv.b 0), sampled and modulated as the row would be; null when
// they cannot be kept.
const std::uint32_t* KeptUprightRow(const DrawContext& dc, const Tri& t, int xl, int xr,
                                    const raster_simd::SpanCoords& sc) {
  const std::uint64_t batch = TexelsKeptBatch(dc);
  if (batch == 0 || xl < 0 || xr < xl) return nullptr;
  const Sampler& smp = dc.samplers[0];
  const RasterSurface& target = dc.st->target;
  raster_simd::SpanTexture tex = smp.span_texture;
  tex.linear = smp.linear;
  // The texel row every pixel of the row reads, with the one-pixel sampler's steps.
  const float v = PinTexelCoordinate(sc.vrow * static_cast<float>(smp.h));
  const int position = smp.linear ? LinearTexelPosition(v) : FloorToInt(v);
  std::uint32_t urow, ub;
  std::memcpy(&urow, &sc.urow, 4);
  std::memcpy(&ub, &sc.ub, 4);
  // Four: the two triangles of an old and a new picture drawn over each other.
  thread_local KeptSimpleRow kept[4];
  thread_local std::uint64_t clock = 0;
  KeptSimpleRow* row = nullptr;
  for (KeptSimpleRow& k : kept)
    if (k.batch == batch && k.position == position && k.urow == urow && k.ub == ub && k.copy_mode == t.copy_mode &&
        k.copy_mod == t.copy_mod && SameSpanTexture(k.tex, tex)) {
      row = &k;
      break;
    }
  if (row == nullptr) {
    // One of an earlier batch, else the one used longest ago.
    auto rank = [&](const KeptSimpleRow& k) { return std::pair(k.batch == batch, k.used); };
    row = &kept[0];
    for (KeptSimpleRow& k : kept)
      if (rank(k) < rank(*row)) row = &k;
    row->batch = batch;
    row->tex = tex;
    row->urow = urow;
    row->ub = ub;
    row->position = position;
    row->copy_mode = t.copy_mode;
    row->copy_mod = t.copy_mod;
    row->lo = 0;
    row->hi = -1;
  }
  row->used = ++clock;
  if (xl >= row->lo && xr <= row->hi) return row->pixels.data() + xl;
  if (row->pixels.size() < static_cast<std::size_t>(xr) + 1)
    row->pixels.resize(std::max<std::size_t>(static_cast<std::size_t>(xr) + 1, static_cast<std::size_t>(target.width)));
  auto make = [&](int a, int b) {
    for (int x0 = a; x0 <= b; x0 += kChunk) {
      const int m = std::min(kChunk, b - x0 + 1);
      std::uint32_t* out = row->pixels.data() + x0;
      SampleSpan(tex, sc, x0, m, out);
      if (t.copy_mode == static_cast<int>(CopyMode::kModulate)) ModulateRow(out, out, m, t.copy_mod, 0u);
    }
  };
  if (row->hi < row->lo || xr + 1 < row->lo || xl > row->hi + 1) {
    // Apart from the columns held: these instead.
    make(xl, xr);
    row->lo = xl;
    row->hi = xr;
  } else {
    if (xl < row->lo) make(xl, row->lo - 1);
    if (xr > row->hi) make(row->hi + 1, xr);
    row->lo = std::min(row->lo, xl);
    row->hi = std::max(row->hi, xr);
  }
  return row->pixels.data() + xl;
}

namespace {
alignas(64) std::atomic<std::uint64_t> g_samples_reused{0};
}  // namespace

// Pixels xl..xr of row y of a simple triangle with kept samples, from its
// kept texels (sampled first where they are not kept yet, by
// sample(x0, m, out) as the row would sample them), modulated and written as
// the row's other paths would; false (nothing drawn) outside them.
template <typename Sample>
bool KeptSamplesRow(const DrawContext& dc, const Tri& t, int y, int xl, int xr, Sample&& sample, bool opaque,
                    std::uint32_t* buf) {
  const RasterState& st = *dc.st;
  std::uint32_t* fill = nullptr;
  const std::uint32_t* texels = t.samples->Row(t.samples_layer, y, xl, xr, &fill);
  if (texels == nullptr) {
    if (fill == nullptr) return false;
    for (int x0 = xl; x0 <= xr; x0 += kChunk) sample(x0, std::min(kChunk, xr - x0 + 1), fill + (x0 - xl));
    t.samples->Held(t.samples_layer, y, xl, xr);
    texels = fill;
  } else {
    g_samples_reused.fetch_add(static_cast<std::uint64_t>(xr - xl + 1), std::memory_order_relaxed);
  }
  auto* dst = reinterpret_cast<std::uint32_t*>(st.target.bits + static_cast<std::ptrdiff_t>(y) * st.target.pitch);
  if (t.sampled_rows && RowKernels().avx2) {
    // Modulated and written in one pass.
    TexelRowWidest(dst + xl, texels, xr - xl + 1, t.texel_form, nullptr);
    return true;
  }
  for (int x0 = xl; x0 <= xr; x0 += kChunk) {
    const int m = std::min(kChunk, xr - x0 + 1);
    const std::uint32_t* src = texels + (x0 - xl);
    if (t.copy_mode == static_cast<int>(CopyMode::kModulate)) {
      ModulateRow(buf, src, m, t.copy_mod, 0u);
      src = buf;
    }
    WriteSpan(st, x0, y, src, m, opaque ? 0xFF000000u : 0u);
  }
  return true;
}

// Whether a simple row's sampled texels (identity stage) may go straight
// into the target row: a 32-bit target that the row's write copies onto
// (blending off or ONE, ZERO, or source-alpha blending of texels whose alpha
// is 255), texels of a texture without alpha or known to hold alpha 255
// everywhere (every sample's alpha is then 255, so the or-ed bits WriteSpan
// would add change nothing), and a texture apart from the row's pixels.
bool SamplesIntoTarget(const RasterState& st, const Sampler& smp, int y, int xl, int xr) {
  const RasterSurface& target = st.target;
  if ((target.format != D3DFMT_A8R8G8B8 && target.format != D3DFMT_X8R8G8B8) ||
      (smp.span_texture.alpha_or != 0xFF000000u && !smp.opaque))
    return false;
  DWORD sf = st.blend ? st.src_blend : D3DBLEND_ONE;
  DWORD df = st.blend ? st.dst_blend : D3DBLEND_ZERO;
  if (sf > D3DBLEND_SRCALPHASAT || sf == 0) sf = D3DBLEND_ONE;
  if (df > D3DBLEND_SRCALPHASAT || df == 0) df = D3DBLEND_ZERO;
  const bool copies = (sf == D3DBLEND_ONE && df == D3DBLEND_ZERO) ||
                      (sf == D3DBLEND_SRCALPHA && df == D3DBLEND_INVSRCALPHA);
  if (!copies) return false;
  const auto tex_at = reinterpret_cast<std::uintptr_t>(smp.bits);
  const std::uintptr_t tex_end = tex_at + static_cast<std::uintptr_t>(smp.pitch) * static_cast<std::uintptr_t>(smp.h);
  const auto row_at = reinterpret_cast<std::uintptr_t>(target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch) +
                      static_cast<std::uintptr_t>(xl) * 4;
  const std::uintptr_t row_end = row_at + static_cast<std::uintptr_t>(xr - xl + 1) * 4;
  return smp.pitch > 0 && (row_end <= tex_at || tex_end <= row_at);
}

// Whether a simple row's texels, not known to be opaque, may be sampled,
// modulated and blended onto the target a group of pixels at a time
// (SampleBlendSpanAvx2): source-alpha blending onto a 32-bit target, from a
// texture apart from the target's memory (the row's later pixels would
// otherwise read texels it has just written).
bool BlendsOntoTarget(const RasterState& st, const Sampler& smp) {
  return st.blend && st.src_blend == D3DBLEND_SRCALPHA && st.dst_blend == D3DBLEND_INVSRCALPHA &&
         ApartFromTarget(st, smp);
}

bool ApartFromTarget(const RasterState& st, const Sampler& smp) {
  const RasterSurface& target = st.target;
  if ((target.format != D3DFMT_A8R8G8B8 && target.format != D3DFMT_X8R8G8B8) || smp.pitch <= 0 || target.pitch <= 0)
    return false;
  const auto tex_at = reinterpret_cast<std::uintptr_t>(smp.bits);
  const std::uintptr_t tex_end = tex_at + static_cast<std::uintptr_t>(smp.pitch) * static_cast<std::uintptr_t>(smp.h);
  const auto target_at = reinterpret_cast<std::uintptr_t>(target.bits);
  const std::uintptr_t target_end =
      target_at + static_cast<std::uintptr_t>(target.pitch) * static_cast<std::uintptr_t>(target.height);
  return tex_end <= target_at || target_end <= tex_at;
}

bool AddsShortRows(const DrawContext& dc, const Tri& t, raster_simd::SpanTexture* tex, raster_simd::SpanBlend* blend,
                   std::uint32_t* src_or) {
  const RasterState& st = *dc.st;
  const Sampler& smp = dc.samplers[0];
  if (t.copy || t.program_rows.usable || t.streak_rows || t.solid || !t.simple || t.samples != nullptr ||
      t.perspective || !smp.span || !st.blend || st.src_blend != D3DBLEND_SRCCOLOR || st.dst_blend != D3DBLEND_ONE ||
      !ApartFromTarget(st, smp))
    return false;
  const bool opaque_format = !D3DFormatHasAlpha(smp.format) || smp.opaque;
  const bool opaque =
      opaque_format && (t.copy_mode == static_cast<int>(CopyMode::kIdentity) || (t.copy_mod >> 24) == 255);
  *tex = smp.span_texture;
  tex->linear = smp.linear;
  *blend = raster_simd::SpanBlend{t.copy_mode == static_cast<int>(CopyMode::kModulate), t.copy_mod,
                                  st.target.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u};
  *src_or = opaque ? 0xFF000000u : 0u;
  return true;
}

bool AddRowGather::Take(const DrawContext& dc, const Tri& t, int y, int lo, int hi) {
  if (&t != tri_) {
    tri_ = &t;
    adds_ = AddsShortRows(dc, t, &tex_, &blend_, &src_or_);
    fits_ = false;
  }
  if (!adds_ || hi - lo >= kShortAddRow) {
    Flush();
    return false;
  }
  if (!fits_) {
    // Rows of another texture or target are drawn first.
    const raster_simd::SpanTexture& a = rows_tex_;
    const raster_simd::SpanTexture& b = tex_;
    if (!rows_.empty() &&
        (a.bits != b.bits || a.pitch != b.pitch || a.w != b.w || a.h != b.h || a.wrap_u != b.wrap_u ||
         a.wrap_v != b.wrap_v || a.wmask != b.wmask || a.hmask != b.hmask || a.linear != b.linear ||
         a.alpha_or != b.alpha_or || rows_dst_or_ != blend_.dst_or))
      Flush();
    rows_tex_ = tex_;
    rows_dst_or_ = blend_.dst_or;
    fits_ = true;
  }
  const RasterState& st = *dc.st;
  const int set = static_cast<int>(st.stages[0].tex_coord_index & 3);
  const Plane& pu = t.tex[set][0];
  const Plane& pv = t.tex[set][1];
  const float fy = static_cast<float>(y);
  auto* dst = reinterpret_cast<std::uint32_t*>(st.target.bits + static_cast<std::ptrdiff_t>(y) * st.target.pitch);
  rows_.push_back({dst + lo, lo, hi - lo + 1, pu.Row(fy), pu.b, pv.Row(fy), pv.b, blend_.mod, src_or_,
                   blend_.modulate});
  return true;
}

void AddRowGather::Flush() {
  if (rows_.empty()) return;
  raster_simd::SampleAddRowsAvx2(rows_tex_, rows_.data(), static_cast<int>(rows_.size()), rows_dst_or_);
  rows_.clear();
}

namespace {

// Where ShadeRow draws row y, pixels xl..xr, of triangle t (as DrawTriRow
// hands it on) through texel rows filtered across: the span's texture and
// coordinates, and whether it samples them straight into the target (an
// opaque picture) or puts them on by its row form. False where any of
// ShadeRow's earlier ways may take the row.
bool AcrossRowSpan(const DrawContext& dc, const Tri& t, int y, int xl, int xr, raster_simd::SpanTexture* tex,
                   raster_simd::SpanCoords* sc, bool* into) {
  if (t.copy || t.program_rows.usable || t.streak_rows || t.solid || !t.simple || t.samples != nullptr ||
      t.blend_rows || t.texel_rows || t.perspective)
    return false;
  const RasterState& st = *dc.st;
  const Sampler& smp = dc.samplers[0];
  const int set = static_cast<int>(st.stages[0].tex_coord_index & 3);
  const Plane& pu = t.tex[set][0];
  const Plane& pv = t.tex[set][1];
  // Not a row kept whole (KeptUprightRow's), and enlarged or to scale.
  if (!smp.span || !smp.linear || pv.b != 0.0f || std::fabs(pv.c * static_cast<float>(smp.h)) * 256.0f < 1.0f ||
      !(std::fabs(pu.b * static_cast<float>(smp.span_texture.w)) <= 1.0f))
    return false;
  *into = t.copy_mode == static_cast<int>(CopyMode::kIdentity) && SamplesIntoTarget(st, smp, y, xl, xr);
  if (!*into && !t.sampled_rows) return false;
  const float fy = static_cast<float>(y);
  *sc = {pu.Row(fy), pu.b, pv.Row(fy), pv.b, t.q.Row(fy), t.q.b, false, pu.c, pv.c};
  *tex = smp.span_texture;
  tex->linear = true;
  tex->kept_batch = TexelsKeptBatch(dc);
  tex->wide = RowKernels().avx512;
  tex->wide_bytes = RowKernels().avx512_vbmi;
  return true;
}

}  // namespace

bool FadeOverAcrossRow(const DrawContext& udc, const Tri& u, int ua, int ub, const DrawContext& odc, const Tri& o,
                       int xl, int xr, int y) {
  // Turned pictures (the rotating transitions) leave at once.
  auto upright = [](const DrawContext& dc, const Tri& t) {
    return t.simple && !t.perspective && dc.samplers[0].linear &&
           t.tex[dc.st->stages[0].tex_coord_index & 3][1].b == 0.0f;
  };
  if (!upright(udc, u) || !upright(odc, o)) return false;
  raster_simd::SpanTexture utex, otex;
  raster_simd::SpanCoords uc, oc;
  bool u_into = false, o_into = true;
  if (!AcrossRowSpan(udc, u, y, ua, ub, &utex, &uc, &u_into) || !u_into ||
      !AcrossRowSpan(odc, o, y, xl, xr, &otex, &oc, &o_into) || o_into)
    return false;
  const RasterSurface& target = udc.st->target;
  auto* dst = reinterpret_cast<std::uint32_t*>(target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch);
  return raster_simd::SampleRowSpanOverAvx2(utex, uc, otex, oc, xl, xr - xl + 1, dst + xl, o.texel_form);
}

// The shading of one row of a triangle takes the first of these ways whose
// flag the triangle's set-up raised (Tri), in this order; each gives the
// bytes of the last, the per-pixel stages or program, which every other
// falls back to where it cannot take the row:
//   1. copy           CopyRow: texels 1:1, or a fill, written as they are
//   2. program_rows   ShadeProgramRow: the known pixel programs a row at a time
//   3. streak_rows    ShadeStreakRow: the streak program's two reads
//   4. solid          ShadeSolidRow: one colour
//   5. simple         ShadeSimpleRow: stage 0's texels, perhaps modulated
//   6. diffuse_rows   ShadeDiffuseRow: one stage of texel and diffuse
//   7. mask_rows      MaskRows: a picture through another's alpha
//   8. stage_rows     StageRows: stages that only select or multiply
//   9. (none)         ShadePixelsRow: the per-pixel reference
namespace {

void ShadeProgramRow(const DrawContext& dc, const Tri& t, int y, int xl, int xr, std::uint32_t* buf) {
  const RasterState& st = *dc.st;
  float planes[4][2][3];
  TexPlanes(t, planes);
  // Blur taps from the batch's kept rows go onto the target as they are
  // made; a pass's band of target rows stays in cache, unprefetched.
  if (BlurTapsOntoTarget(st, planes, t.program_rows, y, xl, xr)) return;
  PrefetchTargetRow(st.target, y + 2, xl, xr - xl + 1);
  auto pieces = [&](int a, int b) {
    for (int x0 = a; x0 <= b; x0 += kChunk) {
      const int m = std::min(kChunk, b - x0 + 1);
      ProgramRow(st, planes, t.program_rows, y, x0, x0 + m - 1, buf);
      WriteSpan(st, x0, y, buf, m, 0u);
    }
  };
  // A rule fade blended with source alpha, its texels read one to one: the
  // pixels go onto the target as they are made.
  const RasterSurface& target = st.target;
  RuleFadeRun run;
  if (st.program == RasterPixelProgram::kRuleFade && st.blend && st.src_blend == D3DBLEND_SRCALPHA &&
      st.dst_blend == D3DBLEND_INVSRCALPHA &&
      (target.format == D3DFMT_A8R8G8B8 || target.format == D3DFMT_X8R8G8B8) && RowKernels().avx2 &&
      FindRuleFadeRun(st, planes, t.program_rows, y, xl, xr, &run)) {
    auto* dst = reinterpret_cast<std::uint32_t*>(target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch);
    const std::uint32_t dst_or = target.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
    const int n = run.last - run.first + 1;
    if (run.filtered) {
      // The picture's texels mixed a piece at a time, then blended as read.
      for (int i = 0; i < n; i += kChunk) {
        const int m = std::min(kChunk, n - i);
        raster_simd::BilinearRowAvx2(run.picture + i, run.picture_below + i, run.picture_or, run.fx, run.fy, m, buf);
        raster_simd::RuleFadeBlendRowAvx2(dst + run.first + i, buf, run.rule + i, run.rule_or, run.alpha_offset, m,
                                          dst_or);
      }
    } else {
      raster_simd::RuleFadeBlendRowAvx2(dst + run.first, run.picture, run.rule, run.rule_or, run.alpha_offset, n,
                                        dst_or);
    }
    pieces(xl, run.first - 1);
    pieces(run.last + 1, xr);
    return;
  }
  pieces(xl, xr);
}

void ShadeStreakRow(const DrawContext& dc, const Tri& t, int y, int xl, int xr, std::uint32_t* buf) {
  const RasterState& st = *dc.st;
  // Only the two coordinate sets the program reads, with the per-pixel
  // path's float steps.
  const float fy = static_cast<float>(y);
  const float u0 = t.tex[0][0].Row(fy), v0 = t.tex[0][1].Row(fy);
  const float u1 = t.tex[1][0].Row(fy), v1 = t.tex[1][1].Row(fy);
  const Sampler& picture = dc.samplers[0];
  const Sampler& noise = dc.samplers[1];
  if (picture.span && noise.span) {
    raster_simd::SpanTexture pt = picture.span_texture, nt = noise.span_texture;
    pt.linear = picture.linear;
    nt.linear = noise.linear;
    const raster_simd::SpanCoords nc{u1, t.tex[1][0].b, v1, t.tex[1][1].b, 1.0f, 0.0f, false};
    const raster_simd::SpanCoords pc{u0, t.tex[0][0].b, v0, t.tex[0][1].b, 1.0f, 0.0f, false};
    // The picture coordinates two rows down, whose texels are fetched ahead.
    const float ahead = fy + 2.0f;
    const raster_simd::SpanCoords pa{t.tex[0][0].Row(ahead), t.tex[0][0].b, t.tex[0][1].Row(ahead), t.tex[0][1].b,
                                     1.0f, 0.0f, false};
    // Texels of an opaque picture give opaque pixels.
    const std::uint32_t src_or = (pt.alpha_or >> 24) == 255 || picture.opaque ? 0xFF000000u : 0u;
    for (int x0 = xl; x0 <= xr; x0 += kChunk) {
      const int m = std::min(kChunk, xr - x0 + 1);
      raster_simd::StreakRowAvx2(pt, nt, nc, pc, st.ps_const, x0, m, buf, &pa);
      WriteSpan(st, x0, y, buf, m, src_or);
    }
    return;
  }
  for (int x0 = xl; x0 <= xr; x0 += kChunk) {
    const int m = std::min(kChunk, xr - x0 + 1);
    for (int i = 0; i < m; ++i) {
      const float fx = static_cast<float>(x0 + i);
      float mu, mv;
      StreakNoiseCoords(st.ps_const, t.tex[0][0].At(u0, fx), t.tex[0][1].At(v0, fx),
                        noise.Sample(t.tex[1][0].At(u1, fx), t.tex[1][1].At(v1, fx)), &mu, &mv);
      buf[i] = picture.Sample(mu, mv);
    }
    WriteSpan(st, x0, y, buf, m, 0u);
  }
}

void ShadeSolidRow(const DrawContext& dc, const Tri& t, int y, int xl, int xr, std::uint32_t* buf) {
  const RasterState& st = *dc.st;
  const int n = std::min(kChunk, xr - xl + 1);
  std::fill(buf, buf + n, t.color);
  const std::uint32_t src_or = (t.color >> 24) == 255 ? 0xFF000000u : 0u;
  for (int x0 = xl; x0 <= xr; x0 += kChunk) WriteSpan(st, x0, y, buf, std::min(kChunk, xr - x0 + 1), src_or);
}

void ShadeSimpleRow(const DrawContext& dc, const Tri& t, int y, int xl, int xr, float fy, float qrow, std::uint32_t* buf) {
  const RasterState& st = *dc.st;
  // Only stage 0's coordinate set is read.
  const Sampler& smp = dc.samplers[0];
  int set = static_cast<int>(st.stages[0].tex_coord_index & 3);
  const Plane& pu = t.tex[set][0];
  const Plane& pv = t.tex[set][1];
  float urow = pu.Row(fy), vrow = pv.Row(fy);
  bool opaque_format = !D3DFormatHasAlpha(smp.format) || smp.opaque;
  bool opaque = opaque_format && (t.copy_mode == static_cast<int>(CopyMode::kIdentity) || (t.copy_mod >> 24) == 255);
  raster_simd::SpanCoords sc;
  if (smp.span) sc = {urow, pu.b, vrow, pv.b, qrow, t.q.b, t.perspective, pu.c, pv.c};
  if (t.samples != nullptr) {
    raster_simd::SpanTexture plain = smp.span_texture;
    plain.linear = smp.linear;
    auto sample = [&](int x0, int m, std::uint32_t* out) {
      SampleRowTexels(smp, plain, sc, t, pu, pv, urow, vrow, qrow, x0, m, out);
    };
    if (KeptSamplesRow(dc, t, y, xl, xr, sample, opaque, buf)) return;
  }
  // Kept only where rows repeat: a texel row (for LINEAR, a position in
  // 1/256 texel) over more than one target row.
  if (smp.span && !t.perspective && pv.b == 0.0f &&
      std::fabs(pv.c * static_cast<float>(smp.h)) * (smp.linear ? 256.0f : 1.0f) < 1.0f) {
    if (const std::uint32_t* kept = KeptUprightRow(dc, t, xl, xr, sc)) {
      WriteSpan(st, xl, y, kept, xr - xl + 1, opaque ? 0xFF000000u : 0u);
      return;
    }
  }
  raster_simd::SpanTexture tex = smp.span_texture;
  tex.linear = smp.linear;
  // Upright rows of a picture drawn enlarged or to scale keep the texel
  // rows they filter for the rest of the batch.
  const bool across = smp.span && smp.linear && !t.perspective && pv.b == 0.0f &&
                      std::fabs(pu.b * static_cast<float>(tex.w)) <= 1.0f;
  if (across) {
    tex.kept_batch = TexelsKeptBatch(dc);
    tex.wide = RowKernels().avx512;
    tex.wide_bytes = RowKernels().avx512_vbmi;
  }
  if (smp.span && t.copy_mode == static_cast<int>(CopyMode::kIdentity) && SamplesIntoTarget(st, smp, y, xl, xr)) {
    auto* dst = reinterpret_cast<std::uint32_t*>(st.target.bits + static_cast<std::ptrdiff_t>(y) * st.target.pitch);
    SampleSpan(tex, sc, xl, xr - xl + 1, dst + xl);
    return;
  }
  if (across && t.sampled_rows) {
    auto* dst = reinterpret_cast<std::uint32_t*>(st.target.bits + static_cast<std::ptrdiff_t>(y) * st.target.pitch);
    if (raster_simd::SampleRowSpanOntoAvx2(tex, sc, xl, xr - xl + 1, dst + xl, t.texel_form)) return;
  }
  if (smp.span && !opaque && BlendsOntoTarget(st, smp)) {
    const raster_simd::SpanBlend blend{t.copy_mode == static_cast<int>(CopyMode::kModulate), t.copy_mod,
                                       st.target.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u};
    auto* dst = reinterpret_cast<std::uint32_t*>(st.target.bits + static_cast<std::ptrdiff_t>(y) * st.target.pitch);
    if (RowKernels().avx512 ? raster_simd::SampleBlendSpanAvx512(tex, sc, xl, xr - xl + 1, blend, dst + xl)
                     : raster_simd::SampleBlendSpanAvx2(tex, sc, xl, xr - xl + 1, blend, dst + xl))
      return;
  }
  // The short rows of small particles added by their own colour: sampled,
  // modulated and added in one pass (a longer row keeps the row sampler).
  if (smp.span && !t.perspective && xr - xl < kShortAddRow && st.blend && st.src_blend == D3DBLEND_SRCCOLOR &&
      st.dst_blend == D3DBLEND_ONE && ApartFromTarget(st, smp)) {
    const raster_simd::SpanBlend blend{t.copy_mode == static_cast<int>(CopyMode::kModulate), t.copy_mod,
                                       st.target.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u};
    auto* dst = reinterpret_cast<std::uint32_t*>(st.target.bits + static_cast<std::ptrdiff_t>(y) * st.target.pitch);
    if (raster_simd::SampleAddSpanAvx2(tex, sc, xl, xr - xl + 1, blend, opaque ? 0xFF000000u : 0u, dst + xl))
      return;
  }
  for (int x0 = xl; x0 <= xr; x0 += kChunk) {
    int m = std::min(kChunk, xr - x0 + 1);
    if (smp.span && t.sampled_rows) {
      // Modulated and written in one pass.
      SampleSpan(tex, sc, x0, m, buf);
      auto* dst = reinterpret_cast<std::uint32_t*>(st.target.bits + static_cast<std::ptrdiff_t>(y) * st.target.pitch);
      raster_simd::TexelRowAvx2(dst + x0, buf, m, t.texel_form, nullptr);
      continue;
    }
    SampleRowTexels(smp, tex, sc, t, pu, pv, urow, vrow, qrow, x0, m, buf);
    if (t.copy_mode == static_cast<int>(CopyMode::kModulate)) ModulateRow(buf, buf, m, t.copy_mod, 0u);
    WriteSpan(st, x0, y, buf, m, opaque ? 0xFF000000u : 0u);
  }
}

void ShadeDiffuseRow(const DrawContext& dc, const Tri& t, int y, int xl, int xr, float qrow, const float crow[4], const float trow[4][2],
                     std::uint32_t* buf) {
  const RasterState& st = *dc.st;
  // Texel times diffuse colour, blended by source alpha: sampled, shaded
  // and blended onto the target a group of pixels at a time.
  const Sampler& smp = dc.samplers[0];
  if (t.diffuse_color == kFromProduct && t.diffuse_alpha == kFromProduct && smp.span && !t.perspective &&
      BlendsOntoTarget(st, smp)) {
    const int set = static_cast<int>(st.stages[0].tex_coord_index & 3);
    raster_simd::SpanTexture tex = smp.span_texture;
    tex.linear = smp.linear;
    const raster_simd::SpanCoords sc{trow[set][0], t.tex[set][0].b, trow[set][1], t.tex[set][1].b, qrow, t.q.b,
                                     false,        t.tex[set][0].c, t.tex[set][1].c};
    raster_simd::SpanDiffuse diffuse;
    for (int ch = 0; ch < 4; ++ch) {
      diffuse.row[ch] = crow[ch];
      diffuse.step[ch] = t.col[ch].b;
    }
    diffuse.dst_or = st.target.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
    auto* dst = reinterpret_cast<std::uint32_t*>(st.target.bits + static_cast<std::ptrdiff_t>(y) * st.target.pitch);
    if (raster_simd::SampleDiffuseBlendSpanAvx2(tex, sc, diffuse, xl, xr - xl + 1, dst + xl)) return;
  }
  DiffuseRow(dc, t, y, xl, xr, qrow, crow, trow, buf);
}

void ShadePixelsRow(const DrawContext& dc, const Tri& t, int y, int xl, int xr, float qrow, const float crow[4], const float trow[4][2],
                    std::uint32_t* buf) {
  const RasterState& st = *dc.st;
  bool program = st.program != RasterPixelProgram::kNone;
  for (int x0 = xl; x0 <= xr; x0 += kChunk) {
    int m = std::min(kChunk, xr - x0 + 1);
    for (int i = 0; i < m; ++i) {
      float fx = static_cast<float>(x0 + i);
      float inv = 1.0f;
      if (t.perspective) inv = 1.0f / t.q.At(qrow, fx);
      float tc[4][2];
      for (int s = 0; s < 4; ++s)
        for (int k = 0; k < 2; ++k) tc[s][k] = t.tex[s][k].At(trow[s][k], fx) * inv;
      if (program) {
        buf[i] = RunProgram(dc, tc);
        continue;
      }
      std::uint32_t diffuse = t.color;
      if (!t.const_color)
        diffuse = Pack(RoundChannel(t.col[0].At(crow[0], fx) * inv), RoundChannel(t.col[1].At(crow[1], fx) * inv),
                       RoundChannel(t.col[2].At(crow[2], fx) * inv), RoundChannel(t.col[3].At(crow[3], fx) * inv));
      buf[i] = RunStages(dc, diffuse, tc);
    }
    WriteSpan(st, x0, y, buf, m, 0u);
  }
}

}  // namespace

void ShadeRow(const DrawContext& dc, const Tri& t, int y, int xl, int xr, std::uint32_t* buf) {
  if (t.copy && CopyRow(dc, t, y, xl, xr, buf)) return;
  if (t.program_rows.usable) return ShadeProgramRow(dc, t, y, xl, xr, buf);
  if (t.streak_rows) return ShadeStreakRow(dc, t, y, xl, xr, buf);
  if (t.solid) return ShadeSolidRow(dc, t, y, xl, xr, buf);
  const float fy = static_cast<float>(y);
  const float qrow = t.q.Row(fy);
  if (t.simple) return ShadeSimpleRow(dc, t, y, xl, xr, fy, qrow, buf);
  float crow[4], trow[4][2];
  for (int ch = 0; ch < 4; ++ch) crow[ch] = t.col[ch].Row(fy);
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < 2; ++k) trow[s][k] = t.tex[s][k].Row(fy);
  if (t.diffuse_rows) return ShadeDiffuseRow(dc, t, y, xl, xr, qrow, crow, trow, buf);
  if (t.mask_rows.usable && MaskRows(dc, t, y, xl, xr, trow, buf)) return;
  if (t.stage_rows && StageRows(dc, t, y, xl, xr, trow, buf)) return;
  ShadePixelsRow(dc, t, y, xl, xr, qrow, crow, trow, buf);
}

}  // namespace platform::raster

namespace platform {

void SampledTexels::Reset(int left, int top, int right, int bottom, std::size_t triangles) {
  left_ = left;
  top_ = top;
  width_ = std::max(0, right - left);
  height_ = std::max(0, bottom - top);
  layers_.resize(triangles);
  const std::size_t pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  for (Layer& l : layers_) {
    if (l.size != pixels) {
      l.texels = std::make_unique_for_overwrite<std::uint32_t[]>(pixels);
      l.size = pixels;
    }
    l.held.assign(static_cast<std::size_t>(height_), {0, -1});
  }
}

const std::uint32_t* SampledTexels::Row(std::size_t k, int y, int xl, int xr, std::uint32_t** fill) {
  *fill = nullptr;
  if (k >= layers_.size() || y < top_ || y >= top_ + height_ || xl < left_ || xr >= left_ + width_ || xr < xl)
    return nullptr;
  Layer& l = layers_[k];
  const std::size_t row = static_cast<std::size_t>(y - top_);
  std::uint32_t* at = l.texels.get() + row * static_cast<std::size_t>(width_) + static_cast<std::size_t>(xl - left_);
  const std::pair<int, int>& h = l.held[row];
  if (xl >= h.first && xr <= h.second) return at;
  *fill = at;
  return nullptr;
}

void SampledTexels::Held(std::size_t k, int y, int xl, int xr) {
  std::pair<int, int>& h = layers_[k].held[static_cast<std::size_t>(y - top_)];
  // The columns held stay one range: joined where they meet, else these.
  if (h.first <= h.second && xl <= h.second + 1 && xr + 1 >= h.first)
    h = {std::min(h.first, xl), std::max(h.second, xr)};
  else
    h = {xl, xr};
}

std::int64_t SampledTexels::Size() const {
  return std::int64_t{width_} * height_ * static_cast<std::int64_t>(layers_.size());
}

std::uint64_t D3DSampledTexelsReusedCount() { return raster::g_samples_reused.load(); }

}  // namespace platform
