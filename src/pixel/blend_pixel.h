// What one source pixel does to one destination pixel in the software blend:
// the 'over' composition and the five opacity modes, for every pair of the ten
// formats. The templates are the kernels; the named per-pair functions below
// are their instantiations, called directly by the transition rasterisers.
//
// Every alpha and opacity product comes from MulDiv255Table; the only
// divisions are the two weights of a partial 'over'.
#pragma once

#include <cstring>

#include "pixel/blend_table.h"
#include "pixel/pixel_format.h"

namespace VeskGameSDK4th::Base::Graphics {

// The blit context shared by the blend rectangles and the transition
// rasterisers: mode, bases, pitches, key, row cursors and plane steps.
struct PixelBlitContext {
  int mode;  // 0 opacity, 1 colour key, 2 mask, 3 alpha plane, 4 plane with mask threshold
  BYTE* destBase;
  const BYTE* sourceBase;
  BYTE* alphaBase;  // the destination's alpha plane, or null
  const BYTE* maskBase;  // the source's mask plane, or null
  int destPitch;
  int sourcePitch;
  int alphaPitch;  // 0 without a plane
  int maskPitch;   // 0 without a mask
  DWORD colorKey;  // bytes compared in memory order blue, green, red, alpha
  BYTE* destCursor;
  const BYTE* sourceCursor;
  BYTE* alphaCursor;
  const BYTE* maskCursor;
  int alphaStep;  // 1, or 0 without a plane
  int maskStep;   // 1, or 0 without a mask
};

namespace blend_detail {

inline BYTE M(int a, int b) { return MulDiv255Table[a][b]; }

// Colour c with alpha c.a composed over the pixel p of format D in place.
template <D3DFORMAT D>
inline void BlendOver(PixelColor c, BYTE* p) {
  using T = PixelFormatTraits<D>;
  const int a = c.a;
  if (a == 0) return;
  const PixelColor d = T::Read(p);
  if (d.a == 0 || a == 255) {
    T::Write(p, c);
    return;
  }
  const int k = M(d.a, 255 - a);
  const int sum = a + k;
  if constexpr (T::kHasAlpha) T::WriteAlpha(p, static_cast<BYTE>(sum));
  const int ws = a * 255 / sum, wd = k * 255 / sum;
  const PixelColor out{static_cast<BYTE>(M(ws, c.b) + M(wd, d.b)), static_cast<BYTE>(M(ws, c.g) + M(wd, d.g)),
                       static_cast<BYTE>(M(ws, c.r) + M(wd, d.r)), static_cast<BYTE>(sum)};
  T::WriteColor(p, out);
}

// The source pixel written whole into the destination format; a pixel of the
// same format is copied as it stands.
template <D3DFORMAT D, D3DFORMAT S>
inline void CopyWhole(const BYTE* s, BYTE* d, PixelColor sc) {
  if constexpr (D == S) {
    std::memcpy(d, s, PixelFormatTraits<D>::kBytes);
  } else {
    PixelFormatTraits<D>::Write(d, sc);
  }
}

}  // namespace blend_detail

// S over D on working colours (D changed in place).
inline void ComposeArgbOver(const void* source, void* dest) {
  const BYTE* s = static_cast<const BYTE*>(source);
  blend_detail::BlendOver<D3DFMT_A8R8G8B8>({s[0], s[1], s[2], s[3]}, static_cast<BYTE*>(dest));
}

// Mode 0: constant opacity.
template <D3DFORMAT D, D3DFORMAT S>
inline void BlendPixelT(const BYTE* s, BYTE* d, BYTE opacity) {
  if (opacity == 0) return;
  PixelColor sc = PixelFormatTraits<S>::Read(s);
  // An equal colour is left alone: the formula would pull it down by truncation.
  if (PixelFormatTraits<D>::Read(d) == sc) return;
  if (opacity == 255 && !PixelFormatTraits<S>::kHasAlpha) {
    blend_detail::CopyWhole<D, S>(s, d, sc);
    return;
  }
  if (opacity != 255) sc.a = blend_detail::M(sc.a, opacity);
  blend_detail::BlendOver<D>(sc, d);
}

// Mode 1: pixels equal to the key (four bytes of the working colour) are skipped.
template <D3DFORMAT D, D3DFORMAT S>
inline void BlendPixelColorKeyT(const BYTE* s, DWORD key, BYTE* d, BYTE opacity) {
  if (ArgbFromColor(PixelFormatTraits<S>::Read(s)) == key) return;
  BlendPixelT<D, S>(s, d, opacity);
}

// Mode 3: the destination's coverage lives in its alpha plane byte.
template <D3DFORMAT D, D3DFORMAT S>
inline void BlendPixelDestAlphaT(const BYTE* s, BYTE* d, BYTE* plane, BYTE opacity) {
  using TD = PixelFormatTraits<D>;
  if (opacity == 0) return;
  PixelColor sc = PixelFormatTraits<S>::Read(s);
  if (PixelFormatTraits<S>::kHasAlpha && sc.a == 0) return;
  PixelColor dc = TD::Read(d);
  if (*plane != 0 && dc.a != 0) {
    dc.a = blend_detail::M(*plane, dc.a);
    sc.a = blend_detail::M(opacity, sc.a);
    BYTE composed[4] = {dc.b, dc.g, dc.r, dc.a};
    blend_detail::BlendOver<D3DFMT_A8R8G8B8>(sc, composed);
    TD::Write(d, {composed[0], composed[1], composed[2], 255});
    *plane = composed[3];
  } else {
    blend_detail::CopyWhole<D, S>(s, d, {sc.b, sc.g, sc.r, 255});
    TD::WriteAlpha(d, 255);
    *plane = blend_detail::M(opacity, sc.a);
  }
}

// Mode 4: the plane blend at the mask threshold max(0, mask + opacity - 255).
template <D3DFORMAT D, D3DFORMAT S>
inline void BlendPixelDestAlphaMaskT(BYTE* d, BYTE* plane, const BYTE* s, BYTE mask, BYTE opacity) {
  if (opacity == 0) return;
  const int o = mask + opacity - 255;
  if (o <= 0) return;
  BlendPixelDestAlphaT<D, S>(s, d, plane, static_cast<BYTE>(o));
}

// One pixel by the context's mode: source column i, destination column j.
template <D3DFORMAT D, D3DFORMAT S>
inline void BlendPixelByModeT(PixelBlitContext* c, int i, int j, BYTE opacity) {
  const BYTE* s = c->sourceCursor + static_cast<std::ptrdiff_t>(i) * PixelFormatTraits<S>::kBytes;
  BYTE* d = c->destCursor + static_cast<std::ptrdiff_t>(j) * PixelFormatTraits<D>::kBytes;
  switch (c->mode) {
    case 0: BlendPixelT<D, S>(s, d, opacity); break;
    case 1: BlendPixelColorKeyT<D, S>(s, c->colorKey, d, opacity); break;
    case 2: BlendPixelT<D, S>(s, d, blend_detail::M(opacity, c->maskCursor[i])); break;
    case 3: BlendPixelDestAlphaT<D, S>(s, d, c->alphaCursor + j, opacity); break;
    case 4: BlendPixelDestAlphaMaskT<D, S>(d, c->alphaCursor + j, s, c->maskCursor[i], opacity); break;
    default: break;
  }
}

// Names made here: BlendPixel_<D>_<S>, BlendPixelColorKey_<D>_<S>, BlendPixelDestAlpha_<D>_<S>,
// BlendPixelDestAlphaMask_<D>_<S> and BlendPixelByMode_<D>_<S> for every pair of the ten formats (<D>, <S>
// each of R8G8B8 A8R8G8B8 X8R8G8B8 R5G6B5 X1R5G5B5 A1R5G5B5 A4R4G4B4 R3G3B2 A8R3G3B2 X4R4G4B4); defined in
// blend_pixel.cpp.
#define VESK_DECLARE_BLEND_PIXEL(D, S)                                                                     \
  void BlendPixel_##D##_##S(const void* src, void* dst, BYTE opacity);                                     \
  void BlendPixelColorKey_##D##_##S(const void* src, DWORD colorKey, void* dst, BYTE opacity);             \
  void BlendPixelDestAlpha_##D##_##S(const void* src, void* dst, BYTE* alpha, BYTE opacity);               \
  void BlendPixelDestAlphaMask_##D##_##S(void* dst, BYTE* alpha, const void* src, BYTE mask, BYTE opacity); \
  void BlendPixelByMode_##D##_##S(PixelBlitContext* context, int srcColumn, int dstColumn, BYTE opacity);
VESK_PIXEL_FORMAT_PAIRS(VESK_DECLARE_BLEND_PIXEL)
#undef VESK_DECLARE_BLEND_PIXEL

// A working colour with its alpha composed over one destination pixel.
// Names made here: BlendArgbOver_<D> for each of the ten formats (<D>: R8G8B8 A8R8G8B8 X8R8G8B8 R5G6B5
// X1R5G5B5 A1R5G5B5 A4R4G4B4 R3G3B2 A8R3G3B2 X4R4G4B4).
#define VESK_DECLARE_BLEND_OVER(D) void BlendArgbOver_##D(const void* color, void* dst);
VESK_PIXEL_FORMAT_NAMES(VESK_DECLARE_BLEND_OVER)
#undef VESK_DECLARE_BLEND_OVER

}  // namespace VeskGameSDK4th::Base::Graphics
