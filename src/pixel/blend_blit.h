// The blend blitter: a rectangle of one pixel buffer drawn onto another at a
// point with an opacity and one of the five opacity modes, for every pair of
// the ten formats; the blit context with its cursor routines; and the entries
// that lock two surfaces and blend or copy between them.
#pragma once

#include "pixel/blend_pixel.h"
#include "pixel/surface.h"

namespace VeskGameSDK4th::Base::Graphics {

// Mode from the planes given: 4 plane and mask, 3 plane, 2 mask, 1 colour key
// (flag set), else 0. A missing plane gets step 0 and pitch 0.
void InitPixelBlitContext(PixelBlitContext* context, BYTE* alphaBase, const BYTE* sourceBase, const BYTE* maskBase,
                          BYTE* destBase, bool colorKeyFlag, DWORD colorKey, int destPitch, int sourcePitch,
                          int alphaPitch, int maskPitch);

// Cursor moves: the destination (and alpha-plane) cursor, or the source (and
// mask) cursor, to column x of row y, for pixels of 3, 4, 2 or 1 bytes.
void SeekBlitDest24(PixelBlitContext* context, int x, int y);
void SeekBlitDest32(PixelBlitContext* context, int x, int y);
void SeekBlitDest16(PixelBlitContext* context, int x, int y);
void SeekBlitDest8(PixelBlitContext* context, int x, int y);
void SeekBlitSource24(PixelBlitContext* context, int x, int y);
void SeekBlitSource32(PixelBlitContext* context, int x, int y);
void SeekBlitSource16(PixelBlitContext* context, int x, int y);
void SeekBlitSource8(PixelBlitContext* context, int x, int y);
// Relative moves over 3-byte pixels.
void MoveBlitSource24(PixelBlitContext* context, int dx, int dy);
void MoveBlitDest24(PixelBlitContext* context, int dx, int dy);

#define VESK_BLEND_BLIT_PARAMS                                                                                   \
  void *dst, const void *src, BYTE *alphaPlane, const BYTE *mask, bool colorKeyFlag, DWORD colorKey, int dstPitch, \
      int srcPitch, int alphaPitch, int maskPitch, int opacity, int dstWidth, int dstHeight, int srcWidth,        \
      int srcHeight, int x, int y, const RECT &srcRect, const RECT &clipRect

// False for null buffers or a format outside the ten; the opacity is clamped
// into 0..255; a blit clipped away is a success with nothing drawn.
bool DispatchBlendBlit(void* dst, const void* src, D3DFORMAT dstFormat, D3DFORMAT srcFormat, BYTE* alphaPlane,
                       const BYTE* mask, bool colorKeyFlag, DWORD colorKey, int dstPitch, int srcPitch, int alphaPitch,
                       int maskPitch, int opacity, int dstWidth, int dstHeight, int srcWidth, int srcHeight, int x,
                       int y, const RECT& srcRect, const RECT& clipRect);

// Names made here: BlendBlitRect_<D>_<S> for every pair of the ten formats (<D>, <S> each of R8G8B8 A8R8G8B8
// X8R8G8B8 R5G6B5 X1R5G5B5 A1R5G5B5 A4R4G4B4 R3G3B2 A8R3G3B2 X4R4G4B4); defined in blend_blit.cpp.
#define VESK_DECLARE_BLEND_BLIT(D, S) bool BlendBlitRect_##D##_##S(VESK_BLEND_BLIT_PARAMS);
VESK_PIXEL_FORMAT_PAIRS(VESK_DECLARE_BLEND_BLIT)
#undef VESK_DECLARE_BLEND_BLIT

// Surface entries. The destination is locked first and released last; the
// destination's ISurface::OnBlt hears of the rectangle that changed.
bool BlendSurface(ISurface* source, ISurface* dest, int opacity, int x, int y);
bool BlendSurfaceRect(ISurface* source, ISurface* dest, int opacity, int x, int y, const RECT& srcRect);
bool CopySurfaceRect(ISurface* source, ISurface* dest, int x, int y, const RECT& srcRect);
bool _LockAndBlendSurface(ISurface* source, ISurface* dest, int opacity, int x, int y, const RECT& srcRect,
                          const RECT& clipRect);
bool _LockAndCopySurface(ISurface* source, ISurface* dest, int x, int y, const RECT& srcRect, const RECT& clipRect);

// The key a blend compares with the source's pixels: the source's key at its
// precision, with the alpha that the source's pixels of that colour read with
// (255 for every format but A8R8G8B8, which keeps the key's own alpha).
DWORD BlendColorKeyOf(ISurface* source);

}  // namespace VeskGameSDK4th::Base::Graphics
