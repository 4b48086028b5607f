#include "platform/d3d8/reuse/d3d8_frame_reuse.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <unordered_map>

#include "platform/d3d8/d3d8_device.h"
#include "platform/d3d8/d3d8_fast_path_hooks.h"
#include "platform/d3d8/raster/d3d8_rasterizer_internal.h"

namespace platform {
namespace {

std::atomic<bool> g_reuse{true};
alignas(64) std::atomic<std::uint64_t> g_version{0};
alignas(64) std::atomic<std::uint64_t> g_rows{0};
alignas(64) std::atomic<std::uint64_t> g_stood{0};
std::atomic<bool> g_moved{true};
alignas(64) std::atomic<std::uint64_t> g_span_pixels{0};

bool SameSurface(const RasterSurface& a, const RasterSurface& b) {
  return a.bits == b.bits && a.pitch == b.pitch && a.width == b.width && a.height == b.height &&
         a.format == b.format;
}

bool SameSampler(const RasterSampler& a, const RasterSampler& b) {
  return a.bits == b.bits && a.pitch == b.pitch && a.width == b.width && a.height == b.height &&
         a.format == b.format && a.address_u == b.address_u && a.address_v == b.address_v &&
         a.min_filter == b.min_filter && a.mag_filter == b.mag_filter;
  // opaque and translucent only pick a quicker way to the same pixels: a
  // picture found opaque between two frames keeps the rows of the first.
}

bool SameStage(const RasterStage& a, const RasterStage& b) {
  return a.color_op == b.color_op && a.color_arg1 == b.color_arg1 && a.color_arg2 == b.color_arg2 &&
         a.alpha_op == b.alpha_op && a.alpha_arg1 == b.alpha_arg1 && a.alpha_arg2 == b.alpha_arg2 &&
         a.tex_coord_index == b.tex_coord_index && a.has_texture == b.has_texture && SameSampler(a.sampler, b.sampler);
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Bit patterns, so that NaNs compare equal to themselves and -0 differs from 0
// (no bytes: the empty vertices of a draw beside the target, maybe null).
bool SameBits(const void* a, const void* b, std::size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

// A field added to the state (or its stages and samplers) must be compared
// below; these sizes stop the build until it is.
static_assert(sizeof(RasterSampler) == 48 && sizeof(RasterStage) == 80 && sizeof(RasterState) == 856,
              "compare every field of RasterState");
static_assert(sizeof(RasterVertex) == sizeof(float) * 16, "vertices compare as bits");

bool SameState(const RasterState& a, const RasterState& b) {
  if (!SameSurface(a.target, b.target) || !SameRect(a.clip, b.clip) || a.cull != b.cull || a.blend != b.blend ||
      a.src_blend != b.src_blend || a.dst_blend != b.dst_blend || a.texture_factor != b.texture_factor ||
      a.stage_limit != b.stage_limit || a.program != b.program)
    return false;
  for (int s = 0; s < 8; ++s)
    if (!SameStage(a.stages[s], b.stages[s])) return false;
  // Only a pixel program reads its constants and tap bounds: a transition's
  // level left in them must not make the scenes drawn before it differ.
  if (a.program == RasterPixelProgram::kNone) return true;
  return SameBits(a.ps_const, b.ps_const, sizeof(a.ps_const)) && SameBits(a.tap_min, b.tap_min, sizeof(a.tap_min)) &&
         SameBits(a.tap_max, b.tap_max, sizeof(a.tap_max));
}

}  // namespace

void SetD3DFrameReuse(bool on) { g_reuse = on; }
bool D3DFrameReuse() { return g_reuse.load(); }

std::uint64_t D3DKeptRowsDrawnCount() { return g_rows.load(); }
void CountKeptRowsDrawn(int rows) { g_rows.fetch_add(static_cast<std::uint64_t>(rows), std::memory_order_relaxed); }
std::uint64_t D3DKeptPixelsStoodCount() { return g_stood.load(); }
void CountKeptPixelsStood(std::uint64_t pixels) { g_stood.fetch_add(pixels, std::memory_order_relaxed); }
void SetD3DMovedPictureDamage(bool on) { g_moved = on; }
bool D3DMovedPictureDamage() { return g_moved.load(std::memory_order_relaxed); }
std::uint64_t D3DKeptSpanPixelsDrawnCount() { return g_span_pixels.load(); }
void CountKeptSpanPixelsDrawn(std::uint64_t pixels) { g_span_pixels.fetch_add(pixels, std::memory_order_relaxed); }

std::uint64_t NextSurfaceVersion() { return g_version.fetch_add(1, std::memory_order_relaxed) + 1; }

void SetRecordedDrawRows(RecordedDraw* d, int target_height) {
  const int target_width = d->state.target.width;
  const RECT& r = d->fill ? d->rect : d->state.clip;
  int top = static_cast<int>(std::clamp<LONG>(r.top, 0, target_height));
  int bottom = static_cast<int>(std::clamp<LONG>(r.bottom, 0, target_height));
  int left = static_cast<int>(std::clamp<LONG>(r.left, 0, target_width));
  int right = static_cast<int>(std::clamp<LONG>(r.right, 0, target_width));
  if (!d->fill) {
    // The rows and columns between the vertices, with a pixel's margin for
    // rounding; any vertex off the usable range keeps the whole clip.
    auto usable = [](float v) { return std::isfinite(v) && std::fabs(v) <= 1.0e6f; };
    float lo = 0, hi = 0, x_lo = 0, x_hi = 0;
    bool first = true, rows = true, columns = true;
    for (std::uint32_t i : d->indices) {
      if (i >= d->vertices.size()) {
        rows = columns = false;
        break;
      }
      const float x = d->vertices[i].x, y = d->vertices[i].y;
      rows = rows && usable(y);
      columns = columns && usable(x);
      if (!rows) break;
      lo = first ? y : std::min(lo, y);
      hi = first ? y : std::max(hi, y);
      if (columns) {
        x_lo = first ? x : std::min(x_lo, x);
        x_hi = first ? x : std::max(x_hi, x);
      }
      first = false;
    }
    if (rows && !first) {
      top = std::max(top, static_cast<int>(std::floor(lo)) - 2);
      bottom = std::min(bottom, static_cast<int>(std::ceil(hi)) + 2);
    }
    if (rows && columns && !first) {
      left = std::max(left, static_cast<int>(std::floor(x_lo)) - 2);
      right = std::min(right, static_cast<int>(std::ceil(x_hi)) + 2);
    }
  }
  d->top = top;
  d->bottom = std::max(top, bottom);
  d->left = left;
  d->right = std::max(left, right);
}

bool SameRecordedDraw(const RecordedDraw& a, const RecordedDraw& b) {
  if (a.fill != b.fill) return false;
  if (a.fill) return SameRect(a.rect, b.rect) && a.color == b.color;
  return a.textures == b.textures && a.versions == b.versions && a.indices == b.indices &&
         a.vertices.size() == b.vertices.size() &&
         SameBits(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(RasterVertex)) &&
         SameState(a.state, b.state);
}

bool SameSampledDraw(const RecordedDraw& a, const RecordedDraw& b) {
  if (a.fill || b.fill || a.textures != b.textures || a.versions != b.versions || a.indices != b.indices ||
      a.vertices.size() != b.vertices.size() || !SameState(a.state, b.state))
    return false;
  for (std::size_t i = 0; i < a.vertices.size(); ++i) {
    const RasterVertex &p = a.vertices[i], &q = b.vertices[i];
    if (!SameBits(&p.x, &q.x, sizeof(float) * 4) || !SameBits(p.tex, q.tex, sizeof(p.tex))) return false;
  }
  return true;
}

std::uint64_t D3DSurfaceVersion(IDirect3DSurface8* surface) {
  auto* s = dynamic_cast<Surface8*>(surface);
  return s != nullptr ? s->Version() : 0;
}

}  // namespace platform

// ---- Moved pictures ---------------------------------------------------------

namespace platform {
namespace {

using raster::Overwrites;
using raster::Tri;

constexpr int kTile = 8;   // target pixels a side of the tiles damage is decided by
constexpr int kBlock = 4;  // picture texels a side of the blocks of the colour tables

// Where a picture holds one colour: its 4 x 4 texel blocks, and for each
// block the side of the largest square of blocks from it rightwards and
// down that holds one colour (at most 255), so that any rectangle of blocks
// is answered from a square or a few. Beside the side, each block names its
// colour in a short palette of the picture (the first 255 colours met): two
// bytes a block keep the tables of all the pictures on a screen small, and
// a question mostly reads one of them.
struct PictureBlocks {
  static constexpr int kMaxSquare = 255;
  static constexpr int kUnnamed = 255;  // a colour past the palette: see colour
  std::uint64_t version = 0;
  int w = 0, h = 0;
  int bw = 0, bh = 0;
  std::vector<std::uint32_t> colour;  // of each block (its first texel's)
  // The square's side (0 for a block of several colours) in the low byte,
  // the colour's place in palette (or kUnnamed) in the high one.
  std::vector<std::uint16_t> block;
  std::array<std::uint32_t, kUnnamed> palette{};
  std::uint64_t used = 0;
  // At least a quarter of its blocks hold one colour, as do their right and
  // lower neighbours: a busier picture is not worth following.
  bool plain = false;

