// Writes a grey image's opacity (its widened blue channel) into the alpha field
// of a surface that already holds the colours. The image is bottom-up.
#pragma once

#include "pixel/pixel_format.h"

namespace VeskGameSDK4th::Base::Graphics {

// True when both formats are among the ten (a destination without alpha is
// left untouched); false, writing nothing, otherwise.
bool DispatchAlphaFromImage(const void* src, D3DFORMAT srcFormat, int srcPitch, void* dst, D3DFORMAT dstFormat,
                            int dstPitch, int width, int height);

// Names made here: AlphaFromImage_<D>_<S> for every pair of the ten formats (<D>, <S> each of R8G8B8 A8R8G8B8
// X8R8G8B8 R5G6B5 X1R5G5B5 A1R5G5B5 A4R4G4B4 R3G3B2 A8R3G3B2 X4R4G4B4); defined in alpha_from_image.cpp.
#define VESK_DECLARE_ALPHA_FROM_IMAGE(D, S) \
  void AlphaFromImage_##D##_##S(const void* src, int srcPitch, void* dst, int dstPitch, int width, int height);
VESK_PIXEL_FORMAT_PAIRS(VESK_DECLARE_ALPHA_FROM_IMAGE)
#undef VESK_DECLARE_ALPHA_FROM_IMAGE

}  // namespace VeskGameSDK4th::Base::Graphics
