#include "platform/d3d8/raster/programs/d3d8_program_rows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/d3d8/d3d8_fast_path_hooks.h"
#include "platform/d3d8/raster/d3d8_rasterizer_simd.h"
#include "platform/d3d8/raster/d3d8_row_kernels.h"
#include "platform/d3d8/raster/programs/d3d8_blur_rows.h"

namespace platform {
namespace {

std::atomic<bool> g_row_path{true};
alignas(64) std::atomic<int> g_row_plans{0};
std::atomic<bool> g_stage_rows{true};
// The batch the thread's rows belong to (0: none), for the kept texel rows.
alignas(64) std::atomic<std::uint64_t> g_batches{0};
thread_local std::uint64_t t_batch = 0;
alignas(64) std::atomic<int> g_kept_rows{0};

alignas(64) std::atomic<int> g_stage_row_plans{0};

// The sampler's position of a coordinate on a side of the given size: 1/256
// texel for LINEAR, the texel for POINT.
inline int Position(float coord, int size, bool linear) {
  const float s = PinTexelCoordinate(coord * static_cast<float>(size));
  return linear ? LinearTexelPosition(s) : FloorToInt(s);
}

struct Stage {
  const BYTE* bits;
  int pitch, w, h;
  bool wrap_u, wrap_v, linear;
  std::uint32_t alpha_or;  // X8R8G8B8 reads alpha 255
  int AddrU(int i) const {
    if (static_cast<unsigned>(i) < static_cast<unsigned>(w)) return i;
    if (wrap_u) {
      i %= w;
      return i < 0 ? i + w : i;
    }
    return i < 0 ? 0 : w - 1;
  }
  int AddrV(int i) const {
    if (static_cast<unsigned>(i) < static_cast<unsigned>(h)) return i;
    if (wrap_v) {
      i %= h;
      return i < 0 ? i + h : i;
    }
    return i < 0 ? 0 : h - 1;
  }
  const std::uint32_t* Row(int y) const {
    return reinterpret_cast<const std::uint32_t*>(bits + static_cast<std::ptrdiff_t>(AddrV(y)) * pitch);
  }
};

Stage MakeStage(const RasterStage& rs, bool linear) {
  const RasterSampler& s = rs.sampler;
  return {s.bits,
          s.pitch,
          s.width,
          s.height,
          s.address_u == D3DTADDRESS_WRAP,
          s.address_v == D3DTADDRESS_WRAP,
          linear,
          s.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u};
}

using raster_simd::Ch;

// The bilinear mix of the rasteriser's LINEAR filter.
inline std::uint32_t Mix(std::uint32_t c00, std::uint32_t c10, std::uint32_t c01, std::uint32_t c11, std::uint32_t fx,
                         std::uint32_t fy) {
  const std::uint32_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy, w11 = fx * fy;
  std::uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8)
    out |= ((Ch(c00, sh) * w00 + Ch(c10, sh) * w10 + Ch(c01, sh) * w01 + Ch(c11, sh) * w11 + 32768) >> 16) << sh;
  return out;
}

// How far a position may sit from a rounding step, and drift over the row, for
// the float evaluation of the per-pixel path to land on the same texel.
// Stages a program with a row path reads; 0 for the others.
int ProgramStages(RasterPixelProgram program) {
  switch (program) {
    case RasterPixelProgram::kBlurTaps:
      return 4;
    case RasterPixelProgram::kRuleFade:
      return 2;
    default:
      return 0;
  }
}

bool SafePhase(double value, double drift, bool linear) {
  const double frac = value - std::floor(value);
  const double margin = linear ? 0.2 : 0.02;
  return drift < margin / 4 && frac > margin + drift && frac < 1.0 - margin - drift;
}

}  // namespace

void SetD3DProgramRowPath(bool on) { g_row_path = on; }
std::uint64_t NextProgramRowBatch() { return g_batches.fetch_add(1, std::memory_order_relaxed) + 1; }
void SetProgramRowBatch(std::uint64_t batch) { t_batch = batch; }
std::uint64_t ProgramRowBatch() { return t_batch; }
int D3DKeptProgramRowCount() { return g_kept_rows.load(); }
bool D3DProgramRowPath() { return g_row_path.load(); }
int D3DProgramRowPlanCount() { return g_row_plans.load(); }
void CountProgramRowPlan(int n) { g_row_plans.fetch_add(n, std::memory_order_relaxed); }
void SetD3DStageRowPath(bool on) { g_stage_rows = on; }
bool D3DStageRowPath() { return g_stage_rows.load(std::memory_order_relaxed); }
int D3DStageRowPlanCount() { return g_stage_row_plans.load(); }
void CountStageRowPlan(int n) { g_stage_row_plans.fetch_add(n, std::memory_order_relaxed); }
alignas(64) std::atomic<int> g_stage_copy_plans{0};
int D3DStageCopyPlanCount() { return g_stage_copy_plans.load(); }
void CountStageCopyPlan(int n) { g_stage_copy_plans.fetch_add(n, std::memory_order_relaxed); }

void PlanProgramRows(const RasterState& st, const float planes[4][2][3], const bool linear[4], int x_min, int x_max,
                     ProgramRowPlan* plan) {
  plan->usable = false;
  const int stages = ProgramStages(st.program);
  if (!g_row_path.load(std::memory_order_relaxed) || stages == 0) return;
  if (x_max < x_min) return;
  const double span = static_cast<double>(x_max - x_min) + 1.0;
  for (int k = 0; k < stages; ++k) {
    const RasterStage& rs = st.stages[k];
    const RasterSampler& s = rs.sampler;
    if (!rs.has_texture || s.bits == nullptr || s.width <= 0 || s.height <= 0 || s.width > 4096 || s.height > 4096)
      return;
    if (s.format != D3DFMT_A8R8G8B8 && s.format != D3DFMT_X8R8G8B8) return;
    const float* pu = planes[k][0];
    const float* pv = planes[k][1];
    // u follows the column only, v the row only.
    if (pu[2] != 0.0f || pv[1] != 0.0f) return;
    const double step = static_cast<double>(pu[1]) * s.width;  // texels per pixel
    const double u0 = (static_cast<double>(pu[0]) + static_cast<double>(pu[1]) * x_min) * s.width;
    const double scale = linear[k] ? 256.0 : 1.0;
    const double value = linear[k] ? (u0 - 0.5) * 256.0 + 0.5 : u0;
    if (!SafePhase(value, std::fabs(step - 1.0) * scale * span, linear[k])) return;
    plan->linear[k] = linear[k];
    plan->lo[k] = Position(st.tap_min[0], s.width, linear[k]);
    plan->hi[k] = Position(st.tap_max[0], s.width, linear[k]);
  }
  plan->weights_rows = st.program == RasterPixelProgram::kBlurTaps;
  if (plan->weights_rows)
    for (int k = 0; k < 4; ++k) {
      _mm_storeu_ps(plan->weights[k], BlurTapsWeight(st.ps_const[k]));
      for (float w : plan->weights[k]) plan->weights_rows = plan->weights_rows && w >= 0.0f && w <= 3.0e38f;
    }
  plan->usable = true;
  g_row_plans.fetch_add(1, std::memory_order_relaxed);
}

