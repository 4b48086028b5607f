// Conversion copies: bottom-up image rows (as an image reader holds them)
// written top-down into a locked surface of any of the ten formats.
//   DispatchConvertRows           alpha from the image pixels
//   DispatchConvertRowsAlphaPlane alpha from a separate plane (255 without one)
//   DispatchConvertRowsColorKey   as the plane policy, but 0 where the pixel
//                                 has the key colour
// Each answers false, writing nothing, when a format is outside the ten.
#pragma once

#include "pixel/pixel_format.h"

namespace VeskGameSDK4th::Base::Graphics {

bool DispatchConvertRows(void* dst, int dstPitch, D3DFORMAT dstFormat, const void* src, int srcPitch,
                         D3DFORMAT srcFormat, int width, int height);
bool DispatchConvertRowsAlphaPlane(void* dst, int dstPitch, D3DFORMAT dstFormat, const void* src, int srcPitch,
                                   D3DFORMAT srcFormat, int width, int height, const BYTE* alphaPlane,
                                   int alphaPitch);
// The key's alpha byte is ignored. It is reduced to the source format's
// precision and compared in the destination's precision, so a key given at
// either precision matches the pixels that land as the key colour.
bool DispatchConvertRowsColorKey(void* dst, int dstPitch, D3DFORMAT dstFormat, const void* src, int srcPitch,
                                 D3DFORMAT srcFormat, int width, int height, const BYTE* alphaPlane,
                                 DWORD colorKey, int alphaPitch);

// Names made here: ConvertRows_<D>_<S>, ConvertRowsAlphaPlane_<D>_<S> and ConvertRowsColorKey_<D>_<S> for
// every pair of the ten formats (<D>, <S> each of R8G8B8 A8R8G8B8 X8R8G8B8 R5G6B5 X1R5G5B5 A1R5G5B5 A4R4G4B4
// R3G3B2 A8R3G3B2 X4R4G4B4); defined in convert_rows.cpp.
#define VESK_DECLARE_CONVERT_ROWS(D, S)                                                                      \
  void ConvertRows_##D##_##S(void* dst, int dstPitch, const void* src, int srcPitch, int width, int height); \
  void ConvertRowsAlphaPlane_##D##_##S(void* dst, int dstPitch, const void* src, int srcPitch, int width,    \
                                       int height, const BYTE* alphaPlane, int alphaPitch);                  \
  void ConvertRowsColorKey_##D##_##S(void* dst, int dstPitch, const void* src, int srcPitch, int width,      \
                                     int height, const BYTE* alphaPlane, DWORD colorKey, int alphaPitch);
VESK_PIXEL_FORMAT_PAIRS(VESK_DECLARE_CONVERT_ROWS)
#undef VESK_DECLARE_CONVERT_ROWS

}  // namespace VeskGameSDK4th::Base::Graphics
