// Writes a grey image's opacity (its widened blue channel) into the alpha field
// of a surface that already holds the colours. The image is bottom-up.
#pragma once

#include "pixel/pixel_format.h"

namespace VeskGameSDK4th::Base::Graphics {

// True when both formats are among the ten (a destination without alpha is
// left untouched); false, writing nothing, otherwise.
bool DispatchAlphaFromImage(const void* src, D3DFORMAT srcFormat, int srcPitch, void* dst, D3DFORMAT dstFormat,
                            int dstPitch, int width, int height);

#define VESK_DECLARE_ALPHA_FROM_IMAGE(D, S) \
  void AlphaFromImage_##D##_##S(const void* src, int srcPitch, void* dst, int dstPitch, int width, int height);
VESK_PIXEL_FORMAT_PAIRS(VESK_DECLARE_ALPHA_FROM_IMAGE)
#undef VESK_DECLARE_ALPHA_FROM_IMAGE

}  // namespace VeskGameSDK4th::Base::Graphics
