/*
 * Fills a clipped rectangle with one colour through a single template, FillT, instantiated for
 * each of the ten formats. The dispatchers turn a run-time format into an index and call through a
 * table built in the same order, while the macro-made named functions reach the same template with
 * the format fixed. The kColorOnly flag separates whole-pixel fills, which also set the alpha
 * plane, from fills that leave alpha alone.
 */
#include "pixel/fill_rect.h"

#include <cstring>

#include "pixel/clip_rect.h"

namespace VeskGameSDK4th::Base::Graphics {
namespace {

template <D3DFORMAT F, bool kColorOnly>
bool FillT(void* dst, int dstPitch, BYTE* plane, int alphaPitch, int dw, int dh, const RECT& fillRect, int x, int y,
           const RECT& clip, DWORD color) {
  using T = PixelFormatTraits<F>;
  if (!dst) return false;
  RECT r = fillRect;
  POINT pt{x, y};
  // Source and destination sizes are both the surface's own, so the clip trims r and moves pt
  // along with it. An area with nothing left is a success.
  if (!ClipBlitRect(&r, &pt, clip.left, clip.top, clip.right, clip.bottom, dw, dh, dw, dh)) return true;
  const int w = r.right - r.left, h = r.bottom - r.top;
  PixelColor c = ColorFromArgb(color);
  // Four bytes hold the widest format. The colour is narrowed once here, so the full fill's loop
  // only copies bytes.
  BYTE pixel[4] = {0, 0, 0, 0};
  // With a plane, the exact alpha goes there and the pixel's own field is set to full. For
  // 0x80FF0000 on A4R4G4B4 the pixel is 0xFF00 and the plane byte 0x80; without a plane the pixel
  // is 0x8F00.
  if (plane && !kColorOnly) {
    PixelColor opaque = c;
    opaque.a = 255;
    T::Write(pixel, opaque);
  } else {
    T::Write(pixel, c);
  }
  for (int j = 0; j < h; ++j) {
    BYTE* d = static_cast<BYTE*>(dst) + static_cast<std::ptrdiff_t>(pt.y + j) * dstPitch +
              static_cast<std::ptrdiff_t>(pt.x) * T::kBytes;
    // WriteColor may have to read the pixel first to keep alpha bits that share a word with
    // colour, so the prepared bytes cannot be used here.
    if constexpr (kColorOnly) {
      for (int i = 0; i < w; ++i, d += T::kBytes) T::WriteColor(d, c);
    } else {
      for (int i = 0; i < w; ++i, d += T::kBytes) std::memcpy(d, pixel, T::kBytes);
      // The plane has one byte per pixel, so pt.x is not scaled by kBytes. The value is the
      // caller's alpha, not the opaque one.
      if (plane) std::memset(plane + static_cast<std::ptrdiff_t>(pt.y + j) * alphaPitch + pt.x, c.a, w);
    }
  }
  return true;
}

template <D3DFORMAT F>
struct FillOp {
  static bool Run(void* dst, int dstPitch, BYTE* plane, int alphaPitch, int dw, int dh, const RECT& fillRect, int x,
                  int y, const RECT& clip, DWORD color) {
    return FillT<F, false>(dst, dstPitch, plane, alphaPitch, dw, dh, fillRect, x, y, clip, color);
  }
};
// Has the signature of FillOp, so that both tables are built alike; the plane arguments are
// ignored.
template <D3DFORMAT F>
struct FillColorOp {
  static bool Run(void* dst, int dstPitch, BYTE*, int, int dw, int dh, const RECT& fillRect, int x, int y,
                  const RECT& clip, DWORD color) {
    return FillT<F, true>(dst, dstPitch, nullptr, 0, dw, dh, fillRect, x, y, clip, color);
  }
};

// Entries follow kPixelFormats, so PixelFormatIndex must keep the same order.
constexpr auto kFillTable = MakePixelFormatTable<FillOp>();
constexpr auto kFillColorTable = MakePixelFormatTable<FillColorOp>();

}  // namespace

bool DispatchFillRect(void* dst, int dstPitch, D3DFORMAT format, BYTE* alphaPlane, int alphaPitch, int dstWidth,
                      int dstHeight, const RECT& fillRect, int x, int y, const RECT& clipRect, DWORD color) {
  const int i = PixelFormatIndex(format);
  // The -1 of an unknown format must be caught before it indexes the table.
  if (i < 0) return false;
  return kFillTable[i](dst, dstPitch, alphaPlane, alphaPitch, dstWidth, dstHeight, fillRect, x, y, clipRect, color);
}

bool DispatchFillRectColor(void* dst, int dstPitch, D3DFORMAT format, int dstWidth, int dstHeight,
                           const RECT& fillRect, int x, int y, const RECT& clipRect, DWORD color) {
  const int i = PixelFormatIndex(format);
  if (i < 0) return false;
  return kFillColorTable[i](dst, dstPitch, nullptr, 0, dstWidth, dstHeight, fillRect, x, y, clipRect, color);
}

#define VESK_DEFINE_FILL(F)                                                                                    \
  bool FillRect_##F(void* dst, int dstPitch, BYTE* alphaPlane, int alphaPitch, int dstWidth, int dstHeight,    \
                    const RECT& fillRect, int x, int y, const RECT& clipRect, DWORD color) {                   \
    return FillOp<D3DFMT_##F>::Run(dst, dstPitch, alphaPlane, alphaPitch, dstWidth, dstHeight, fillRect, x, y,  \
                                   clipRect, color);                                                           \
  }                                                                                                            \
  bool FillRectColor_##F(void* dst, int dstPitch, int dstWidth, int dstHeight, const RECT& fillRect, int x,    \
                         int y, const RECT& clipRect, DWORD color) {                                           \
    return FillColorOp<D3DFMT_##F>::Run(dst, dstPitch, nullptr, 0, dstWidth, dstHeight, fillRect, x, y,         \
                                        clipRect, color);                                                      \
  }
VESK_PIXEL_FORMAT_NAMES(VESK_DEFINE_FILL)
#undef VESK_DEFINE_FILL

}  // namespace VeskGameSDK4th::Base::Graphics
