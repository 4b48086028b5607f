// The software rasteriser: triangle set-up and the choice of its fast paths.
#include "platform/d3d8/raster/d3d8_rasterizer_internal.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform::raster {

// ---- Triangle setup -----------------------------------------------------------

DiffuseSource ClassifyDiffusePart(DWORD op, DWORD arg1, DWORD arg2) {
  // At stage 0 the current colour is the diffuse one.
  auto which = [](DWORD arg) -> int {
    if (arg == D3DTA_TEXTURE) return 0;
    if (arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT) return 1;
    return 2;
  };
  const int a = which(arg1), b = which(arg2);
  switch (op) {
    case D3DTOP_SELECTARG1:
      return a == 0 ? kFromTexel : a == 1 ? kFromDiffuse : kFromOther;
    case D3DTOP_SELECTARG2:
      return b == 0 ? kFromTexel : b == 1 ? kFromDiffuse : kFromOther;
    case D3DTOP_MODULATE:
      return (a == 0 && b == 1) || (a == 1 && b == 0) ? kFromProduct : kFromOther;
    default:
      return kFromOther;
  }
}

// The corners a triangle's planes are solved over, the same for each plane.
struct PlaneBasis {
  explicit PlaneBasis(const RasterVertex* v[3])
      : x0(v[0]->x), y0(v[0]->y), dx1(v[1]->x - x0), dy1(v[1]->y - y0), dx2(v[2]->x - x0), dy2(v[2]->y - y0),
        det(dx1 * dy2 - dx2 * dy1) {}
  double x0, y0, dx1, dy1, dx2, dy2, det;
};

inline Plane MakePlane(const PlaneBasis& k, double a0, double a1, double a2) {
  Plane p;
  if (k.det == 0) {
    p.a = static_cast<float>(a0);
    return p;
  }
  double d1 = a1 - a0, d2 = a2 - a0;
  double b = (d1 * k.dy2 - d2 * k.dy1) / k.det;
  double c = (d2 * k.dx1 - d1 * k.dx2) / k.det;
  p.a = static_cast<float>(a0 - b * k.x0 - c * k.y0);
  p.b = static_cast<float>(b);
  p.c = static_cast<float>(c);
  return p;
}

// MakePlane(k, a0, a0, a0): a value alike at the three corners. Its
// numerators are zeros (each signed as the products with the corners'
// offsets sign it), and such a zero over det is the zero its product with
// det gives: the same plane, bit for bit, without the two divisions.
inline Plane ConstantPlane(const PlaneBasis& k, double a0) {
  Plane p;
  if (k.det == 0) {
    p.a = static_cast<float>(a0);
    return p;
  }
  const double d = a0 - a0;
  const double b = (d * k.dy2 - d * k.dy1) * k.det;
  const double c = (d * k.dx1 - d * k.dx2) * k.det;
  p.a = static_cast<float>(a0 - b * k.x0 - c * k.y0);
  p.b = static_cast<float>(b);
  p.c = static_cast<float>(c);
  return p;
}

