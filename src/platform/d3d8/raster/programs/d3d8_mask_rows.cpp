#include "platform/d3d8/raster/programs/d3d8_mask_rows.h"

#include <atomic>

#include "platform/d3d8/d3d8_fast_path_hooks.h"

namespace platform {
namespace {

std::atomic<bool> g_mask_rows{true};
alignas(64) std::atomic<int> g_mask_row_plans{0};
alignas(64) std::atomic<int> g_mask_row_doubles{0};

bool Is(DWORD arg, DWORD a, DWORD b) { return arg == a || arg == b; }

// Colour and alpha of the two stages: stage 0 the diffuse colour with the
// texel's alpha, stage 1 the texel's colour (times the current colour, which
// must then be white) with the current alpha.
bool MaskStages(const RasterState& st, std::uint32_t diffuse) {
  const RasterStage& s0 = st.stages[0];
  const RasterStage& s1 = st.stages[1];
  const bool constant_color = (s0.color_op == D3DTOP_SELECTARG1 && Is(s0.color_arg1, D3DTA_DIFFUSE, D3DTA_CURRENT)) ||
                              (s0.color_op == D3DTOP_SELECTARG2 && Is(s0.color_arg2, D3DTA_DIFFUSE, D3DTA_CURRENT));
  const bool texel_alpha = (s0.alpha_op == D3DTOP_SELECTARG1 && s0.alpha_arg1 == D3DTA_TEXTURE) ||
                           (s0.alpha_op == D3DTOP_SELECTARG2 && s0.alpha_arg2 == D3DTA_TEXTURE);
  if (!constant_color || !texel_alpha) return false;
  const bool white = (diffuse & 0x00FFFFFFu) == 0x00FFFFFFu;
  // Colour args of stage 1 that are white: the current colour (stage 0's
  // diffuse) and the diffuse colour itself.
  auto plain = [&](DWORD a) { return white && Is(a, D3DTA_CURRENT, D3DTA_DIFFUSE); };
  const bool texel_color =
      (s1.color_op == D3DTOP_SELECTARG1 && s1.color_arg1 == D3DTA_TEXTURE) ||
      (s1.color_op == D3DTOP_SELECTARG2 && s1.color_arg2 == D3DTA_TEXTURE) ||
      (s1.color_op == D3DTOP_MODULATE && ((s1.color_arg1 == D3DTA_TEXTURE && plain(s1.color_arg2)) ||
                                          (s1.color_arg2 == D3DTA_TEXTURE && plain(s1.color_arg1))));
  const bool current_alpha = s1.alpha_op == D3DTOP_DISABLE ||
                             (s1.alpha_op == D3DTOP_SELECTARG1 && s1.alpha_arg1 == D3DTA_CURRENT) ||
                             (s1.alpha_op == D3DTOP_SELECTARG2 && s1.alpha_arg2 == D3DTA_CURRENT);
  return texel_color && current_alpha;
}

// Stage 0's positions step exactly half a texel a pixel over the box, the
// same on every row: each column's texel (POINT) or position in 1/256 texel
// (LINEAR) worked out with the one-pixel sampler's float steps. For POINT the
// plan's position P gives pixel i's texel as (P + 128 i) >> 8.
bool Doubled(const RasterState& st, const float u[3], const float v[3], bool linear, int x_min, int x_max,
             MaskRowPlan* plan) {
  const int w = st.stages[0].sampler.width;
  // u the same on every row (a + 0 y), v along every row (b = 0).
  if (u[2] != 0.0f || v[1] != 0.0f || w <= 0 || w > 8192 || x_max < x_min || x_max - x_min > 16384) return false;
  const float urow = u[0] + 0.0f;
  const float wf = static_cast<float>(w);
  auto texels = [&](int x) { return PinTexelCoordinate((urow + u[1] * static_cast<float>(x)) * wf); };
  const int first = linear ? LinearTexelPosition(texels(x_min)) : FloorToInt(texels(x_min) * 256.0f);
  if (first < -(1 << 24) || first > (1 << 24)) return false;
  for (int x = x_min; x <= x_max; ++x) {
    const int at = first + 128 * (x - x_min);
    if (linear ? LinearTexelPosition(texels(x)) != at : FloorToInt(texels(x)) != at >> 8) return false;
  }
  plan->doubled = true;
  plan->linear = linear;
  plan->first_x = x_min;
  plan->last_x = x_max;
  plan->first_pos = first;
  return true;
}

}  // namespace

void PlanMaskRows(const RasterState& st, std::uint32_t diffuse, const float u_plane[3], const float v_plane[3],
                  bool linear, int x_min, int x_max, MaskRowPlan* plan) {
  *plan = MaskRowPlan{};
  if (!g_mask_rows.load(std::memory_order_relaxed) || !MaskStages(st, diffuse)) return;
  plan->usable = true;
  g_mask_row_plans.fetch_add(1, std::memory_order_relaxed);
  if (Doubled(st, u_plane, v_plane, linear, x_min, x_max, plan))
    g_mask_row_doubles.fetch_add(1, std::memory_order_relaxed);
}

void SetD3DMaskRowPath(bool on) { g_mask_rows = on; }
bool D3DMaskRowPath() { return g_mask_rows.load(std::memory_order_relaxed); }
int D3DMaskRowPlanCount() { return g_mask_row_plans.load(); }
int D3DMaskRowDoubleCount() { return g_mask_row_doubles.load(); }

}  // namespace platform