namespace {

// Floor and ceiling of a / b for b > 0.
int FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if (a % b != 0 && a < 0) --q;
  return static_cast<int>(std::clamp<std::int64_t>(q, -(1 << 30), 1 << 30));
}
int CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// The rule fade's output by byte value at one constant: alpha by the rule's
// alpha, a colour channel by its value.
struct RuleTables {
  bool valid = false;
  float c0a = 0.0f;
  std::uint8_t alpha[256];
  std::uint8_t color[256];
  bool color_same = true;  // color[v] == v for every v
  // alpha[v] == clamp(v + alpha_offset, 0, 255) for every v (when alpha_shift).
  bool alpha_shift = false;
  int alpha_offset = 0;
};

// Whether alpha[v] is clamp(v + offset, 0, 255) for some offset, and which.
bool RuleAlphaOffset(const std::uint8_t alpha[256], int* offset) {
  *offset = alpha[0] == 0 ? -255 : 255;
  for (int v = 0; v < 256; ++v)
    if (alpha[v] != 0 && alpha[v] != 255) {
      *offset = alpha[v] - v;
      break;
    }
  for (int v = 0; v < 256; ++v)
    if (alpha[v] != std::clamp(v + *offset, 0, 255)) return false;
  return true;
}

const RuleTables& RuleTablesFor(float c0a) {
  thread_local RuleTables tables;
  if (!tables.valid || std::memcmp(&tables.c0a, &c0a, sizeof(float)) != 0) {
    tables.color_same = true;
    for (std::uint32_t v = 0; v < 256; ++v) {
      tables.alpha[v] = static_cast<std::uint8_t>(RuleFadeOutput(0, v << 24, c0a) >> 24);
      tables.color[v] = static_cast<std::uint8_t>(RuleFadeOutput(v, 0, c0a) & 255);
      tables.color_same = tables.color_same && tables.color[v] == v;
    }
    tables.alpha_shift = RuleAlphaOffset(tables.alpha, &tables.alpha_offset);
    tables.c0a = c0a;
    tables.valid = true;
  }
  return tables;
}

// Two neighbouring texels mixed by fx (weights 256 - fx and fx), one int per
// channel, in texel byte order.
inline __m128i MixPair(const std::uint32_t* p, __m128i weights, std::uint32_t alpha_or) {
  __m128i v = _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi32(static_cast<int>(alpha_or)));
  v = _mm_unpacklo_epi8(v, _mm_setzero_si128());
  v = _mm_unpacklo_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 3, 2)));
  return _mm_madd_epi16(v, weights);
}

// One stage of a program row: its position at the row's first pixel and its
// clamp bounds (in the filter's units: texels, or 1/256 texel when linear),
// the texture rows it reads and its weight.
struct RowStage {
  Stage stage;
  int pos, lo, hi;
  const std::uint32_t *row0, *row1;
  int y0, y1;  // their rows in the texture
  std::uint32_t fy;
  __m128 weight;

  // The texture rows for vertical position t (in 1/256 texel under LINEAR,
  // whole texels under POINT).
  void SetRows(int t) {
    if (stage.linear) {
      y0 = stage.AddrV(t >> 8);
      y1 = stage.AddrV((t >> 8) + 1);
      fy = static_cast<std::uint32_t>(t & 255);
    } else {
      y0 = y1 = stage.AddrV(t);
      fy = 0;
    }
    row0 = stage.Row(y0);
    row1 = stage.Row(y1);
  }

  // The stage's texel for pixel i with every rule: the clamp, the
  // addressing, the filter.
  std::uint32_t Texel(int i) const {
    const Stage& s = stage;
    if (!s.linear) return row0[s.AddrU(std::min(std::max(pos + i, lo), hi))] | s.alpha_or;
    // Clamped in the order of the vertex program: below, then above.
    const int p = std::min(std::max(pos + 256 * i, lo), hi);
    const int x0 = p >> 8;
    const std::uint32_t fx = static_cast<std::uint32_t>(p & 255);
    const int xa = s.AddrU(x0);
    const std::uint32_t c00 = row0[xa] | s.alpha_or;
    if (fx == 0 && fy == 0) return c00;
    const int xb = s.AddrU(x0 + 1);
    return Mix(c00, row0[xb] | s.alpha_or, row1[xa] | s.alpha_or, row1[xb] | s.alpha_or, fx, fy);
  }
};

// buf[from..to) set to texel, four at a time: a kept row's clamped sides
// run to hundreds of texels.
void FillTexels(std::uint32_t* buf, int from, int to, std::uint32_t texel) {
  const __m128i v = _mm_set1_epi32(static_cast<int>(texel));
  int i = from;
  for (; i + 4 <= to; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + i), v);
  for (; i < to; ++i) buf[i] = texel;
}

// The stage's texels for pixels 0..n-1: pixels [ia, ib] read their texels
// one a pixel at a fixed phase, in whole rows; the others one by one, except
// for runs clamped to one side's bound, which read one texel. Points into the
// texture's own row when every pixel reads it unfiltered and unclamped;
// otherwise fills buf. *alpha_or is what the reader still ors in.
const std::uint32_t* StageTexelRow(const RowStage& r, int ia, int ib, int n, std::uint32_t* buf,
                                   std::uint32_t* alpha_or) {
  const bool lin = r.stage.linear;
  const int step = lin ? 256 : 1;
  int inner_x = 0;
  std::uint32_t fx = 0;
  if (ia < n) {
    const int p = r.pos + step * ia;
    inner_x = lin ? p >> 8 : p;
    fx = lin ? static_cast<std::uint32_t>(p & 255) : 0u;
    if (ia == 0 && ib == n - 1 && fx == 0 && r.fy == 0) {
      *alpha_or = r.stage.alpha_or;
      return r.row0 + inner_x;
    }
  }
  *alpha_or = 0;
  // Pixels at or below the low bound all read the bound's texel, and so do
  // those at or above the high bound.
  auto outer = [&](int from, int to) {
    for (int i = from; i < to;) {
      const std::int64_t p = static_cast<std::int64_t>(r.pos) + static_cast<std::int64_t>(step) * i;
      if (p <= r.lo || p >= r.hi) {
        const bool low = p <= r.lo;
        const std::uint32_t texel = r.Texel(i);
        // A low run ends where the positions pass the bound; a high one
        // lasts, the positions only growing.
        const int j = low ? static_cast<int>(std::min<std::int64_t>(
                                to, FloorDiv(static_cast<std::int64_t>(r.lo) - r.pos, step) + 1))
                          : to;
        FillTexels(buf, i, j, texel);
        i = j;
      } else {
        buf[i] = r.Texel(i);
        ++i;
      }
    }
  };
  outer(0, std::min(ia, n));
  if (ia < n) {
    const int m = ib - ia + 1;
    if (fx == 0 && r.fy == 0)
      raster_simd::OrCopyAvx2(buf + ia, r.row0 + inner_x, m, r.stage.alpha_or);
    else
      raster_simd::BilinearRowAvx2(r.row0 + inner_x, r.row1 + inner_x, r.stage.alpha_or, fx, r.fy, m, buf + ia);
    outer(ib + 1, n);
  }
  return buf;
}

