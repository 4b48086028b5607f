/*
 * Gives the blend templates of the header ordinary functions with one name per format pair, so
 * callers can use them by name or by pointer. Each function casts its untyped pointers to bytes
 * and forwards to one template; the blending rules stay in the header. The last group takes a
 * working colour in place of a source pixel and therefore needs just a destination format.
 */
#include "pixel/blend_pixel.h"

namespace VeskGameSDK4th::Base::Graphics {

// Parameter order differs between the functions: the mask variant takes the destination and its
// plane before the source, the others start with the source or the context. The ByMode variant
// reads its pixels relative to the context's cursors and doesn't move them, so the caller advances
// the rows.
#define VESK_DEFINE_BLEND_PIXEL(D, S)                                                                       \
  void BlendPixel_##D##_##S(const void* src, void* dst, BYTE opacity) {                                     \
    BlendPixelT<D3DFMT_##D, D3DFMT_##S>(static_cast<const BYTE*>(src), static_cast<BYTE*>(dst), opacity);    \
  }                                                                                                         \
  void BlendPixelColorKey_##D##_##S(const void* src, DWORD colorKey, void* dst, BYTE opacity) {             \
    BlendPixelColorKeyT<D3DFMT_##D, D3DFMT_##S>(static_cast<const BYTE*>(src), colorKey,                    \
                                                static_cast<BYTE*>(dst), opacity);                          \
  }                                                                                                         \
  void BlendPixelDestAlpha_##D##_##S(const void* src, void* dst, BYTE* alpha, BYTE opacity) {               \
    BlendPixelDestAlphaT<D3DFMT_##D, D3DFMT_##S>(static_cast<const BYTE*>(src), static_cast<BYTE*>(dst),     \
                                                 alpha, opacity);                                           \
  }                                                                                                         \
  void BlendPixelDestAlphaMask_##D##_##S(void* dst, BYTE* alpha, const void* src, BYTE mask, BYTE opacity) { \
    BlendPixelDestAlphaMaskT<D3DFMT_##D, D3DFMT_##S>(static_cast<BYTE*>(dst), alpha,                        \
                                                     static_cast<const BYTE*>(src), mask, opacity);         \
  }                                                                                                         \
  void BlendPixelByMode_##D##_##S(PixelBlitContext* context, int srcColumn, int dstColumn, BYTE opacity) {  \
    BlendPixelByModeT<D3DFMT_##D, D3DFMT_##S>(context, srcColumn, dstColumn, opacity);                       \
  }
// One line produces five functions for every pair, so a change to the macro reaches all of them.
VESK_PIXEL_FORMAT_PAIRS(VESK_DEFINE_BLEND_PIXEL)
#undef VESK_DEFINE_BLEND_PIXEL

#define VESK_DEFINE_BLEND_OVER(D)                                                          \
  void BlendArgbOver_##D(const void* color, void* dst) {                                   \
    const BYTE* c = static_cast<const BYTE*>(color);                                       \
    blend_detail::BlendOver<D3DFMT_##D>({c[0], c[1], c[2], c[3]}, static_cast<BYTE*>(dst)); \
  }
VESK_PIXEL_FORMAT_NAMES(VESK_DEFINE_BLEND_OVER)
#undef VESK_DEFINE_BLEND_OVER

}  // namespace VeskGameSDK4th::Base::Graphics
