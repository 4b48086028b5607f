/*
 * Draws rows of the blur-taps program straight onto a 32-bit target, either one quad's row or a
 * whole pass's row at once. Both entry points test the program, plan, blend and switches, then
 * fetch the kept texel rows, and only then run a SIMD kernel, so a false return leaves the target
 * as it was. The whole-pass path needs both switches on, the single-quad path just the target one.
 */
#include "platform/d3d8/raster/programs/d3d8_blur_rows.h"

#include <atomic>

#include "platform/d3d8/d3d8_fast_path_hooks.h"

#include "platform/d3d8/raster/d3d8_row_kernels.h"

namespace platform {
namespace {

std::atomic<bool> g_target_rows{true};
alignas(64) std::atomic<int> g_target_row_count{0};
std::atomic<bool> g_pass_rows{true};
alignas(64) std::atomic<int> g_pass_row_count{0};


}  // namespace

void SetD3DBlurTargetRows(bool on) { g_target_rows = on; }
bool D3DBlurTargetRows() { return g_target_rows.load(std::memory_order_relaxed); }
// Can lag by up to 15 rows for each per-thread tally feeding it, since CountRows holds a remainder
// back.
int D3DBlurTargetRowCount() { return g_target_row_count.load(); }

void SetD3DBlurPassRows(bool on) { g_pass_rows = on; }
bool D3DBlurPassRows() { return g_pass_rows.load(std::memory_order_relaxed); }
int D3DBlurPassRowCount() { return g_pass_row_count.load(); }

namespace {

// The blend a blur-taps row resolves to onto a 32-bit target: 1 for (ONE,
// ZERO), 2 for (ONE, ONE), 0 for any other (not drawn onto the target).
int TargetBlend(const RasterState& st) {
  const RasterSurface& target = st.target;
  if (target.format != D3DFMT_A8R8G8B8 && target.format != D3DFMT_X8R8G8B8) return 0;
  // The factors as the row blend resolves them.
  DWORD sf = st.blend ? st.src_blend : D3DBLEND_ONE;
  DWORD df = st.blend ? st.dst_blend : D3DBLEND_ZERO;
  // A factor of 0 or above SRCALPHASAT falls back to source ONE or destination ZERO, so a pair of
  // zeros counts as replacing and gives 1.
  if (sf > D3DBLEND_SRCALPHASAT || sf == 0) sf = D3DBLEND_ONE;
  if (df > D3DBLEND_SRCALPHASAT || df == 0) df = D3DBLEND_ZERO;
  if (sf != D3DBLEND_ONE) return 0;
  return df == D3DBLEND_ZERO ? 1 : (df == D3DBLEND_ONE ? 2 : 0);
}

// Counted sixteen at a time: a shared count written for every row would
// pass its cache line between the band threads.
void CountRows(std::atomic<int>& count, int& uncounted, int rows) {
  // The whole tally is added, not just 16: with six quads a row it goes 6, 12, 18, and the third
  // row adds 18.
  if ((uncounted += rows) >= 16) {
    count.fetch_add(uncounted, std::memory_order_relaxed);
    uncounted = 0;
  }
}

}  // namespace

bool BlurPassOntoTarget(const BlurPassQuad* quads, int count, int y, int xl, int xr) {
  if (count < 1 || count > kMaxBlurPassQuads || xr < xl || !raster::RowKernels().avx2 ||
      !g_target_rows.load(std::memory_order_relaxed) || !g_pass_rows.load(std::memory_order_relaxed))
    return false;
  const RasterSurface& target = quads[0].st->target;
  BlurPassTaps taps[kMaxBlurPassQuads];
  for (int q = 0; q < count; ++q) {
    const RasterState& st = *quads[q].st;
    const ProgramRowPlan& plan = *quads[q].plan;
    // The row is read and written once, through the first quad's target, so every quad must share
    // its memory, pitch and format.
    if (st.program != RasterPixelProgram::kBlurTaps || !plan.weights_rows || st.target.bits != target.bits ||
        st.target.pitch != target.pitch || st.target.format != target.format)
      return false;
    const int blend = TargetBlend(st);
    if (blend == 0) return false;
    taps[q].weights = plan.weights;
    // A quad that replaces drops the sums of the quads before it, so order matters.
    taps[q].add = blend == 2;
  }
  // Both ends are drawn: xl 10 and xr 17 give 8 pixels.
  const int n = xr - xl + 1;
  if (!BlurPassKeptRows(quads, count, y, xl, n, taps)) return false;
  // The pitch step comes before the cast and xl after it, in 32-bit pixels; widening y keeps the
  // product from overflowing int.
  auto* dst = reinterpret_cast<std::uint32_t*>(target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch) + xl;
  const std::uint32_t dst_or = target.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
  if (raster::RowKernels().avx512)
    raster_simd::BlurPassRowAvx512(taps, count, n, dst, dst_or);
  else
    raster_simd::BlurPassRowAvx2(taps, count, n, dst, dst_or);
  // Each quad's row is drawn straight onto the target too.
  thread_local int uncounted = 0, uncounted_quads = 0;
  CountRows(g_pass_row_count, uncounted, 1);
  // Counts one row per quad, as drawing them in turn would.
  CountRows(g_target_row_count, uncounted_quads, count);
  return true;
}

bool BlurTapsOntoTarget(const RasterState& st, const float planes[4][2][3], const ProgramRowPlan& plan, int y,
                        int xl, int xr) {
  if (st.program != RasterPixelProgram::kBlurTaps || !plan.weights_rows || xr < xl ||
      !raster::RowKernels().avx2 || !g_target_rows.load(std::memory_order_relaxed))
    return false;
  const RasterSurface& target = st.target;
  const int blend = TargetBlend(st);
  if (blend == 0) return false;
  const int n = xr - xl + 1;
  const std::uint32_t* rows[4];
  if (!BlurTapsKeptRows(st, planes, plan, y, xl, n, rows)) return false;
  auto* dst = reinterpret_cast<std::uint32_t*>(target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch) + xl;
  raster_simd::BlurTapsBlendRowAvx2(rows, plan.weights, n, dst, blend == 2,
                                    target.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u);
  thread_local int uncounted = 0;
  CountRows(g_target_row_count, uncounted, 1);
  return true;
}

}  // namespace platform
