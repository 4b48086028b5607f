// The software transition rasterisers: five families of kernels that copy the
// chosen pixels of a source rectangle onto a destination at full opacity, for
// every pair of the ten pixel formats. Bit1 and Bit2 are ordered dithers, Bit3
// a random-block dissolve, ZyamiZyami1 and ZyamiZyami2 streak noise along rows
// and along columns. The level (0..1024) chooses which pixels are written.
//
// Each family is reached through three entry layers (whole surface, source
// rectangle, lock and dispatch), a 10 x 10 dispatcher over the formats, and one
// kernel per pair; the Bit3 and ZyamiZyami2 kernels have per-pair writers.
#pragma once

#include <cstdint>

#include "base/random.h"
#include "pixel/blend_pixel.h"
#include "pixel/surface.h"

namespace VeskGameSDK4th::Base::Graphics {

// The kernels' arguments: the ten blit-context arguments, the level, the two
// sizes, the destination point and the two rectangles (right and bottom
// exclusive). The dispatchers take the destination and source formats after
// the two pixel bases.
#define VESK_TRANSITION_BLIT_PARAMS                                                                              \
  void *dst, const void *src, BYTE *alphaPlane, const BYTE *mask, bool colorKeyFlag, DWORD colorKey, int dstPitch, \
      int srcPitch, int alphaPitch, int maskPitch, int level, int dstWidth, int dstHeight, int srcWidth,          \
      int srcHeight, int x, int y, const RECT &srcRect, const RECT &clipRect
#define VESK_TRANSITION_BLIT_ARGS                                                                                  \
  dst, src, alphaPlane, mask, colorKeyFlag, colorKey, dstPitch, srcPitch, alphaPitch, maskPitch, level, dstWidth, \
      dstHeight, srcWidth, srcHeight, x, y, srcRect, clipRect
#define VESK_TRANSITION_DISPATCH_PARAMS                                                                     \
  void *dst, const void *src, D3DFORMAT dstFormat, D3DFORMAT srcFormat, BYTE *alphaPlane, const BYTE *mask, \
      bool colorKeyFlag, DWORD colorKey, int dstPitch, int srcPitch, int alphaPitch, int maskPitch, int level, \
      int dstWidth, int dstHeight, int srcWidth, int srcHeight, int x, int y, const RECT &srcRect,            \
      const RECT &clipRect

using TransitionKernel = bool (*)(VESK_TRANSITION_BLIT_PARAMS);
using TransitionDispatcher = bool (*)(VESK_TRANSITION_DISPATCH_PARAMS);

// A kernel's result: false only for a null pixel base; a blit clipped away is
// true with nothing drawn. A dispatcher answers false for a format outside the
// ten (A8 included) on either side.
bool DispatchBit1Blit(VESK_TRANSITION_DISPATCH_PARAMS);
bool DispatchBit2Blit(VESK_TRANSITION_DISPATCH_PARAMS);
bool DispatchBit3Blit(VESK_TRANSITION_DISPATCH_PARAMS);
bool DispatchZyamiZyami1Blit(VESK_TRANSITION_DISPATCH_PARAMS);
bool DispatchZyamiZyami2Blit(VESK_TRANSITION_DISPATCH_PARAMS);

// Entry layers, one chain per family: the whole source at (x, y); a source
// rectangle clipped to the whole destination; and the layer that locks the
// destination, then the source, and calls the dispatcher. False for a null or
// uncreated surface, one surface on both sides, an empty rectangle or a failed
// lock; otherwise the kernel's result.
// Names made here: Bit1BlitSurface, Bit1BlitSurfaceRect, _LockAndBit1Blit and
// the same for Bit2, Bit3, ZyamiZyami1 and ZyamiZyami2; defined in
// transition_blit.cpp.
#define VESK_DECLARE_TRANSITION_ENTRIES(Family)                                                               \
  bool Family##BlitSurface(ISurface* dest, ISurface* source, int level, int x, int y);                         \
  bool Family##BlitSurfaceRect(ISurface* dest, ISurface* source, int level, int x, int y, const RECT& srcRect); \
  bool _LockAnd##Family##Blit(ISurface* dest, ISurface* source, int level, int x, int y, const RECT& srcRect,  \
                              const RECT& clipRect);