  void Build(const RasterSampler& s, std::uint64_t v) {
    version = v;
    w = s.width;
    h = s.height;
    bw = (w + kBlock - 1) / kBlock;
    bh = (h + kBlock - 1) / kBlock;
    const std::uint32_t alpha_or = s.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
    colour.assign(static_cast<std::size_t>(bw) * bh, 0);
    std::vector<char> several(static_cast<std::size_t>(bw) * bh, 0);
    for (int y = 0; y < h; ++y) {
      const BYTE* row = s.bits + static_cast<std::ptrdiff_t>(y) * s.pitch;
      const std::size_t base = static_cast<std::size_t>(y / kBlock) * bw;
      for (int x = 0; x < w; ++x) {
        std::uint32_t c;
        std::memcpy(&c, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
        c |= alpha_or;
        const std::size_t b = base + static_cast<std::size_t>(x / kBlock);
        if (y % kBlock == 0 && x % kBlock == 0)
          colour[b] = c;
        else if (colour[b] != c)
          several[b] = 1;
      }
    }
    std::size_t plain_blocks = 0;
    block.assign(static_cast<std::size_t>(bw) * bh, 0);
    std::unordered_map<std::uint32_t, int> named;
    // From the last block back: a block of one colour starts a square one
    // larger than the smallest of those its right, lower and diagonal
    // neighbours start in its colour (none for a neighbour of another).
    for (int by = bh - 1; by >= 0; --by)
      for (int bx = bw - 1; bx >= 0; --bx) {
        const std::size_t b = static_cast<std::size_t>(by) * bw + bx;
        const bool has_right = bx + 1 < bw, has_down = by + 1 < bh;
        const bool r = has_right && (several[b + 1] || colour[b + 1] != colour[b]);
        const bool d = has_down && (several[b + bw] || colour[b + bw] != colour[b]);
        plain_blocks += !several[b] && !r && !d;
        if (several[b]) continue;
        auto from = [&](bool there, std::size_t n) { return there && colour[n] == colour[b] ? block[n] & 0xFF : 0; };
        const int inner = std::min({from(has_right, b + 1), from(has_down, b + bw),
                                    from(has_right && has_down, b + bw + 1)});
        int name = kUnnamed;
        if (auto it = named.find(colour[b]); it != named.end()) {
          name = it->second;
        } else if (named.size() < kUnnamed) {
          name = static_cast<int>(named.size());
          palette[static_cast<std::size_t>(name)] = colour[b];
          named.emplace(colour[b], name);
        }
        block[b] = static_cast<std::uint16_t>(name << 8 | std::min(inner + 1, kMaxSquare));
      }
    plain = plain_blocks * 4 >= static_cast<std::size_t>(bw) * bh;
  }
  // The block table fetched into the cache before a run's questions: they
  // walk it along the picture's turn, one miss after another, and a frame's
  // drawing has pushed it out of the cache since the last run.
  void Fetch() const {
    const char* p = reinterpret_cast<const char*>(block.data());
    const char* const end = p + block.size() * sizeof(block[0]);
    for (; p < end; p += 64) __asm__ volatile("prefetcht0 %0" : : "m"(*p));
  }
  std::uint32_t ColourOf(std::size_t b, std::uint16_t e) const {
    return e >> 8 != kUnnamed ? palette[e >> 8] : colour[b];
  }
  // Whether blocks bx0..bx1 - 1, by0..by1 - 1 (inside the picture) hold one
  // colour, *c.
  [[gnu::always_inline]] bool OneColour(int bx0, int by0, int bx1, int by1, std::uint32_t* c) const {
    const std::size_t corner = static_cast<std::size_t>(by0) * bw + bx0;
    const std::uint16_t e = block[corner];
    const int side = e & 0xFF;
    const std::uint32_t first = ColourOf(corner, e);
    if (side < std::max(bx1 - bx0, by1 - by0)) {
      // Squares of the shorter side across the rectangle, the last of each
      // row and column against its far edge, each of the corner's colour.
      const int k = std::min({bx1 - bx0, by1 - by0, kMaxSquare});
      if (side < k) return false;
      for (int y = by0;; y += k) {
        const int sy = std::min(y, by1 - k);
        for (int x = bx0;; x += k) {
          const int sx = std::min(x, bx1 - k);
          const std::size_t at = static_cast<std::size_t>(sy) * bw + sx;
          const std::uint16_t f = block[at];
          if ((f & 0xFF) < k || ColourOf(at, f) != first) return false;
          if (sx == bx1 - k) break;
        }
        if (sy == by1 - k) break;
      }
    }
    *c = first;
    return true;
  }
};

// A tile of a group in one run: not reached, written with one colour, or
// anything else.
enum TileState : std::uint8_t { kUntouched, kSolid, kMixed };

// What a group of draws does in one run: the pixels it covers, row by row,
// and its tiles.
struct GroupRun {
  std::size_t first = 0, last = 0;  // the draws [first, last)
  RowSpans rows;                    // the covered pixels
  int tile_x = 0, tile_y = 0, tiles_wide = 0, tiles_high = 0;
  std::vector<std::uint8_t> state;
  std::vector<std::uint32_t> colour;
};

// The texel position of stage 0 at pixel (x, y) of one triangle (or of the
// triangles of a draw that share it): s0 + sx x + sy y, t0 + tx x + ty y.
struct TexelMap {
  double s0, sx, sy, t0, tx, ty;
  // The same by pairs, s then t, as the questions take them.
  double st0[2], st_x[2], st_y[2];
  const PictureBlocks* blocks;
  bool wrap_u, wrap_v;
  // The picture's last texel on each axis, s then t, twice; and all ones on
  // the axes that wrap.
  std::int32_t last[4], wraps[4];
  bool opaque_only;  // the texels must be opaque for the pixel not to show what lies below
};

bool Usable(float v) { return std::isfinite(v) && std::fabs(v) <= 1.0e6f; }

// The affine map through three vertices (pixel centres at integers).
bool MapThrough(const RasterVertex* v[3], int set, int w, int h, TexelMap* m) {
  const double x0 = v[0]->x, y0 = v[0]->y;
  const double ax = v[1]->x - x0, ay = v[1]->y - y0, bx = v[2]->x - x0, by = v[2]->y - y0;
  const double det = ax * by - bx * ay;
  if (!(std::fabs(det) > 1.0e-6)) return false;
  auto solve = [&](double p0, double p1, double p2, double* c0, double* cx, double* cy) {
    const double da = p1 - p0, db = p2 - p0;
    *cx = (da * by - db * ay) / det;
    *cy = (ax * db - bx * da) / det;
    *c0 = p0 - *cx * x0 - *cy * y0;
  };
  for (int k = 0; k < 3; ++k)
    if (!Usable(v[k]->tex[set][0]) || !Usable(v[k]->tex[set][1])) return false;
  solve(double{v[0]->tex[set][0]} * w, double{v[1]->tex[set][0]} * w, double{v[2]->tex[set][0]} * w, &m->s0, &m->sx,
        &m->sy);
  solve(double{v[0]->tex[set][1]} * h, double{v[1]->tex[set][1]} * h, double{v[2]->tex[set][1]} * h, &m->t0, &m->tx,
        &m->ty);
  m->st0[0] = m->s0;
  m->st0[1] = m->t0;
  m->st_x[0] = m->sx;
  m->st_x[1] = m->tx;
  m->st_y[0] = m->sy;
  m->st_y[1] = m->ty;
  return true;
}

// Whether map m also passes through the three vertices.
bool MapFits(const TexelMap& m, const RasterVertex* v[3], int set, int w, int h) {
  for (int k = 0; k < 3; ++k) {
    const double x = v[k]->x, y = v[k]->y;
    if (std::fabs(m.s0 + m.sx * x + m.sy * y - double{v[k]->tex[set][0]} * w) > 1.0e-3 ||
        std::fabs(m.t0 + m.tx * x + m.ty * y - double{v[k]->tex[set][1]} * h) > 1.0e-3)
      return false;
  }
  return true;
}

// The texels the pixels x0..x1, y0..y1 read through map m, at most: the
// LINEAR filter's two on each axis around every position, or POINT's one,
// with a margin for the single-precision positions the rows compute; as
// the 4 x 4 blocks holding them, first and last on each axis (bx0, by0,
// bx1, by1 in b). False when they cannot be told (a wrapped picture read
// across its edge). Asked of every tile a group reaches: inlined into the
// questions, s and t side by side.
[[gnu::always_inline]] inline bool Footprint(const TexelMap& m, int x0, int y0, int x1, int y1, std::int32_t b[4]) {
  constexpr double kMargin = 1.0 / 16;
  const int xl = std::min(x0, x1), xh = std::max(x0, x1), yl = std::min(y0, y1), yh = std::max(y0, y1);
  // A product's rounding keeps its order, so the lesser of a slope's two
  // products is the one at the lesser pixel (the greater for a negative
  // slope), and the least of the rectangle's positions on an axis is the
  // sum of the lesser products.
  const __m128d sx = _mm_loadu_pd(m.st_x), sy = _mm_loadu_pd(m.st_y);
  const __m128d pxl = _mm_mul_pd(sx, _mm_set1_pd(xl)), pxh = _mm_mul_pd(sx, _mm_set1_pd(xh));
  const __m128d pyl = _mm_mul_pd(sy, _mm_set1_pd(yl)), pyh = _mm_mul_pd(sy, _mm_set1_pd(yh));
  const __m128d base = _mm_loadu_pd(m.st0);
  const __m128d lo = _mm_add_pd(_mm_add_pd(base, _mm_min_pd(pxl, pxh)), _mm_min_pd(pyl, pyh));
  const __m128d hi = _mm_add_pd(_mm_add_pd(base, _mm_max_pd(pxl, pxh)), _mm_max_pd(pyl, pyh));
  if (_mm_movemask_pd(_mm_and_pd(_mm_cmpgt_pd(lo, _mm_set1_pd(-1.0e6)), _mm_cmplt_pd(hi, _mm_set1_pd(1.0e6)))) != 3)
    return false;
  // Floors of values well inside int's range: truncated, one less where
  // that went up.
  auto floors = [](__m128d v) {
    const __m128i i = _mm_cvttpd_epi32(v);
    const __m128i up = _mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(i), v));
    return _mm_add_epi32(i, _mm_shuffle_epi32(up, _MM_SHUFFLE(3, 3, 2, 0)));
  };
  const __m128i low = floors(_mm_sub_pd(_mm_sub_pd(lo, _mm_set1_pd(0.5)), _mm_set1_pd(kMargin)));
  const __m128i high = _mm_sub_epi32(floors(_mm_add_pd(_mm_sub_pd(hi, _mm_set1_pd(0.5)), _mm_set1_pd(kMargin))),
                                     _mm_set1_epi32(-1));
  __m128i r = _mm_unpacklo_epi64(low, high);  // s and t, least then greatest
  // Inside the picture: clamped, or on a wrapping axis, false past an edge.
  const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.last));
  const __m128i past = _mm_or_si128(_mm_srai_epi32(r, 31), _mm_cmpgt_epi32(r, last));
  if (_mm_movemask_epi8(_mm_and_si128(past, _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.wraps)))) != 0)
    return false;
  r = _mm_andnot_si128(_mm_srai_epi32(r, 31), r);
  const __m128i over = _mm_cmpgt_epi32(r, last);
  r = _mm_or_si128(_mm_and_si128(over, last), _mm_andnot_si128(over, r));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(b), _mm_srli_epi32(r, 2));
  return true;
}