// The n texels two texture rows below those from `row` on (if inside the
// texture) into the cache: a 1:1 row's next rows but one.
void PrefetchTexelsAhead(const Stage& s, const std::uint32_t* row, int n) {
  const std::ptrdiff_t at = reinterpret_cast<const BYTE*>(row) - s.bits + 2 * static_cast<std::ptrdiff_t>(s.pitch);
  if (at + static_cast<std::ptrdiff_t>(n) * 4 <= static_cast<std::ptrdiff_t>(s.h) * s.pitch)
    raster_simd::PrefetchPixels(s.bits + at, n);
}

// Narrows [*ia, *ib] to the pixels whose positions on this stage are not
// clamped and read no texel past a side, so the stage's texels move one a
// pixel at a fixed phase there.
void NarrowInnerRun(const RowStage& r, int* ia, int* ib) {
  const bool lin = r.stage.linear;
  const std::int64_t step = lin ? 256 : 1;
  const std::int64_t first = std::max<std::int64_t>(r.lo, 0);
  std::int64_t last = r.hi;
  if (lin) {
    // A mixed texel reads its right neighbour too.
    const bool mixed = (r.pos & 255) != 0 || r.fy != 0;
    last = std::min<std::int64_t>(last, 256 * static_cast<std::int64_t>(r.stage.w - (mixed ? 2 : 1)) + (mixed ? 255 : 0));
  } else {
    last = std::min<std::int64_t>(last, r.stage.w - 1);
  }
  *ia = std::max(*ia, CeilDiv(first - r.pos, step));
  *ib = std::min(*ib, FloorDiv(last - r.pos, step));
}

// ---- Texel rows kept for a batch ----------------------------------------------
//
// Every quad of a blur pass reads the same texture at the same phase and
// clamp bounds; only the tap's offset differs. So a stage's texels for a whole
// texture row (filtered, clamped, addressed, alpha or-ed in; padded on both
// sides with what the positions beyond give) are made once and read by every
// draw of the batch at its own offset. The draws of one batch write only
// their target, so the texture rows they read stay as they are until the
// batch ends; a texture that is the target itself is not kept.

constexpr int kKeptPad = 160;             // columns kept beyond each side
constexpr int kKeptMaxTexels = 1 << 19;   // 2 MiB a plane

// The rows of one texture at one phase and clamp.
struct KeptPlane {
  std::uint64_t batch = 0, used = 0;
  const BYTE* bits = nullptr;
  int pitch = 0, w = 0, h = 0, lo = 0, hi = 0, width = 0;
  std::uint32_t alpha_or = 0, fx = 0, fy = 0;
  bool wrap_u = false, linear = false;
  std::vector<std::uint32_t> texels;  // h rows of width
  // Per first row: the second row it was mixed with, plus 1; 0 when not made.
  std::vector<int> made;
};

// Where a kept row's making is recorded: a later stage of the same pixel
// row may need the same first row mixed with another second row (at a
// clamped edge), and then makes it again.
struct KeptRef {
  const int* made;
  int tag;
};

// Planes this thread has taken for other rows so far: rows found in a plane
// earlier stay where they were while the count holds.
thread_local std::uint64_t t_plane_changes = 0;

bool Overlaps(const BYTE* a, std::ptrdiff_t a_bytes, const BYTE* b, std::ptrdiff_t b_bytes) {
  const auto pa = reinterpret_cast<std::uintptr_t>(a), pb = reinterpret_cast<std::uintptr_t>(b);
  return pa < pb + static_cast<std::uintptr_t>(b_bytes) && pb < pa + static_cast<std::uintptr_t>(a_bytes);
}

// The stage's texels for pixels 0..n-1 of a row from the kept rows, or null
// when they cannot be kept.
const std::uint32_t* KeptTexelRow(const RowStage& r, int stage, const RasterSurface& target, int n, KeptRef* ref) {
  const Stage& s = r.stage;
  if (t_batch == 0 || s.pitch <= 0 || target.pitch <= 0) return nullptr;
  const int x_start = s.linear ? r.pos >> 8 : r.pos;
  const std::uint32_t fx = s.linear ? static_cast<std::uint32_t>(r.pos & 255) : 0u;
  // Columns from kKeptPad before the low bound's to kKeptPad after the high
  // bound's: beyond them every position is clamped anyway.
  const std::int64_t first = (s.linear ? r.lo >> 8 : r.lo) - static_cast<std::int64_t>(kKeptPad);
  const std::int64_t columns = (s.linear ? (r.hi >> 8) + 1 : r.hi) + static_cast<std::int64_t>(kKeptPad) - first + 1;
  if (columns <= 0 || columns * s.h > kKeptMaxTexels || x_start < first || x_start + n > first + columns) return nullptr;
  const int width = static_cast<int>(columns);
  if (Overlaps(s.bits, static_cast<std::ptrdiff_t>(s.pitch) * s.h, target.bits,
               static_cast<std::ptrdiff_t>(target.pitch) * target.height))
    return nullptr;
  const int y0 = r.y0, y1 = r.y1;
  if (y0 < 0 || y0 >= s.h || y1 < 0 || y1 >= s.h) return nullptr;

  // Four: the planes of one pixel row's four stages are the ones used last,
  // so none of them is taken for another while the row still reads it.
  thread_local KeptPlane planes[4];
  thread_local std::uint64_t clock = 0;
  thread_local int last[4] = {};  // the plane each stage found last
  auto fits = [&](const KeptPlane& p) {
    return p.batch == t_batch && p.bits == s.bits && p.pitch == s.pitch && p.w == s.w && p.h == s.h &&
           p.lo == r.lo && p.hi == r.hi && p.alpha_or == s.alpha_or && p.fx == fx && p.fy == r.fy &&
           p.wrap_u == s.wrap_u && p.linear == s.linear;
  };
  KeptPlane* plane = fits(planes[last[stage]]) ? &planes[last[stage]] : nullptr;
  for (int i = 0; i < 4 && plane == nullptr; ++i)
    if (fits(planes[i])) plane = &planes[i];
  if (plane == nullptr) {
    // The plane of an earlier batch, else the one used longest ago.
    auto rank = [](const KeptPlane& p) { return std::pair(p.batch == t_batch, p.used); };
    plane = &planes[0];
    for (KeptPlane& p : planes)
      if (rank(p) < rank(*plane)) plane = &p;
    *plane = KeptPlane{t_batch, 0, s.bits, s.pitch, s.w, s.h, r.lo, r.hi, width, s.alpha_or, fx, r.fy, s.wrap_u, s.linear,
                       std::move(plane->texels), std::move(plane->made)};
    plane->texels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(s.h));
    plane->made.assign(static_cast<std::size_t>(s.h), 0);
    ++t_plane_changes;
  }
  plane->used = ++clock;
  last[stage] = static_cast<int>(plane - planes);
  std::uint32_t* row = plane->texels.data() + static_cast<std::size_t>(y0) * static_cast<std::size_t>(width);
  const int tag = static_cast<int>(y1) + 1;
  if (plane->made[static_cast<std::size_t>(y0)] != tag) {
    // The texels of every kept column at the stage's phase.
    RowStage whole = r;
    whole.pos = static_cast<int>(s.linear ? first * 256 + fx : first);
    int ia = 0, ib = width - 1;
    NarrowInnerRun(whole, &ia, &ib);
    if (ia > ib) ia = ib = width;
    std::uint32_t alpha_or = 0;
    const std::uint32_t* got = StageTexelRow(whole, ia, ib, width, row, &alpha_or);
    if (got != row) raster_simd::OrCopyAvx2(row, got, width, alpha_or);
    plane->made[static_cast<std::size_t>(y0)] = tag;
    g_kept_rows.fetch_add(1, std::memory_order_relaxed);
  }
  *ref = KeptRef{&plane->made[static_cast<std::size_t>(y0)], tag};
  return row + (x_start - first);
}

