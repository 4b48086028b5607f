// Rows of a mask draw: two fixed-function stages, the first giving the
// constant white diffuse colour with its texture's alpha (a mask, often drawn
// stretched), the second the colour of a picture read 1:1, blended onto the
// target by source alpha. The stages' byte arithmetic leaves the picture's
// colour and the mask's alpha as they are, so a row needs no stage passes:
// the mask's alpha along the row, then one walk that puts it on the
// picture's colour and blends.
//
// A mask stretched twice across (its texels' positions stepping half a texel
// a pixel, POINT or LINEAR) is read as a row form: for LINEAR the two texel
// rows blended down once per column, then each pixel from two columns at one
// of two fixed phases; for POINT each column's alpha twice. The positions are
// those the one-pixel sampler's float steps give at every column of the
// triangle's box, checked when it is set up.
#pragma once

#include <cstdint>

#include "platform/d3d8/raster/d3d8_rasterizer.h"
#include "platform/d3d8/raster/d3d8_rasterizer_simd.h"

namespace platform {

// Per triangle, filled by PlanMaskRows.
struct MaskRowPlan {
  bool usable = false;
  // Stage 0 read as the row form: at pixel x of any row, for x in
  // first_x .. last_x, its LINEAR position (in 1/256 texel) is
  // first_pos + 128 (x - first_x); its POINT texel that position >> 8.
  bool doubled = false;
  bool linear = false;  // the filter the positions were worked out for
  int first_x = 0, last_x = -1;
  int first_pos = 0;
};

// Whether a triangle whose stages only select or multiply (constant colour
// `diffuse`, no perspective) and whose stage 1 reads 32-bit texels 1:1 is a
// mask draw; and whether its stage 0 takes the row form. u_plane and v_plane:
// stage 0's coordinate planes {a, b, c} (value = a + b x + c y); linear: its
// filter; x_min .. x_max: the columns of the triangle's box within the clip.
void PlanMaskRows(const RasterState& st, std::uint32_t diffuse, const float u_plane[3], const float v_plane[3],
                  bool linear, int x_min, int x_max, MaskRowPlan* plan);

namespace raster_simd {
// The alpha of n pixels of a row reading `tex` stretched twice across: row
// position ft and first pixel's position fs in 1/256 texel, each next pixel
// half a texel on (n at most 256); tex.linear picks the filter (POINT: ft is
// the texel row times 256, and pixel i reads texel (fs + 128 i) >> 8). out[i]
// holds the alpha in its top byte, the other bytes 0.
void DoubledAlphaRowAvx2(const SpanTexture& tex, int ft, int fs, int n, std::uint32_t* out);
// The source-alpha blend (SRCALPHA, INVSRCALPHA) onto an X8R8G8B8 or
// A8R8G8B8 row (dst_or 0xFF000000 for X8R8G8B8) of n pixels with the colour
// of color[i] and the alpha of alpha[i]: BlendRowAvx2's bytes for the merged
// pixels, without merging them first.
void MaskBlendRowAvx2(std::uint32_t* dst, const std::uint32_t* color, const std::uint32_t* alpha, int n,
                      std::uint32_t dst_or);
}  // namespace raster_simd


}  // namespace platform
