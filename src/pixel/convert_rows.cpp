/*
 * Converts bottom-up image rows into a top-down surface, with one template instance for every pair
 * of formats under each of three alpha rules. A dispatcher turns the two format codes into
 * indexes, picks the instance from a constexpr table and runs it; the generated named functions
 * reach the same instances directly. Inside an instance, constexpr branches select a row copy, the
 * 24-to-32-bit expander or a pixel loop. The expander consults two flags set from the processor
 * probe, and finishes in plain code whatever the vector kernels leave over.
 */
#include "pixel/convert_rows.h"

#include <atomic>
#include <cstring>

#include "base/cpuid.h"
#include "pixel/convert_rows_simd.h"

// convert_rows_ssse3.cpp and convert_rows_avx2.cpp are built with their sets
// wherever the compiler targets x86-64.
#if defined(__x86_64__)
#define VESK_HAVE_SSSE3_PATH 1
#include <xmmintrin.h>
#endif

namespace VeskGameSDK4th::Base::Graphics {
namespace {

// The rule is a template argument, so the pixel loop tests it at compile time and an instance
// holds only the code for its own rule.
enum class AlphaPolicy { kImage, kPlane, kColorKey };

// The row expanders' variant, chosen once from the processor's flags.
std::atomic<bool> g_Ssse3{false};
std::atomic<bool> g_Avx2{false};

// Relaxed order is enough because the flags publish no other data, and a row expanded with either
// value comes out with the same bytes.
void ChooseConvertRows(DWORD flags) {
  g_Ssse3.store((flags & Auxiliary::CCPUID::kFlagSSSE3) != 0, std::memory_order_relaxed);
  g_Avx2.store((flags & Auxiliary::CCPUID::kFlagAVX2) != 0, std::memory_order_relaxed);
}

// Initialising this constant hands the chooser to ChooseKernels. Until the chooser has run, both
// flags are false and Expand24To32 uses its plain loops, which give the same pixels.
const bool kConvertRowsChosen = Auxiliary::ChooseKernels(ChooseConvertRows);

// 24-bit pixels to 32-bit ones with a fixed fourth byte, four at a time from
// three 32-bit words: the picture-load path of almost every image.
void Expand24To32(BYTE* d, const BYTE* s, int width, DWORD top) {
  // x counts the pixels already done. A kernel handles whole groups only, so for width 21 the AVX2
  // one returns 16, and the loops below take one group of four and a single last pixel.
  int x = 0;
#ifdef VESK_HAVE_SSSE3_PATH
  if (g_Avx2.load(std::memory_order_relaxed)) {
    x = convert_rows_simd::Expand24To32Avx2(d, s, width, top);
    d += 4 * x;
    s += 3 * x;
  } else if (g_Ssse3.load(std::memory_order_relaxed)) {
    x = convert_rows_simd::Expand24To32Ssse3(d, s, width, top);
    d += 4 * x;
    s += 3 * x;
  }
#endif
  for (; x + 4 <= width; x += 4, s += 12, d += 16) {
    // Twelve bytes hold four pixels: w0 has pixel 0 in its low three bytes and the first byte of
    // pixel 1 in its top one, which is joined to the low half of w1, and so on.
    const DWORD w0 = pixel_detail::Load32(s), w1 = pixel_detail::Load32(s + 4), w2 = pixel_detail::Load32(s + 8);
    pixel_detail::Store32(d, (w0 & 0xFFFFFF) | top);
    pixel_detail::Store32(d + 4, (w0 >> 24) | ((w1 & 0xFFFF) << 8) | top);
    pixel_detail::Store32(d + 8, (w1 >> 16) | ((w2 & 0xFF) << 16) | top);
    pixel_detail::Store32(d + 12, (w2 >> 8) | top);
  }
  // The last one to three pixels go byte by byte, as a 32-bit load on the final pixel would read
  // one byte past the row.
  for (; x < width; ++x, s += 3, d += 4) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = static_cast<BYTE>(top >> 24);
  }
}

// The next source row into the cache: picture rows are stored bottom-up, so
// the source walks down through memory a row at a time, which the
// processor's own prefetch picks up late on every row.
inline void PrefetchRow(const BYTE* p, int bytes) {
#ifdef VESK_HAVE_SSSE3_PATH
  for (int k = 0; k < bytes; k += 64) _mm_prefetch(reinterpret_cast<const char*>(p + k), _MM_HINT_T0);
#else
  (void)p;
  (void)bytes;
#endif
}

// Destination row y takes source row height - 1 - y, so with three rows, row 0 reads row 2, while
// the plane is walked in destination order. The pointers must be valid whenever both sizes are
// positive.
template <D3DFORMAT Dst, D3DFORMAT Src, AlphaPolicy Policy>
void ConvertRowsT(void* dstBase, int dstPitch, const void* srcBase, int srcPitch, int width, int height,
                  const BYTE* plane, DWORD key, int alphaPitch) {
  using D = PixelFormatTraits<Dst>;
  using S = PixelFormatTraits<Src>;
  if (width <= 0 || height <= 0) return;
  PixelColor keyColor{};
  if constexpr (Policy == AlphaPolicy::kColorKey) keyColor = ReduceColor<Dst>(ReduceColor<Src>(ColorFromArgb(key)));
  for (int y = 0; y < height; ++y) {
    BYTE* d = static_cast<BYTE*>(dstBase) + static_cast<std::ptrdiff_t>(y) * dstPitch;
    const BYTE* s = static_cast<const BYTE*>(srcBase) + static_cast<std::ptrdiff_t>(height - 1 - y) * srcPitch;
    const BYTE* a = plane ? plane + static_cast<std::ptrdiff_t>(y) * alphaPitch : nullptr;
    if constexpr (Src == D3DFMT_R8G8B8 && (Dst == D3DFMT_A8R8G8B8 || Dst == D3DFMT_X8R8G8B8)) {
      // The final row has no successor; without the test the address of row -1 would be formed.
      if (y + 1 < height)
        PrefetchRow(static_cast<const BYTE*>(srcBase) + static_cast<std::ptrdiff_t>(height - 2 - y) * srcPitch,
                    width * 3);
    }
    // Equal formats need no pixel work when the alpha comes from the image, or when there is no
    // alpha to set whatever the rule.
    if constexpr (Dst == Src && (Policy == AlphaPolicy::kImage || !D::kHasAlpha)) {
      std::memcpy(d, s, static_cast<std::size_t>(width) * D::kBytes);
    } else if constexpr (Src == D3DFMT_R8G8B8 && Dst == D3DFMT_A8R8G8B8 && Policy == AlphaPolicy::kImage) {
      Expand24To32(d, s, width, 0xFF000000u);
    } else if constexpr (Src == D3DFMT_R8G8B8 && Dst == D3DFMT_A8R8G8B8 && Policy == AlphaPolicy::kPlane) {
      // A picture made into a texture: the colours widened four at a time,
      // then the plane's alpha (255 without one) over the fourth bytes.
      Expand24To32(d, s, width, 0xFF000000u);
      // This must follow the expansion, which writes all four bytes of a pixel and would overwrite
      // the plane's alpha.
      if (a != nullptr)
        for (int x = 0; x < width; ++x) d[4 * x + 3] = a[x];
    } else if constexpr (Src == D3DFMT_R8G8B8 && Dst == D3DFMT_X8R8G8B8) {
      Expand24To32(d, s, width, 0);
    } else {
      for (int x = 0; x < width; ++x, d += D::kBytes, s += S::kBytes) {
        if constexpr (Dst == Src) {
          std::memcpy(d, s, D::kBytes);
        } else {
          D::Write(d, S::Read(s));  // alpha: the image's, 255 without
        }
        // The pixel write just above also sets alpha, so the plane or key value has to be stored
        // after it. A key match wins over the plane: a plane value of 200 on a key-coloured pixel
        // ends as 0.
        if constexpr (D::kHasAlpha && Policy != AlphaPolicy::kImage) {
          BYTE alpha = a ? a[x] : 255;
          if constexpr (Policy == AlphaPolicy::kColorKey) {
            PixelColor c = ReduceColor<Dst>(S::Read(s));
            if (c.b == keyColor.b && c.g == keyColor.g && c.r == keyColor.r) alpha = 0;
          }
          D::WriteAlpha(d, alpha);
        }
      }
    }
  }
}

using ConvertFn = void (*)(void*, int, const void*, int, int, int, const BYTE*, DWORD, int);

template <D3DFORMAT Dst, D3DFORMAT Src>
struct ConvertImageOp {
  static void Run(void* d, int dp, const void* s, int sp, int w, int h, const BYTE* a, DWORD k, int ap) {
    ConvertRowsT<Dst, Src, AlphaPolicy::kImage>(d, dp, s, sp, w, h, a, k, ap);
  }
};
template <D3DFORMAT Dst, D3DFORMAT Src>
struct ConvertPlaneOp {
  static void Run(void* d, int dp, const void* s, int sp, int w, int h, const BYTE* a, DWORD k, int ap) {
    ConvertRowsT<Dst, Src, AlphaPolicy::kPlane>(d, dp, s, sp, w, h, a, k, ap);
  }
};
template <D3DFORMAT Dst, D3DFORMAT Src>
struct ConvertKeyOp {
  static void Run(void* d, int dp, const void* s, int sp, int w, int h, const BYTE* a, DWORD k, int ap) {
    ConvertRowsT<Dst, Src, AlphaPolicy::kColorKey>(d, dp, s, sp, w, h, a, k, ap);
  }
};

constexpr auto kImageTable = MakePixelPairTable<ConvertImageOp>();
constexpr auto kPlaneTable = MakePixelPairTable<ConvertPlaneOp>();
constexpr auto kKeyTable = MakePixelPairTable<ConvertKeyOp>();

template <typename Table>
bool Dispatch(const Table& table, void* dst, int dstPitch, D3DFORMAT dstFormat, const void* src, int srcPitch,
              D3DFORMAT srcFormat, int width, int height, const BYTE* plane, DWORD key, int alphaPitch) {
  // A negative index marks a format without a table entry and ends the call before anything is
  // written. True means an instance was run, which includes one that did nothing because a size
  // was zero or negative.
  const int di = PixelFormatIndex(dstFormat), si = PixelFormatIndex(srcFormat);
  if (di < 0 || si < 0) return false;
  table[di][si](dst, dstPitch, src, srcPitch, width, height, plane, key, alphaPitch);
  return true;
}

}  // namespace

