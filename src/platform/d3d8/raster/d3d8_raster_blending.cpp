// The software rasteriser: blending and writing spans.
#include "platform/d3d8/raster/d3d8_rasterizer_internal.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform::raster {

// ---- Blending ---------------------------------------------------------------

inline std::uint32_t Factor(DWORD f, std::uint32_t s, std::uint32_t d, std::uint32_t sa, std::uint32_t da, bool alpha) {
  // Factors use a 0 to 255 scale where 255 means one. s and d are the values of the channel being
  // blended, while sa and da are the whole pixel's alphas, so the colour cases differ per channel
  // and the alpha cases don't.
  switch (f) {
    case D3DBLEND_ZERO:
      return 0;
    case D3DBLEND_ONE:
      return 255;
    case D3DBLEND_SRCCOLOR:
      return s;
    case D3DBLEND_INVSRCCOLOR:
      return 255 - s;
    case D3DBLEND_SRCALPHA:
      return sa;
    case D3DBLEND_INVSRCALPHA:
      return 255 - sa;
    case D3DBLEND_DESTALPHA:
      return da;
    case D3DBLEND_INVDESTALPHA:
      return 255 - da;
    case D3DBLEND_DESTCOLOR:
      return d;
    case D3DBLEND_INVDESTCOLOR:
      return 255 - d;
    case D3DBLEND_SRCALPHASAT:
      // The alpha channel gets a factor of one. Colour channels are limited by the room left in
      // the destination alpha: sa 100 with da 200 gives min(100, 55) = 55.
      return alpha ? 255 : std::min(sa, 255 - da);
    default:
      return 255;
  }
}

// Scalar reference for one pixel, used for row tails and for formats without a row kernel. Each
// channel sum is clamped before it is shifted into place, since 200 + 100 = 300 would otherwise
// carry into the next channel.
inline std::uint32_t BlendPixel(DWORD sf, DWORD df, std::uint32_t s, std::uint32_t d) {
  std::uint32_t sa = s >> 24, da = d >> 24, out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    bool alpha = sh == 24;
    std::uint32_t sc = Ch(s, sh), dc = Ch(d, sh);
    std::uint32_t v = Mul255(sc, Factor(sf, sc, dc, sa, da, alpha)) + Mul255(dc, Factor(df, sc, dc, sa, da, alpha));
    out |= std::min(v, 255u) << sh;
  }
  return out;
}

// Vector counterpart of Factor for two pixels widened to 16-bit lanes, with the case picked at
// compile time. Its cases must agree with Factor, because BlendRow8888 finishes a row with
// BlendPixel and a mismatch would show at the row's end.
template <DWORD F>
inline __m128i FactorSse(__m128i s, __m128i d) {
  const __m128i k255 = _mm_set1_epi16(255);
  auto alpha = [](__m128i x) {
    // Alpha sits in lanes 3 and 7; the two shuffles copy each across its own pixel's four lanes.
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  };
  if constexpr (F == D3DBLEND_ZERO) {
    return _mm_setzero_si128();
  } else if constexpr (F == D3DBLEND_ONE) {
    return k255;
  } else if constexpr (F == D3DBLEND_SRCCOLOR) {
    return s;
  } else if constexpr (F == D3DBLEND_INVSRCCOLOR) {
    return _mm_sub_epi16(k255, s);
  } else if constexpr (F == D3DBLEND_SRCALPHA) {
    return alpha(s);
  } else if constexpr (F == D3DBLEND_INVSRCALPHA) {
    return _mm_sub_epi16(k255, alpha(s));
  } else if constexpr (F == D3DBLEND_DESTALPHA) {
    return alpha(d);
  } else if constexpr (F == D3DBLEND_INVDESTALPHA) {
    return _mm_sub_epi16(k255, alpha(d));
  } else if constexpr (F == D3DBLEND_DESTCOLOR) {
    return d;
  } else if constexpr (F == D3DBLEND_INVDESTCOLOR) {
    return _mm_sub_epi16(k255, d);
  } else if constexpr (F == D3DBLEND_SRCALPHASAT) {
    __m128i f = _mm_min_epi16(alpha(s), _mm_sub_epi16(k255, alpha(d)));
    // The arguments run from the highest lane down, so the set lanes are 7 and 3, the alphas,
    // which then take 255 instead of the minimum.
    const __m128i amask = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    return _mm_or_si128(_mm_andnot_si128(amask, f), _mm_and_si128(amask, k255));
  } else {
    return k255;
  }
}

// The sum can exceed 255 and is left unclamped in its 16-bit lane; the caller's unsigned
// saturating pack does the clamping.
template <DWORD SF, DWORD DF>
inline __m128i BlendHalf(__m128i s, __m128i d) {
  return _mm_add_epi16(Mul255Sse(s, FactorSse<SF>(s, d)), Mul255Sse(d, FactorSse<DF>(s, d)));
}

