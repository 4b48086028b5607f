/*
 * Blends a source rectangle onto a destination of the same pixel format, with or without a mask of
 * one byte per pixel, and also blends single A8R8G8B8 rows onto X8R8G8B8. For rectangles, an
 * exported function fixes the format and kSimd, BlendRowsT or BlendRowsMaskT finds the row
 * pointers, and Rows passes whole groups to a group kernel and finishes the leftover bytes or
 * pixels itself. For single rows, control passes from AVX2 to SSE2 to BlendPixelT, each taking the
 * pixels the wider form left. The state shared between calls is g_RowAvx2, set from the processor
 * flags and read by the AVX2 row.
 */
#include "pixel/blend_rows.h"

#include <atomic>
#include <cstring>

#include "base/cpuid.h"
#include "pixel/blend_pixel.h"
#include "pixel/blend_rows_simd.h"

#if defined(__SSE2__)
// This is settled when the file is compiled, with no run-time test, whereas the AVX2 row needs
// both its macro and the flag in g_RowAvx2.
#define VESK_HAVE_SSE2 1
#endif
// blend_rows_avx2.cpp is built with AVX2 wherever the compiler targets x86-64.
#if defined(__x86_64__)
#define VESK_HAVE_AVX2 1
#endif

namespace VeskGameSDK4th::Base::Graphics {
namespace {

using blend_rows_simd::Fields16;
using blend_rows_simd::Load64;
using blend_rows_simd::Threshold;

// D + floor((S - D) * w / 256) on each field; for X1R5G5B5 bit 15 becomes 0.
template <D3DFORMAT F>
inline WORD BlendFields(WORD d, WORD s, int w) {
  using L = Fields16<F>;
  // The weight w runs from 0 to 256: 0 gives back the destination field and 256 gives the source
  // field exactly. For example dv = 10, sv = 20 and w = 128 give 3840 >> 8 = 15. Since the two
  // weights add up to 256, a result can't outgrow its field and spill into the next one when the
  // pixel is put together.
  auto mix = [w](int dv, int sv) { return (dv * (256 - w) + sv * w) >> 8; };
  const int r = mix(d >> L::kRedShift & 0x1F, s >> L::kRedShift & 0x1F);
  const int g = mix(d >> 5 & L::kGreenMask, s >> 5 & L::kGreenMask);
  const int b = mix(d & 0x1F, s & 0x1F);
  return static_cast<WORD>(r << L::kRedShift | g << 5 | b);
}

// ---- plain integer forms -------------------------------------------------

// Groups of 8 bytes: D' = S + floor((D - S) * (255 - o) / 256), no change at o = 0.
void BytesPlain(BYTE* d, const BYTE* s, int groups, BYTE o) {
  // The source weight is o + 1, so without this exit a zero opacity would still change bytes: d =
  // 100 over s = 0 would become 25500 >> 8 = 99. At o = 255 the weights are 256 and 0, which
  // copies the source.
  if (o == 0) return;
  for (int i = 0; i < groups * 8; ++i) d[i] = static_cast<BYTE>((s[i] * (o + 1) + d[i] * (255 - o)) >> 8);
}

// Bytes with one weight each: D' = D + floor((S - D) * t / 256).
inline BYTE MixByte(BYTE d, BYTE s, int t) { return static_cast<BYTE>((d * (256 - t) + s * t) >> 8); }

// The kSimd argument picks the implementation at compile time. The false forms are specialised
// just below and the true forms further down, once for builds with SSE2 and once for builds
// without, so Rows can name either form in both builds.
template <bool kSimd>
void BytesPlainGroups(BYTE* d, const BYTE* s, int groups, BYTE o);

// Four 16-bit pixels fill the same 8 bytes as a group of BytesPlainGroups.
template <D3DFORMAT F, bool kSimd>
void Fields16Groups(BYTE* d, const BYTE* s, int groups, BYTE o);  // groups of 4 pixels

template <>
void BytesPlainGroups<false>(BYTE* d, const BYTE* s, int groups, BYTE o) {
  BytesPlain(d, s, groups, o);
}

template <D3DFORMAT F>
void Fields16GroupsScalar(BYTE* d, const BYTE* s, int groups, BYTE o) {
  // Raising 255 to 256 makes full opacity an exact copy of the fields; with 255 a source field of
  // 31 over 0 would come out as 7905 >> 8 = 30. Zero opacity has no early exit here: the fields
  // keep their values, but X1R5G5B5 pixels are still rewritten with bit 15 cleared.
  const int w = o == 255 ? 256 : o;
  for (int i = 0; i < groups * 4; ++i)
    pixel_detail::Store16(d + 2 * i, BlendFields<F>(pixel_detail::Load16(d + 2 * i), pixel_detail::Load16(s + 2 * i), w));
}
// A function template can't be partially specialised for kSimd alone, so each format has its own
// full specialisation that forwards to the shared loop.
template <>
void Fields16Groups<D3DFMT_R5G6B5, false>(BYTE* d, const BYTE* s, int groups, BYTE o) {
  Fields16GroupsScalar<D3DFMT_R5G6B5>(d, s, groups, o);
}
template <>
void Fields16Groups<D3DFMT_X1R5G5B5, false>(BYTE* d, const BYTE* s, int groups, BYTE o) {
  Fields16GroupsScalar<D3DFMT_X1R5G5B5>(d, s, groups, o);
}

// Masked groups of 8 pixels of a byte format (3 or 4 bytes a pixel).
template <int kBytes, bool kSimd>
void MaskBytesGroups(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o);

template <int kBytes>
void MaskBytesGroupsScalar(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  for (int g = 0; g < groups; ++g, d += 8 * kBytes, s += 8 * kBytes, m += 8) {
    // This is only a shortcut: a mask byte of 0 gives a threshold of 0 at every opacity, and
    // MixByte with t = 0 returns d unchanged.
    if (Load64(m) == 0) continue;
    for (int p = 0; p < 8; ++p) {
      const int t = Threshold(m[p], o);
      for (int c = 0; c < kBytes; ++c) d[p * kBytes + c] = MixByte(d[p * kBytes + c], s[p * kBytes + c], t);
    }
  }
}
template <>
void MaskBytesGroups<3, false>(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  MaskBytesGroupsScalar<3>(d, s, m, groups, o);
}
template <>
void MaskBytesGroups<4, false>(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  MaskBytesGroupsScalar<4>(d, s, m, groups, o);
}

// Masked groups of 8 pixels of a 16-bit format, in halves of 4; a half whose
// mask bytes are all 0 is left as it is (X1R5G5B5 keeps its bit 15 there).
template <D3DFORMAT F, bool kSimd>
void MaskFields16Groups(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o);

template <D3DFORMAT F>
void MaskFields16GroupsScalar(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  for (int g = 0; g < groups; ++g, d += 16, s += 16, m += 8) {
    for (int half = 0; half < 2; ++half) {
      const BYTE* mh = m + 4 * half;
      // Here the skip affects the result, because BlendFields clears bit 15 of X1R5G5B5 even at
      // weight 0. The test reads the mask bytes and not the thresholds: a mask of 10 at o = 100
      // has threshold 0, yet its half is rewritten. The SSE2 form has to use the same test to give
      // the same bytes.
      if ((mh[0] | mh[1] | mh[2] | mh[3]) == 0) continue;
      for (int p = 4 * half; p < 4 * half + 4; ++p) {
        const int t = Threshold(m[p], o);
        // Adding 1 lets the top threshold of 255 reach the full weight of 256, while 0 stays 0 so
        // the fields keep their values. For example m = 200 and o = 100 give t = 45 and w = 46.
        const int w = t > 0 ? t + 1 : 0;
        pixel_detail::Store16(d + 2 * p,
                              BlendFields<F>(pixel_detail::Load16(d + 2 * p), pixel_detail::Load16(s + 2 * p), w));
      }
    }
  }
}
template <>
void MaskFields16Groups<D3DFMT_R5G6B5, false>(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  MaskFields16GroupsScalar<D3DFMT_R5G6B5>(d, s, m, groups, o);
}
template <>
void MaskFields16Groups<D3DFMT_X1R5G5B5, false>(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  MaskFields16GroupsScalar<D3DFMT_X1R5G5B5>(d, s, m, groups, o);
}

// ---- the SSE2 forms (blend_rows_sse2.cpp) --------------------------------
#ifdef VESK_HAVE_SSE2

template <>
void BytesPlainGroups<true>(BYTE* d, const BYTE* s, int groups, BYTE o) {
  blend_rows_simd::BytesPlainGroupsSse2(d, s, groups, o);
}
template <>
void Fields16Groups<D3DFMT_R5G6B5, true>(BYTE* d, const BYTE* s, int groups, BYTE o) {
  blend_rows_simd::Fields16GroupsSse2R5G6B5(d, s, groups, o);
}
template <>
void Fields16Groups<D3DFMT_X1R5G5B5, true>(BYTE* d, const BYTE* s, int groups, BYTE o) {
  blend_rows_simd::Fields16GroupsSse2X1R5G5B5(d, s, groups, o);
}
template <>
void MaskBytesGroups<3, true>(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  blend_rows_simd::MaskBytes3GroupsSse2(d, s, m, groups, o);
}
template <>
void MaskBytesGroups<4, true>(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  blend_rows_simd::MaskBytes4GroupsSse2(d, s, m, groups, o);
}
template <>
void MaskFields16Groups<D3DFMT_R5G6B5, true>(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  blend_rows_simd::MaskFields16GroupsSse2R5G6B5(d, s, m, groups, o);
}
template <>
void MaskFields16Groups<D3DFMT_X1R5G5B5, true>(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  blend_rows_simd::MaskFields16GroupsSse2X1R5G5B5(d, s, m, groups, o);
}

#else  // without SSE2 the "Sse" kernels are the plain ones

// These take the place of the specialisations above under the same signatures, so Rows and the
// BlendRowsSse_ functions build unchanged.
template <>
void BytesPlainGroups<true>(BYTE* d, const BYTE* s, int groups, BYTE o) {
  BytesPlain(d, s, groups, o);
}
template <>
void Fields16Groups<D3DFMT_R5G6B5, true>(BYTE* d, const BYTE* s, int groups, BYTE o) {
  Fields16GroupsScalar<D3DFMT_R5G6B5>(d, s, groups, o);
}
template <>
void Fields16Groups<D3DFMT_X1R5G5B5, true>(BYTE* d, const BYTE* s, int groups, BYTE o) {
  Fields16GroupsScalar<D3DFMT_X1R5G5B5>(d, s, groups, o);
}
template <>
void MaskBytesGroups<3, true>(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  MaskBytesGroupsScalar<3>(d, s, m, groups, o);
}
template <>
void MaskBytesGroups<4, true>(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  MaskBytesGroupsScalar<4>(d, s, m, groups, o);
}
template <>
void MaskFields16Groups<D3DFMT_R5G6B5, true>(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  MaskFields16GroupsScalar<D3DFMT_R5G6B5>(d, s, m, groups, o);
}
template <>
void MaskFields16Groups<D3DFMT_X1R5G5B5, true>(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  MaskFields16GroupsScalar<D3DFMT_X1R5G5B5>(d, s, m, groups, o);
}

#endif

// ---- one row of n pixels per format and mode ---------------------------------

template <D3DFORMAT F, bool kSimd>
struct Rows;

// Plain counts in bytes because 8 isn't a multiple of 3, so a group may end inside a pixel: n = 5
// is 15 bytes, one group and 7 bytes for the loop. Masked counts in pixels, since each mask byte
// must cover three whole colour bytes: n = 20 gives two groups and 4 single pixels.
template <bool kSimd>
struct Rows<D3DFMT_R8G8B8, kSimd> {
  static void Plain(BYTE* d, const BYTE* s, int n, BYTE o) {
    const int bytes = n * 3, groups = bytes / 8;
    BytesPlainGroups<kSimd>(d, s, groups, o);
    for (int i = groups * 8; i < bytes; ++i) d[i] = MixByte(d[i], s[i], o);
  }
  static void Masked(BYTE* d, const BYTE* s, const BYTE* m, int n, BYTE o) {
    const int groups = n / 8;
    MaskBytesGroups<3, kSimd>(d, s, m, groups, o);
    for (int p = groups * 8; p < n; ++p) {
      const int t = Threshold(m[p], o);
      if (t == 0) continue;
      // A threshold of 255 needs both mask and opacity at 255, and then the source byte is copied.
      // Otherwise the two table rows, t and 255 - t, share out the weight between source and
      // destination.
      for (int c = 3 * p; c < 3 * p + 3; ++c)
        d[c] = t == 255 ? s[c] : static_cast<BYTE>(MulDiv255Table[t][s[c]] + MulDiv255Table[255 - t][d[c]]);
    }
  }
};

template <bool kSimd>
struct Rows<D3DFMT_X8R8G8B8, kSimd> {
  static void Plain(BYTE* d, const BYTE* s, int n, BYTE o) {
    const int pairs = n / 2;
    BytesPlainGroups<kSimd>(d, s, pairs, o);
    // Two pixels make a group of 8 bytes, so at most one pixel is left over. BlendPixelT takes the
    // source pointer first, the reverse of the kernels' order.
    if (n & 1) BlendPixelT<D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8>(s + 4 * (n - 1), d + 4 * (n - 1), o);
  }
  static void Masked(BYTE* d, const BYTE* s, const BYTE* m, int n, BYTE o) {
    const int groups = n / 8;
    MaskBytesGroups<4, kSimd>(d, s, m, groups, o);
    for (int p = groups * 8; p < n; ++p) {
      const int t = Threshold(m[p], o);
      if (t == 0) continue;
      if (t == 255) {
        std::memcpy(d + 4 * p, s + 4 * p, 4);
      } else {
        BlendPixelT<D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8>(s + 4 * p, d + 4 * p, static_cast<BYTE>(t));
      }
    }
  }
};

// This is the shared body of both 16-bit formats. Plain leaves at most 3 pixels to BlendPixelT and
// Masked at most 7, because the masked kernel takes groups of 8.
template <D3DFORMAT F, bool kSimd>
struct Rows16 {
  static void Plain(BYTE* d, const BYTE* s, int n, BYTE o) {
    const int groups = n / 4;
    Fields16Groups<F, kSimd>(d, s, groups, o);
    for (int p = groups * 4; p < n; ++p) BlendPixelT<F, F>(s + 2 * p, d + 2 * p, o);
  }
  static void Masked(BYTE* d, const BYTE* s, const BYTE* m, int n, BYTE o) {
    const int groups = n / 8;
    MaskFields16Groups<F, kSimd>(d, s, m, groups, o);
    for (int p = groups * 8; p < n; ++p) {
      const int t = Threshold(m[p], o);
      if (t == 0) continue;
      // The ends of the range are settled here, so in this loop BlendPixelT only sees opacities
      // from 1 to 254.
      if (t == 255) {
        std::memcpy(d + 2 * p, s + 2 * p, 2);
      } else {
        BlendPixelT<F, F>(s + 2 * p, d + 2 * p, static_cast<BYTE>(t));
      }
    }
  }
};
template <bool kSimd>
struct Rows<D3DFMT_R5G6B5, kSimd> : Rows16<D3DFMT_R5G6B5, kSimd> {};
template <bool kSimd>
struct Rows<D3DFMT_X1R5G5B5, kSimd> : Rows16<D3DFMT_X1R5G5B5, kSimd> {};

// x and y place the result in the destination, while r is in source coordinates. An empty
// rectangle draws nothing, but right must not be less than left, since the row code takes n as a
// pixel count without testing its sign.
template <D3DFORMAT F, bool kSimd>
void BlendRowsT(BYTE* dst, const BYTE* src, int dstPitch, int srcPitch, int x, int y, const RECT& r, BYTE o) {
  const int bpp = PixelFormatTraits<F>::kBytes, n = r.right - r.left;
  for (int row = 0; row < r.bottom - r.top; ++row) {
    // Widening to ptrdiff_t before multiplying keeps row times pitch from overflowing int on
    // 64-bit targets, and a negative pitch steps backwards correctly.
    BYTE* d = dst + static_cast<std::ptrdiff_t>(y + row) * dstPitch + static_cast<std::ptrdiff_t>(x) * bpp;
    const BYTE* s = src + static_cast<std::ptrdiff_t>(r.top + row) * srcPitch + static_cast<std::ptrdiff_t>(r.left) * bpp;
    Rows<F, kSimd>::Plain(d, s, n, o);
  }
}

template <D3DFORMAT F, bool kSimd>
void BlendRowsMaskT(BYTE* dst, const BYTE* src, const BYTE* mask, int dstPitch, int srcPitch, int maskPitch, int x,
                    int y, const RECT& r, BYTE o) {
  const int bpp = PixelFormatTraits<F>::kBytes, n = r.right - r.left;
  for (int row = 0; row < r.bottom - r.top; ++row) {
    BYTE* d = dst + static_cast<std::ptrdiff_t>(y + row) * dstPitch + static_cast<std::ptrdiff_t>(x) * bpp;
    const BYTE* s = src + static_cast<std::ptrdiff_t>(r.top + row) * srcPitch + static_cast<std::ptrdiff_t>(r.left) * bpp;
    // The mask is addressed with the source coordinates, not with x and y, at one byte per pixel.
    const BYTE* m = mask + static_cast<std::ptrdiff_t>(r.top + row) * maskPitch + r.left;
    Rows<F, kSimd>::Masked(d, s, m, n, o);
  }
}

}  // namespace

void BlendRowArgbOverX8Sse2(BYTE* d, const BYTE* s, int n, BYTE o) {
  if (o == 0) return;
  // i counts the pixels already done. With SSE2 the loop below gets at most 3 pixels, as in n =
  // 11, where 8 are done in groups; without it i stays 0 and the loop does the whole row.
  int i = 0;
#ifdef VESK_HAVE_SSE2
  i = blend_rows_simd::ArgbOverX8Sse2(d, s, n, o);
#endif
  for (; i < n; ++i) BlendPixelT<D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8>(s + 4 * i, d + 4 * i, o);
}

namespace {

// The wide row's availability, chosen once from the processor's flags.
std::atomic<bool> g_RowAvx2{false};

// Relaxed order is enough because the flag guards no other data, and a thread that still reads the
// old value merely takes the other form, which writes the same bytes.
void ChooseBlendRows(DWORD flags) {
  g_RowAvx2.store((flags & Auxiliary::CCPUID::kFlagAVX2) != 0, std::memory_order_relaxed);
}

// The initialiser is here for its call, which hands over ChooseBlendRows during static
// initialisation. Until the flag is set it reads false, so an earlier blend uses the SSE2 form.
const bool kBlendRowsChosen = Auxiliary::ChooseKernels(ChooseBlendRows);

}  // namespace

// False means that no pixel was touched and the caller must blend the row itself; true means the
// row is finished, including at zero opacity, where there is nothing to do. For n = 23 the AVX2
// kernel does 16 pixels, the SSE2 kernel 4 and BlendPixelT the last 3.
bool BlendRowArgbOverX8Avx2(BYTE* d, const BYTE* s, int n, BYTE o) {
#ifdef VESK_HAVE_AVX2
  if (!g_RowAvx2.load(std::memory_order_relaxed)) return false;
  if (o == 0) return true;
  const int i = blend_rows_simd::ArgbOverX8Avx2(d, s, n, o);
  BlendRowArgbOverX8Sse2(d + 4 * i, s + 4 * i, n - i, o);
  return true;
#else
  (void)d, (void)s, (void)n, (void)o;
  return false;
#endif
}

void BlendRowArgbOverX8(BYTE* d, const BYTE* s, int n, BYTE o) {
  if (!BlendRowArgbOverX8Avx2(d, s, n, o)) BlendRowArgbOverX8Sse2(d, s, n, o);
}

// The bodies use parameter names such as srcRect and opacity that come from the parameter macros
// in the header, so a rename there must be repeated here.
#define VESK_DEFINE_BLEND_ROWS(F)                                                                             \
  void BlendRowsMmx_##F(VESK_BLEND_ROWS_PARAMS) {                                                             \
    BlendRowsT<D3DFMT_##F, false>(dst, src, dstPitch, srcPitch, x, y, srcRect, opacity);                      \
  }                                                                                                           \
  void BlendRowsSse_##F(VESK_BLEND_ROWS_PARAMS) {                                                             \
    BlendRowsT<D3DFMT_##F, true>(dst, src, dstPitch, srcPitch, x, y, srcRect, opacity);                       \
  }                                                                                                           \
  void BlendRowsMaskMmx_##F(VESK_BLEND_ROWS_MASK_PARAMS) {                                                    \
    BlendRowsMaskT<D3DFMT_##F, false>(dst, src, mask, dstPitch, srcPitch, maskPitch, x, y, srcRect, opacity); \
  }                                                                                                           \
  void BlendRowsMaskSse_##F(VESK_BLEND_ROWS_MASK_PARAMS) {                                                    \
    BlendRowsMaskT<D3DFMT_##F, true>(dst, src, mask, dstPitch, srcPitch, maskPitch, x, y, srcRect, opacity);  \
  }
VESK_DEFINE_BLEND_ROWS(R8G8B8)
VESK_DEFINE_BLEND_ROWS(X8R8G8B8)
VESK_DEFINE_BLEND_ROWS(R5G6B5)
VESK_DEFINE_BLEND_ROWS(X1R5G5B5)
#undef VESK_DEFINE_BLEND_ROWS

}  // namespace VeskGameSDK4th::Base::Graphics