// A draw that may join a group: textured triangles, no pixel program, one
// colour at every vertex, a 32-bit picture on stage 0.
bool MayJoin(const RecordedDraw& d) {
  if (d.fill || d.state.program != RasterPixelProgram::kNone || d.vertices.empty() || d.indices.size() < 3) return false;
  const RasterStage& s0 = d.state.stages[0];
  if (!s0.has_texture || s0.sampler.bits == nullptr || d.textures[0] == nullptr || d.versions[0] == 0) return false;
  if (s0.sampler.format != D3DFMT_A8R8G8B8 && s0.sampler.format != D3DFMT_X8R8G8B8) return false;
  if (s0.sampler.width <= 0 || s0.sampler.height <= 0) return false;
  const RasterVertex& v0 = d.vertices.front();
  for (const RasterVertex& v : d.vertices)
    if (v.r != v0.r || v.g != v0.g || v.b != v0.b || v.a != v0.a || v.rhw != v0.rhw || !Usable(v.x) || !Usable(v.y))
      return false;
  return true;
}

// Whether two draws that may join shade one texel colour alike: the same
// state but for stage 0's picture, and the same vertex colour.
bool ShadeAlike(const RecordedDraw& a, const RecordedDraw& b) {
  const RasterVertex &va = a.vertices.front(), &vb = b.vertices.front();
  if (va.r != vb.r || va.g != vb.g || va.b != vb.b || va.a != vb.a) return false;
  RasterState st = a.state;
  const RasterSampler& sb = b.state.stages[0].sampler;
  RasterSampler& sa = st.stages[0].sampler;
  sa.bits = sb.bits;
  sa.pitch = sb.pitch;
  sa.width = sb.width;
  sa.height = sb.height;
  sa.format = sb.format;
  return SameState(st, b.state);
}