// MakePlane for two values at once, one a lane (their corners' values
// a0, a1, a2 lane by lane): the same operations on each lane, so the same
// planes bit for bit, into *p0 (the low lane) and *p1.
inline void MakePlanePair(const PlaneBasis& k, __m128d a0, __m128d a1, __m128d a2, Plane* p0, Plane* p1) {
  if (k.det == 0) {
    const __m128 f = _mm_cvtpd_ps(a0);
    *p0 = Plane{};
    *p1 = Plane{};
    p0->a = _mm_cvtss_f32(f);
    p1->a = _mm_cvtss_f32(_mm_shuffle_ps(f, f, 1));
    return;
  }
  const __m128d det = _mm_set1_pd(k.det);
  const __m128d d1 = _mm_sub_pd(a1, a0), d2 = _mm_sub_pd(a2, a0);
  const __m128d b =
      _mm_div_pd(_mm_sub_pd(_mm_mul_pd(d1, _mm_set1_pd(k.dy2)), _mm_mul_pd(d2, _mm_set1_pd(k.dy1))), det);
  const __m128d c =
      _mm_div_pd(_mm_sub_pd(_mm_mul_pd(d2, _mm_set1_pd(k.dx1)), _mm_mul_pd(d1, _mm_set1_pd(k.dx2))), det);
  const __m128d a =
      _mm_sub_pd(_mm_sub_pd(a0, _mm_mul_pd(b, _mm_set1_pd(k.x0))), _mm_mul_pd(c, _mm_set1_pd(k.y0)));
  // {a0 a1} {b0 b1} {c0 c1} as floats: a0 b0 a1 b1, then c0 c1.
  const __m128 fc = _mm_cvtpd_ps(c);
  alignas(16) float ab[4], cs[4];
  _mm_store_ps(ab, _mm_unpacklo_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b)));
  _mm_store_ps(cs, fc);
  p0->a = ab[0];
  p0->b = ab[1];
  p0->c = cs[0];
  p1->a = ab[2];
  p1->b = ab[3];
  p1->c = cs[1];
}

// The coordinate planes of stages 0..3 as {a, b, c} triples.
void TexPlanes(const Tri& t, float out[4][2][3]) {
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < 2; ++k) {
      out[s][k][0] = t.tex[s][k].a;
      out[s][k][1] = t.tex[s][k].b;
      out[s][k][2] = t.tex[s][k].c;
    }
}

// Which coordinate set a stage reads.
int StageSet(const RasterState& st, int s) {
  if (st.program != RasterPixelProgram::kNone) return s;
  return static_cast<int>(st.stages[s].tex_coord_index & 3);
}

bool StageUsesTexture(const RasterStage& s) { return s.has_texture && s.sampler.bits != nullptr; }

// Stages that take part in fixed-function shading.
int ActiveStages(const RasterState& st) {
  int n = 0;
  while (n < st.stage_limit && n < 8 && st.stages[n].color_op != D3DTOP_DISABLE) ++n;
  return n;
}

// The corners in 1/256 pixels, wound clockwise, with the triangle's doubled
// area (positive) and its rows.
struct TriCorners {
  std::int64_t X[3], Y[3];
  std::int64_t area;
  std::int64_t ymin, ymax;
};

