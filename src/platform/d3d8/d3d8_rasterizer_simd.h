// The AVX2 forms of the rasteriser's row kernels (d3d8_rasterizer_avx2.cpp,
// the one file compiled with AVX2); d3d8_rasterizer.cpp runs them where the
// processor probe reports AVX2. Internal to the rasteriser.
#pragma once

#include <cstdint>

#include "platform/d3d8/d3d8_types.h"

namespace platform::raster_simd {

// One row of n X8R8G8B8/A8R8G8B8 pixels blended: dst = blend(src | srcOr, dst | dstOr) | dstOr.
using BlendRowFn = void (*)(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t dstOr,
                            std::uint32_t srcOr);
// The row for a pair of blend factors, each 1..D3DBLEND_SRCALPHASAT.
BlendRowFn BlendRowAvx2(DWORD srcBlend, DWORD dstBlend);
// dst[i] = src[i] | m.
void OrCopyAvx2(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t m);
// dst[i] = (src[i] | srcOr) times mod, channel by channel; dst may be src.
void ModulateRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t mod, std::uint32_t srcOr);

}  // namespace platform::raster_simd
