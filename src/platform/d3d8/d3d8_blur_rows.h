// The blur taps drawn straight onto the target. A blur pass is a run of
// full-picture quads through the blur-taps program, the first replacing the
// target (ONE, ZERO) and the others adding to it (ONE, ONE). Where the taps'
// texels come from the rows kept for the batch, a row's pixels are made eight
// at a time and blended in the same registers: the same bytes as the
// program's row followed by the blend, without the row in between.
#pragma once

#include <cstdint>

#include "platform/d3d8/d3d8_program_rows.h"
#include "platform/d3d8/d3d8_rasterizer.h"

namespace platform {

// Draws pixels xl..xr of row y of a blur-taps triangle onto the target, when
// its blend is (ONE, ZERO) or (ONE, ONE) onto an A8R8G8B8 or X8R8G8B8 target
// and its taps can be read from kept rows; false (nothing drawn) otherwise.
bool BlurTapsOntoTarget(const RasterState& st, const float planes[4][2][3], const ProgramRowPlan& plan, int y,
                        int xl, int xr);

// The four stages' texels for pixels xl..xl+n-1 of row y of a blur-taps
// triangle whose weights suit the whole-row taps, from the rows kept for the
// batch (alpha or-ed in); false when they cannot be kept.
bool BlurTapsKeptRows(const RasterState& st, const float planes[4][2][3], const ProgramRowPlan& plan, int y, int xl,
                      int n, const std::uint32_t* rows[4]);

// Test hook: false sends every blur-taps row through the program's row and
// the blend; the rows drawn straight onto the target so far (counted by each
// thread sixteen at a time).
void SetD3DBlurTargetRows(bool enabled);
int D3DBlurTargetRows();

namespace raster_simd {
// The blur taps of n pixels (rows[s] at the first texel of stage s, alpha
// already in; weights finite and not negative, in texel byte order) onto dst:
// added with saturation when add, else written; dst_or is or-ed into what is
// read of the target and what is written (0xFF000000 for X8R8G8B8).
void BlurTapsBlendRowAvx2(const std::uint32_t* const rows[4], const float weights[4][4], int n, std::uint32_t* dst,
                          bool add, std::uint32_t dst_or);
}  // namespace raster_simd

}  // namespace platform