// Blends n source pixels onto an A8R8G8B8 or X8R8G8B8 row.
template <DWORD SF, DWORD DF>
void BlendRow8888(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t dst_or, std::uint32_t src_or) {
  const __m128i zero = _mm_setzero_si128();
  // dst_or is applied to the destination before blending, so destination-alpha factors see the
  // forced bits, and again to the result, so the stored pixel keeps them.
  const __m128i or_mask = _mm_set1_epi32(static_cast<int>(dst_or));
  const __m128i src_mask = _mm_set1_epi32(static_cast<int>(src_or));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i s = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), src_mask);
    __m128i d = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i)), or_mask);
    __m128i lo = BlendHalf<SF, DF>(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    __m128i hi = BlendHalf<SF, DF>(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_packus_epi16(lo, hi), or_mask));
  }
  // Handles the last zero to three pixels with the same masks as the vector loop.
  for (; i < n; ++i) dst[i] = BlendPixel(SF, DF, src[i] | src_or, dst[i] | dst_or) | dst_or;
}

using BlendRowFn = void (*)(std::uint32_t*, const std::uint32_t*, int, std::uint32_t, std::uint32_t);

template <std::size_t... I>
constexpr std::array<BlendRowFn, 144> MakeBlendTable(std::index_sequence<I...>) {
  return {&BlendRow8888<static_cast<DWORD>(I / 12), static_cast<DWORD>(I % 12)>...};
}
const std::array<BlendRowFn, 144> kBlendRows = MakeBlendTable(std::make_index_sequence<144>{});

void OrCopy(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t m) {
  // With nothing to OR in, a plain copy suffices. It needs a non-negative n and rows that don't
  // overlap.
  if (m == 0) {
    std::memcpy(dst, src, static_cast<std::size_t>(n) * 4);
    return;
  }
  if (RowKernels().avx2) {
    raster_simd::OrCopyAvx2(dst, src, n, m);
    return;
  }
  const __m128i v = _mm_set1_epi32(static_cast<int>(m));
  int i = 0;
  for (; i + 4 <= n; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), v));
  for (; i < n; ++i) dst[i] = src[i] | m;
}

// Writes a span of source colours to the target row starting at x. src_or
// is ORed into every source pixel first (0xFF000000 for texels of a format
// without alpha, read straight from the texture).
void WriteSpan(const RasterState& st, int x, int y, const std::uint32_t* src, int n, std::uint32_t src_or) {
  const RasterSurface& t = st.target;
  // The pitch is in bytes, so the row is found before any cast to pixels. Nothing here clips: x, y
  // and n must already lie inside the target.
  BYTE* row = t.bits + static_cast<std::ptrdiff_t>(y) * t.pitch;
  // Blending switched off is expressed as ONE and ZERO, which the code below recognises as a copy.
  DWORD sf = st.blend ? st.src_blend : D3DBLEND_ONE;
  DWORD df = st.blend ? st.dst_blend : D3DBLEND_ZERO;
  // Factors outside 1 to 11 fall back to the copy pair. This also bounds the table lookup below,
  // whose largest index is 11 * 12 + 11 = 143.
  if (sf > D3DBLEND_SRCALPHASAT || sf == 0) sf = D3DBLEND_ONE;
  if (df > D3DBLEND_SRCALPHASAT || df == 0) df = D3DBLEND_ZERO;
  // An opaque source over source-alpha blending is a plain copy.
  if ((src_or >> 24) == 255 && sf == D3DBLEND_SRCALPHA && df == D3DBLEND_INVSRCALPHA) {
    // Here src_or forces source alpha to 255, making the factors 255 and 0, so the destination
    // need not be read.
    sf = D3DBLEND_ONE;
    df = D3DBLEND_ZERO;
  }
  if (t.format == D3DFMT_A8R8G8B8 || t.format == D3DFMT_X8R8G8B8) {
    auto* dst = reinterpret_cast<std::uint32_t*>(row) + x;
    // An X8 target has its unused top byte kept at 255, so it reads back as opaque.
    std::uint32_t dst_or = t.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
    if (sf == D3DBLEND_ONE && df == D3DBLEND_ZERO) {
      // Without blending, both masks end up ORed into the same stored pixel, so one combined mask
      // does the work.
      OrCopy(dst, src, n, dst_or | src_or);
      return;
    }
    if (RowKernels().avx2)
      raster_simd::BlendRowAvx2(sf, df)(dst, src, n, dst_or, src_or);
    else
      kBlendRows[sf * 12 + df](dst, src, n, dst_or, src_or);
    return;
  }
  // Other formats go pixel by pixel, stepping by the format's byte size. The target is read back
  // only when the factors call for blending.
  int bpp = D3DFormatBytes(t.format);
  BYTE* p = row + static_cast<std::ptrdiff_t>(x) * bpp;
  for (int i = 0; i < n; ++i, p += bpp) {
    std::uint32_t c = src[i] | src_or;
    if (!(sf == D3DBLEND_ONE && df == D3DBLEND_ZERO)) c = BlendPixel(sf, df, c, texel::ReadPixel(t.format, p));
    texel::WritePixel(t.format, p, c);
  }
}

}  // namespace platform::raster
