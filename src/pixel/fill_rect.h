// Rectangle fills with an A8R8G8B8 colour. The full fill writes the whole pixel
// (and the alpha plane, with the pixel's own alpha field made opaque); the
// colour fill writes only the colour channels.
#pragma once

#include "pixel/pixel_format.h"

namespace VeskGameSDK4th::Base::Graphics {

// The area is clipped as a copy of an imaginary source the size of the
// destination. False for a null base or a format outside the ten.
bool DispatchFillRect(void* dst, int dstPitch, D3DFORMAT format, BYTE* alphaPlane, int alphaPitch, int dstWidth,
                      int dstHeight, const RECT& fillRect, int x, int y, const RECT& clipRect, DWORD color);
bool DispatchFillRectColor(void* dst, int dstPitch, D3DFORMAT format, int dstWidth, int dstHeight,
                           const RECT& fillRect, int x, int y, const RECT& clipRect, DWORD color);

// Names made here: FillRect_<F> and FillRectColor_<F> for each of the ten formats (<F>: R8G8B8 A8R8G8B8
// X8R8G8B8 R5G6B5 X1R5G5B5 A1R5G5B5 A4R4G4B4 R3G3B2 A8R3G3B2 X4R4G4B4); defined in fill_rect.cpp.
#define VESK_DECLARE_FILL(F)                                                                                    \
  bool FillRect_##F(void* dst, int dstPitch, BYTE* alphaPlane, int alphaPitch, int dstWidth, int dstHeight,    \
                    const RECT& fillRect, int x, int y, const RECT& clipRect, DWORD color);                    \
  bool FillRectColor_##F(void* dst, int dstPitch, int dstWidth, int dstHeight, const RECT& fillRect, int x,    \
                         int y, const RECT& clipRect, DWORD color);
VESK_PIXEL_FORMAT_NAMES(VESK_DECLARE_FILL)
#undef VESK_DECLARE_FILL

}  // namespace VeskGameSDK4th::Base::Graphics