// Corners, culling and edges: false when the triangle draws nothing (a corner
// out of range, no area, culled, or no row inside the clip). Swaps v[1] and
// v[2] to wind the corners clockwise.
bool SetupEdges(const RasterState& st, const RasterVertex* v[3], Tri* t, TriCorners* k) {
  static_assert(offsetof(RasterVertex, y) == offsetof(RasterVertex, x) + 4, "a corner's x and y are read together");
  static_assert(kCoordLimit * kSub < 2147483648.0, "a corner in 1/256 pixels fits 32 bits");
  // The six coordinates four lanes a step: x0 y0 x1 y1, then x2 y2. Each is
  // finite and within kCoordLimit (a NaN passes no comparison), and then
  // rounded to 1/256 pixels, halves away from zero. In floats the product
  // with 256 and that less its integer part are exact, as in doubles, so
  // the comparisons with one half come out the same.
  auto pair = [](const RasterVertex* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p->x)));
  };
  const __m128 c01 = _mm_movelh_ps(pair(v[0]), pair(v[1])), c2 = pair(v[2]);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 limit = _mm_set1_ps(static_cast<float>(kCoordLimit));
  const __m128 inside =
      _mm_and_ps(_mm_cmple_ps(_mm_and_ps(c01, magnitude), limit),
                 _mm_or_ps(_mm_cmple_ps(_mm_and_ps(c2, magnitude), limit), _mm_setr_ps(0.0f, 0.0f, -1.0f, -1.0f)));
  if (_mm_movemask_ps(inside) != 0xF) return false;
  auto round_sub = [](__m128 c) {
    const __m128 scaled = _mm_mul_ps(c, _mm_set1_ps(static_cast<float>(kSub)));
    const __m128i whole = _mm_cvttps_epi32(scaled);  // towards zero
    const __m128 rest = _mm_sub_ps(scaled, _mm_cvtepi32_ps(whole));
    const __m128i up = _mm_castps_si128(_mm_cmpge_ps(rest, _mm_set1_ps(0.5f)));
    const __m128i down = _mm_castps_si128(_mm_cmple_ps(rest, _mm_set1_ps(-0.5f)));
    return _mm_add_epi32(_mm_sub_epi32(whole, up), down);
  };
  alignas(16) std::int32_t r01[4], r2[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(r01), round_sub(c01));
  _mm_store_si128(reinterpret_cast<__m128i*>(r2), round_sub(c2));
  // Kept in registers until the corners are known: stored into *k and read
  // back, they would wait for the stores.
  std::int64_t x0 = r01[0], y0 = r01[1], x1 = r01[2], y1 = r01[3];
  std::int64_t x2 = r2[0], y2 = r2[1];
  const std::int64_t area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
  if (area == 0) return false;
  // Positive area is clockwise on the screen (y grows downwards).
  if (st.cull == D3DCULL_CCW && area < 0) return false;
  if (st.cull == D3DCULL_CW && area > 0) return false;
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  k->X[0] = x0;
  k->X[1] = x1;
  k->X[2] = x2;
  k->Y[0] = y0;
  k->Y[1] = y1;
  k->Y[2] = y2;
  k->area = area < 0 ? -area : area;
  auto edge = [](Edge& e, std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb) {
    e.x0 = xa;
    e.y0 = ya;
    e.dx = xb - xa;
    e.dy = yb - ya;
    e.bias = (e.dy < 0 || (e.dy == 0 && e.dx > 0)) ? 1 : 0;  // left and top edges are inclusive
  };
  edge(t->e[0], x0, y0, x1, y1);
  edge(t->e[1], x1, y1, x2, y2);
  edge(t->e[2], x2, y2, x0, y0);
  k->ymin = std::min({y0, y1, y2});
  k->ymax = std::max({y0, y1, y2});
  // Rows whose centre can be inside: ceil(ymin) .. floor(ymax).
  std::int64_t r0 = (k->ymin + 255) >> kSubBits, r1 = k->ymax >> kSubBits;
  t->y0 = static_cast<int>(std::max<std::int64_t>(r0, st.clip.top));
  t->y1 = static_cast<int>(std::min<std::int64_t>(r1, st.clip.bottom - 1));
  return t->y1 >= t->y0;
}