// Row y's runs in spans (none outside its rows).
std::pair<const std::pair<int, int>*, const std::pair<int, int>*> RowOf(const RowSpans& spans, int y) {
  if (y < spans.top || y >= spans.bottom) return {nullptr, nullptr};
  const std::size_t k = static_cast<std::size_t>(y - spans.top);
  return {spans.runs.data() + spans.starts[k], spans.runs.data() + spans.starts[k + 1]};
}

// The runs in both sorted run lists (each apart within itself), sorted.
void Intersect(const std::pair<int, int>* a, const std::pair<int, int>* ea, const std::pair<int, int>* b,
               const std::pair<int, int>* eb, std::vector<std::pair<int, int>>* out) {
  out->clear();
  while (a != ea && b != eb) {
    const int l = std::max(a->first, b->first), h = std::min(a->second, b->second);
    if (l < h) out->emplace_back(l, h);
    if (a->second < b->second)
      ++a;
    else
      ++b;
  }
}

// The runs in either sorted run list, sorted and apart.
void Unite(const std::pair<int, int>* a, const std::pair<int, int>* ea, const std::pair<int, int>* b,
           const std::pair<int, int>* eb, std::vector<std::pair<int, int>>* out) {
  out->clear();
  while (a != ea || b != eb) {
    const std::pair<int, int> r = b == eb || (a != ea && a->first < b->first) ? *a++ : *b++;
    if (!out->empty() && r.first <= out->back().second)
      out->back().second = std::max(out->back().second, r.second);
    else
      out->push_back(r);
  }
}

