/*
 * Copies a clipped rectangle between surfaces of any two known formats, optionally scaling alpha
 * by a mask and moving it into a separate plane. A second, simpler path writes 24-bit rows in
 * reverse order. Both look up a template instance by format index, and each instance clips first,
 * then derives row addresses from the clipped coordinates. False means an unknown format or a null
 * surface pointer; a rectangle clipped away entirely counts as success.
 */
#include "pixel/copy_blit.h"

#include <cstring>

#include "pixel/blend_table.h"
#include "pixel/clip_rect.h"

namespace VeskGameSDK4th::Base::Graphics {
namespace {

// Copies n bytes front to back. Overlapping rows of one surface repeat their
// first pixels, as a plain forward copy does; memcpy is kept for the rest.
inline void CopyRowForward(BYTE* d, const BYTE* s, std::size_t n) {
  // memcpy is undefined on overlapping memory. With 4-byte pixels and d = s + 4, the byte loop
  // writes pixel 0 over pixel 1 and then reads it back as the source for pixel 2.
  if (d < s + n && s < d + n) {
    for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
  } else {
    std::memcpy(d, s, n);
  }
}

template <D3DFORMAT Dst, D3DFORMAT Src>
struct CopyBlitOp {
  static bool Run(VESK_COPY_BLIT_PARAMS) {
    using D = PixelFormatTraits<Dst>;
    using S = PixelFormatTraits<Src>;
    if (!dst || !src) return false;
    // ClipBlitRect rewrites what it is given, so it works on copies of the const rectangle and of
    // the point. When it succeeds, w and h below are at least 1.
    RECT r = srcRect;
    POINT pt{x, y};
    if (!ClipBlitRect(&r, &pt, clipRect.left, clipRect.top, clipRect.right, clipRect.bottom, dstWidth, dstHeight,
                      srcWidth, srcHeight))
      return true;
    (void)colorKey;
    const int w = r.right - r.left, h = r.bottom - r.top;
    const bool hasPlane = dstAlpha != nullptr, hasMask = srcMask != nullptr;
    for (int j = 0; j < h; ++j) {
      BYTE* d = static_cast<BYTE*>(dst) + static_cast<std::ptrdiff_t>(pt.y + j) * dstPitch +
                static_cast<std::ptrdiff_t>(pt.x) * D::kBytes;
      const BYTE* s = static_cast<const BYTE*>(src) + static_cast<std::ptrdiff_t>(r.top + j) * srcPitch +
                      static_cast<std::ptrdiff_t>(r.left) * S::kBytes;
      // The plane follows destination coordinates and the mask follows source coordinates, so each
      // must cover the same pixels as its own surface.
      BYTE* pl = hasPlane ? dstAlpha + static_cast<std::ptrdiff_t>(pt.y + j) * dstAlphaPitch + pt.x : nullptr;
      const BYTE* m = hasMask ? srcMask + static_cast<std::ptrdiff_t>(r.top + j) * srcMaskPitch + r.left : nullptr;
      if constexpr (Dst == Src) {
        // Without plane or mask, equal formats carry their alpha inside the raw bytes, and the
        // whole row is copied at once.
        if (!hasPlane && !hasMask) {
          CopyRowForward(d, s, static_cast<std::size_t>(w) * D::kBytes);
          continue;
        }
      }
      for (int i = 0; i < w; ++i, d += D::kBytes, s += S::kBytes) {
        if constexpr (Dst == Src) {
          // memmove accepts two pixels that overlap or coincide, which can happen in a blit within
          // one surface.
          std::memmove(d, s, D::kBytes);
        } else {
          D::Write(d, S::Read(s));
        }
        if (!hasPlane && !hasMask) continue;  // the conversion carried the alpha
        // A source without alpha counts as opaque. The mask then scales the value: 200 with a mask
        // of 128 gives 25600 / 255 = 100, and a mask of 255 leaves it as it was.
        BYTE a = S::kHasAlpha ? S::Read(s).a : 255;
        if (hasMask) a = MulDiv255Table[a][m[i]];
        // With a plane, the alpha is kept there and the pixel's own is set to 255, so that it is
        // not held in both places.
        if (hasPlane) {
          pl[i] = a;
          D::WriteAlpha(d, 255);
        } else {
          D::WriteAlpha(d, a);
        }
      }
    }
    return true;
  }
};

constexpr auto kCopyTable = MakePixelPairTable<CopyBlitOp>();

template <D3DFORMAT Src>
struct BmpRowsOp {
  static bool Run(VESK_BMP24_PARAMS) {
    using S = PixelFormatTraits<Src>;
    if (!dst || !src) return false;
    RECT r = srcRect;
    POINT pt{x, y};
    if (!ClipBlitRect(&r, &pt, clipRect.left, clipRect.top, clipRect.right, clipRect.bottom, dstWidth, dstHeight,
                      srcWidth, srcHeight))
      return true;
    const int w = r.right - r.left, h = r.bottom - r.top;
    for (int j = 0; j < h; ++j) {
      BYTE* d = static_cast<BYTE*>(dst) + static_cast<std::ptrdiff_t>(pt.y + j) * dstPitch +
                static_cast<std::ptrdiff_t>(pt.x) * 3;
      // Rows are taken from the bottom of the clipped rectangle: with r.top = 2 and r.bottom = 5,
      // j = 0 reads row 4 and j = 2 reads row 2.
      const BYTE* s = static_cast<const BYTE*>(src) + static_cast<std::ptrdiff_t>(r.bottom - 1 - j) * srcPitch +
                      static_cast<std::ptrdiff_t>(r.left) * S::kBytes;
      for (int i = 0; i < w; ++i, d += 3, s += S::kBytes) PixelFormatTraits<D3DFMT_R8G8B8>::Write(d, S::Read(s));
    }
    return true;
  }
};

constexpr auto kBmpTable = MakePixelFormatTable<BmpRowsOp>();

}  // namespace

bool DispatchCopyBlit(void* dst, int dstPitch, D3DFORMAT dstFormat, BYTE* dstAlpha, int dstAlphaPitch,
                      const void* src, int srcPitch, D3DFORMAT srcFormat, const BYTE* srcMask, int srcMaskPitch,
                      bool colorKey, int dstWidth, int dstHeight, int srcWidth, int srcHeight, int x, int y,
                      const RECT& srcRect, const RECT& clipRect) {
  const int di = PixelFormatIndex(dstFormat), si = PixelFormatIndex(srcFormat);
  if (di < 0 || si < 0) return false;
  return kCopyTable[di][si](dst, dstPitch, dstAlpha, dstAlphaPitch, src, srcPitch, srcMask, srcMaskPitch, colorKey,
                            dstWidth, dstHeight, srcWidth, srcHeight, x, y, srcRect, clipRect);
}

#define VESK_DEFINE_COPY_BLIT(D, S)                                                                               \
  bool CopyBlit_##D##_##S(VESK_COPY_BLIT_PARAMS) {                                                                \
    return CopyBlitOp<D3DFMT_##D, D3DFMT_##S>::Run(dst, dstPitch, dstAlpha, dstAlphaPitch, src, srcPitch, srcMask, \
                                                   srcMaskPitch, colorKey, dstWidth, dstHeight, srcWidth,         \
                                                   srcHeight, x, y, srcRect, clipRect);                           \
  }
