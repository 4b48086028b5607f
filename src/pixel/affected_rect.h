// The destination rectangle that an unscaled two-surface operation touches,
// computed by the same clipping the drawing uses; (0, 0, 0, 0) when nothing
// would be drawn. Also the stretch checks, which draw no pixels.
#pragma once

#include "pixel/surface.h"

namespace VeskGameSDK4th::Base::Graphics {

RECT CalcBlitAffectedRect(ISurface* dst, ISurface* src, DWORD unused, int x, int y, const RECT& srcRect,
                          const RECT& clipRect);
RECT _CalcBlitAffectedRectByFormat(D3DFORMAT dstFormat, D3DFORMAT srcFormat, int dstWidth, int dstHeight,
                                   int srcWidth, int srcHeight, int x, int y, const RECT& srcRect,
                                   const RECT& clipRect);
RECT _ClipBlitDestRect(int dstWidth, int dstHeight, int srcWidth, int srcHeight, int x, int y, const RECT& srcRect,
                       const RECT& clipRect);

// Checks both surfaces and rectangles, works out the covered destination area
// and notifies the destination (ISurface::OnStretchBlt). True when there is an
// area to draw.
bool _LockAndStretchBlit(ISurface* dst, BYTE flag, ISurface* src, const RECT& dstRect, const RECT& srcRect,
                         const RECT& clipRect);
bool _CheckStretchBlit(D3DFORMAT dstFormat, D3DFORMAT srcFormat, const void* dstBits, const void* srcBits, BYTE flag,
                       SIZE dstSize, SIZE srcSize, const RECT& dstRect, const RECT& srcRect, const RECT& clipRect);
RECT _CalcStretchAffectedRect(ISurface* dst, BYTE flag, ISurface* src, const RECT& dstRect, const RECT& srcRect,
                              const RECT& clipRect);
RECT _CalcStretchAffectedRectByFormat(D3DFORMAT dstFormat, D3DFORMAT srcFormat, SIZE dstSize, SIZE srcSize,
                                      const RECT& dstRect, const RECT& srcRect, const RECT& clipRect);
RECT _ClipScaledDestRect(SIZE dstSize, SIZE srcSize, const RECT& dstRect, const RECT& srcRect, const RECT& clipRect);

}  // namespace VeskGameSDK4th::Base::Graphics