// The planes of 1/w, the colour channels (unless constant) and the
// coordinate sets the pixels read.
void SetupPlanes(const SetupFacts& f, const RasterVertex* v[3], Tri* t) {
  static_assert(offsetof(RasterVertex, g) == offsetof(RasterVertex, r) + 4 &&
                    offsetof(RasterVertex, b) == offsetof(RasterVertex, r) + 8 &&
                    offsetof(RasterVertex, a) == offsetof(RasterVertex, r) + 12,
                "a vertex's channels are read four at a time, r g b a");
  const bool perspective = !(v[0]->rhw == v[1]->rhw && v[1]->rhw == v[2]->rhw);
  t->perspective = perspective;
  const PlaneBasis basis(v);
  // Each corner's q (1 without perspective, by which a value is itself: no
  // product is taken then).
  __m128d qs[3];
  if (perspective) {
    for (int i = 0; i < 3; ++i) qs[i] = _mm_set1_pd(static_cast<double>(v[i]->rhw));
    t->q = MakePlane(basis, v[0]->rhw, v[1]->rhw, v[2]->rhw);
  } else {
    t->q = ConstantPlane(basis, 1.0);
  }
  // Channels equal at the three corners round alike (a NaN is equal to
  // none), the four compared a step.
  __m128 rgba[3];
  for (int i = 0; i < 3; ++i) rgba[i] = _mm_loadu_ps(&v[i]->r);
  t->const_color =
      _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(rgba[0], rgba[1]), _mm_cmpeq_ps(rgba[1], rgba[2]))) == 0xF;
  {
    // RoundChannel of each channel at the first corner, four lanes: a NaN
    // or anything not above 0 gives 0 (the maximum takes its second operand
    // where either is a NaN), anything from 255 up 255, the rest v + 0.5
    // truncated. Then as bytes b g r a: the A8R8G8B8 value.
    const __m128 clamped = _mm_min_ps(_mm_max_ps(rgba[0], _mm_setzero_ps()), _mm_set1_ps(255.0f));
    const __m128i whole = _mm_cvttps_epi32(_mm_add_ps(clamped, _mm_set1_ps(0.5f)));
    const __m128i bgra = _mm_shuffle_epi32(whole, _MM_SHUFFLE(3, 0, 1, 2));
    const __m128i words = _mm_packs_epi32(bgra, bgra);
    t->color = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
  }
  // Two planes a step (MakePlanePair): the channels r g and b a, and a
  // set's two coordinates.
  if (t->const_color) {
    std::memset(static_cast<void*>(t->col), 0, sizeof(t->col));
  } else {
    __m128d rg[3], ba[3];
    for (int i = 0; i < 3; ++i) {
      rg[i] = _mm_cvtps_pd(rgba[i]);
      ba[i] = _mm_cvtps_pd(_mm_movehl_ps(rgba[i], rgba[i]));
      if (perspective) {
        rg[i] = _mm_mul_pd(rg[i], qs[i]);
        ba[i] = _mm_mul_pd(ba[i], qs[i]);
      }
    }
    MakePlanePair(basis, rg[0], rg[1], rg[2], &t->col[1], &t->col[2]);
    MakePlanePair(basis, ba[0], ba[1], ba[2], &t->col[3], &t->col[0]);
  }
  // The coordinate sets the pixels read (the others stay zero, never read).
  std::memset(static_cast<void*>(t->tex), 0, sizeof(t->tex));
  for (unsigned sets = f.used_sets & 15u; sets != 0; sets &= sets - 1) {
    const int s = std::countr_zero(sets);
    __m128d uv[3];
    for (int i = 0; i < 3; ++i)
      uv[i] = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v[i]->tex[s]))));
    if (perspective)
      for (int i = 0; i < 3; ++i) uv[i] = _mm_mul_pd(uv[i], qs[i]);
    MakePlanePair(basis, uv[0], uv[1], uv[2], &t->tex[s][0], &t->tex[s][1]);
  }
}

static bool LinearFilter(DWORD filter) { return filter == D3DTEXF_LINEAR || filter == D3DTEXF_ANISOTROPIC; }

// Minification or magnification per stage, from the texel area a pixel
// covers; filters alike either way (the facts' filters_alike) need no areas.
void ChooseStageFilters(const RasterState& st, const SetupFacts& f, const RasterVertex* v[3], const TriCorners& k,
                        Tri* t) {
  for (unsigned stages = f.filters_alike & 0xFFu; stages != 0; stages &= stages - 1) {
    const int s = std::countr_zero(stages);
    t->linear[s] = (f.alike_linear >> s) & 1u;
  }
  const unsigned unlike = f.textured_stages & ~f.filters_alike & 0xFFu;
  if (unlike == 0) return;
  double screen_area = static_cast<double>(k.area) / (kSub * kSub);
  for (unsigned stages = unlike; stages != 0; stages &= stages - 1) {
    const int s = std::countr_zero(stages);
    const RasterStage& rs = st.stages[s];
    int set = StageSet(st, s) & 3;
    double du1 = v[1]->tex[set][0] - v[0]->tex[set][0], dv1 = v[1]->tex[set][1] - v[0]->tex[set][1];
    double du2 = v[2]->tex[set][0] - v[0]->tex[set][0], dv2 = v[2]->tex[set][1] - v[0]->tex[set][1];
    double tex_area = std::fabs(du1 * dv2 - du2 * dv1) * rs.sampler.width * rs.sampler.height;
    bool minify = tex_area > screen_area;
    t->linear[s] = LinearFilter(minify ? rs.sampler.min_filter : rs.sampler.mag_filter);
  }
}