// Sorts a row's pieces by their first columns before they are joined
// (pieces of the same first column join alike in either order): by
// insertion, as a row holds a few, mostly in order already.
void SortRow(std::pair<int, int>* a, std::pair<int, int>* e) {
  for (std::pair<int, int>* q = a + 1; q < e; ++q) {
    if (q[-1].first <= q->first) continue;
    const std::pair<int, int> r = *q;
    std::pair<int, int>* at = q;
    do {
      *at = at[-1];
      --at;
    } while (at > a && at[-1].first > r.first);
    *at = r;
  }
}

// Appends to *cut, as runs of columns from x on, the tiles of a row of n
// that both runs write with one and the same colour (states sa and sb,
// colours ca and cb): sixteen tiles a step, as most of a turning picture's
// tiles are kept or most are not.
void SameSolidTiles(const std::uint8_t* sa, const std::uint8_t* sb, const std::uint32_t* ca, const std::uint32_t* cb,
                    int n, int x, std::vector<std::pair<int, int>>* cut) {
  auto add = [&](int from, int to) {
    const int l = x + from * kTile, r = x + to * kTile;
    if (!cut->empty() && cut->back().second == l)
      cut->back().second = r;
    else
      cut->emplace_back(l, r);
  };
  int k = 0;
  const __m128i solid = _mm_set1_epi8(static_cast<char>(kSolid));
  for (; k + 16 <= n; k += 16) {
    auto load = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
    const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(load(sa + k), solid), _mm_cmpeq_epi8(load(sb + k), solid));
    const __m128i c0 = _mm_cmpeq_epi32(load(ca + k), load(cb + k));
    const __m128i c1 = _mm_cmpeq_epi32(load(ca + k + 4), load(cb + k + 4));
    const __m128i c2 = _mm_cmpeq_epi32(load(ca + k + 8), load(cb + k + 8));
    const __m128i c3 = _mm_cmpeq_epi32(load(ca + k + 12), load(cb + k + 12));
    const __m128i same = _mm_packs_epi16(_mm_packs_epi32(c0, c1), _mm_packs_epi32(c2, c3));
    unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(both, same)));
    // Each run of set bits is a run of kept tiles.
    while (bits != 0) {
      const int from = __builtin_ctz(bits);
      const int len = __builtin_ctz(~(bits >> from));
      add(k + from, k + from + len);
      bits &= ~(((1u << len) - 1u) << from);
    }
  }
  for (; k < n; ++k)
    if (sa[k] == kSolid && sb[k] == kSolid && ca[k] == cb[k]) add(k, k + 1);
}

}  // namespace

struct KeptRunDamage::Impl {
  std::unordered_map<std::uint64_t, PictureBlocks> pictures;
  std::uint64_t finds = 0;
  // The groups of the last run into each of a few targets.
  struct TargetGroups {
    const void* target = nullptr;
    std::uint64_t run = 0;
    std::vector<GroupRun> groups;
  };
  std::array<TargetGroups, 4> kept;
  // Scratch.
  struct RowPiece {
    int y, x0, x1;
  };
  std::vector<RowPiece> pieces;
  std::vector<TexelMap> maps;
  std::vector<std::pair<int, int>> extents;  // per map and tile row: columns reached
  std::vector<RowPiece> damage;
  std::vector<std::pair<int, int>> row, cut, both;
  std::vector<std::uint32_t> order;

  const PictureBlocks* Blocks(const RecordedDraw& d, bool readable) {
    auto it = pictures.find(d.versions[0]);
    const RasterSampler& s = d.state.stages[0].sampler;
    if (it != pictures.end()) {
      if (it->second.w != s.width || it->second.h != s.height) return nullptr;
      it->second.used = finds;
      return &it->second;
    }
    if (!readable) return nullptr;
    PictureBlocks& p = pictures[d.versions[0]];
    p.Build(s, d.versions[0]);
    p.used = finds;
    return &p;
  }

  void Forget() {
    constexpr std::size_t kPictures = 64;
    if (pictures.size() <= kPictures) return;
    for (auto it = pictures.begin(); it != pictures.end();)
      it = finds - it->second.used > 4 ? pictures.erase(it) : std::next(it);
  }

  // The group of draws [first, last) in one run; false when some triangle
  // cannot be followed (its pictures unknown, perspective, a colour that
  // changes across it, later stages reading pictures...).
  bool Follow(const std::vector<RecordedDraw>& draws, std::size_t first, std::size_t last, bool readable, int width,
              int height, GroupRun* g);
  // Follow's steps: the group's triangles walked into pieces of rows and
  // maps of their texels (false as Follow), the last draw's clip set; the
  // pieces into g's rows; each tile the group reaches marked by what its
  // maps read there.
  bool MapGroup(const std::vector<RecordedDraw>& draws, std::size_t first, std::size_t last, bool readable, int width,
                int height, RECT* clip);
  void GatherRows(GroupRun* g, int* left, int* right);
  void MarkTiles(GroupRun* g, const RECT& clip, int bands, int left, int right);
  // Pieces of rows (any order) as rows of runs, each row's sorted and joined.
  void PiecesToRows(const std::vector<RowPiece>& list, RowSpans* rows);
  void AddGroupDamage(const GroupRun& a, const GroupRun& b);
};

KeptRunDamage::KeptRunDamage() : impl_(std::make_unique<Impl>()) {}
KeptRunDamage::~KeptRunDamage() = default;

bool KeptRunDamage::Impl::Follow(const std::vector<RecordedDraw>& draws, std::size_t first, std::size_t last,
                                 bool readable, int width, int height, GroupRun* g) {
  g->first = first;
  g->last = last;
  RECT clip{};
  if (!MapGroup(draws, first, last, readable, width, height, &clip)) return false;
  // A picture moved upright (a shaking or scrolling scene) has tight boxes
  // already, and most of its pixels change: only turned ones are followed.
  bool turned = false;
  for (const TexelMap& map : maps) turned = turned || std::fabs(map.sy) > 1.0e-6 || std::fabs(map.tx) > 1.0e-6;
  if (!turned) return false;
  // The covered pixels, row by row (the walkers' pieces put in row order).
  RowSpans& rows = g->rows;
  rows.runs.clear();
  rows.starts.clear();
  g->state.clear();
  g->colour.clear();
  g->tiles_wide = g->tiles_high = 0;
  if (pieces.empty()) {
    rows.top = rows.bottom = 0;
    rows.starts.push_back(0);
    return true;
  }
  int left = 0, right = 0;
  GatherRows(g, &left, &right);
  MarkTiles(g, clip, (height + kTile - 1) / kTile, left, right);
  return true;
}

