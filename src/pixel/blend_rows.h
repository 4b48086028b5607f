// Row kernels of the blend for the four same-format pairs R8G8B8, X8R8G8B8,
// R5G6B5 and X1R5G5B5 in modes 0 (constant opacity) and 2 (source mask). They
// use their own fixed-point arithmetic (a weight, then a shift by 8) on groups
// of 8 bytes, and their masked forms a threshold weight max(0, m + o - 255):
// results differ slightly from the per-pixel kernels, by design.
//
// The "Mmx" kernels are plain integer code; the "Sse" kernels are the SSE2
// forms and give the same bytes. Each takes the clipped source rectangle, the
// destination point and the clamped opacity, and checks nothing.
#pragma once

#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base::Graphics {

#define VESK_BLEND_ROWS_PARAMS \
  BYTE *dst, const BYTE *src, int dstPitch, int srcPitch, int x, int y, const RECT &srcRect, BYTE opacity
#define VESK_BLEND_ROWS_MASK_PARAMS                                                                        \
  BYTE *dst, const BYTE *src, const BYTE *mask, int dstPitch, int srcPitch, int maskPitch, int x, int y, \
      const RECT &srcRect, BYTE opacity

// Names made here: BlendRowsMmx_<F>, BlendRowsSse_<F>, BlendRowsMaskMmx_<F> and BlendRowsMaskSse_<F> for F =
// R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5; defined in blend_rows.cpp.
#define VESK_DECLARE_BLEND_ROWS(F)                          \
  void BlendRowsMmx_##F(VESK_BLEND_ROWS_PARAMS);            \
  void BlendRowsSse_##F(VESK_BLEND_ROWS_PARAMS);            \
  void BlendRowsMaskMmx_##F(VESK_BLEND_ROWS_MASK_PARAMS);   \
  void BlendRowsMaskSse_##F(VESK_BLEND_ROWS_MASK_PARAMS);
VESK_DECLARE_BLEND_ROWS(R8G8B8)
VESK_DECLARE_BLEND_ROWS(X8R8G8B8)
VESK_DECLARE_BLEND_ROWS(R5G6B5)
VESK_DECLARE_BLEND_ROWS(X1R5G5B5)
#undef VESK_DECLARE_BLEND_ROWS

// One row of n A8R8G8B8 pixels blended onto X8R8G8B8 in mode 0 at opacity o,
// four pixels at a time: the same bytes as the per-pixel kernel, whose table
// products it computes exactly (floor(a * b / 255)).
// The widest form the processor runs; the two forms by name for tests (the
// AVX2 one answers false, doing nothing, on a processor without AVX2).
void BlendRowArgbOverX8(BYTE* dst, const BYTE* src, int n, BYTE opacity);
void BlendRowArgbOverX8Sse2(BYTE* dst, const BYTE* src, int n, BYTE opacity);
bool BlendRowArgbOverX8Avx2(BYTE* dst, const BYTE* src, int n, BYTE opacity);

}  // namespace VeskGameSDK4th::Base::Graphics
