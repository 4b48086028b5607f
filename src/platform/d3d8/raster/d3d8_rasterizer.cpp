// The software rasteriser.
//
// Coverage: Direct3D 8 rules. Pixel centres sit at integer coordinates;
// vertices are snapped to 1/256 pixel; a pixel is drawn when its centre is
// inside the triangle, or exactly on a top or left edge (top-left rule), so
// triangles that share an edge never both draw, nor both miss, a pixel on it.
//
// Colour rounding (every step works on 8-bit channels 0..255):
// - diffuse: interpolated as a float, then rounded to nearest (x + 0.5,
//   truncated) and clamped;
// - MODULATE and every blend product: round(a * b / 255), computed exactly as
//   t = a * b + 128, (t + (t >> 8)) >> 8;
// - blending: round(src * srcFactor / 255) + round(dst * dstFactor / 255),
//   each product rounded on its own, the sum clamped to 255;
// - LINEAR filtering: the sample position (s * size - 0.5) is rounded to
//   1/256 texel (halves upwards); with fractions fx, fy in 0..255 a channel is
//   (c00 (256 - fx) (256 - fy) + c10 fx (256 - fy) + c01 (256 - fx) fy +
//   c11 fx fy + 32768) >> 16, so a position on a texel centre reads it exactly;
// - pixel programs compute in floats clamped to [-1, 1] at every register
//   write; their result is clamped to [0, 1] and rounded to nearest 8-bit.
// Writing keeps the top bits of each channel for the smaller formats.
#include "platform/d3d8/raster/d3d8_rasterizer.h"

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

#include "platform/d3d8/raster/d3d8_rasterizer_internal.h"

