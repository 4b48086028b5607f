#include "pixel/blend_rows.h"

#include <cstring>

#include "pixel/blend_pixel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#define VESK_HAVE_SSE2 1
#endif

namespace VeskGameSDK4th::Base::Graphics {
namespace {

// The threshold weight of the masked kernels: max(0, m + o - 255).
inline int Threshold(BYTE m, BYTE o) {
  const int t = m + o - 255;
  return t > 0 ? t : 0;
}

inline std::uint64_t Load64(const BYTE* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Field layouts of the two 16-bit formats: red shift, green mask.
template <D3DFORMAT F>
struct Fields16;
template <>
struct Fields16<D3DFMT_R5G6B5> {
  static constexpr int kRedShift = 11;
  static constexpr int kGreenMask = 0x3F;
};
template <>
struct Fields16<D3DFMT_X1R5G5B5> {
  static constexpr int kRedShift = 10;
  static constexpr int kGreenMask = 0x1F;
};

// D + floor((S - D) * w / 256) on each field; for X1R5G5B5 bit 15 becomes 0.
template <D3DFORMAT F>
inline WORD BlendFields(WORD d, WORD s, int w) {
  using L = Fields16<F>;
  auto mix = [w](int dv, int sv) { return (dv * (256 - w) + sv * w) >> 8; };
  const int r = mix(d >> L::kRedShift & 0x1F, s >> L::kRedShift & 0x1F);
  const int g = mix(d >> 5 & L::kGreenMask, s >> 5 & L::kGreenMask);
  const int b = mix(d & 0x1F, s & 0x1F);
  return static_cast<WORD>(r << L::kRedShift | g << 5 | b);
}

// ---- plain integer forms -------------------------------------------------

// Groups of 8 bytes: D' = S + floor((D - S) * (255 - o) / 256), no change at o = 0.
void BytesPlain(BYTE* d, const BYTE* s, int groups, BYTE o) {
  if (o == 0) return;
  for (int i = 0; i < groups * 8; ++i) d[i] = static_cast<BYTE>((s[i] * (o + 1) + d[i] * (255 - o)) >> 8);
}

// Bytes with one weight each: D' = D + floor((S - D) * t / 256).
inline BYTE MixByte(BYTE d, BYTE s, int t) { return static_cast<BYTE>((d * (256 - t) + s * t) >> 8); }

template <bool kSimd>
void BytesPlainGroups(BYTE* d, const BYTE* s, int groups, BYTE o);

template <D3DFORMAT F, bool kSimd>
void Fields16Groups(BYTE* d, const BYTE* s, int groups, BYTE o);  // groups of 4 pixels

template <>
void BytesPlainGroups<false>(BYTE* d, const BYTE* s, int groups, BYTE o) {
  BytesPlain(d, s, groups, o);
}

template <D3DFORMAT F>
void Fields16GroupsScalar(BYTE* d, const BYTE* s, int groups, BYTE o) {
  const int w = o == 255 ? 256 : o;
  for (int i = 0; i < groups * 4; ++i)
    pixel_detail::Store16(d + 2 * i, BlendFields<F>(pixel_detail::Load16(d + 2 * i), pixel_detail::Load16(s + 2 * i), w));
}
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
      if ((mh[0] | mh[1] | mh[2] | mh[3]) == 0) continue;
      for (int p = 4 * half; p < 4 * half + 4; ++p) {
        const int t = Threshold(m[p], o);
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

// ---- SSE2 forms ------------------------------------------------------------
#ifdef VESK_HAVE_SSE2

// (a * wa + b * wb) >> 8 on 16-bit lanes; every product and sum fits 16 bits.
inline __m128i Mix16(__m128i a, __m128i wa, __m128i b, __m128i wb) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb)), 8);
}

// Bytes of d and s mixed with per-byte weights given as two 8-lane halves.
inline __m128i MixBytes16(__m128i d, __m128i s, __m128i wLo, __m128i wHi) {
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256);
  const __m128i lo = Mix16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, wLo), _mm_unpacklo_epi8(s, zero), wLo);
  const __m128i hi = Mix16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, wHi), _mm_unpackhi_epi8(s, zero), wHi);
  return _mm_packus_epi16(lo, hi);
}
inline __m128i MixBytes8(__m128i d, __m128i s, __m128i w) {
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256);
  const __m128i lo = Mix16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, w), _mm_unpacklo_epi8(s, zero), w);
  return _mm_packus_epi16(lo, lo);
}

