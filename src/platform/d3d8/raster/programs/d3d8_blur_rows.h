// The blur taps drawn straight onto the target. A blur pass is a run of
// full-picture quads through the blur-taps program, the first replacing the
// target (ONE, ZERO) and the others adding to it (ONE, ONE). Where the taps'
// texels come from the rows kept for the batch, a row's pixels are made eight
// at a time and blended in the same registers: the same bytes as the
// program's row followed by the blend, without the row in between.
#pragma once

#include <cstdint>

#include "platform/d3d8/raster/d3d8_rasterizer.h"
#include "platform/d3d8/raster/programs/d3d8_program_rows.h"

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


// ---- A pass's quads over a row together ------------------------------------------
//
// The quads of a pass each round their own sum to a byte, and the target
// takes the first (ONE, ZERO) and adds the others with saturation (ONE, ONE).
// Adding bytes that are not negative one at a time with saturation gives
// min(255, their sum), so a row of the target can take all of a pass's quads
// at once: each quad's bytes rounded on their own, summed in 16-bit lanes,
// and saturated once when the row is written. Each quad's stages are set up
// once for the rows of the batch, and the target row is read and written
// once instead of once a quad.

// At most this many quads are taken together: with the target's byte their
// sum stays below 2^15.
constexpr int kMaxBlurPassQuads = 127;

// One quad of a pass over a row: its state, plan and coordinate planes.
struct BlurPassQuad {
  const RasterState* st;
  const ProgramRowPlan* plan;
  float planes[4][2][3];
};

// Draws pixels xl..xr of row y of the quads, in order, as BlurTapsOntoTarget
// would draw each in turn; false (nothing drawn) when one of them could not
// be drawn that way or their texel rows cannot all be kept at once.
bool BlurPassOntoTarget(const BlurPassQuad* quads, int count, int y, int xl, int xr);

// One quad's taps over a row: its stages' kept texel rows, its weights, and
// whether it adds to the target (ONE, ONE) or replaces it (ONE, ZERO).
struct BlurPassTaps {
  const std::uint32_t* rows[4];
  const float (*weights)[4];
  bool add;
};

// The kept texel rows of every stage of the quads for pixels xl..xl+n-1 of
// row y (into taps[q].rows); false when they cannot all be kept at once.
bool BlurPassKeptRows(const BlurPassQuad* quads, int count, int y, int xl, int n, BlurPassTaps* taps);


namespace raster_simd {
// A quad's taps as integers (see the AVX2 kernel, where the bounds are worked
// out): W = round(w 2^shift) per tap and channel; a sum U = I + offset gives
// the byte floor(U / 2^shift) where (U mod 2^shift) >= twice_margin, and the
// float steps decide elsewhere. Not usable when the margins leave no room;
// over when a sum may pass 255.
struct BlurTapIntegers {
  bool usable = false;
  bool over = false;
  int shift = 0;
  std::int16_t w[4][4] = {};  // [tap][channel]
  std::int32_t offset[4] = {}, twice_margin[4] = {};
};
BlurTapIntegers MakeBlurTapIntegers(const float weights[4][4]);

// The float steps' bytes of the blur taps for pixels j..j+7 of rows into out.
void BlurTapsFloatEightAvx2(const std::uint32_t* const rows[4], const float weights[4][4], int j,
                            std::uint32_t out[8]);

// The blur taps of n pixels (rows[s] at the first texel of stage s, alpha
// already in; weights finite and not negative, in texel byte order) onto dst:
// added with saturation when add, else written; dst_or is or-ed into what is
// read of the target and what is written (0xFF000000 for X8R8G8B8).
void BlurTapsBlendRowAvx2(const std::uint32_t* const rows[4], const float weights[4][4], int n, std::uint32_t* dst,
                          bool add, std::uint32_t dst_or);
// The quads' taps over n pixels onto dst, in order (count at most
// kMaxBlurPassQuads): the bytes of BlurTapsBlendRowAvx2 run once a quad.
void BlurPassRowAvx2(const BlurPassTaps* quads, int count, int n, std::uint32_t* dst, std::uint32_t dst_or);
// The same with 512-bit registers, sixteen pixels a step (AVX-512BW).
void BlurPassRowAvx512(const BlurPassTaps* quads, int count, int n, std::uint32_t* dst, std::uint32_t dst_or);
}  // namespace raster_simd

}  // namespace platform