// No fixed-function stage after the first reads a texture.
bool LaterStagesInert(const RasterState& st, int active) {
  for (int s = 1; s < active; ++s)
    if (StageUsesTexture(st.stages[s])) return false;
  return true;
}

// The row paths of the pixel programs.
void ClassifyProgramRows(const RasterState& st, const TriCorners& k, Tri* t) {
  t->program_rows.usable = false;
  if ((st.program == RasterPixelProgram::kBlurTaps || st.program == RasterPixelProgram::kRuleFade) &&
      !t->perspective) {
    t->program_rows = ProgramRowPlan{};
    float planes[4][2][3];
    TexPlanes(*t, planes);
    const std::int64_t xmin = std::min({k.X[0], k.X[1], k.X[2]}) >> kSubBits;
    const std::int64_t xmax = (std::max({k.X[0], k.X[1], k.X[2]}) + 255) >> kSubBits;
    PlanProgramRows(st, planes, t->linear, static_cast<int>(std::max<std::int64_t>(xmin, st.clip.left)),
                    static_cast<int>(std::min<std::int64_t>(xmax, st.clip.right - 1)), &t->program_rows);
  }

  t->streak_rows = st.program == RasterPixelProgram::kStreakNoise && !t->perspective && D3DProgramRowPath();
  if (t->streak_rows) CountProgramRowPlan();
}

bool RowStageOp(DWORD op) { return op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2 || op == D3DTOP_MODULATE; }
bool RowStageArg(DWORD arg) { return arg == D3DTA_TEXTURE || arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT; }
bool RowStagePart(DWORD op, DWORD arg1, DWORD arg2) {
  if (!RowStageOp(op)) return false;
  if (op != D3DTOP_SELECTARG2 && !RowStageArg(arg1)) return false;
  return op == D3DTOP_SELECTARG1 || RowStageArg(arg2);
}

// Fixed-function stages that only select or multiply textures, the constant
// diffuse colour and the current colour, without argument modifiers (the
// state's part: SetupFacts::stage_rows).
// Counted by SetupTri's callers (a draw's triangles at once).
void ClassifyStageRows(const SetupFacts& f, Tri* t) { t->stage_rows = f.stage_rows && t->const_color && !t->perspective; }

// 1:1 texel copies on stage 0 (fixed function, affine, later stages inert).
// One textured stage with a constant colour: the texel needs at most a
// constant multiply, whatever the mapping.
void ClassifySimple(const SetupFacts& f, Tri* t) {
  t->simple = false;
  if (f.fixed_textured && t->const_color) {
    t->copy_mode = static_cast<int>(CopyOfFacts(f, t->color, &t->copy_mod));
    t->simple = f.later_inert && t->copy_mode != static_cast<int>(CopyMode::kGeneric);
  }
}

// Stage 0 with an interpolated diffuse colour, later stages without a
// texture (they pass the colour on); the state's part: SetupFacts.
void ClassifyDiffuseRows(const SetupFacts& f, Tri* t) {
  t->diffuse_rows = f.diffuse_rows && !t->const_color;
  if (t->diffuse_rows) {
    t->diffuse_color = f.diffuse_color;
    t->diffuse_alpha = f.diffuse_alpha;
    CountDiffuseRowPlan();
  }
}

// No stage reads a texture and the colour is constant.
void ClassifySolid(const SetupFacts& f, Tri* t) { t->solid = f.untextured && t->const_color; }

