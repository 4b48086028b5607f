// The one clipping rule of every software blit, fill and blend. Rectangles are
// left, top, right, bottom with right and bottom exclusive.
#pragma once

#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base::Graphics {

// Clips an unscaled blit of srcRect to the point dstPoint. On true both are
// replaced by the part to draw; on false nothing is drawn and both are unchanged.
bool ClipBlitRect(RECT* srcRect, POINT* dstPoint, int clipLeft, int clipTop, int clipRight, int clipBottom,
                  int dstWidth, int dstHeight, int srcWidth, int srcHeight);

// Clips a scaled blit of srcRect into dstRect. Both rectangles must be more
// than one pixel wide and high (the scale is measured between first and last
// pixel). On true both are replaced by the clipped pair.
bool ClipScaledBlitRect(RECT* dstRect, RECT* srcRect, int clipLeft, int clipTop, int clipRight, int clipBottom,
                        int dstWidth, int dstHeight, int srcWidth, int srcHeight);

}  // namespace VeskGameSDK4th::Base::Graphics
