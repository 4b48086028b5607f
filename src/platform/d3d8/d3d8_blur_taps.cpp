/*
 * Computes rows of the four-tap blur with texel positions worked out once per row instead of once
 * per pixel. PlanBlurTapsRows runs first and accepts a triangle when u advances by almost exactly
 * one texel per pixel in the four stages and stays clear of rounding steps. BlurTapsRow then moves
 * by whole texels, fetches or mixes, and sums the weighted taps. It does not look at plan.usable
 * itself, so its caller has to.
 */
#include "platform/d3d8/d3d8_blur_taps.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace platform {
namespace {

std::atomic<bool> g_row_path{true};
std::atomic<int> g_row_plans{0};

// The sampler's position rules (see the rasteriser): far coordinates pinned,
// LINEAR positions in 1/256 texel rounded halves upwards, POINT the texel
// under the position.
float Pin(float v) {
  // The comparisons are negated so that a NaN fails the first one and becomes -4.0e6. The bounds
  // also keep the later cast to int in range: 4.0e6 * 256 is 1.024e9, below 2^31.
  if (!(v >= -4.0e6f)) return -4.0e6f;
  if (!(v <= 4.0e6f)) return 4.0e6f;
  return v;
}
// The cast truncates towards zero, so negative fractions need one less: -1.25 casts to -1 and
// gives -2, while -2.0 stays -2.
int Floor(float v) {
  int i = static_cast<int>(v);
  return v < static_cast<float>(i) ? i - 1 : i;
}
// For coord 0.5 on 8 texels s is 4: POINT gives texel 4, LINEAR gives 896, which is texel 3 with
// fraction 128.
int Position(float coord, int size, bool linear) {
  const float s = Pin(coord * static_cast<float>(size));
  return linear ? Floor((s - 0.5f) * 256.0f + 0.5f) : Floor(s);
}

struct Stage {
  const BYTE* bits;
  int pitch, w, h;
  bool wrap_u, wrap_v, linear;
  std::uint32_t alpha_or;  // X8R8G8B8 reads alpha 255
  int AddrU(int i) const {
    // One unsigned comparison covers both ends, since a negative index turns into a huge value.
    if (static_cast<unsigned>(i) < static_cast<unsigned>(w)) return i;
    if (wrap_u) {
      // The remainder keeps the sign of i: -1 with w = 8 stays -1 and becomes 7 below.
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

inline std::uint32_t Ch(std::uint32_t c, int shift) { return (c >> shift) & 255; }

// The bilinear mix of the rasteriser's LINEAR filter.
inline std::uint32_t Mix(std::uint32_t c00, std::uint32_t c10, std::uint32_t c01, std::uint32_t c11, std::uint32_t fx,
                         std::uint32_t fy) {
  // The weights add up to 65536, so adding 32768 and shifting by 16 rounds to nearest. Four
  // channels of 255 reach 16744448, which fits 32 bits and shifts down to 255.
  const std::uint32_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy, w11 = fx * fy;
  std::uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8)
    out |= ((Ch(c00, sh) * w00 + Ch(c10, sh) * w10 + Ch(c01, sh) * w01 + Ch(c11, sh) * w11 + 32768) >> 16) << sh;
  return out;
}

// How far a position may sit from a rounding step, and drift over the row, for
// the float evaluation of the per-pixel path to land on the same texel.
bool SafePhase(double value, double drift, bool linear) {
  const double frac = value - std::floor(value);
  const double margin = linear ? 0.2 : 0.02;
  // Without drift a LINEAR fraction must lie between 0.2 and 0.8 and a POINT one between 0.02 and
  // 0.98. Drift narrows that band, and from 0.05 or 0.005 on the row is refused.
  return drift < margin / 4 && frac > margin + drift && frac < 1.0 - margin - drift;
}

}  // namespace

void SetD3DBlurTapsRowPath(bool enabled) { g_row_path = enabled; }
bool D3DBlurTapsRowPath() { return g_row_path.load(); }
int D3DBlurTapsRowPlans() { return g_row_plans.load(); }

void PlanBlurTapsRows(const RasterState& st, const float planes[4][2][3], const bool linear[4], int x_min, int x_max,
                      BlurTapsRowPlan* plan) {
  // Cleared before the checks, so an early return leaves the plan unusable even when some linear
  // entries are already filled in.
  plan->usable = false;
  if (!g_row_path.load(std::memory_order_relaxed) || st.program != RasterPixelProgram::kBlurTaps) return;
  if (x_max < x_min) return;
  const double span = static_cast<double>(x_max - x_min) + 1.0;
  for (int k = 0; k < 4; ++k) {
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
    // A step of 1.00001 over 640 pixels drifts 0.0064 texel, or 1.64 LINEAR units, and is refused
    // with either filter.
    if (!SafePhase(value, std::fabs(step - 1.0) * scale * span, linear[k])) return;
    plan->linear[k] = linear[k];
  }
  plan->usable = true;
  g_row_plans.fetch_add(1, std::memory_order_relaxed);
}

void BlurTapsRow(const RasterState& st, const float planes[4][2][3], const BlurTapsRowPlan& plan, int y, int xl,
                 int xr, std::uint32_t* out) {
  const float fy = static_cast<float>(y);
  struct RowStage {
    Stage stage;
    int pos, lo, hi;  // position at xl and the clamp bounds, in the filter's units
    const std::uint32_t *row0, *row1;
    std::uint32_t fy;
    __m128 weight;
  } rows[4];
  for (int k = 0; k < 4; ++k) {
    RowStage& r = rows[k];
    r.stage = MakeStage(st.stages[k], plan.linear[k]);
    const float* pu = planes[k][0];
    const float* pv = planes[k][1];
    // The coordinates as the per-pixel path evaluates them.
    const float u = (pu[0] + pu[2] * fy) + pu[1] * static_cast<float>(xl);
    // The plan requires pv[1] to be 0, so v is the same along the row and is clamped once here; u
    // is clamped per pixel through lo and hi.
    const float v = std::min(std::max((pv[0] + pv[2] * fy) + pv[1] * static_cast<float>(xl), st.tap_min[1]),
                             st.tap_max[1]);
    const bool lin = r.stage.linear;
    r.pos = Position(u, r.stage.w, lin);
    r.lo = Position(st.tap_min[0], r.stage.w, lin);
    r.hi = Position(st.tap_max[0], r.stage.w, lin);
    const int t = Position(v, r.stage.h, lin);
    if (lin) {
      // The shift rounds down for negative positions too: t = -64 is row -1 with fraction 192.
      r.row0 = r.stage.Row(t >> 8);
      r.row1 = r.stage.Row((t >> 8) + 1);
      r.fy = static_cast<std::uint32_t>(t & 255);
    } else {
      r.row0 = r.row1 = r.stage.Row(t);
      r.fy = 0;
    }
    r.weight = BlurTapsWeight(st.ps_const[k]);
  }
  const int n = xr - xl + 1;
  for (int i = 0; i < n; ++i) {
    __m128 acc = _mm_setzero_ps();
    for (int k = 0; k < 4; ++k) {
      const RowStage& r = rows[k];
      const Stage& s = r.stage;
      std::uint32_t texel;
      // One pixel to the right is one texel: 256 units for LINEAR, 1 for POINT.
      if (s.linear) {
        // Clamped in the order of the vertex program: below, then above.
        const int p = std::min(std::max(r.pos + 256 * i, r.lo), r.hi);
        const int x0 = p >> 8;
        const std::uint32_t fx = static_cast<std::uint32_t>(p & 255);
        const int xa = s.AddrU(x0);
        const std::uint32_t c00 = r.row0[xa] | s.alpha_or;
        // With both fractions 0, Mix would give back c00 unchanged, so the other three fetches are
        // skipped.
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
      acc = BlurTapsStep(acc, BlurTapsTexel(texel), r.weight, k == 0);
    }
    // out starts at pixel xl, not at column 0.
    out[i] = BlurTapsOutput(acc);
  }
}

}  // namespace platform
