// The software rasteriser: draws prepared for a batch (their state, their
// triangles set up and planned, fills), as they are recorded. Their rows are
// drawn in d3d8_raster_rows.cpp.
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
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace platform::raster {

// ---- Prepared draws -------------------------------------------------------------------

bool SameSampler(const RasterSampler& a, const RasterSampler& b) {
  return a.bits == b.bits && a.pitch == b.pitch && a.width == b.width && a.height == b.height &&
         a.format == b.format && a.address_u == b.address_u && a.address_v == b.address_v &&
         a.min_filter == b.min_filter && a.mag_filter == b.mag_filter && a.opaque == b.opaque &&
         a.translucent == b.translucent;
}

// Field by field: a field added to the state must be compared here too, or
// draws that differ in it would share one state (the sizes stop the build).
static_assert(sizeof(RasterState) == 856 && sizeof(RasterStage) == 80 && sizeof(RasterSampler) == 48 &&
                  sizeof(RasterSurface) == 24,
              "compare the new state field in SameState");
bool SameState(const RasterState& a, const RasterState& b) {
  // The same bytes are the same state at once, the usual answer within a
  // batch: the device builds its states in one place and the batch keeps
  // byte copies of them. (Bytes alike are fields alike, save NaN constants,
  // which then also prepare alike.)
  if (std::memcmp(&a, &b, sizeof(RasterState)) == 0) return true;
  const RasterSurface &ta = a.target, &tb = b.target;
  if (ta.bits != tb.bits || ta.pitch != tb.pitch || ta.width != tb.width || ta.height != tb.height ||
      ta.format != tb.format)
    return false;
  if (a.clip.left != b.clip.left || a.clip.top != b.clip.top || a.clip.right != b.clip.right ||
      a.clip.bottom != b.clip.bottom || a.cull != b.cull || a.blend != b.blend || a.src_blend != b.src_blend ||
      a.dst_blend != b.dst_blend || a.texture_factor != b.texture_factor || a.stage_limit != b.stage_limit ||
      a.program != b.program)
    return false;
  for (int s = 0; s < 8; ++s) {
    const RasterStage &x = a.stages[s], &y = b.stages[s];
    if (x.color_op != y.color_op || x.color_arg1 != y.color_arg1 || x.color_arg2 != y.color_arg2 ||
        x.alpha_op != y.alpha_op || x.alpha_arg1 != y.alpha_arg1 || x.alpha_arg2 != y.alpha_arg2 ||
        x.tex_coord_index != y.tex_coord_index || x.has_texture != y.has_texture || !SameSampler(x.sampler, y.sampler))
      return false;
  }
  // Only a pixel program reads its constants and tap bounds.
  if (a.program == RasterPixelProgram::kNone) return true;
  for (int i = 0; i < 8; ++i)
    for (int c = 0; c < 4; ++c)
      if (a.ps_const[i][c] != b.ps_const[i][c]) return false;
  for (int c = 0; c < 2; ++c)
    if (a.tap_min[c] != b.tap_min[c] || a.tap_max[c] != b.tap_max[c]) return false;
  return true;
}

// The state clipped to its target, with the samplers of its stages; false
// when nothing of the target can be drawn.
bool PrepareState(const RasterState& state, PreparedState* ps) {
  const RasterSurface& target = state.target;
  if (target.bits == nullptr || D3DFormatBytes(target.format) == 0) return false;
  std::memcpy(&ps->source, &state, sizeof(RasterState));  // padding too: see SameState
  ps->key_state.reset();
  ps->linear_set = false;
  ps->opaque_texture = -1;
  RasterState& st = ps->st;
  st = state;
  st.clip.left = std::max<LONG>(st.clip.left, 0);
  st.clip.top = std::max<LONG>(st.clip.top, 0);
  st.clip.right = std::min<LONG>(st.clip.right, target.width);
  st.clip.bottom = std::min<LONG>(st.clip.bottom, target.height);
  if (st.clip.right <= st.clip.left || st.clip.bottom <= st.clip.top) return false;
  DrawContext& dc = ps->dc;
  dc.st = &st;
  ps->facts = FactsOfState(st);
  ps->facts_diffuse_rows = D3DDiffuseRowPath();
  ps->facts_stage_rows = D3DStageRowPath();
  dc.active = st.program != RasterPixelProgram::kNone ? 0 : ActiveStages(st);
  const bool avx2 = RowKernels().avx2;
  for (int s = 0; s < 8; ++s) {
    const RasterStage& rs = st.stages[s];
    Sampler& smp = dc.samplers[s];
    smp = Sampler{};
    smp.present = StageUsesTexture(rs) && rs.sampler.width > 0 && rs.sampler.height > 0;
    if (!smp.present) continue;
    smp.bits = rs.sampler.bits;
    smp.pitch = rs.sampler.pitch;
    smp.w = rs.sampler.width;
    smp.h = rs.sampler.height;
    smp.format = rs.sampler.format;
    smp.opaque = rs.sampler.opaque;
    smp.translucent = rs.sampler.translucent;
    smp.bpp = D3DFormatBytes(rs.sampler.format);
    smp.wrap_u = rs.sampler.address_u == D3DTADDRESS_WRAP;
    smp.wrap_v = rs.sampler.address_v == D3DTADDRESS_WRAP;
    smp.wmask = (smp.w & (smp.w - 1)) == 0 ? smp.w - 1 : -1;
    smp.hmask = (smp.h & (smp.h - 1)) == 0 ? smp.h - 1 : -1;
    // Byte offsets of the span sampler stay within 32 bits.
    smp.span = avx2 && (smp.format == D3DFMT_A8R8G8B8 || smp.format == D3DFMT_X8R8G8B8) &&
               (!smp.wrap_u || smp.wmask >= 0) && (!smp.wrap_v || smp.hmask >= 0) &&
               static_cast<std::int64_t>(smp.pitch) * smp.h < (std::int64_t{1} << 31);
    if (smp.span) {
      raster_simd::SpanTexture& tex = smp.span_texture;
      tex.bits = smp.bits;
      tex.pitch = smp.pitch;
      tex.w = smp.w;
      tex.h = smp.h;
      tex.wrap_u = smp.wrap_u;
      tex.wrap_v = smp.wrap_v;
      tex.wmask = smp.wmask;
      tex.hmask = smp.hmask;
      tex.alpha_or = smp.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
    }
  }
  ps->replacing = ReplacingBlend(st);
  DWORD sf = st.blend ? st.src_blend : D3DBLEND_ONE;
  DWORD df = st.blend ? st.dst_blend : D3DBLEND_ZERO;
  if (sf > D3DBLEND_SRCALPHASAT || sf == 0) sf = D3DBLEND_ONE;
  if (df > D3DBLEND_SRCALPHASAT || df == 0) df = D3DBLEND_ZERO;
  ps->source_alpha = sf == D3DBLEND_SRCALPHA && df == D3DBLEND_INVSRCALPHA;
  const Sampler& smp0 = dc.samplers[0];
  ps->texel_formats = (smp0.format == D3DFMT_A8R8G8B8 || smp0.format == D3DFMT_X8R8G8B8) &&
                      (target.format == D3DFMT_A8R8G8B8 || target.format == D3DFMT_X8R8G8B8);
  ps->blends_onto_target = BlendsOntoTarget(st, smp0);
  return true;
}

static bool SamePlane(const Plane& a, const Plane& b) { return std::memcmp(&a, &b, sizeof(Plane)) == 0; }

bool SameShading(const Tri& a, const Tri& b) {
  if (!a.simple || !b.simple || a.perspective != b.perspective || a.color != b.color ||
      a.copy_mode != b.copy_mode || a.copy_mod != b.copy_mod || a.state_linear != b.state_linear ||
      a.sampled_rows != b.sampled_rows || a.samples != b.samples ||
      std::memcmp(a.linear, b.linear, sizeof(a.linear)) != 0 || !SamePlane(a.q, b.q))
    return false;
  for (int s = 0; s < 4; ++s)
    if (!SamePlane(a.tex[s][0], b.tex[s][0]) || !SamePlane(a.tex[s][1], b.tex[s][1])) return false;
  return true;
}

bool ShadeAlike(const Tri& a, const Tri& b) { return !a.copy && !b.copy && SameShading(a, b); }

// How many of a triangle's edges run along an axis.
static inline int UprightSides(const Tri& t) {
  int n = 0;
  for (const Edge& e : t.e) n += e.dx == 0 || e.dy == 0 ? 1 : 0;
  return n;
}

// Whether two triangles of a draw are together an axis-aligned rectangle
// whose pixels are the same whichever of the two shades them: texels copied
// 1:1 with the same offsets and colour, every row of it within the texture,
// or the same planes throughout (ShadeAlike; a picture drawn enlarged or
// shrunk, its sampled texels kept or not: the first's layer then keeps the
// rectangle's rows, and a texel sampled with the same planes is the same
// whichever layer holds it); then its columns and rows within the clip. The
// two cover it exactly once: their shared diagonal runs opposite ways, so
// its inclusive side belongs to one, and the outer edges follow the same
// top-left rule as the rectangle's. A row of it is one piece with fixed
// columns and no walk (when the two are also both opaque or both not, which
// the batch finds later).
bool CopyRectOfPair(const PreparedDraw& d, const Tri& a, const Tri& b, int* left, int* right, int* top,
                    int* bottom) {
  // Three corners of a rectangle make two sides along the axes: a turned
  // quad is told by its edges at once, before its shading is compared.
  if (UprightSides(a) != 2 || UprightSides(b) != 2) return false;
  const bool copy = a.copy && b.copy && a.off_s == b.off_s && a.off_t == b.off_t && a.copy_mode == b.copy_mode &&
                    a.copy_mod == b.copy_mod && a.color == b.color;
  if (!copy && !ShadeAlike(a, b)) return false;
  std::int64_t x0 = a.e[0].x0, x1 = x0, y0 = a.e[0].y0, y1 = y0;
  for (const Tri* t : {&a, &b})
    for (const Edge& e : t->e) {
      x0 = std::min(x0, e.x0);
      x1 = std::max(x1, e.x0);
      y0 = std::min(y0, e.y0);
      y1 = std::max(y1, e.y0);
    }
  // The corners each triangle leaves out must be opposite ones.
  int missing[2];
  for (int k = 0; k < 2; ++k) {
    unsigned corners = 0;
    for (const Edge& e : (k == 0 ? a : b).e) {
      if ((e.x0 != x0 && e.x0 != x1) || (e.y0 != y0 && e.y0 != y1)) return false;
      corners |= 1u << ((e.x0 == x1 ? 1 : 0) | (e.y0 == y1 ? 2 : 0));
    }
    if (__builtin_popcount(corners) != 3) return false;
    missing[k] = __builtin_ctz(~corners & 15u);
  }
  if ((missing[0] ^ missing[1]) != 3) return false;
  // Pixels whose centre is in [x0, x1) x [y0, y1), within the clip.
  const RECT& clip = d.state->st.clip;
  const std::int64_t l = std::max<std::int64_t>((x0 + 255) >> kSubBits, clip.left);
  const std::int64_t r = std::min<std::int64_t>(((x1 + 255) >> kSubBits) - 1, clip.right - 1);
  const std::int64_t t = std::max<std::int64_t>((y0 + 255) >> kSubBits, clip.top);
  const std::int64_t bo = std::min<std::int64_t>(((y1 + 255) >> kSubBits) - 1, clip.bottom - 1);
  if (l > r || t > bo) return false;
  const Sampler& smp = d.state->dc.samplers[0];
  if (copy && (l + a.off_s < 0 || r + a.off_s >= smp.w || t + a.off_t < 0 || bo + a.off_t >= smp.h)) return false;
  *left = static_cast<int>(l);
  *right = static_cast<int>(r);
  *top = static_cast<int>(t);
  *bottom = static_cast<int>(bo);
  return true;
}

// Whether the rows of a copy triangle can go from the texture's rows onto the
// target in place (or a simple triangle's sampled texels from a row buffer),
// and the form that gives the bytes of ShadeRow's copy or simple row and
// WriteSpan: A8R8G8B8 or X8R8G8B8 texels onto such a target, copied, or
// blended by source alpha; the texture's own bounds are checked row by row.
void PlanTexelRows(const PreparedState& ps, Tri* t) {
  t->texel_rows = false;
  t->sampled_rows = false;
  const RasterState& st = ps.st;
  const Sampler& smp = ps.dc.samplers[0];
  const RasterSurface& target = st.target;
  const CopyMode mode = static_cast<CopyMode>(t->copy_mode);
  if ((!t->copy && !t->simple) || mode == CopyMode::kGeneric || !ps.texel_formats) return;
  const bool opaque_texels = smp.format == D3DFMT_X8R8G8B8 || smp.opaque;
  raster_simd::TexelRowForm& form = t->texel_form;
  form = raster_simd::TexelRowForm{};
  if (mode == CopyMode::kModulate) {
    form.texel_or = smp.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
    form.modulate = t->copy_mod;
    form.source_or = opaque_texels && (t->copy_mod >> 24) == 255 ? 0xFF000000u : 0u;
  } else {
    form.source_or = opaque_texels ? 0xFF000000u : 0u;
  }
  form.target_or = target.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
  // The blend factors as WriteSpan takes them.
  if (ps.source_alpha)
    form.blend = (form.source_or >> 24) != 255;  // an opaque source is copied
  else if (!ps.replacing.copy)
    return;
  t->texel_rows = t->copy;
  t->sampled_rows = !t->copy;
}

// Whether ShadeRow would take a simple triangle's rows to SampleBlendSpanAvx2
// (texels not known to be opaque, blended by source alpha onto a 32-bit
// target, neither copied 1:1 nor upright), and then what that takes; an
// upright one is marked blend_upright instead, with the same plan.
void PlanBlendRows(const PreparedState& ps, Tri* t) {
  t->blend_rows = t->blend_upright = false;
  const RasterState& st = ps.st;
  const Sampler& smp = ps.dc.samplers[0];
  if (!t->simple || t->copy || !smp.span || st.program != RasterPixelProgram::kNone) return;
  const bool opaque_format = !D3DFormatHasAlpha(smp.format) || smp.opaque;
  if (opaque_format && (t->copy_mode == static_cast<int>(CopyMode::kIdentity) || (t->copy_mod >> 24) == 255)) return;
  if (!ps.blends_onto_target) return;
  const int set = static_cast<int>(st.stages[0].tex_coord_index & 3);
  t->blend_set = set;
  t->blend_texture = smp.span_texture;
  t->blend_texture.linear = t->linear[0];
  t->blend_form = raster_simd::SpanBlend{t->copy_mode == static_cast<int>(CopyMode::kModulate), t->copy_mod,
                                         st.target.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u};
  const bool upright = !t->perspective && t->tex[set][1].b == 0.0f;
  t->blend_rows = !upright;
  t->blend_upright = upright;
}

// Two triangles with blend_rows (or blend_upright) that sample and blend alike.
bool BlendAlike(const Tri& a, const Tri& b) {
  const raster_simd::SpanTexture &x = a.blend_texture, &y = b.blend_texture;
  return (a.blend_rows || a.blend_upright) && (b.blend_rows || b.blend_upright) && !a.perspective &&
         !b.perspective && a.blend_set == b.blend_set && x.bits == y.bits && x.pitch == y.pitch && x.w == y.w &&
         x.h == y.h && x.wrap_u == y.wrap_u && x.wrap_v == y.wrap_v && x.wmask == y.wmask && x.hmask == y.hmask &&
         x.linear == y.linear && x.alpha_or == y.alpha_or && a.blend_form.modulate == b.blend_form.modulate &&
         a.blend_form.mod == b.blend_form.mod && a.blend_form.dst_or == b.blend_form.dst_or;
}

// A triangle record set up again as a new one would be: what SetupTri and
// the row plans write only on some paths (and what the batch adds) back as
// a new record has it. The corners, rows, planes and the flags every setup
// writes are left to SetupTri (which also zeroes a constant colour's planes
// and a pixel program's row plan before planning it).
static void ResetTri(Tri* t) {
  static const Tri kFresh{};
  std::memset(t->linear, 0, sizeof(t->linear));
  t->off_s = t->off_t = 0;
  t->copy_mode = kFresh.copy_mode;
  t->copy_mod = kFresh.copy_mod;
  std::memset(t->stage_off, 0, sizeof(t->stage_off));
  t->diffuse_color = t->diffuse_alpha = 0;
  t->opaque = t->state_linear = false;
  t->texel_form = kFresh.texel_form;
  t->blend_set = 0;
  t->blend_texture = kFresh.blend_texture;
  t->blend_form = kFresh.blend_form;
  t->samples = nullptr;
  t->samples_layer = 0;
}

// Sets up the triangles of a draw; false when none covers a pixel.
bool PrepareTriangles(const PreparedState& ps, const RasterVertex* vertices, const std::uint32_t* indices,
                      std::size_t triangle_count, PreparedDraw* d, SampledTexels* samples) {
  const RasterState& st = ps.st;
  d->state = &ps;
  // The slot's triangles of an earlier draw are set up again where they
  // lie, not made anew (see ResetTri).
  if (d->tris.size() < triangle_count) d->tris.resize(triangle_count);
  std::size_t made = 0;
  d->work = 0;
  d->top = st.clip.bottom;
  d->bottom = st.clip.top - 1;
  d->left = st.clip.right;
  d->right = st.clip.left - 1;
  // The state's facts, worked out again only where a row-path switch has
  // moved since (the tests turn them).
  const bool same_paths = ps.facts_diffuse_rows == D3DDiffuseRowPath() && ps.facts_stage_rows == D3DStageRowPath();
  std::optional<SetupFacts> again;
  if (!same_paths) again = FactsOfState(st);
  const SetupFacts& facts = same_paths ? ps.facts : *again;
  for (std::size_t i = 0; i < triangle_count; ++i) {
    // Set up in place; its slot taken again when it draws nothing.
    Tri& t = d->tris[made];
    ResetTri(&t);
    if (!SetupTri(st, facts, &vertices[indices[i * 3]], &vertices[indices[i * 3 + 1]], &vertices[indices[i * 3 + 2]],
                  &t))
      continue;
    ++made;
    if (samples != nullptr && t.simple && !t.copy) {
      t.samples = samples;
      t.samples_layer = i;
    }
    // About the triangle's box within the clip.
    const std::int64_t xmin = std::min({t.e[0].x0, t.e[1].x0, t.e[2].x0}) >> kSubBits;
    const std::int64_t xmax = (std::max({t.e[0].x0, t.e[1].x0, t.e[2].x0}) >> kSubBits) + 1;
    const std::int64_t width = std::min<std::int64_t>(xmax, st.clip.right) - std::max<std::int64_t>(xmin, st.clip.left);
    t.box_width = static_cast<int>(std::max<std::int64_t>(width, 1));
    d->left = static_cast<int>(std::min<std::int64_t>(d->left, std::max<std::int64_t>(xmin, st.clip.left)));
    d->right = static_cast<int>(std::max<std::int64_t>(d->right, std::min<std::int64_t>(xmax, st.clip.right) - 1));
    d->work += static_cast<std::int64_t>(t.y1 - t.y0 + 1) * t.box_width / 2;
    d->top = std::min(d->top, t.y0);
    d->bottom = std::max(d->bottom, t.y1);
  }
  d->tris.resize(made);
  // Pixel programs cost several times a plain textured pixel.
  if (st.program != RasterPixelProgram::kNone) d->work *= 8;
  int stage_rows = 0;
  for (const Tri& t : d->tris) stage_rows += t.stage_rows ? 1 : 0;
  if (stage_rows > 0) CountStageRowPlan(stage_rows);  // once a draw: an atomic add each costs
  for (Tri& t : d->tris) {
    PlanTexelRows(ps, &t);
    PlanBlendRows(ps, &t);
    // Kept texels are read where ShadeRow would sample them.
    if (t.samples != nullptr) t.blend_rows = t.blend_upright = false;
  }
  d->blend_pair = d->tris.size() == 2 && BlendAlike(d->tris[0], d->tris[1]);
  d->quad_walk = d->tris.size() == 2 && d->quad.Init(d->tris[0], d->tris[1], d->top, d->bottom);
  d->blends_to_nothing =
      d->blend_pair && d->tris[0].blend_form.modulate && (d->tris[0].blend_form.mod >> 24) == 0;
  // Mostly the slot's draw had as many triangles: cleared where they lie.
  if (d->pair_rects.size() != d->tris.size()) d->pair_rects.resize(d->tris.size());
  std::fill(d->pair_rects.begin(), d->pair_rects.end(), PreparedDraw::PairRect{});
  for (std::size_t k = 0; k + 1 < d->tris.size(); ++k) {
    PreparedDraw::PairRect& r = d->pair_rects[k];
    // A turned pair (a streak of rain) is told by its edges without the call.
    if (UprightSides(d->tris[k]) == 2 && UprightSides(d->tris[k + 1]) == 2 &&
        !CopyRectOfPair(*d, d->tris[k], d->tris[k + 1], &r.left, &r.right, &r.top, &r.bottom))
      r = {};
  }
  return !d->tris.empty();
}

unsigned SetupPaths() {
  return (D3DDiffuseRowPath() ? 1u : 0u) | (D3DStageRowPath() ? 2u : 0u) | (D3DProgramRowPath() ? 4u : 0u) |
         (D3DMaskRowPath() ? 8u : 0u) | (RowKernels().avx2 ? 16u : 0u) | (RowKernels().avx512 ? 32u : 0u);
}

SetupPlans SetupPlans::Now() {
  return SetupPlans{{D3DDiffuseRowPlanCount(), D3DStageRowPlanCount(), D3DStageCopyPlanCount(), D3DProgramRowPlanCount(),
                     D3DMaskRowPlanCount(), D3DMaskRowDoubleCount()}};
}

SetupPlans SetupPlans::Since(const SetupPlans& before) const {
  SetupPlans d;
  for (int i = 0; i < 6; ++i) d.counts[i] = counts[i] - before.counts[i];
  return d;
}

void SetupPlans::CountAgain() const {
  if (counts[0] > 0) CountDiffuseRowPlan(counts[0]);
  if (counts[1] > 0) CountStageRowPlan(counts[1]);
  if (counts[2] > 0) CountStageCopyPlan(counts[2]);
  if (counts[3] > 0) CountProgramRowPlan(counts[3]);
}

bool PrepareFill(const RasterSurface& target, const RECT& rect, D3DCOLOR color, PreparedDraw* d) {
  if (target.bits == nullptr || D3DFormatBytes(target.format) == 0) return false;
  LONG l = std::max<LONG>(rect.left, 0), t = std::max<LONG>(rect.top, 0);
  LONG r = std::min<LONG>(rect.right, target.width), b = std::min<LONG>(rect.bottom, target.height);
  if (l >= r || t >= b) return false;
  d->state = nullptr;
  d->tris.clear();
  d->blend_pair = false;
  d->quad_walk = d->blends_to_nothing = false;
  d->setup_key.valid = false;
  d->fill = RECT{l, t, r, b};
  d->color = color;
  d->top = t;
  d->bottom = b - 1;
  d->left = l;
  d->right = r - 1;
  d->work = static_cast<std::int64_t>(r - l) * (b - t) / 4;  // a fill is a few times cheaper than a draw
  return true;
}

Replacing ReplacingBlend(const RasterState& st) {
  DWORD sf = st.blend ? st.src_blend : D3DBLEND_ONE;
  DWORD df = st.blend ? st.dst_blend : D3DBLEND_ZERO;
  if (sf > D3DBLEND_SRCALPHASAT || sf == 0) sf = D3DBLEND_ONE;
  if (df > D3DBLEND_SRCALPHASAT || df == 0) df = D3DBLEND_ZERO;
  Replacing r;
  r.copy = sf == D3DBLEND_ONE && df == D3DBLEND_ZERO;
  // Source-alpha blending of a picture whose alpha is 255 everywhere
  // (filtering keeps 255) writes the picture's colour.
  r.alpha_blend = sf == D3DBLEND_SRCALPHA && df == D3DBLEND_INVSRCALPHA && st.program == RasterPixelProgram::kNone;
  return r;
}

}  // namespace platform::raster