VESK_PIXEL_FORMAT_PAIRS(VESK_DEFINE_COPY_BLIT)
#undef VESK_DEFINE_COPY_BLIT

bool CopyBlitSame16(VESK_COPY_BLIT_PARAMS) {
  // Both formats are fixed here, so the caller must pass R5G6B5 surfaces; there is no format
  // argument to check.
  return CopyBlitOp<D3DFMT_R5G6B5, D3DFMT_R5G6B5>::Run(dst, dstPitch, dstAlpha, dstAlphaPitch, src, srcPitch,
                                                       srcMask, srcMaskPitch, colorKey, dstWidth, dstHeight,
                                                       srcWidth, srcHeight, x, y, srcRect, clipRect);
}

bool ConvertRowsToBmp24(void* dst, int dstPitch, int dstWidth, int dstHeight, const void* src, int srcPitch,
                        D3DFORMAT srcFormat, int srcWidth, int srcHeight, int x, int y, const RECT& srcRect,
                        const RECT& clipRect) {
  // Only the source format is looked up, since the output is fixed at three bytes a pixel.
  const int si = PixelFormatIndex(srcFormat);
  if (si < 0) return false;
  return kBmpTable[si](dst, dstPitch, dstWidth, dstHeight, src, srcPitch, srcWidth, srcHeight, x, y, srcRect,
                       clipRect);
}

#define VESK_DEFINE_BMP24(S)                                                                                      \
  bool BmpRows24_##S(VESK_BMP24_PARAMS) {                                                                         \
    return BmpRowsOp<D3DFMT_##S>::Run(dst, dstPitch, dstWidth, dstHeight, src, srcPitch, srcWidth, srcHeight, x, y, \
                                      srcRect, clipRect);                                                         \
  }
VESK_PIXEL_FORMAT_NAMES(VESK_DEFINE_BMP24)
#undef VESK_DEFINE_BMP24

}  // namespace VeskGameSDK4th::Base::Graphics