bool DispatchConvertRows(void* dst, int dstPitch, D3DFORMAT dstFormat, const void* src, int srcPitch,
                         D3DFORMAT srcFormat, int width, int height) {
  return Dispatch(kImageTable, dst, dstPitch, dstFormat, src, srcPitch, srcFormat, width, height, nullptr, 0, 0);
}
bool DispatchConvertRowsAlphaPlane(void* dst, int dstPitch, D3DFORMAT dstFormat, const void* src, int srcPitch,
                                   D3DFORMAT srcFormat, int width, int height, const BYTE* alphaPlane,
                                   int alphaPitch) {
  return Dispatch(kPlaneTable, dst, dstPitch, dstFormat, src, srcPitch, srcFormat, width, height, alphaPlane, 0,
                  alphaPitch);
}
bool DispatchConvertRowsColorKey(void* dst, int dstPitch, D3DFORMAT dstFormat, const void* src, int srcPitch,
                                 D3DFORMAT srcFormat, int width, int height, const BYTE* alphaPlane,
                                 DWORD colorKey, int alphaPitch) {
  return Dispatch(kKeyTable, dst, dstPitch, dstFormat, src, srcPitch, srcFormat, width, height, alphaPlane,
                  colorKey, alphaPitch);
}

#define VESK_DEFINE_CONVERT_ROWS(D, S)                                                                       \
  void ConvertRows_##D##_##S(void* dst, int dstPitch, const void* src, int srcPitch, int width, int height) { \
    ConvertImageOp<D3DFMT_##D, D3DFMT_##S>::Run(dst, dstPitch, src, srcPitch, width, height, nullptr, 0, 0);  \
  }                                                                                                          \
  void ConvertRowsAlphaPlane_##D##_##S(void* dst, int dstPitch, const void* src, int srcPitch, int width,    \
                                       int height, const BYTE* alphaPlane, int alphaPitch) {                 \
    ConvertPlaneOp<D3DFMT_##D, D3DFMT_##S>::Run(dst, dstPitch, src, srcPitch, width, height, alphaPlane, 0,   \
                                                alphaPitch);                                                 \
  }                                                                                                          \
  void ConvertRowsColorKey_##D##_##S(void* dst, int dstPitch, const void* src, int srcPitch, int width,      \
                                     int height, const BYTE* alphaPlane, DWORD colorKey, int alphaPitch) {   \
    ConvertKeyOp<D3DFMT_##D, D3DFMT_##S>::Run(dst, dstPitch, src, srcPitch, width, height, alphaPlane,        \
                                              colorKey, alphaPitch);                                         \
  }
// These versions skip the format lookup and so have no failure result to give.
VESK_PIXEL_FORMAT_PAIRS(VESK_DEFINE_CONVERT_ROWS)
#undef VESK_DEFINE_CONVERT_ROWS

}  // namespace VeskGameSDK4th::Base::Graphics