// The texels of coordinate set `set` at a sampler of w x h map 1:1 onto
// pixels, to within 1/2048 texel over the box: texel = (x + *off_s, y + *off_t).
bool TexelsOneToOne(const Tri& t, const TriCorners& k, int set, double W, double H, int* off_s, int* off_t) {
  const Plane& pu = t.tex[set][0];
  const Plane& pv = t.tex[set][1];
  double sb = pu.b * W, sc = pu.c * W, tb = pv.b * H, tc = pv.c * H;
  // The span is at least 2 pixels: a picture drawn at another size is
  // done with at once.
  if (!(std::fabs(sb - 1) * 2 < 1.0 / 2048)) return false;
  double xspan = static_cast<double>(std::max({k.X[0], k.X[1], k.X[2]}) - std::min({k.X[0], k.X[1], k.X[2]})) / kSub + 2;
  double yspan = static_cast<double>(k.ymax - k.ymin) / kSub + 2;
  double drift = std::fabs(sb - 1) * xspan + std::fabs(sc) * yspan + std::fabs(tb) * xspan + std::fabs(tc - 1) * yspan;
  double so = pu.a * W - 0.5, to = pv.a * H - 0.5;
  double ks = std::nearbyint(so), kt = std::nearbyint(to);
  if (!(drift < 1.0 / 2048 && std::fabs(so - ks) < 1.0 / 2048 && std::fabs(to - kt) < 1.0 / 2048 &&
        std::fabs(ks) < 1e6 && std::fabs(kt) < 1e6))
    return false;
  *off_s = static_cast<int>(ks);
  *off_t = static_cast<int>(kt);
  return true;
}

// Stage 0 maps texels 1:1 onto pixels, to within 1/2048 texel over the box.
// False where it found that a pixel does not step one texel along a row
// (TexelsOneToOne's first test for stage 0: no copy of any kind there).
bool ClassifyTexelCopy(const RasterState& st, const SetupFacts& f, const TriCorners& k, Tri* t) {
  t->copy = false;
  if (f.fixed_textured && !t->perspective) {
    const bool later_inert = f.later_inert;
    int set = StageSet(st, 0);
    const Plane& pu = t->tex[set][0];
    const Plane& pv = t->tex[set][1];
    double W = st.stages[0].sampler.width, H = st.stages[0].sampler.height;
    double sb = pu.b * W, sc = pu.c * W, tb = pv.b * H, tc = pv.c * H;
    // The span is at least 2 pixels: a picture drawn at another size is
    // no copy (as the drift below would find).
    if (!(std::fabs(sb - 1) * 2 < 1.0 / 2048)) return false;
    double xspan =
        static_cast<double>(std::max({k.X[0], k.X[1], k.X[2]}) - std::min({k.X[0], k.X[1], k.X[2]})) / kSub + 2;
    double yspan = static_cast<double>(k.ymax - k.ymin) / kSub + 2;
    double drift = std::fabs(sb - 1) * xspan + std::fabs(sc) * yspan + std::fabs(tb) * xspan + std::fabs(tc - 1) * yspan;
    double so = pu.a * W - 0.5, to = pv.a * H - 0.5;
    double ks = std::nearbyint(so), kt = std::nearbyint(to);
    if (!t->linear[0]) {
      // POINT takes texel floor(x + so + 0.5) (and so down): 1:1 at any
      // shift whose texel edges lie clear of the pixels' centres.
      auto clear_of_edges = [](double p) { return std::fabs(p - std::nearbyint(p)) > 1.0 / 1024; };
      if (clear_of_edges(so + 0.5) && clear_of_edges(to + 0.5)) {
        ks = std::floor(so + 0.5);
        kt = std::floor(to + 0.5);
        so = ks;
        to = kt;
      }
    }
    if (later_inert && drift < 1.0 / 2048 && std::fabs(so - ks) < 1.0 / 2048 && std::fabs(to - kt) < 1.0 / 2048 &&
        std::fabs(ks) < 1e6 && std::fabs(kt) < 1e6) {
      t->copy = t->const_color;
      t->off_s = static_cast<int>(ks);
      t->off_t = static_cast<int>(kt);
      t->copy_mode = static_cast<int>(CopyOfFacts(f, t->color, &t->copy_mod));
    }
  }
  return true;
}