// The blur taps from kept rows: no texel row made for the draw itself.
bool BlurTapsFromKeptRows(const RowStage rows[4], const ProgramRowPlan& plan, const RasterSurface& target, int n,
                          std::uint32_t* out) {
  if (!plan.weights_rows || !raster::RowKernels().avx2 || t_batch == 0) return false;
  const std::uint32_t* tap_rows[4];
  KeptRef refs[4];
  for (int k = 0; k < 4; ++k)
    if ((tap_rows[k] = KeptTexelRow(rows[k], k, target, n, &refs[k])) == nullptr) return false;
  for (const KeptRef& ref : refs)
    if (*ref.made != ref.tag) return false;
  static constexpr std::uint32_t kNone[4] = {};
  raster_simd::BlurTapsRowAvx2(tap_rows, kNone, plan.weights, n, out);
  return true;
}

// The blur taps for a whole run through the AVX2 taps: each stage's texels
// first into a row of their own, the pixels whose taps are clamped at the
// picture's edge too. Only for weights that are finite and not negative.
bool BlurTapsThroughTexelRows(const RowStage rows[4], int ia, int ib, int n, std::uint32_t* out) {
  if (!raster::RowKernels().avx2 || n > 256) return false;
  float weights[4][4];
  for (int k = 0; k < 4; ++k) {
    _mm_storeu_ps(weights[k], rows[k].weight);
    for (float w : weights[k])
      if (!(w >= 0.0f && w <= 3.0e38f)) return false;
  }
  alignas(32) std::uint32_t texels[4][256];
  const std::uint32_t* tap_rows[4];
  std::uint32_t tap_or[4];
  for (int k = 0; k < 4; ++k) tap_rows[k] = StageTexelRow(rows[k], ia, ib, n, texels[k], &tap_or[k]);
  raster_simd::BlurTapsRowAvx2(tap_rows, tap_or, weights, n, out);
  return true;
}

// Each stage's row of pixels xl.. of row y: its texture rows, its position
// at xl and its clamp bounds.
void SetUpRowStages(const RasterState& st, const float planes[4][2][3], const ProgramRowPlan& plan, int y, int xl,
                    int stages, RowStage rows[4]) {
  const float fy = static_cast<float>(y);
  for (int k = 0; k < stages; ++k) {
    RowStage& r = rows[k];
    r.stage = MakeStage(st.stages[k], plan.linear[k]);
    const float* pu = planes[k][0];
    const float* pv = planes[k][1];
    // The coordinates as the per-pixel path evaluates them.
    const float u = (pu[0] + pu[2] * fy) + pu[1] * static_cast<float>(xl);
    const float v = std::min(std::max((pv[0] + pv[2] * fy) + pv[1] * static_cast<float>(xl), st.tap_min[1]),
                             st.tap_max[1]);
    const bool lin = r.stage.linear;
    r.pos = Position(u, r.stage.w, lin);
    r.lo = plan.lo[k];
    r.hi = plan.hi[k];
    r.SetRows(Position(v, r.stage.h, lin));
    r.weight = BlurTapsWeight(st.ps_const[k]);
  }
}

// Kept rows the blur taps found before in this batch, by their stage's
// keys: the next quad of a pass reads the same texture rows at other
// columns, and finding them here costs less than through the planes. An
// entry holds while no plane has been taken for other rows since and its
// row has not been made again.
struct FoundRow {
  std::uint64_t batch = 0, changes = 0;
  const BYTE* bits = nullptr;
  int pitch = 0, w = 0, h = 0, lo = 0, hi = 0, y0 = 0, y1 = 0;
  std::uint32_t alpha_or = 0, fx = 0, fy = 0;
  bool wrap_u = false, linear = false;
  const std::uint32_t* first_texel = nullptr;  // at column `first`
  std::int64_t first = 0, last = 0;            // the kept columns
  KeptRef ref{};
};
thread_local FoundRow t_found[256];

FoundRow& FoundSlot(const RowStage& r) { return t_found[(r.y0 * 2 + (r.stage.linear ? 1 : 0)) & 255]; }

const std::uint32_t* FoundKeptRow(const RowStage& r, int n, KeptRef* ref) {
  const Stage& s = r.stage;
  const FoundRow& f = FoundSlot(r);
  const int x_start = s.linear ? r.pos >> 8 : r.pos;
  const std::uint32_t fx = s.linear ? static_cast<std::uint32_t>(r.pos & 255) : 0u;
  if (f.batch != t_batch || f.changes != t_plane_changes || f.y0 != r.y0 || f.y1 != r.y1 || f.fy != r.fy ||
      f.fx != fx || f.linear != s.linear || f.bits != s.bits || f.pitch != s.pitch || f.w != s.w || f.h != s.h ||
      f.lo != r.lo || f.hi != r.hi || f.alpha_or != s.alpha_or || f.wrap_u != s.wrap_u || x_start < f.first ||
      x_start + static_cast<std::int64_t>(n) - 1 > f.last || *f.ref.made != f.ref.tag)
    return nullptr;
  *ref = f.ref;
  return f.first_texel + (x_start - f.first);
}