namespace platform {

using namespace raster;

namespace {

// Whether every texel stage 0 reads with a weight for the pixels of rect
// (covered by the draw's triangles) holds alpha 255. Each triangle's
// coordinates are affine, so they lie between their values at the rect's
// corner pixels; POINT reads the texel under a coordinate, LINEAR the two
// around it less half a texel, the second with no weight when the position
// falls on a texel. A picture with unused texels beside the part drawn (the
// last tiles of a large picture) is then opaque where it is read.
bool PictureOpaqueWhereRead(const RasterState& st, const Sampler& smp, const PreparedDraw& d, const RECT& rect) {
  if (smp.format != D3DFMT_A8R8G8B8 || smp.bits == nullptr) return false;
  const int set = StageSet(st, 0);
  double lo[2] = {1.0e300, 1.0e300}, hi[2] = {-1.0e300, -1.0e300};
  const double size[2] = {static_cast<double>(smp.w), static_cast<double>(smp.h)};
  for (const Tri& t : d.tris) {
    if (t.perspective) return false;
    for (const LONG y : {rect.top, rect.bottom - 1})
      for (const LONG x : {rect.left, rect.right - 1})
        for (int k = 0; k < 2; ++k) {
          const Plane& p = t.tex[set][k];
          const double v = (static_cast<double>(p.a) + static_cast<double>(p.b) * x + static_cast<double>(p.c) * y) *
                           size[k];
          if (!std::isfinite(v) || std::fabs(v) > 1.0e6) return false;
          lo[k] = std::min(lo[k], v);
          hi[k] = std::max(hi[k], v);
        }
  }
  int first[2], last[2];
  for (int k = 0; k < 2; ++k) {
    // A margin for the shading's single-precision steps, well below the
    // half of 1/256 texel that rounds a LINEAR position: a position on a
    // texel stays there, giving the next one no weight.
    const double margin = 1.0 / 4096 + 4.0e-7 * std::max(std::fabs(lo[k]), std::fabs(hi[k]));
    const double a = lo[k] - margin, b = hi[k] + margin;
    const double p_lo = std::floor((a - 0.5) * 256.0 + 0.5), p_hi = std::floor((b - 0.5) * 256.0 + 0.5);
    first[k] = static_cast<int>(std::min(std::floor(a), std::floor(p_lo / 256.0)));
    last[k] = static_cast<int>(std::max(std::floor(b), std::ceil(p_hi / 256.0)));
  }
  // Wrapped addressing reads other texels once past an edge.
  if (smp.wrap_u && (first[0] < 0 || last[0] >= smp.w)) return false;
  if (smp.wrap_v && (first[1] < 0 || last[1] >= smp.h)) return false;
  const int x0 = std::clamp(first[0], 0, smp.w - 1), x1 = std::clamp(last[0], 0, smp.w - 1);
  const int y0 = std::clamp(first[1], 0, smp.h - 1), y1 = std::clamp(last[1], 0, smp.h - 1);
  for (int y = y0; y <= y1; ++y) {
    const BYTE* row = smp.bits + static_cast<std::ptrdiff_t>(y) * smp.pitch;
    for (int x = x0; x <= x1; ++x)
      if (row[static_cast<std::ptrdiff_t>(x) * 4 + 3] != 255) return false;
  }
  return true;
}

}  // namespace

bool RasterOpaqueRect(const RasterState& state, const RasterVertex* vertices, const std::uint32_t* indices,
                      std::size_t triangle_count, RECT* rect) {
  // A quad at most: the pictures and windows of a scene.
  if (triangle_count == 0 || triangle_count > 2) return false;
  thread_local std::unique_ptr<PreparedState> ps_memory = std::make_unique<PreparedState>();
  thread_local PreparedDraw d;
  PreparedState& ps = *ps_memory;
  if (!PrepareState(state, &ps) || !PrepareTriangles(ps, vertices, indices, triangle_count, &d)) return false;
  const Replacing replacing = ReplacingBlend(ps.st);
  const Sampler& smp = ps.dc.samplers[0];
  const bool picture_opaque = !smp.present || !D3DFormatHasAlpha(smp.format) || smp.opaque;
  bool read_picture = false;  // whether the texels read must be looked at
  SpanWalker walkers[2];
  for (std::size_t i = 0; i < d.tris.size(); ++i) {
    const Overwrites over = TriOverwrites(replacing, d.tris[i]);
    if (over == Overwrites::kNo) return false;
    if (over == Overwrites::kIfPictureOpaque && !picture_opaque) read_picture = true;
    walkers[i] = SpanWalker(d.tris[i], d.tris[i].y0);
  }
  // Each row's pixels as the rows are drawn: the rectangle is the columns
  // every row covers in one piece.
  std::int64_t left = ps.st.clip.left, right = ps.st.clip.right - 1;
  for (int y = d.top; y <= d.bottom; ++y) {
    std::int64_t span[2][2];
    int spans = 0;
    for (std::size_t i = 0; i < d.tris.size(); ++i) {
      const Tri& t = d.tris[i];
      if (y < t.y0 || y > t.y1) continue;
      std::int64_t xl = ps.st.clip.left, xr = ps.st.clip.right - 1;
      if (!walkers[i].Next(&xl, &xr)) continue;
      span[spans][0] = xl;
      span[spans][1] = xr;
      ++spans;
    }
    if (spans == 0) return false;
    std::int64_t lo = span[0][0], hi = span[0][1];
    if (spans == 2) {
      // Two pieces make one only where they touch or overlap.
      if (span[1][0] > hi + 1 || span[1][1] < lo - 1) return false;
      lo = std::min(lo, span[1][0]);
      hi = std::max(hi, span[1][1]);
    }
    left = std::max(left, lo);
    right = std::min(right, hi);
    if (left > right) return false;
  }
  const RECT covered{static_cast<LONG>(left), d.top, static_cast<LONG>(right + 1), d.bottom + 1};
  if (read_picture && !PictureOpaqueWhereRead(ps.st, smp, d, covered)) return false;
  *rect = covered;
  return true;
}

namespace {

// A rectangle of a picture's texels that all hold alpha 0, found within
// the texels *x0..*x1, *y0..*y1 (inside the picture) by trimming the edge
// with the largest share of other alphas until none is left within (a
// frame's open middle). False when nothing is left.
bool ClearTexels(const Sampler& smp, int* x0, int* y0, int* x1, int* y1) {
  // Texels counted from the corner (ox, oy) of the part looked at: only the
  // texels the draw reads are read here.
  const int ox = *x0, oy = *y0, w = *x1 - *x0 + 1, h = *y1 - *y0 + 1;
  if (w <= 0 || h <= 0 || static_cast<std::int64_t>(w) * h > 1024 * 1024) return false;
  // Sums over the texels above and to the left of each of the ones not clear.
  thread_local std::vector<std::uint32_t> sums;
  const std::size_t W = static_cast<std::size_t>(w) + 1;
  sums.assign(W * (static_cast<std::size_t>(h) + 1), 0);
  for (int y = 0; y < h; ++y) {
    const BYTE* row = smp.bits + static_cast<std::ptrdiff_t>(y + oy) * smp.pitch + static_cast<std::ptrdiff_t>(ox) * 4;
    std::uint32_t run = 0;
    for (int x = 0; x < w; ++x) {
      run += row[static_cast<std::ptrdiff_t>(x) * 4 + 3] != 0;
      sums[(static_cast<std::size_t>(y) + 1) * W + static_cast<std::size_t>(x) + 1] =
          sums[static_cast<std::size_t>(y) * W + static_cast<std::size_t>(x) + 1] + run;
    }
  }
  auto count = [&](int a, int b, int c, int d) {  // texels a..c, b..d of the part
    return sums[(static_cast<std::size_t>(d) + 1) * W + static_cast<std::size_t>(c) + 1] -
           sums[static_cast<std::size_t>(b) * W + static_cast<std::size_t>(c) + 1] -
           sums[(static_cast<std::size_t>(d) + 1) * W + static_cast<std::size_t>(a)] +
           sums[static_cast<std::size_t>(b) * W + static_cast<std::size_t>(a)];
  };
  int l = 0, t = 0, r = w - 1, b = h - 1;
  while (l <= r && t <= b && count(l, t, r, b) != 0) {
    const double across = r - l + 1, down = b - t + 1;
    const double share[4] = {count(l, t, r, t) / across, count(l, b, r, b) / across, count(l, t, l, b) / down,
                             count(r, t, r, b) / down};
    const int worst = static_cast<int>(std::max_element(share, share + 4) - share);
    if (worst == 0) ++t;
    else if (worst == 1) --b;
    else if (worst == 2) ++l;
    else --r;
  }
  if (l > r || t > b) return false;
  *x0 = ox + l;
  *y0 = oy + t;
  *x1 = ox + r;
  *y1 = oy + b;
  return true;
}

// Whether the stage set makes a pixel's alpha 0 wherever the picture's texels
// read are 0: stage 0 modulating or selecting the picture's alpha, and no
// further stage.
bool AlphaFromPicture(const RasterState& st) {
  const RasterStage& s = st.stages[0];
  if (!s.has_texture || s.sampler.format != D3DFMT_A8R8G8B8) return false;
  if (st.stage_limit > 1 && st.stages[1].color_op != D3DTOP_DISABLE) return false;
  switch (s.alpha_op) {
    case D3DTOP_MODULATE: return s.alpha_arg1 == D3DTA_TEXTURE || s.alpha_arg2 == D3DTA_TEXTURE;
    case D3DTOP_SELECTARG1: return s.alpha_arg1 == D3DTA_TEXTURE;
    case D3DTOP_SELECTARG2: return s.alpha_arg2 == D3DTA_TEXTURE;
    default: return false;
  }
}

// The texels POINT or LINEAR may read at texel position v (see
// PictureOpaqueWhereRead), within [lo, hi] of a picture `size` wide; false
// when they cannot be told or lie outside.
bool ReadWithin(double v, int size, bool wrap, int lo, int hi) {
  if (!std::isfinite(v) || std::fabs(v) > 1.0e6) return false;
  const double margin = 1.0 / 4096 + 4.0e-7 * std::fabs(v);
  const double a = v - margin, b = v + margin;
  const double p_lo = std::floor((a - 0.5) * 256.0 + 0.5), p_hi = std::floor((b - 0.5) * 256.0 + 0.5);
  int first = static_cast<int>(std::min(std::floor(a), std::floor(p_lo / 256.0)));
  int last = static_cast<int>(std::max(std::floor(b), std::ceil(p_hi / 256.0)));
  if (wrap && (first < 0 || last >= size)) return false;
  first = std::clamp(first, 0, size - 1);
  last = std::clamp(last, 0, size - 1);
  return first >= lo && last <= hi;
}

}  // namespace

bool RasterClearRect(const RasterState& state, const RasterVertex* vertices, const std::uint32_t* indices,
                     std::size_t triangle_count, RECT* rect) {
  // A quad at most, blended by its source alpha over a 32-bit target.
  if (triangle_count == 0 || triangle_count > 2) return false;
  if (state.program != RasterPixelProgram::kNone || !state.blend || state.src_blend != D3DBLEND_SRCALPHA ||
      (state.dst_blend != D3DBLEND_INVSRCALPHA && state.dst_blend != D3DBLEND_ONE) ||
      (state.target.format != D3DFMT_A8R8G8B8 && state.target.format != D3DFMT_X8R8G8B8) || !AlphaFromPicture(state))
    return false;
  thread_local std::unique_ptr<PreparedState> ps_memory = std::make_unique<PreparedState>();
  thread_local PreparedDraw d;
  PreparedState& ps = *ps_memory;
  if (!PrepareState(state, &ps) || !PrepareTriangles(ps, vertices, indices, triangle_count, &d) || d.tris.empty())
    return false;
  const Sampler& smp = ps.dc.samplers[0];
  if (!smp.present || smp.bits == nullptr || smp.format != D3DFMT_A8R8G8B8) return false;
  const int set = StageSet(ps.st, 0);
  // Upright: across the rows only u changes, down the columns only v.
  for (const Tri& t : d.tris)
    if (t.perspective || t.tex[set][0].c != 0.0f || t.tex[set][1].b != 0.0f) return false;
  // The texels the draw's box reads, at most, to look for clear ones in.
  int first[2], last[2];
  for (int k = 0; k < 2; ++k) {
    double lo = 1.0e300, hi = -1.0e300;
    const int size = k == 0 ? smp.w : smp.h;
    for (const Tri& t : d.tris)
      for (const int p : {k == 0 ? d.left : d.top, k == 0 ? d.right : d.bottom}) {
        const Plane& pl = t.tex[set][k];
        const double v = (static_cast<double>(pl.a) + (k == 0 ? static_cast<double>(pl.b) : static_cast<double>(pl.c)) * p) * size;
        if (!std::isfinite(v) || std::fabs(v) > 1.0e6) return false;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    first[k] = std::clamp(static_cast<int>(std::floor(lo)) - 1, 0, size - 1);
    last[k] = std::clamp(static_cast<int>(std::floor(hi)) + 1, 0, size - 1);
  }
  int tx0 = first[0], ty0 = first[1], tx1 = last[0], ty1 = last[1];
  if (!ClearTexels(smp, &tx0, &ty0, &tx1, &ty1)) return false;
  // The columns and rows whose pixels read only those texels, in every
  // triangle (u and v grow or fall steadily, so each makes one run).
  auto run = [&](int from, int to, int k, int size, bool wrap, int lo, int hi, int* a, int* b) {
    *a = INT32_MAX;
    *b = INT32_MIN;
    int found = 0;
    for (int p = from; p <= to; ++p) {
      bool ok = true;
      for (const Tri& t : d.tris) {
        const Plane& pl = t.tex[set][k];
        const double v = (static_cast<double>(pl.a) + (k == 0 ? static_cast<double>(pl.b) : static_cast<double>(pl.c)) * p) *
                         size;
        ok = ok && ReadWithin(v, size, wrap, lo, hi);
      }
      if (!ok) continue;
      *a = std::min(*a, p);
      *b = std::max(*b, p);
      ++found;
    }
    // The positions are steady, so the ones that read clear texels make one run.
    return *a <= *b && found == *b - *a + 1;
  };
  int x0, x1, y0, y1;
  if (!run(std::max(d.left, static_cast<int>(ps.st.clip.left)), std::min(d.right, static_cast<int>(ps.st.clip.right) - 1), 0,
           smp.w, smp.wrap_u, tx0, tx1, &x0, &x1) ||
      !run(std::max(d.top, static_cast<int>(ps.st.clip.top)), std::min(d.bottom, static_cast<int>(ps.st.clip.bottom) - 1), 1,
           smp.h, smp.wrap_v, ty0, ty1, &y0, &y1))
    return false;
  *rect = RECT{x0, y0, x1 + 1, y1 + 1};
  return true;
}

void RasterFillRect(const RasterSurface& target, const RECT& rect, D3DCOLOR color) {
  int bpp = D3DFormatBytes(target.format);
  if (target.bits == nullptr || bpp == 0) return;
  LONG l = std::max<LONG>(rect.left, 0), t = std::max<LONG>(rect.top, 0);
  LONG r = std::min<LONG>(rect.right, target.width), b = std::min<LONG>(rect.bottom, target.height);
  if (l >= r || t >= b) return;
  BYTE pattern[4];
  texel::WritePixel(target.format, pattern, color);
  for (LONG y = t; y < b; ++y) {
    BYTE* p = target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch + static_cast<std::ptrdiff_t>(l) * bpp;
    if (bpp == 4) {
      std::uint32_t v;
      std::memcpy(&v, pattern, 4);
      auto* q = reinterpret_cast<std::uint32_t*>(p);
      LONG x = 0;
#if defined(__SSE2__)
      // Four pixels a store: a clear of the screen is a large part of a
      // frame of small draws.
      const __m128i four = _mm_set1_epi32(static_cast<int>(v));
      for (; x + 4 <= r - l; x += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(q + x), four);
#endif
      std::fill(q + x, q + (r - l), v);
    } else {
      for (LONG x = l; x < r; ++x, p += bpp) std::memcpy(p, pattern, static_cast<std::size_t>(bpp));
    }
  }
}

}  // namespace platform