// The stages of stage_rows that read 32-bit texels 1:1 (see TexelsOneToOne);
// stage 0 only where ClassifyTexelCopy left it possible (it read the same
// plane and width).
void ClassifyStageCopies(const RasterState& st, const SetupFacts& f, const TriCorners& k, bool stage0_possible,
                         Tri* t) {
  t->stage_copy = 0;
  if (!t->stage_rows) return;
  const int n = f.active;
  for (int s = stage0_possible ? 0 : 1; s < n && s < 4; ++s) {
    const RasterStage& rs = st.stages[s];
    const RasterSampler& smp = rs.sampler;
    if (!StageUsesTexture(rs) || smp.width <= 0 || smp.height <= 0) continue;
    if (smp.format != D3DFMT_A8R8G8B8 && smp.format != D3DFMT_X8R8G8B8) continue;
    if (!TexelsOneToOne(*t, k, StageSet(st, s), smp.width, smp.height, &t->stage_off[s][0], &t->stage_off[s][1]))
      continue;
    t->stage_copy = static_cast<std::uint8_t>(t->stage_copy | (1u << s));
    CountStageCopyPlan();
  }
}

// A mask draw (see d3d8_mask_rows.h): stage_rows over two textured stages,
// the second read 1:1.
void ClassifyMaskRows(const RasterState& st, const SetupFacts& f, const TriCorners& k, Tri* t) {
  t->mask_rows = MaskRowPlan{};
  if (!t->stage_rows || !(t->stage_copy & 2u) || f.active != 2) return;
  for (int s = 0; s < 2; ++s) {
    const RasterStage& rs = st.stages[s];
    if (!StageUsesTexture(rs) || rs.sampler.width <= 0 || rs.sampler.height <= 0) return;
  }
  const int set = StageSet(st, 0);
  const Plane& pu = t->tex[set][0];
  const Plane& pv = t->tex[set][1];
  const float u[3] = {pu.a, pu.b, pu.c}, v[3] = {pv.a, pv.b, pv.c};
  const std::int64_t xmin = std::min({k.X[0], k.X[1], k.X[2]}) >> kSubBits;
  const std::int64_t xmax = (std::max({k.X[0], k.X[1], k.X[2]}) + 255) >> kSubBits;
  PlanMaskRows(st, t->color, u, v, t->linear[0], static_cast<int>(std::max<std::int64_t>(xmin, st.clip.left)),
               static_cast<int>(std::min<std::int64_t>(xmax, st.clip.right - 1)), &t->mask_rows);
}