void RememberKeptRow(const RowStage& r, const std::uint32_t* row, KeptRef ref) {
  const Stage& s = r.stage;
  FoundRow& f = FoundSlot(r);
  const int x_start = s.linear ? r.pos >> 8 : r.pos;
  f.batch = t_batch;
  f.changes = t_plane_changes;
  f.bits = s.bits;
  f.pitch = s.pitch;
  f.w = s.w;
  f.h = s.h;
  f.lo = r.lo;
  f.hi = r.hi;
  f.y0 = r.y0;
  f.y1 = r.y1;
  f.alpha_or = s.alpha_or;
  f.fx = s.linear ? static_cast<std::uint32_t>(r.pos & 255) : 0u;
  f.fy = r.fy;
  f.wrap_u = s.wrap_u;
  f.linear = s.linear;
  // The columns as KeptTexelRow keeps them.
  f.first = (s.linear ? r.lo >> 8 : r.lo) - static_cast<std::int64_t>(kKeptPad);
  f.last = (s.linear ? (r.hi >> 8) + 1 : r.hi) + static_cast<std::int64_t>(kKeptPad);
  f.first_texel = row - (x_start - f.first);
  f.ref = ref;
}

}  // namespace

bool BlurTapsKeptRows(const RasterState& st, const float planes[4][2][3], const ProgramRowPlan& plan, int y, int xl,
                      int n, const std::uint32_t* rows[4]) {
  if (!plan.weights_rows || t_batch == 0) return false;
  // A planned triangle's u follows the column only, so its stages' samplers
  // and positions at xl hold for every row of the triangle that starts at
  // xl (in a batch, a triangle is known by its plan); a row of another
  // triangle or start sets them up afresh. The rows' own part is made as
  // SetUpRowStages makes it.
  thread_local struct {
    std::uint64_t batch = 0;
    const ProgramRowPlan* plan = nullptr;
    const RasterState* st = nullptr;
    int xl = 0;
    RowStage stages[4];
  } kept;
  RowStage* stages = kept.stages;
  if (kept.batch != t_batch || kept.plan != &plan || kept.st != &st || kept.xl != xl) {
    SetUpRowStages(st, planes, plan, y, xl, 4, stages);
    kept.batch = t_batch;
    kept.plan = &plan;
    kept.st = &st;
    kept.xl = xl;
  } else {
    const float fy = static_cast<float>(y);
    for (int k = 0; k < 4; ++k) {
      RowStage& r = stages[k];
      const float* pv = planes[k][1];
      const float v = std::min(std::max((pv[0] + pv[2] * fy) + pv[1] * static_cast<float>(xl), st.tap_min[1]),
                               st.tap_max[1]);
      r.SetRows(Position(v, r.stage.h, r.stage.linear));
    }
  }
  KeptRef refs[4];
  for (int k = 0; k < 4; ++k) {
    // A stage that reads the kept row the one before it found, at another
    // column (the taps of a pass across the picture), takes it from there.
    if (k > 0) {
      const RowStage& a = stages[k - 1];
      const RowStage& r = stages[k];
      const bool lin = r.stage.linear;
      if (a.y0 == r.y0 && a.y1 == r.y1 && a.fy == r.fy && lin == a.stage.linear &&
          (!lin || (a.pos & 255) == (r.pos & 255)) && a.lo == r.lo && a.hi == r.hi && a.stage.bits == r.stage.bits &&
          a.stage.pitch == r.stage.pitch && a.stage.w == r.stage.w && a.stage.h == r.stage.h &&
          a.stage.wrap_u == r.stage.wrap_u && a.stage.alpha_or == r.stage.alpha_or) {
        // The kept columns of that row, as KeptTexelRow bounds them.
        const int x_start = lin ? r.pos >> 8 : r.pos, x_from = lin ? a.pos >> 8 : a.pos;
        const std::int64_t first = (lin ? r.lo >> 8 : r.lo) - static_cast<std::int64_t>(kKeptPad);
        const std::int64_t last = (lin ? (r.hi >> 8) + 1 : r.hi) + static_cast<std::int64_t>(kKeptPad);
        if (x_start >= first && x_start + n - 1 <= last) {
          rows[k] = rows[k - 1] + (x_start - x_from);
          refs[k] = refs[k - 1];
          continue;
        }
      }
    }
    if ((rows[k] = FoundKeptRow(stages[k], n, &refs[k])) != nullptr) continue;
    if ((rows[k] = KeptTexelRow(stages[k], k, st.target, n, &refs[k])) == nullptr) return false;
    RememberKeptRow(stages[k], rows[k], refs[k]);
  }
  for (const KeptRef& ref : refs)
    if (*ref.made != ref.tag) return false;
  return true;
}