inline void Prefetch(const BYTE* p) { _mm_prefetch(reinterpret_cast<const char*>(p) + 96, _MM_HINT_NTA); }

template <>
void BytesPlainGroups<true>(BYTE* d, const BYTE* s, int groups, BYTE o) {
  if (o == 0) return;
  // D' = (S * (o + 1) + D * (255 - o)) >> 8: the source weight is o + 1.
  const __m128i ws = _mm_set1_epi16(static_cast<short>(o + 1));
  int g = 0;
  for (; g + 2 <= groups; g += 2, d += 16, s += 16) {
    Prefetch(s);
    Prefetch(d);
    const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), MixBytes16(vd, vs, ws, ws));
  }
  if (g < groups) {
    const __m128i vd = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d));
    const __m128i vs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), MixBytes8(vd, vs, ws));
  }
}

// Eight 16-bit pixels with per-lane weights.
template <D3DFORMAT F>
inline __m128i MixFields(__m128i d, __m128i s, __m128i w) {
  using L = Fields16<F>;
  const __m128i five = _mm_set1_epi16(0x1F), green = _mm_set1_epi16(L::kGreenMask);
  const __m128i wd = _mm_sub_epi16(_mm_set1_epi16(256), w);
  const __m128i r = Mix16(_mm_and_si128(_mm_srli_epi16(d, L::kRedShift), five), wd,
                          _mm_and_si128(_mm_srli_epi16(s, L::kRedShift), five), w);
  const __m128i g = Mix16(_mm_and_si128(_mm_srli_epi16(d, 5), green), wd, _mm_and_si128(_mm_srli_epi16(s, 5), green), w);
  const __m128i b = Mix16(_mm_and_si128(d, five), wd, _mm_and_si128(s, five), w);
  return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, L::kRedShift), _mm_slli_epi16(g, 5)), b);
}

template <D3DFORMAT F>
void Fields16GroupsSse(BYTE* d, const BYTE* s, int groups, BYTE o) {
  const __m128i w = _mm_set1_epi16(static_cast<short>(o == 255 ? 256 : o));
  int g = 0;
  for (; g + 2 <= groups; g += 2, d += 16, s += 16) {
    Prefetch(s);
    Prefetch(d);
    const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), MixFields<F>(vd, vs, w));
  }
  if (g < groups) {
    const __m128i vd = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d));
    const __m128i vs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), MixFields<F>(vd, vs, w));
  }
}
template <>
void Fields16Groups<D3DFMT_R5G6B5, true>(BYTE* d, const BYTE* s, int groups, BYTE o) {
  Fields16GroupsSse<D3DFMT_R5G6B5>(d, s, groups, o);
}
template <>
void Fields16Groups<D3DFMT_X1R5G5B5, true>(BYTE* d, const BYTE* s, int groups, BYTE o) {
  Fields16GroupsSse<D3DFMT_X1R5G5B5>(d, s, groups, o);
}

// The eight thresholds of a group as 16-bit lanes.
inline __m128i Thresholds(const BYTE* m, BYTE o) {
  const __m128i t = _mm_subs_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m)),
                                  _mm_set1_epi8(static_cast<char>(255 - o)));
  return _mm_unpacklo_epi8(t, _mm_setzero_si128());
}

template <>
void MaskBytesGroups<4, true>(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  for (int g = 0; g < groups; ++g, d += 32, s += 32, m += 8) {
    Prefetch(s);
    Prefetch(d);
    Prefetch(m);
    if (Load64(m) == 0) continue;
    const __m128i t = Thresholds(m, o);
    const __m128i t0123 = _mm_unpacklo_epi16(t, t), t4567 = _mm_unpackhi_epi16(t, t);
    const __m128i w[4] = {_mm_unpacklo_epi32(t0123, t0123), _mm_unpackhi_epi32(t0123, t0123),
                          _mm_unpacklo_epi32(t4567, t4567), _mm_unpackhi_epi32(t4567, t4567)};
    for (int q = 0; q < 2; ++q) {
      __m128i* dp = reinterpret_cast<__m128i*>(d + 16 * q);
      const __m128i vd = _mm_loadu_si128(dp);
      const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * q));
      _mm_storeu_si128(dp, MixBytes16(vd, vs, w[2 * q], w[2 * q + 1]));
    }
  }
}