bool KeptRunDamage::Impl::MapGroup(const std::vector<RecordedDraw>& draws, std::size_t first, std::size_t last,
                                   bool readable, int width, int height, RECT* clip) {
  pieces.clear();
  maps.clear();
  const int bands = (height + kTile - 1) / kTile;
  extents.clear();
  const PictureBlocks* fetched = nullptr;
  for (std::size_t k = first; k < last; ++k) {
    const RecordedDraw& d = draws[k];
    RasterState st = d.state;
    st.clip.left = std::max<LONG>(st.clip.left, 0);
    st.clip.top = std::max<LONG>(st.clip.top, 0);
    st.clip.right = std::min<LONG>({st.clip.right, st.target.width, width});
    st.clip.bottom = std::min<LONG>({st.clip.bottom, st.target.height, height});
    *clip = st.clip;
    if (st.clip.right <= st.clip.left || st.clip.bottom <= st.clip.top) continue;
    const PictureBlocks* blocks = Blocks(d, readable);
    if (blocks == nullptr || !blocks->plain) return false;
    if (blocks != fetched) {
      blocks->Fetch();
      fetched = blocks;
    }
    const int set = raster::StageSet(st, 0) & 3;
    const RasterSampler& smp = st.stages[0].sampler;
    const raster::Replacing replacing = raster::ReplacingBlend(st);
    const std::size_t draw_maps = maps.size();
    for (std::size_t i = 0; i + 2 < d.indices.size(); i += 3) {
      const RasterVertex* v[3];
      for (int c = 0; c < 3; ++c) {
        if (d.indices[i + c] >= d.vertices.size()) return false;
        v[c] = &d.vertices[d.indices[i + c]];
      }
      Tri t;
      if (!raster::SetupTri(st, v[0], v[1], v[2], &t)) continue;
      if (t.perspective || !t.const_color || !t.simple) return false;
      const Overwrites over = raster::TriOverwrites(replacing, t);
      if (over == Overwrites::kNo) return false;
      std::size_t m = maps.size();
      if (m > draw_maps && MapFits(maps.back(), v, set, smp.width, smp.height) &&
          maps.back().opaque_only == (over != Overwrites::kYes)) {
        m = maps.size() - 1;
      } else {
        TexelMap map{};
        if (!MapThrough(v, set, smp.width, smp.height, &map)) return false;
        map.blocks = blocks;
        map.wrap_u = smp.address_u == D3DTADDRESS_WRAP;
        map.wrap_v = smp.address_v == D3DTADDRESS_WRAP;
        for (int a = 0; a < 4; ++a) {
          map.last[a] = (a % 2 == 0 ? blocks->w : blocks->h) - 1;
          map.wraps[a] = (a % 2 == 0 ? map.wrap_u : map.wrap_v) ? -1 : 0;
        }
        map.opaque_only = over != Overwrites::kYes;
        maps.push_back(map);
        extents.resize(maps.size() * static_cast<std::size_t>(bands), {INT_MAX, INT_MIN});
      }
      std::pair<int, int>* ext = extents.data() + m * static_cast<std::size_t>(bands);
      raster::SpanWalker walker(t, t.y0);
      for (int y = t.y0; y <= t.y1; ++y) {
        std::int64_t xl = st.clip.left, xr = st.clip.right - 1;
        if (!walker.Next(&xl, &xr)) continue;
        pieces.push_back(RowPiece{y, static_cast<int>(xl), static_cast<int>(xr) + 1});
        std::pair<int, int>& e = ext[y / kTile];
        e.first = std::min(e.first, static_cast<int>(xl));
        e.second = std::max(e.second, static_cast<int>(xr));
      }
    }
  }
  return true;
}

void KeptRunDamage::Impl::GatherRows(GroupRun* g, int* left, int* right) {
  *left = INT_MAX;
  *right = INT_MIN;
  for (const RowPiece& r : pieces) {
    *left = std::min(*left, r.x0);
    *right = std::max(*right, r.x1);
  }
  PiecesToRows(pieces, &g->rows);
}

void KeptRunDamage::Impl::PiecesToRows(const std::vector<RowPiece>& list, RowSpans* rows) {
  int top = INT_MAX, bottom = INT_MIN;
  for (const RowPiece& r : list) {
    top = std::min(top, r.y);
    bottom = std::max(bottom, r.y + 1);
  }
  rows->top = top;
  rows->bottom = bottom;
  std::vector<std::uint32_t>& starts = rows->starts;
  starts.assign(static_cast<std::size_t>(bottom - top) + 1, 0);
  for (const RowPiece& r : list) ++starts[static_cast<std::size_t>(r.y - top) + 1];
  for (std::size_t k = 1; k < starts.size(); ++k) starts[k] += starts[k - 1];
  std::vector<std::pair<int, int>>& runs = rows->runs;
  runs.resize(list.size());
  order.assign(starts.begin(), starts.end() - 1);
  for (const RowPiece& r : list) runs[order[static_cast<std::size_t>(r.y - top)]++] = {r.x0, r.x1};
  // Each row's pieces sorted and joined where they touch, packed.
  std::size_t out = 0;
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    const std::size_t from = starts[k], to = starts[k + 1];
    starts[k] = static_cast<std::uint32_t>(out);
    SortRow(runs.data() + from, runs.data() + to);
    const std::size_t row_start = out;
    for (std::size_t q = from; q < to; ++q) {
      const std::pair<int, int> r = runs[q];
      if (out > row_start && r.first <= runs[out - 1].second)
        runs[out - 1].second = std::max(runs[out - 1].second, r.second);
      else
        runs[out++] = r;
    }
  }
  starts.back() = static_cast<std::uint32_t>(out);
  runs.resize(out);
}