namespace {

constexpr int kPassStages = 4 * kMaxBlurPassQuads;

// Each quad's stages as BlurTapsKeptRows keeps them, for all the quads of
// the pass at once: set up at the first row, and kept while the batch, the
// quads and the pixels stay. What a row needs of each stage is kept apart,
// side by side.
struct PassStages {
  std::uint64_t batch = 0;
  int xl = 0, n = 0, count = 0;
  const ProgramRowPlan* plans[kMaxBlurPassQuads] = {};
  const RasterState* states[kMaxBlurPassQuads] = {};
  RowStage stages[kPassStages];
  // The stage whose texture row this one's always is (the same v plane,
  // bounds and filter), else -1.
  int v_from[kPassStages];
  // The stage this one's row may be taken from, else -1: one that reads
  // the same texture with the same sampler, filter, phase and bounds (the
  // one before it, else the same stage of the quad before), whose kept
  // columns hold this one's. Where their texture rows agree, this one's
  // row is that one's from_offset texels on.
  int from[kPassStages], from_offset[kPassStages];
  // What a stage's v at a row follows from, side by side: its plane's
  // start and step down, its step across times the first column, and the
  // taps' bounds.
  struct VPlane {
    float start, down, across_xl, least, most;
  } v[kPassStages];
  // Each stage's texture rows and vertical phase at the current row.
  int y0[kPassStages], y1[kPassStages];
  std::uint32_t fy[kPassStages];
  KeptRef refs[kPassStages];
  const std::uint32_t* rows[kPassStages];  // the stages' rows at the current row
  // Each stage's row found at the row before (when last_changes is the
  // count of planes taken by then, plus 1): the next row's is one kept row
  // (row_texels) on when its texture row is the next one at the same phase.
  const std::uint32_t* last_rows[kPassStages];
  int last_y0[kPassStages];
  std::uint32_t last_fy[kPassStages];
  std::uint64_t last_changes[kPassStages];
  int row_texels[kPassStages];
};

// The kept columns of a stage's rows, as KeptTexelRow bounds them.
std::int64_t FirstKeptColumn(const RowStage& r) {
  return (r.stage.linear ? r.lo >> 8 : r.lo) - static_cast<std::int64_t>(kKeptPad);
}
std::int64_t LastKeptColumn(const RowStage& r) {
  return (r.stage.linear ? (r.hi >> 8) + 1 : r.hi) + static_cast<std::int64_t>(kKeptPad);
}

// Sets the pass's stages up at row y, and which stage each may take its
// rows from.
void SetUpPassStages(PassStages& k, const BlurPassQuad* quads, int count, int y, int xl, int n) {
  RowStage* const stages = k.stages;
  const int total = 4 * count;
  for (int q = 0; q < count; ++q) {
    SetUpRowStages(*quads[q].st, quads[q].planes, *quads[q].plan, y, xl, 4, stages + 4 * q);
    k.plans[q] = quads[q].plan;
    k.states[q] = quads[q].st;
  }
  k.batch = t_batch;
  k.xl = xl;
  k.n = n;
  k.count = count;
  auto same_sampler = [](const RowStage& a, const RowStage& r) {
    return a.stage.bits == r.stage.bits && a.stage.pitch == r.stage.pitch && a.stage.w == r.stage.w &&
           a.stage.h == r.stage.h && a.stage.wrap_u == r.stage.wrap_u && a.stage.wrap_v == r.stage.wrap_v &&
           a.stage.linear == r.stage.linear && a.stage.alpha_or == r.stage.alpha_or && a.lo == r.lo && a.hi == r.hi;
  };
  for (int s = 0; s < total; ++s) {
    const RowStage& r = stages[s];
    const bool lin = r.stage.linear;
    k.v_from[s] = -1;
    if (s > 0) {
      const float* pv = quads[s >> 2].planes[s & 3][1];
      const float* pa = quads[(s - 1) >> 2].planes[(s - 1) & 3][1];
      const RasterState& st = *quads[s >> 2].st;
      const RasterState& sa = *quads[(s - 1) >> 2].st;
      if (pv[0] == pa[0] && pv[1] == pa[1] && pv[2] == pa[2] && st.tap_min[1] == sa.tap_min[1] &&
          st.tap_max[1] == sa.tap_max[1] && r.stage.h == stages[s - 1].stage.h && lin == stages[s - 1].stage.linear &&
          r.stage.wrap_v == stages[s - 1].stage.wrap_v)
        k.v_from[s] = s - 1;
    }
    k.from[s] = -1;
    for (const int a : {s - 1, s - 4}) {
      if (a < 0 || k.from[s] >= 0) continue;
      const RowStage& o = stages[a];
      if (!same_sampler(o, r) || (lin && (o.pos & 255) != (r.pos & 255))) continue;
      const int x_start = lin ? r.pos >> 8 : r.pos, x_from = lin ? o.pos >> 8 : o.pos;
      if (x_start < FirstKeptColumn(r) || x_start + static_cast<std::int64_t>(n) - 1 > LastKeptColumn(r)) continue;
      k.from[s] = a;
      k.from_offset[s] = x_start - x_from;
    }
    const float* pv = quads[s >> 2].planes[s & 3][1];
    const RasterState& st = *quads[s >> 2].st;
    k.v[s] = {pv[0], pv[2], pv[1] * static_cast<float>(xl), st.tap_min[1], st.tap_max[1]};
    k.row_texels[s] = static_cast<int>(LastKeptColumn(r) - FirstKeptColumn(r) + 1);
    k.y0[s] = r.y0;
    k.y1[s] = r.y1;
    k.fy[s] = r.fy;
    k.last_changes[s] = 0;
  }
}

// The stages' texture rows and phases at row y, as SetUpRowStages makes them.
void MovePassStages(PassStages& k, int count, int y) {
  RowStage* const stages = k.stages;
  const int total = 4 * count;
  const float fy = static_cast<float>(y);
  for (int s = 0; s < total; ++s) {
    if (const int a = k.v_from[s]; a >= 0) {
      k.y0[s] = k.y0[a];
      k.y1[s] = k.y1[a];
      k.fy[s] = k.fy[a];
      continue;
    }
    const Stage& stage = stages[s].stage;
    const auto& p = k.v[s];
    const float v = std::min(std::max((p.start + p.down * fy) + p.across_xl, p.least), p.most);
    const int t = Position(v, stage.h, stage.linear);
    if (stage.linear) {
      k.y0[s] = stage.AddrV(t >> 8);
      k.y1[s] = stage.AddrV((t >> 8) + 1);
      k.fy[s] = static_cast<std::uint32_t>(t & 255);
    } else {
      k.y0[s] = k.y1[s] = stage.AddrV(t);
      k.fy[s] = 0;
    }
  }
}

// Each stage's kept texel row at the current row (k.rows); false when one
// cannot be kept.
bool FindPassRows(PassStages& k, const BlurPassQuad* quads, int count, int n) {
  RowStage* const stages = k.stages;
  const int total = 4 * count;
  KeptRef* const refs = k.refs;
  const std::uint32_t** const rows = k.rows;
  // A plane taken during the row may have been one an earlier stage of the
  // row read from: then the row is found again, and when planes are still
  // taken (more than the planes kept are needed at once), not drawn this way.
  for (int attempt = 0;; ++attempt) {
    const std::uint64_t changes = t_plane_changes;
    for (int s = 0; s < total; ++s) {
      const std::uint32_t*& row = rows[s];
      const int y0 = k.y0[s], y1 = k.y1[s];
      const std::uint32_t phase = k.fy[s];
      if (const int a = k.from[s]; a >= 0 && k.y0[a] == y0 && k.y1[a] == y1 && k.fy[a] == phase) {
        row = rows[a] + k.from_offset[s];
        refs[s] = refs[a];
        k.last_changes[s] = 0;
        continue;
      }
      if (k.last_changes[s] == t_plane_changes + 1 && y0 == k.last_y0[s] + 1 && phase == k.last_fy[s]) {
        // The plane holding the row before is still this stage's (no plane
        // taken since, and the stage's horizontal phase does not change from
        // row to row).
        const int* made = refs[s].made + 1;
        if (*made == y1 + 1) {
          row = k.last_rows[s] + k.row_texels[s];
          refs[s] = KeptRef{made, y1 + 1};
          k.last_rows[s] = row;
          k.last_y0[s] = y0;
          continue;
        }
      }
      RowStage& r = stages[s];
      r.y0 = y0;
      r.y1 = y1;
      r.fy = phase;
      r.row0 = r.stage.Row(y0);
      r.row1 = r.stage.Row(y1);
      if ((row = FoundKeptRow(r, n, &refs[s])) == nullptr) {
        if ((row = KeptTexelRow(r, s & 3, quads[s >> 2].st->target, n, &refs[s])) == nullptr) return false;
        RememberKeptRow(r, row, refs[s]);
      }
      k.last_rows[s] = row;
      k.last_y0[s] = y0;
      k.last_fy[s] = phase;
      k.last_changes[s] = t_plane_changes + 1;
    }
    if (t_plane_changes == changes) break;
    if (attempt > 0) return false;
  }
  return true;
}

}  // namespace

