// Copy blits between any two of the ten formats, without opacity, carrying
// alpha into the destination's alpha field or into its separate alpha plane
// (optionally multiplied by a source mask plane); and the writer of 24-bit
// bottom-up BMP rows.
#pragma once

#include "pixel/pixel_format.h"

namespace VeskGameSDK4th::Base::Graphics {

// The copy's arguments after the formats; planes may be null. The colour-key
// flag only selects a mode number: a copy compares no key.
#define VESK_COPY_BLIT_PARAMS                                                                                  \
  void *dst, int dstPitch, BYTE *dstAlpha, int dstAlphaPitch, const void *src, int srcPitch, const BYTE *srcMask, \
      int srcMaskPitch, bool colorKey, int dstWidth, int dstHeight, int srcWidth, int srcHeight, int x, int y,   \
      const RECT &srcRect, const RECT &clipRect

// False for a null base or a format outside the ten; a blit clipped away is a
// success with nothing drawn.
bool DispatchCopyBlit(void* dst, int dstPitch, D3DFORMAT dstFormat, BYTE* dstAlpha, int dstAlphaPitch,
                      const void* src, int srcPitch, D3DFORMAT srcFormat, const BYTE* srcMask, int srcMaskPitch,
                      bool colorKey, int dstWidth, int dstHeight, int srcWidth, int srcHeight, int x, int y,
                      const RECT& srcRect, const RECT& clipRect);

// Names made here: CopyBlit_<D>_<S> for every pair of the ten formats (<D>, <S> each of R8G8B8 A8R8G8B8
// X8R8G8B8 R5G6B5 X1R5G5B5 A1R5G5B5 A4R4G4B4 R3G3B2 A8R3G3B2 X4R4G4B4); defined in copy_blit.cpp.
#define VESK_DECLARE_COPY_BLIT(D, S) bool CopyBlit_##D##_##S(VESK_COPY_BLIT_PARAMS);
VESK_PIXEL_FORMAT_PAIRS(VESK_DECLARE_COPY_BLIT)
#undef VESK_DECLARE_COPY_BLIT
// The three 16-bit formats without alpha copy alike.
bool CopyBlitSame16(VESK_COPY_BLIT_PARAMS);

// A rectangle of any surface as 24-bit rows, its bottom row first, into an
// R8G8B8 buffer at (x, y). False for a null buffer or a format outside the ten.
bool ConvertRowsToBmp24(void* dst, int dstPitch, int dstWidth, int dstHeight, const void* src, int srcPitch,
                        D3DFORMAT srcFormat, int srcWidth, int srcHeight, int x, int y, const RECT& srcRect,
                        const RECT& clipRect);

#define VESK_BMP24_PARAMS                                                                                    \
  void *dst, int dstPitch, int dstWidth, int dstHeight, const void *src, int srcPitch, int srcWidth,         \
      int srcHeight, int x, int y, const RECT &srcRect, const RECT &clipRect
// Names made here: BmpRows24_<S> for each of the ten formats (<S>: R8G8B8 A8R8G8B8 X8R8G8B8 R5G6B5 X1R5G5B5
// A1R5G5B5 A4R4G4B4 R3G3B2 A8R3G3B2 X4R4G4B4); defined in copy_blit.cpp.
#define VESK_DECLARE_BMP24(S) bool BmpRows24_##S(VESK_BMP24_PARAMS);
VESK_PIXEL_FORMAT_NAMES(VESK_DECLARE_BMP24)
#undef VESK_DECLARE_BMP24

}  // namespace VeskGameSDK4th::Base::Graphics