template <>
void MaskBytesGroups<3, true>(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  alignas(16) std::uint16_t w[24];
  for (int g = 0; g < groups; ++g, d += 24, s += 24, m += 8) {
    Prefetch(s);
    Prefetch(d);
    Prefetch(m);
    if (Load64(m) == 0) continue;
    for (int p = 0; p < 8; ++p) {
      const std::uint16_t t = static_cast<std::uint16_t>(Threshold(m[p], o));
      w[3 * p] = w[3 * p + 1] = w[3 * p + 2] = t;
    }
    const __m128i w0 = _mm_load_si128(reinterpret_cast<const __m128i*>(w));
    const __m128i w1 = _mm_load_si128(reinterpret_cast<const __m128i*>(w + 8));
    const __m128i w2 = _mm_load_si128(reinterpret_cast<const __m128i*>(w + 16));
    const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), MixBytes16(vd, vs, w0, w1));
    const __m128i vd2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + 16));
    const __m128i vs2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 16));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), MixBytes8(vd2, vs2, w2));
  }
}

template <D3DFORMAT F>
void MaskFields16GroupsSse(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  for (int g = 0; g < groups; ++g, d += 16, s += 16, m += 8) {
    Prefetch(s);
    Prefetch(d);
    Prefetch(m);
    const std::uint64_t masks = Load64(m);
    if (masks == 0) continue;
    const __m128i t = Thresholds(m, o);
    const __m128i w = _mm_sub_epi16(t, _mm_cmpgt_epi16(t, _mm_setzero_si128()));  // t + 1 where t > 0
    const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i keep = _mm_set_epi64x((masks >> 32) == 0 ? -1 : 0, (masks & 0xFFFFFFFFu) == 0 ? -1 : 0);
    const __m128i mixed = MixFields<F>(vd, vs, w);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(_mm_and_si128(keep, vd), _mm_andnot_si128(keep, mixed)));
  }
}
template <>
void MaskFields16Groups<D3DFMT_R5G6B5, true>(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  MaskFields16GroupsSse<D3DFMT_R5G6B5>(d, s, m, groups, o);
}
template <>
void MaskFields16Groups<D3DFMT_X1R5G5B5, true>(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o) {
  MaskFields16GroupsSse<D3DFMT_X1R5G5B5>(d, s, m, groups, o);
}

#else  // without SSE2 the "Sse" kernels are the plain ones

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

template <D3DFORMAT F, bool kSimd>
void BlendRowsT(BYTE* dst, const BYTE* src, int dstPitch, int srcPitch, int x, int y, const RECT& r, BYTE o) {
  const int bpp = PixelFormatTraits<F>::kBytes, n = r.right - r.left;
  for (int row = 0; row < r.bottom - r.top; ++row) {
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
    const BYTE* m = mask + static_cast<std::ptrdiff_t>(r.top + row) * maskPitch + r.left;
    Rows<F, kSimd>::Masked(d, s, m, n, o);
  }
}

}  // namespace

#ifdef VESK_HAVE_SSE2
namespace {
// floor(v / 255) for v <= 65025, exactly: (v * 0x8081) >> 23.
inline __m128i Div255(__m128i v) { return _mm_srli_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(static_cast<short>(0x8081))), 7); }

// Two pixels in 16-bit lanes: M[a][S] + M[255 - a][D] per channel, with a the
// source alpha times the opacity (the source alpha itself at full opacity).
template <bool kFull>
inline __m128i ArgbOverHalf(__m128i sv, __m128i dv, __m128i vo, __m128i* a) {
  __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sv, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  if constexpr (!kFull) sa = Div255(_mm_mullo_epi16(sa, vo));
  *a = sa;
  return _mm_add_epi16(Div255(_mm_mullo_epi16(sa, sv)),
                       Div255(_mm_mullo_epi16(_mm_sub_epi16(_mm_set1_epi16(255), sa), dv)));
}

