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

#define VESK_DECLARE_FILL(F)                                                                                    \
  bool FillRect_##F(void* dst, int dstPitch, BYTE* alphaPlane, int alphaPitch, int dstWidth, int dstHeight,    \
                    const RECT& fillRect, int x, int y, const RECT& clipRect, DWORD color);                    \
  bool FillRectColor_##F(void* dst, int dstPitch, int dstWidth, int dstHeight, const RECT& fillRect, int x,    \
                         int y, const RECT& clipRect, DWORD color);
VESK_PIXEL_FORMAT_NAMES(VESK_DECLARE_FILL)
#undef VESK_DECLARE_FILL

}  // namespace VeskGameSDK4th::Base::Graphics