void KeptRunDamage::Impl::MarkTiles(GroupRun* g, const RECT& clip, int bands, int left, int right) {
  // The tiles: what each map reads over each tile it reaches, asked first
  // of four by four tiles at once (most of a plain picture answers there).
  g->tile_x = left / kTile;
  g->tile_y = g->rows.top / kTile;
  g->tiles_wide = (right - 1) / kTile + 1 - g->tile_x;
  g->tiles_high = (g->rows.bottom - 1) / kTile + 1 - g->tile_y;
  const std::size_t tiles = static_cast<std::size_t>(g->tiles_wide) * g->tiles_high;
  g->state.assign(tiles, kUntouched);
  g->colour.assign(tiles, 0);
  // Asked of up to every tile the group reaches, from three places: kept
  // inline at each.
  const int clip_l = static_cast<int>(clip.left), clip_t = static_cast<int>(clip.top);
  const int clip_r = static_cast<int>(clip.right), clip_b = static_cast<int>(clip.bottom);
  auto ask = [&](const TexelMap& map, int i0, int j0, int i1, int j1, std::uint32_t* c) __attribute__((always_inline)) {
    const int x0 = std::max(i0 * kTile, clip_l), x1 = std::min(i1 * kTile, clip_r) - 1;
    const int y0 = std::max(j0 * kTile, clip_t), y1 = std::min(j1 * kTile, clip_b) - 1;
    alignas(16) std::int32_t b[4];
    return Footprint(map, x0, y0, x1, y1, b) && map.blocks->OneColour(b[0], b[1], b[2] + 1, b[3] + 1, c) &&
           (!map.opaque_only || (*c >> 24) == 255);
  };
  auto mark = [&](int i, int j, bool one, std::uint32_t c) {
    const std::size_t k = static_cast<std::size_t>(j - g->tile_y) * g->tiles_wide + (i - g->tile_x);
    if (!one || (g->state[k] == kSolid && g->colour[k] != c)) {
      g->state[k] = kMixed;
    } else if (g->state[k] == kUntouched) {
      g->state[k] = kSolid;
      g->colour[k] = c;
    }
  };
  constexpr int kGroupTiles = 4;
  const int j_end = g->tile_y + g->tiles_high;
  for (std::size_t m = 0; m < maps.size(); ++m) {
    const TexelMap& map = maps[m];
    const std::pair<int, int>* ext = extents.data() + m * static_cast<std::size_t>(bands);
    for (int jb = g->tile_y - g->tile_y % kGroupTiles; jb < j_end; jb += kGroupTiles) {
      const int j0 = std::max(jb, g->tile_y), j1 = std::min(jb + kGroupTiles, j_end);
      int lo = INT_MAX, hi = INT_MIN;
      for (int j = j0; j < j1; ++j)
        if (ext[j].first <= ext[j].second) {
          lo = std::min(lo, ext[j].first / kTile);
          hi = std::max(hi, ext[j].second / kTile);
        }
      for (int ib = lo - lo % kGroupTiles; lo <= hi && ib <= hi; ib += kGroupTiles) {
        const int i0 = std::max(ib, lo), i1 = std::min(ib + kGroupTiles - 1, hi);
        std::uint32_t c = 0;
        if (ask(map, i0, j0, i1 + 1, j1, &c)) {
          for (int j = j0; j < j1; ++j) {
            if (ext[j].first > ext[j].second) continue;
            const int a = std::max(i0, ext[j].first / kTile), b = std::min(i1, ext[j].second / kTile);
            for (int i = a; i <= b; ++i) mark(i, j, true, c);
          }
          continue;
        }
        // Then two by two tiles (asked once one of them is still open),
        // then each tile.
        for (int jp = j0; jp < j1; jp += 2) {
          const int je = std::min(jp + 2, j1);
          for (int ip = i0; ip <= i1; ip += 2) {
            const int ie = std::min(ip + 1, i1);
            int pair = -1;  // the two by two answer: not asked yet, no, yes
            std::uint32_t pc = 0;
            for (int j = jp; j < je; ++j) {
              if (ext[j].first > ext[j].second) continue;
              const int a = std::max(ip, ext[j].first / kTile), b = std::min(ie, ext[j].second / kTile);
              for (int i = a; i <= b; ++i) {
                const std::size_t k = static_cast<std::size_t>(j - g->tile_y) * g->tiles_wide + (i - g->tile_x);
                if (g->state[k] == kMixed) continue;
                if (pair < 0) pair = ask(map, ip, jp, ie + 1, je, &pc) ? 1 : 0;
                if (pair == 1) {
                  mark(i, j, true, pc);
                  continue;
                }
                std::uint32_t one = 0;
                const bool ok = ask(map, i, j, i + 1, j + 1, &one);
                mark(i, j, ok, one);
              }
            }
          }
        }
      }
    }
  }
}