VESK_DECLARE_TRANSITION_ENTRIES(Bit1)
VESK_DECLARE_TRANSITION_ENTRIES(Bit2)
VESK_DECLARE_TRANSITION_ENTRIES(Bit3)
VESK_DECLARE_TRANSITION_ENTRIES(ZyamiZyami1)
VESK_DECLARE_TRANSITION_ENTRIES(ZyamiZyami2)
#undef VESK_DECLARE_TRANSITION_ENTRIES

// Bit3BlitSurfaceRect onto destination rows y .. y + srcRect's height - 1
// zeroed first as ISurface::Clear zeroes them (pitch and alpha plane). The
// block transition's own pair (A8R8G8B8 from X8R8G8B8, no planes, no key) over
// whole rows inside both surfaces is cleared and dissolved in one pass.
bool Bit3BlitSurfaceRectOntoClearedRows(ISurface* dest, ISurface* source, int level, int x, int y,
                                        const RECT& srcRect);

// Names made here: Bit1Blit_<D>_<S>, Bit2Blit_<D>_<S>, Bit3Blit_<D>_<S>,
// ZyamiZyami1Blit_<D>_<S>, ZyamiZyami2Blit_<D>_<S>, Bit3BlitBlock_<D>_<S>,
// ZyamiZyami2BlitPixelAt_<D>_<S> and ZyamiZyami2BlitPixel_<D>_<S> for every pair
// of the ten formats, destination first (<D>, <S> each of R8G8B8 A8R8G8B8
// X8R8G8B8 R5G6B5 X1R5G5B5 A1R5G5B5 A4R4G4B4 R3G3B2 A8R3G3B2 X4R4G4B4); defined
// in bit1_blit.cpp, bit2_blit.cpp, bit3_blit.cpp, zyamizyami1_blit.cpp and
// zyamizyami2_blit.cpp.
//
// Bit3BlitBlock_ writes a block of width x height pixels whose first pixel lies
// at the given columns of the current rows; ZyamiZyami2BlitPixelAt_ writes one
// pixel at column and row offsets from the cursors; ZyamiZyami2BlitPixel_
// writes the pixel at the cursors. All three go through the context's mode
// (any mode outside 0..4 writes nothing) and hand the cursors back unchanged.
#define VESK_DECLARE_TRANSITION_PAIR(D, S)                                                                      \
  bool Bit1Blit_##D##_##S(VESK_TRANSITION_BLIT_PARAMS);                                                         \
  bool Bit2Blit_##D##_##S(VESK_TRANSITION_BLIT_PARAMS);                                                         \
  bool Bit3Blit_##D##_##S(VESK_TRANSITION_BLIT_PARAMS);                                                         \
  bool ZyamiZyami1Blit_##D##_##S(VESK_TRANSITION_BLIT_PARAMS);                                                  \
  bool ZyamiZyami2Blit_##D##_##S(VESK_TRANSITION_BLIT_PARAMS);                                                  \
  void Bit3BlitBlock_##D##_##S(PixelBlitContext* context, int destColumn, int sourceColumn, BYTE opacity,      \
                               int width, int height);                                                         \
  void ZyamiZyami2BlitPixelAt_##D##_##S(PixelBlitContext* context, BYTE opacity, int destColumn, int destRow,  \
                                        int sourceColumn, int sourceRow);                                      \
  void ZyamiZyami2BlitPixel_##D##_##S(PixelBlitContext* context, BYTE opacity);
VESK_PIXEL_FORMAT_PAIRS(VESK_DECLARE_TRANSITION_PAIR)
#undef VESK_DECLARE_TRANSITION_PAIR

// Test hook: the random generator of one random family's kernel for a pair,
// or null while that kernel has not yet got past clipping (each kernel builds
// its own on first use). Tests seed it through CRandom::SetSeed.
enum class TransitionRandomFamily { kBit3, kZyamiZyami1, kZyamiZyami2 };
Base::CRandom* GetTransitionRandomForTest(TransitionRandomFamily family, D3DFORMAT dstFormat, D3DFORMAT srcFormat);
// The same generator, built first when the kernel has not drawn yet, so that
// a seed also holds for the first frame of a process (null only for a format
// outside the ten).
Base::CRandom* MakeTransitionRandomForTest(TransitionRandomFamily family, D3DFORMAT dstFormat, D3DFORMAT srcFormat);

}  // namespace VeskGameSDK4th::Base::Graphics