// The copy form's reading of stage 0 but for the diffuse colour: where the
// colour's channels and then the alpha come from (the texel's alone, the
// diffuse colour's or the texture factor's), or generic.
void CopyFacts(const RasterState& st, SetupFacts* f) {
  const RasterStage& s = st.stages[0];
  auto is_tex = [](DWORD arg) { return arg == D3DTA_TEXTURE; };
  auto part = [&](DWORD op, DWORD arg1, DWORD arg2, std::uint32_t mask) {
    auto arg_const = [&](DWORD arg) {
      if (arg & (D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) return false;
      const DWORD a = arg & D3DTA_SELECTMASK;
      if (a == D3DTA_DIFFUSE || a == D3DTA_CURRENT) {
        f->copy_diffuse |= mask;
        return true;
      }
      if (a == D3DTA_TFACTOR) {
        f->copy_fixed |= st.texture_factor & mask;
        return true;
      }
      return false;
    };
    if ((op == D3DTOP_SELECTARG1 && is_tex(arg1)) || (op == D3DTOP_SELECTARG2 && is_tex(arg2))) {
      f->copy_fixed |= mask;
      return true;
    }
    return op == D3DTOP_MODULATE && ((is_tex(arg1) && arg_const(arg2)) || (is_tex(arg2) && arg_const(arg1)));
  };
  f->copy_generic = !part(s.color_op, s.color_arg1, s.color_arg2, 0x00FFFFFFu) ||
                    !part(s.alpha_op, s.alpha_arg1, s.alpha_arg2, 0xFF000000u);
}

SetupFacts FactsOfState(const RasterState& st) {
  SetupFacts f;
  const bool fixed = st.program == RasterPixelProgram::kNone;
  f.active = ActiveStages(st);
  f.later_inert = LaterStagesInert(st, f.active);
  // The coordinate sets the pixels read: every one under a program, else
  // those of the textured stages.
  f.used_sets = fixed ? 0u : 15u;
  for (int s = 0; fixed && s < f.active; ++s)
    if (StageUsesTexture(st.stages[s])) f.used_sets |= 1u << (st.stages[s].tex_coord_index & 3);
  for (int s = 0; s < 8; ++s)
    if (st.stages[s].has_texture) {
      f.textured_stages |= 1u << s;
      const RasterSampler& smp = st.stages[s].sampler;
      if (LinearFilter(smp.min_filter) == LinearFilter(smp.mag_filter)) {
        f.filters_alike |= 1u << s;
        if (LinearFilter(smp.mag_filter)) f.alike_linear |= 1u << s;
      }
    }
  const RasterStage& s0 = st.stages[0];
  f.fixed_textured = fixed && f.active >= 1 && StageUsesTexture(s0);
  bool textured = false;
  for (int s = 0; s < f.active; ++s) {
    const RasterStage& rs = st.stages[s];
    if (StageUsesTexture(rs) && rs.sampler.width > 0 && rs.sampler.height > 0) textured = true;
  }
  f.untextured = fixed && !textured;
  if (f.fixed_textured && s0.sampler.width > 0 && s0.sampler.height > 0 && D3DDiffuseRowPath() && f.later_inert) {
    f.diffuse_color = ClassifyDiffusePart(s0.color_op, s0.color_arg1, s0.color_arg2);
    f.diffuse_alpha =
        s0.alpha_op == D3DTOP_DISABLE ? kFromDiffuse : ClassifyDiffusePart(s0.alpha_op, s0.alpha_arg1, s0.alpha_arg2);
    f.diffuse_rows = f.diffuse_color != kFromOther && f.diffuse_alpha != kFromOther;
  }
  f.stage_rows = fixed && D3DStageRowPath() && f.active >= 1 && f.active <= 4;
  for (int s = 0; f.stage_rows && s < f.active; ++s) {
    const RasterStage& rs = st.stages[s];
    if (!RowStagePart(rs.color_op, rs.color_arg1, rs.color_arg2) ||
        (rs.alpha_op != D3DTOP_DISABLE && !RowStagePart(rs.alpha_op, rs.alpha_arg1, rs.alpha_arg2)))
      f.stage_rows = false;
  }
  CopyFacts(st, &f);
  return f;
}

bool SetupTri(const RasterState& st, const SetupFacts& facts, const RasterVertex* a, const RasterVertex* b,
              const RasterVertex* c, Tri* t) {
  const RasterVertex* v[3] = {a, b, c};
  TriCorners corners{};
  if (!SetupEdges(st, v, t, &corners)) return false;
  SetupPlanes(facts, v, t);
  ChooseStageFilters(st, facts, v, corners, t);
  // The fast paths, from the most special (those whose state rules them
  // out only cleared).
  if (st.program != RasterPixelProgram::kNone) {
    ClassifyProgramRows(st, corners, t);
  } else {
    t->program_rows.usable = false;
    t->streak_rows = false;
  }
  ClassifySimple(facts, t);
  ClassifyDiffuseRows(facts, t);
  ClassifySolid(facts, t);
  const bool stage0_copy = ClassifyTexelCopy(st, facts, corners, t);
  ClassifyStageRows(facts, t);
  if (t->stage_rows && (stage0_copy || facts.active > 1))
    ClassifyStageCopies(st, facts, corners, stage0_copy, t);
  else
    t->stage_copy = 0;
  if (t->stage_rows && (t->stage_copy & 2u) && facts.active == 2)
    ClassifyMaskRows(st, facts, corners, t);
  else
    t->mask_rows = MaskRowPlan{};
  return true;
}

bool SetupTri(const RasterState& st, const RasterVertex* a, const RasterVertex* b, const RasterVertex* c, Tri* t) {
  if (!SetupTri(st, FactsOfState(st), a, b, c, t)) return false;
  if (t->stage_rows) CountStageRowPlan(1);
  return true;
}

}  // namespace platform::raster