template <bool kFull>
int ArgbOverX8Sse(BYTE* d, const BYTE* s, int n, BYTE o) {
  const __m128i zero = _mm_setzero_si128(), vo = _mm_set1_epi16(o);
  const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF), alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
    const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
    __m128i aLo, aHi;
    const __m128i lo = ArgbOverHalf<kFull>(_mm_unpacklo_epi8(vs, zero), _mm_unpacklo_epi8(vd, zero), vo, &aLo);
    const __m128i hi = ArgbOverHalf<kFull>(_mm_unpackhi_epi8(vs, zero), _mm_unpackhi_epi8(vd, zero), vo, &aHi);
    const __m128i mixed = _mm_packus_epi16(lo, hi);
    // Full alpha writes the pixel whole (byte 3 = 0); an equal opaque colour is
    // left as it is; otherwise byte 3 is kept.
    const __m128i full = _mm_cmpeq_epi32(_mm_packus_epi16(aLo, aHi), _mm_set1_epi32(-1));
    const __m128i same = _mm_cmpeq_epi32(vs, _mm_or_si128(_mm_and_si128(vd, rgbMask), alphaMask));
    const __m128i out =
        _mm_or_si128(_mm_and_si128(mixed, rgbMask), _mm_andnot_si128(full, _mm_and_si128(vd, alphaMask)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i),
                     _mm_or_si128(_mm_and_si128(same, vd), _mm_andnot_si128(same, out)));
  }
  return i;
}
}  // namespace
#endif

#if defined(VESK_HAVE_SSE2) && defined(__x86_64__)
namespace {
#define VESK_AVX2 __attribute__((target("avx2")))
VESK_AVX2 inline __m256i Div255x(__m256i v) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(v, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}
template <bool kFull>
VESK_AVX2 inline __m256i ArgbOverHalfx(__m256i sv, __m256i dv, __m256i vo, __m256i* a) {
  __m256i sa = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sv, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  if constexpr (!kFull) sa = Div255x(_mm256_mullo_epi16(sa, vo));
  *a = sa;
  return _mm256_add_epi16(Div255x(_mm256_mullo_epi16(sa, sv)),
                          Div255x(_mm256_mullo_epi16(_mm256_sub_epi16(_mm256_set1_epi16(255), sa), dv)));
}
template <bool kFull>
VESK_AVX2 int ArgbOverX8Avx2(BYTE* d, const BYTE* s, int n, BYTE o) {
  const __m256i zero = _mm256_setzero_si256(), vo = _mm256_set1_epi16(o);
  const __m256i rgbMask = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i vs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i));
    const __m256i vd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 4 * i));
    __m256i aLo, aHi;
    const __m256i lo = ArgbOverHalfx<kFull>(_mm256_unpacklo_epi8(vs, zero), _mm256_unpacklo_epi8(vd, zero), vo, &aLo);
    const __m256i hi = ArgbOverHalfx<kFull>(_mm256_unpackhi_epi8(vs, zero), _mm256_unpackhi_epi8(vd, zero), vo, &aHi);
    const __m256i mixed = _mm256_packus_epi16(lo, hi);
    const __m256i full = _mm256_cmpeq_epi32(_mm256_packus_epi16(aLo, aHi), _mm256_set1_epi32(-1));
    const __m256i same = _mm256_cmpeq_epi32(vs, _mm256_or_si256(_mm256_and_si256(vd, rgbMask), alphaMask));
    const __m256i out = _mm256_or_si256(_mm256_and_si256(mixed, rgbMask),
                                        _mm256_andnot_si256(full, _mm256_and_si256(vd, alphaMask)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i), _mm256_blendv_epi8(out, vd, same));
  }
  return i;
}
#undef VESK_AVX2
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
}  // namespace
#endif

void BlendRowArgbOverX8Sse2(BYTE* d, const BYTE* s, int n, BYTE o) {
  if (o == 0) return;
  int i = 0;
#ifdef VESK_HAVE_SSE2
  i = o == 255 ? ArgbOverX8Sse<true>(d, s, n, o) : ArgbOverX8Sse<false>(d, s, n, o);
#endif
  for (; i < n; ++i) BlendPixelT<D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8>(s + 4 * i, d + 4 * i, o);
}

bool BlendRowArgbOverX8Avx2(BYTE* d, const BYTE* s, int n, BYTE o) {
#if defined(VESK_HAVE_SSE2) && defined(__x86_64__)
  if (!HasAvx2()) return false;
  if (o == 0) return true;
  const int i = o == 255 ? ArgbOverX8Avx2<true>(d, s, n, o) : ArgbOverX8Avx2<false>(d, s, n, o);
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