bool BlurPassKeptRows(const BlurPassQuad* quads, int count, int y, int xl, int n, BlurPassTaps* taps) {
  if (t_batch == 0 || count < 1 || count > kMaxBlurPassQuads) return false;
  thread_local std::unique_ptr<PassStages> kept;  // made on a thread's first use
  if (!kept) kept = std::make_unique<PassStages>();
  PassStages& k = *kept;
  bool fresh = k.batch != t_batch || k.xl != xl || k.n != n || k.count != count;
  for (int q = 0; q < count && !fresh; ++q) fresh = k.plans[q] != quads[q].plan || k.states[q] != quads[q].st;
  if (fresh)
    SetUpPassStages(k, quads, count, y, xl, n);
  else
    MovePassStages(k, count, y);
  if (!FindPassRows(k, quads, count, n)) return false;
  const KeptRef* const refs = k.refs;
  for (int s = 0; s < 4 * count; ++s) {
    if (*refs[s].made != refs[s].tag) return false;
    taps[s >> 2].rows[s & 3] = k.rows[s];
  }
  return true;
}

bool FindRuleFadeRun(const RasterState& st, const float planes[4][2][3], const ProgramRowPlan& plan, int y, int xl,
                     int xr, RuleFadeRun* run) {
  const float c0a = st.ps_const[0][3];
  if (st.program != RasterPixelProgram::kRuleFade || !raster::RowKernels().avx2 || !std::isfinite(c0a)) return false;
  const RuleTables& tables = RuleTablesFor(c0a);
  if (!tables.color_same || !tables.alpha_shift) return false;
  const int n = xr - xl + 1;
  RowStage rows[4];
  SetUpRowStages(st, planes, plan, y, xl, 2, rows);
  int ia = 0, ib = n - 1;
  for (int k = 0; k < 2; ++k) NarrowInnerRun(rows[k], &ia, &ib);
  if (ia > ib) return false;
  const std::uint32_t* at[2];
  bool filtered = false;
  for (int k = 0; k < 2; ++k) {
    // One texel a pixel: POINT, or LINEAR on the texel grid; the picture may
    // also mix its neighbours at a fixed phase.
    const RowStage& r = rows[k];
    const int p = r.pos + (r.stage.linear ? 256 * ia : ia);
    if (r.stage.linear && ((p & 255) != 0 || r.fy != 0)) {
      if (k != 0) return false;
      filtered = true;
    }
    at[k] = r.row0 + (r.stage.linear ? p >> 8 : p);
    PrefetchTexelsAhead(r.stage, at[k], ib - ia + 1);
  }
  *run = RuleFadeRun{xl + ia, xl + ib, at[0], at[1], rows[1].stage.alpha_or, tables.alpha_offset};
  if (filtered) {
    const RowStage& r = rows[0];
    run->filtered = true;
    run->picture_below = r.row1 + (at[0] - r.row0);
    run->picture_or = r.stage.alpha_or;
    run->fx = static_cast<std::uint32_t>((r.pos + 256 * ia) & 255);
    run->fy = r.fy;
    PrefetchTexelsAhead(r.stage, run->picture_below, ib - ia + 1);
  }
  return true;
}

namespace {

// One pixel of a program's row with every rule: clamp, addressing, the
// filter.
inline void ProgramPixel(const RasterState& st, const RowStage* rows, int stages, bool rule, int i,
                         std::uint32_t* out) {
  __m128 acc = _mm_setzero_ps();
  std::uint32_t texels[2] = {};
  for (int k = 0; k < stages; ++k) {
    const RowStage& r = rows[k];
    const Stage& s = r.stage;
    std::uint32_t texel;
    if (s.linear) {
      // Clamped in the order of the vertex program: below, then above.
      const int p = std::min(std::max(r.pos + 256 * i, r.lo), r.hi);
      const int x0 = p >> 8;
      const std::uint32_t fx = static_cast<std::uint32_t>(p & 255);
      const int xa = s.AddrU(x0);
      const std::uint32_t c00 = r.row0[xa] | s.alpha_or;
      if (fx == 0 && r.fy == 0) {
        texel = c00;
      } else {
        const int xb = s.AddrU(x0 + 1);
        texel = Mix(c00, r.row0[xb] | s.alpha_or, r.row1[xa] | s.alpha_or, r.row1[xb] | s.alpha_or, fx, r.fy);
      }
    } else {
      const int p = std::min(std::max(r.pos + i, r.lo), r.hi);
      texel = r.row0[s.AddrU(p)] | s.alpha_or;
    }
    if (rule)
      texels[k] = texel;
    else
      acc = BlurTapsStep(acc, BlurTapsTexel(texel), r.weight, k == 0);
  }
  out[i] = rule ? RuleFadeOutput(texels[0], texels[1], st.ps_const[0][3]) : BlurTapsOutput(acc);
}

// A stage over the inner run of a row: it reads texel (base + i), mixed
// with its right and lower neighbours at a fixed phase when it filters.
enum class InnerKind { kTexel, kAcross, kBoth };
struct InnerStage {
  InnerKind kind;
  const std::uint32_t *row0, *row1;  // at the run's first texel
  __m128i wx;
  __m128 w0, w1;
  std::uint32_t alpha_or;
  __m128 weight;
};

void SetUpInnerRun(const RowStage* rows, int stages, int ia, InnerStage* inner) {
  for (int k = 0; k < stages; ++k) {
    const RowStage& r = rows[k];
    InnerStage& in = inner[k];
    const int p = r.pos + (r.stage.linear ? 256 * ia : ia);
    const int x0 = r.stage.linear ? p >> 8 : p;
    const std::uint32_t fx = r.stage.linear ? static_cast<std::uint32_t>(p & 255) : 0u;
    in.kind = fx == 0 && r.fy == 0 ? InnerKind::kTexel : (r.fy == 0 ? InnerKind::kAcross : InnerKind::kBoth);
    in.row0 = r.row0 + x0;
    in.row1 = r.row1 + x0;
    in.wx = _mm_set1_epi32(static_cast<int>((fx << 16) | (256 - fx)));
    in.w0 = _mm_set1_ps(static_cast<float>(256 - r.fy));
    in.w1 = _mm_set1_ps(static_cast<float>(r.fy));
    in.alpha_or = r.stage.alpha_or;
    in.weight = r.weight;
  }
}

// The rule fade's inner run, pixels ia..ib: the tables give the program's
// output from the two texels.
void RuleFadeInnerRun(const RasterState& st, const RowStage* rows, const InnerStage* inner, int ia, int ib,
                      std::uint32_t* out) {
  // A stage's texel as the sampler gives it, filtered at the run's phase.
  auto texel = [](const InnerStage& in, int j) -> std::uint32_t {
    if (in.kind == InnerKind::kTexel) return in.row0[j] | in.alpha_or;
    __m128i c;
    if (in.kind == InnerKind::kAcross) {
      c = _mm_srli_epi32(_mm_add_epi32(MixPair(in.row0 + j, in.wx, in.alpha_or), _mm_set1_epi32(128)), 8);
    } else {
      const __m128 h0 = _mm_cvtepi32_ps(MixPair(in.row0 + j, in.wx, in.alpha_or));
      const __m128 h1 = _mm_cvtepi32_ps(MixPair(in.row1 + j, in.wx, in.alpha_or));
      const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(h0, in.w0), _mm_mul_ps(h1, in.w1)), _mm_set1_ps(32768.0f));
      c = _mm_cvttps_epi32(_mm_mul_ps(sum, _mm_set1_ps(1.0f / 65536.0f)));
    }
    c = _mm_packs_epi32(c, c);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(c, c)));
  };
  const RuleTables& tables = RuleTablesFor(st.ps_const[0][3]);
  if (inner[0].kind == InnerKind::kTexel && inner[1].kind == InnerKind::kTexel && tables.color_same &&
      std::isfinite(st.ps_const[0][3]) && raster::RowKernels().avx2) {
    for (int k = 0; k < 2; ++k) PrefetchTexelsAhead(rows[k].stage, inner[k].row0, ib - ia + 1);
    raster_simd::RuleFadeRowAvx2(inner[0].row0, inner[0].alpha_or, inner[1].row0, inner[1].alpha_or,
                                 st.ps_const[0][3], ib - ia + 1, out + ia);
  } else {
    for (int i = ia; i <= ib; ++i) {
      const int j = i - ia;
      const std::uint32_t t0 = texel(inner[0], j);
      const std::uint32_t a = tables.alpha[texel(inner[1], j) >> 24];
      out[i] = tables.color_same ? (t0 & 0x00FFFFFFu) | a << 24
                                 : static_cast<std::uint32_t>(tables.color[t0 & 255]) |
                                       static_cast<std::uint32_t>(tables.color[(t0 >> 8) & 255]) << 8 |
                                       static_cast<std::uint32_t>(tables.color[(t0 >> 16) & 255]) << 16 |
                                       a << 24;
    }
  }
}