// The pixels of a followed group that may differ between runs a (this one)
// and b (the last one), added to damage: the pixels either run covers, less
// those both cover within the tiles both write with one and the same colour.
void KeptRunDamage::Impl::AddGroupDamage(const GroupRun& a, const GroupRun& b) {
  // The pixels either run covers, less those both cover within the tiles
  // both write with one and the same colour.
  const int top = std::min(a.rows.top == a.rows.bottom ? INT_MAX : a.rows.top,
                           b.rows.top == b.rows.bottom ? INT_MAX : b.rows.top);
  const int bottom = std::max(a.rows.bottom, b.rows.bottom);
  for (int j = top / kTile; top < bottom && j <= (bottom - 1) / kTile; ++j) {
    // The columns of those tiles in this row of tiles.
    cut.clear();
    if (j >= std::max(a.tile_y, b.tile_y) && j < std::min(a.tile_y + a.tiles_high, b.tile_y + b.tiles_high)) {
      const int i0 = std::max(a.tile_x, b.tile_x), i1 = std::min(a.tile_x + a.tiles_wide, b.tile_x + b.tiles_wide);
      // Both runs' tiles of this row from column i0 on.
      const std::size_t ka = static_cast<std::size_t>(j - a.tile_y) * a.tiles_wide + (i0 - a.tile_x);
      const std::size_t kb = static_cast<std::size_t>(j - b.tile_y) * b.tiles_wide + (i0 - b.tile_x);
      SameSolidTiles(a.state.data() + ka, b.state.data() + kb, a.colour.data() + ka, b.colour.data() + kb,
                     i1 - i0, i0 * kTile, &cut);
    }
    for (int y = std::max(top, j * kTile); y < std::min(bottom, j * kTile + kTile); ++y) {
      auto [ra, ea] = RowOf(a.rows, y);
      auto [rb, eb] = RowOf(b.rows, y);
      if (ea - ra == 1 && eb - rb == 1 && ra->first <= rb->second && rb->first <= ra->second) {
        // One run in each, meeting (most rows of a turning picture): the
        // columns of either less those of both within the cut.
        const int both_l = std::max(ra->first, rb->first), both_h = std::min(ra->second, rb->second);
        int x = std::min(ra->first, rb->first);
        for (const std::pair<int, int>& q : cut) {
          if (q.first >= both_h) break;
          const int kl = std::max(q.first, both_l), kh = std::min(q.second, both_h);
          if (kl >= kh) continue;
          if (kl > x) damage.push_back(RowPiece{y, x, kl});
          x = kh;
        }
        const int end = std::max(ra->second, rb->second);
        if (x < end) damage.push_back(RowPiece{y, x, end});
        continue;
      }
      // Kept: covered in both runs and within the cut.
      Intersect(ra, ea, rb, eb, &both);
      Intersect(both.data(), both.data() + both.size(), cut.data(), cut.data() + cut.size(), &row);
      // Covered in either run, less what is kept.
      Unite(ra, ea, rb, eb, &both);
      std::size_t c = 0;
      for (const std::pair<int, int>& r : both) {
        int x = r.first;
        while (c < row.size() && row[c].second <= x) ++c;
        for (std::size_t q = c; q < row.size() && row[q].first < r.second; ++q) {
          if (row[q].first > x) damage.push_back(RowPiece{y, x, row[q].first});
          x = std::max(x, row[q].second);
        }
        if (x < r.second) damage.push_back(RowPiece{y, x, r.second});
      }
    }
  }
}

bool KeptRunDamage::Find(const void* target, std::uint64_t run, std::uint64_t last_run,
                         const std::vector<RecordedDraw>& now, const std::vector<RecordedDraw>& was,
                         const std::vector<char>& same, int width, int height, RowSpans* spans) {
  Impl& m = *impl_;
  ++m.finds;
  // The groups: runs of changed draws that may join and shade alike.
  struct Group {
    std::size_t first, last;
  };
  std::vector<Group> groups;
  std::vector<std::size_t> boxed;  // changed draws outside any group
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (same[i]) continue;
    const RecordedDraw &a = now[i], &b = was[i];
    // Only pictures that moved with their texels as they were: a picture
    // written every frame (a film) would have its tables made every frame.
    const bool joins = D3DMovedPictureDamage() && a.textures == b.textures && a.versions == b.versions &&
                       MayJoin(a) && MayJoin(b) && ShadeAlike(a, b);
    if (!joins) {
      boxed.push_back(i);
      continue;
    }
    if (!groups.empty() && groups.back().last == i && ShadeAlike(now[groups.back().first], a)) {
      groups.back().last = i + 1;
      continue;
    }
    groups.push_back(Group{i, i + 1});
  }
  if (groups.empty()) return false;

  // Each group in this run, and in the last one (as that run found it, when
  // it was the run before this one into the target).
  Impl::TargetGroups* slot = nullptr;
  for (Impl::TargetGroups& t : m.kept)
    if (t.target == target && t.run == last_run && t.run != 0) slot = &t;
  std::vector<GroupRun> found(groups.size());
  std::size_t followed = 0;
  m.damage.clear();
  auto add_box = [&](const RecordedDraw& d) {
    for (int y = d.top; y < d.bottom; ++y)
      if (d.left < d.right) m.damage.push_back(Impl::RowPiece{y, d.left, d.right});
  };
  for (std::size_t i : boxed) {
    add_box(now[i]);
    add_box(was[i]);
  }
  for (std::size_t k = 0; k < groups.size(); ++k) {
    const Group& gr = groups[k];
    GroupRun& a = found[k];
    const GroupRun* b = nullptr;
    GroupRun b_here;
    if (slot != nullptr)
      for (const GroupRun& g : slot->groups)
        if (g.first == gr.first && g.last == gr.last) b = &g;
    const bool followed_a = m.Follow(now, gr.first, gr.last, true, width, height, &a);
    if (followed_a && b == nullptr && m.Follow(was, gr.first, gr.last, false, width, height, &b_here)) b = &b_here;
    if (!followed_a || b == nullptr) {
      if (!followed_a) a.last = a.first;  // not kept for the next run
      for (std::size_t i = gr.first; i < gr.last; ++i) {
        add_box(now[i]);
        add_box(was[i]);
      }
      continue;
    }
    ++followed;
    m.AddGroupDamage(a, *b);
  }
  // Kept for the next run into the target.
  Impl::TargetGroups* store = slot;
  for (Impl::TargetGroups& t : m.kept)
    if (store == nullptr && t.target == target) store = &t;
  if (store == nullptr) {
    store = &m.kept[0];
    for (Impl::TargetGroups& t : m.kept)
      if (t.run < store->run) store = &t;
  }
  store->target = target;
  store->run = run;
  store->groups.swap(found);
  m.Forget();
  if (followed == 0) return false;  // only boxes

  // The damage as runs, row by row, within the target.
  std::vector<Impl::RowPiece>& dm = m.damage;
  dm.erase(std::remove_if(dm.begin(), dm.end(),
                          [&](Impl::RowPiece& r) {
                            r.x0 = std::max(r.x0, 0);
                            r.x1 = std::min(r.x1, width);
                            return r.y < 0 || r.y >= height || r.x0 >= r.x1;
                          }),
           dm.end());
  spans->runs.clear();
  spans->starts.clear();
  if (dm.empty()) {
    spans->top = spans->bottom = 0;
    spans->starts.push_back(0);
    return true;
  }
  m.PiecesToRows(dm, spans);
  return true;
}

}  // namespace platform
