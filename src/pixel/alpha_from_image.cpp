/*
 * Copies the blue value of each source pixel into the alpha of a destination pixel, through a
 * table with one routine per format pair. DispatchAlphaFromImage turns both formats into indices
 * and calls the entry; the named functions reach the same routine without the lookup. Nothing is
 * clipped here, so width and height must fit both buffers.
 */
#include "pixel/alpha_from_image.h"

namespace VeskGameSDK4th::Base::Graphics {
namespace {

template <D3DFORMAT Dst, D3DFORMAT Src>
struct AlphaFromImageOp {
  static void Run(const void* src, int srcPitch, void* dst, int dstPitch, int width, int height) {
    using D = PixelFormatTraits<Dst>;
    using S = PixelFormatTraits<Src>;
    if constexpr (D::kHasAlpha) {
      for (int y = 0; y < height; ++y) {
        BYTE* d = static_cast<BYTE*>(dst) + static_cast<std::ptrdiff_t>(y) * dstPitch;
        // Source rows are read from the last one upwards: with height 4, destination row 0 takes
        // source row 3 and row 3 takes row 0.
        const BYTE* s = static_cast<const BYTE*>(src) + static_cast<std::ptrdiff_t>(height - 1 - y) * srcPitch;
        for (int x = 0; x < width; ++x, d += D::kBytes, s += S::kBytes) D::WriteAlpha(d, S::Blue(s));
      }
    } else {
      (void)src, (void)srcPitch, (void)dst, (void)dstPitch, (void)width, (void)height;
    }
  }
};

constexpr auto kTable = MakePixelPairTable<AlphaFromImageOp>();

}  // namespace

bool DispatchAlphaFromImage(const void* src, D3DFORMAT srcFormat, int srcPitch, void* dst, D3DFORMAT dstFormat,
                            int dstPitch, int width, int height) {
  const int di = PixelFormatIndex(dstFormat), si = PixelFormatIndex(srcFormat);
  // A negative index marks a format without a table entry and has to be caught before the table is
  // read.
  if (di < 0 || si < 0) return false;
  kTable[di][si](src, srcPitch, dst, dstPitch, width, height);
  return true;
}

#define VESK_DEFINE_ALPHA_FROM_IMAGE(D, S)                                                                      \
  void AlphaFromImage_##D##_##S(const void* src, int srcPitch, void* dst, int dstPitch, int width, int height) { \
    AlphaFromImageOp<D3DFMT_##D, D3DFMT_##S>::Run(src, srcPitch, dst, dstPitch, width, height);                  \
  }
VESK_PIXEL_FORMAT_PAIRS(VESK_DEFINE_ALPHA_FROM_IMAGE)
#undef VESK_DEFINE_ALPHA_FROM_IMAGE

}  // namespace VeskGameSDK4th::Base::Graphics
