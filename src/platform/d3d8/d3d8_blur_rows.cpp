/*
 * Draws one row of a blur-taps triangle straight onto the target, or returns false with nothing
 * drawn. Program, weights, processor and blend are checked first; BlurTapsKeptRows then finds the
 * four texel rows, and one AVX2 kernel sums and blends them.
 */
#include "platform/d3d8/d3d8_blur_rows.h"

#include <atomic>

#include "platform/win32/processor.h"

namespace platform {
namespace {

std::atomic<bool> g_target_rows{true};
std::atomic<int> g_target_row_count{0};

// Stays false until ChooseBlurRowKernels has run, so rows are declined before that.
std::atomic<bool> g_avx2{false};
void ChooseBlurRowKernels(unsigned features) {
  g_avx2.store((features & kProcessorAVX2) != 0, std::memory_order_relaxed);
}
const bool kBlurRowKernelsChosen = ChooseKernels(ChooseBlurRowKernels);

}  // namespace

void SetD3DBlurTargetRows(bool enabled) { g_target_rows = enabled; }
// Lags by up to 15 rows per drawing thread: after 20 rows on one thread it reads 16.
int D3DBlurTargetRows() { return g_target_row_count.load(); }

bool BlurTapsOntoTarget(const RasterState& st, const float planes[4][2][3], const ProgramRowPlan& plan, int y,
                        int xl, int xr) {
  if (st.program != RasterPixelProgram::kBlurTaps || !plan.weights_rows || xr < xl ||
      !g_avx2.load(std::memory_order_relaxed) || !g_target_rows.load(std::memory_order_relaxed))
    return false;
  const RasterSurface& target = st.target;
  if (target.format != D3DFMT_A8R8G8B8 && target.format != D3DFMT_X8R8G8B8) return false;
  // The factors as the row blend resolves them.
  DWORD sf = st.blend ? st.src_blend : D3DBLEND_ONE;
  // With blending off the pair is (ONE, ZERO), a plain write, whatever the blend states hold.
  DWORD df = st.blend ? st.dst_blend : D3DBLEND_ZERO;
  if (sf > D3DBLEND_SRCALPHASAT || sf == 0) sf = D3DBLEND_ONE;
  if (df > D3DBLEND_SRCALPHASAT || df == 0) df = D3DBLEND_ZERO;
  if (sf != D3DBLEND_ONE || (df != D3DBLEND_ZERO && df != D3DBLEND_ONE)) return false;
  // Both ends are drawn: xl 10 and xr 17 give 8 pixels.
  const int n = xr - xl + 1;
  const std::uint32_t* rows[4];
  if (!BlurTapsKeptRows(st, planes, plan, y, xl, n, rows)) return false;
  auto* dst = reinterpret_cast<std::uint32_t*>(target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch) + xl;
  raster_simd::BlurTapsBlendRowAvx2(rows, plan.weights, n, dst, df == D3DBLEND_ONE,
                                    target.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u);
  // Counted sixteen at a time: a shared count written for every row would
  // pass its cache line between the band threads.
  thread_local int uncounted = 0;
  if (++uncounted == 16) {
    g_target_row_count.fetch_add(uncounted, std::memory_order_relaxed);
    uncounted = 0;
  }
  return true;
}

}  // namespace platform