// The blur taps' inner run, pixels ia..ib.
void BlurTapsInnerRun(const InnerStage* inner, int ia, int ib, std::uint32_t* out) {
  const __m128 kInv255 = _mm_set1_ps(1.0f / 255.0f);
  const __m128 kHalf16 = _mm_set1_ps(32768.0f);
  const __m128 kInv65536 = _mm_set1_ps(1.0f / 65536.0f);
  bool texels = raster::RowKernels().avx2;
  const std::uint32_t* tap_rows[4];
  std::uint32_t tap_or[4];
  float tap_weights[4][4];
  for (int k = 0; k < 4; ++k) {
    texels = texels && inner[k].kind == InnerKind::kTexel;
    tap_rows[k] = inner[k].row0;
    tap_or[k] = inner[k].alpha_or;
    _mm_storeu_ps(tap_weights[k], inner[k].weight);
    for (float w : tap_weights[k]) texels = texels && w >= 0.0f && w <= 3.0e38f;
  }
  if (texels) {
    raster_simd::BlurTapsRowAvx2(tap_rows, tap_or, tap_weights, ib - ia + 1, out + ia);
    return;
  }
  for (int i = ia; i <= ib; ++i) {
    const int j = i - ia;
    __m128 acc = _mm_setzero_ps();
    for (int k = 0; k < 4; ++k) {
      const InnerStage& in = inner[k];
      __m128 t;
      if (in.kind == InnerKind::kTexel) {
        t = BlurTapsTexel(in.row0[j] | in.alpha_or);
      } else if (in.kind == InnerKind::kAcross) {
        // (h + 128) >> 8: the mix with fy = 0.
        const __m128i h = MixPair(in.row0 + j, in.wx, in.alpha_or);
        t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(_mm_add_epi32(h, _mm_set1_epi32(128)), 8)), kInv255);
      } else {
        // Exact in floats: every term stays below 2^24.
        const __m128 h0 = _mm_cvtepi32_ps(MixPair(in.row0 + j, in.wx, in.alpha_or));
        const __m128 h1 = _mm_cvtepi32_ps(MixPair(in.row1 + j, in.wx, in.alpha_or));
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(h0, in.w0), _mm_mul_ps(h1, in.w1)), kHalf16);
        t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(sum, kInv65536))), kInv255);
      }
      acc = BlurTapsStep(acc, t, in.weight, k == 0);
    }
    out[i] = BlurTapsOutput(acc);
  }
}

}  // namespace

void ProgramRow(const RasterState& st, const float planes[4][2][3], const ProgramRowPlan& plan, int y, int xl,
                int xr, std::uint32_t* out) {
  const int n = xr - xl + 1;
  const bool rule = st.program == RasterPixelProgram::kRuleFade;
  const int stages = rule ? 2 : 4;
  RowStage rows[4];
  SetUpRowStages(st, planes, plan, y, xl, stages, rows);
  // Pixels [ia, ib] read no clamped position and no texel past a side, so
  // each stage's texels move one a pixel at a fixed phase.
  int ia = 0, ib = n - 1;
  if (!rule && BlurTapsFromKeptRows(rows, plan, st.target, n, out)) return;
  for (int k = 0; k < stages; ++k) NarrowInnerRun(rows[k], &ia, &ib);
  if (ia > ib) ia = ib = n;  // no inner run: all pixels one by one
  if (!rule && BlurTapsThroughTexelRows(rows, ia, ib, n, out)) return;
  for (int i = 0; i < ia && i < n; ++i) ProgramPixel(st, rows, stages, rule, i, out);
  if (ia >= n) return;
  InnerStage inner[4];
  SetUpInnerRun(rows, stages, ia, inner);
  if (rule)
    RuleFadeInnerRun(st, rows, inner, ia, ib, out);
  else
    BlurTapsInnerRun(inner, ia, ib, out);
  for (int i = ib + 1; i < n; ++i) ProgramPixel(st, rows, stages, rule, i, out);
}

}  // namespace platform
