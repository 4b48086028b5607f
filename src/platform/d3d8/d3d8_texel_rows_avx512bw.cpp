// Rows of texels drawn 1:1 onto a 32-bit target with 512-bit registers:
// sixteen pixels a step, byte for byte the AVX2 kernels' results (the same
// widening to 16-bit lanes, the same two separately rounded products of a
// blend). Built for AVX-512BW; chosen only where the processor has it.
#include "platform/d3d8/d3d8_texel_rows.h"

#if defined(__AVX512BW__)
#include <immintrin.h>

namespace platform::raster_simd {
namespace {

// round(x * f / 255) per 16-bit lane: t = x * f + 128, (t * 257) >> 16.
inline __m512i Mul255Lanes(__m512i x, __m512i f) {
  const __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(x, f), _mm512_set1_epi16(128));
  return _mm512_mulhi_epu16(t, _mm512_set1_epi16(257));
}

// Each pixel's alpha (its fourth 16-bit lane) in all four of its lanes.
inline __m512i AlphaLanes(__m512i x) {
  // Bytes 6, 7 four times, then 14, 15 four times, in every 128-bit lane.
  const __m512i spread = _mm512_set4_epi64(0x0F0E0F0E0F0E0F0E, 0x0706070607060706, 0x0F0E0F0E0F0E0F0E, 0x0706070607060706);
  return _mm512_shuffle_epi8(x, spread);
}

// s over d by source alpha, on pixels widened to 16-bit lanes.
inline __m512i OverLanes(__m512i s, __m512i d) {
  const __m512i a = AlphaLanes(s);
  const __m512i inv = _mm512_xor_si512(a, _mm512_set1_epi16(255));
  return _mm512_add_epi16(Mul255Lanes(s, a), Mul255Lanes(d, inv));
}

// Sixteen pixels from column i of a row of n: whole vectors, or the row's
// last pixels through a lane mask (lanes past the end neither read nor
// written; they read as zero).
struct Lanes16 {
  Lanes16() = default;
  Lanes16(int i, int n) : whole(false), mask(static_cast<__mmask16>((1u << (n - i)) - 1u)) {}
  __m512i Load(const std::uint32_t* p) const {
    return whole ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi32(mask, p);
  }
  void Store(std::uint32_t* p, __m512i v) const {
    if (whole)
      _mm512_storeu_si512(p, v);
    else
      _mm512_mask_storeu_epi32(p, mask, v);
  }
  bool whole = true;
  __mmask16 mask = 0xFFFF;
};

template <bool kModulate, bool kBlend>
struct Groups16 {
  __m512i zero, tex_or, dst_or, mod, src_or16, either_or, opaque_min;
  bool keep_clear;  // a clear group leaves the target as it is

  explicit Groups16(const TexelRowForm& form)
      : zero(_mm512_setzero_si512()),
        tex_or(_mm512_set1_epi32(static_cast<int>(form.texel_or))),
        dst_or(_mm512_set1_epi32(static_cast<int>(form.target_or))),
        mod(_mm512_unpacklo_epi8(_mm512_set1_epi32(static_cast<int>(form.modulate)), zero)),
        src_or16(_mm512_unpacklo_epi8(_mm512_set1_epi32(static_cast<int>(form.source_or)), zero)),
        either_or(_mm512_set1_epi32(static_cast<int>(form.texel_or | form.source_or))),
        opaque_min(_mm512_set1_epi32(static_cast<int>(0xFF000000u))),
        keep_clear(form.target_or == 0) {}

  // The source pixels widened: modulated (and or'ed) when the form says so.
  __attribute__((always_inline)) void Source(__m512i s, __m512i* lo, __m512i* hi) const {
    if constexpr (kModulate) {
      s = _mm512_or_si512(s, tex_or);
      *lo = _mm512_or_si512(Mul255Lanes(_mm512_unpacklo_epi8(s, zero), mod), src_or16);
      *hi = _mm512_or_si512(Mul255Lanes(_mm512_unpackhi_epi8(s, zero), mod), src_or16);
    } else {
      *lo = _mm512_unpacklo_epi8(s, zero);
      *hi = _mm512_unpackhi_epi8(s, zero);
    }
  }

  // The blended pixels of s over the target pixels d.
  __attribute__((always_inline)) __m512i Blend(__m512i s, __m512i d) const {
    __m512i lo, hi;
    Source(s, &lo, &hi);
    lo = OverLanes(lo, _mm512_unpacklo_epi8(d, zero));
    hi = OverLanes(hi, _mm512_unpackhi_epi8(d, zero));
    return _mm512_or_si512(_mm512_packus_epi16(lo, hi), dst_or);
  }

  __attribute__((always_inline)) void Group(std::uint32_t* dst, const std::uint32_t* src, const Lanes16& l) const {
    __m512i s = l.Load(src);
    if constexpr (!kModulate) {
      s = _mm512_or_si512(s, either_or);
      if constexpr (kBlend) {
        // Opaque and clear groups, common in pictures, need no arithmetic.
        const __mmask16 opaque = _mm512_cmpge_epu32_mask(s, opaque_min);
        if (opaque == 0xFFFF) {
          l.Store(dst, _mm512_or_si512(s, dst_or));
          return;
        }
        const __mmask16 clear = _mm512_testn_epi32_mask(s, opaque_min);
        if (clear == 0xFFFF) {
          if (!keep_clear) l.Store(dst, _mm512_or_si512(l.Load(dst), dst_or));
          return;
        }
        const __m512i d = l.Load(dst);
        // Opaque and clear pixels mixed (the edges of shapes, blocks of a
        // dissolve): each is its texel or the target, as the arithmetic gives.
        if (static_cast<__mmask16>(opaque | clear) == 0xFFFF) {
          l.Store(dst, _mm512_or_si512(_mm512_mask_blend_epi32(opaque, d, s), dst_or));
          return;
        }
        l.Store(dst, Blend(s, d));
      } else {
        l.Store(dst, _mm512_or_si512(s, dst_or));
      }
    } else if constexpr (kBlend) {
      l.Store(dst, Blend(s, l.Load(dst)));
    } else {
      __m512i lo, hi;
      Source(s, &lo, &hi);
      l.Store(dst, _mm512_or_si512(_mm512_packus_epi16(lo, hi), dst_or));
    }
  }
};

template <bool kModulate, bool kBlend>
void TexelRow16(std::uint32_t* dst, const std::uint32_t* src, int n, const TexelRowForm& form,
                const std::uint32_t* ahead) {
  const Groups16<kModulate, kBlend> g(form);
  const Lanes16 whole;
  int i = 0;
  if (ahead != nullptr) {
    for (; i + 16 <= n; i += 16) {
      _mm_prefetch(reinterpret_cast<const char*>(ahead + i), _MM_HINT_T0);
      g.Group(dst + i, src + i, whole);
    }
    if (i < n) _mm_prefetch(reinterpret_cast<const char*>(ahead + i), _MM_HINT_T0);
  }
  for (; i + 16 <= n; i += 16) g.Group(dst + i, src + i, whole);
  if (i < n) g.Group(dst + i, src + i, Lanes16(i, n));
}

template <bool kModulate>
void TexelOverRow16(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* under, int n,
                    const TexelRowForm& form, std::uint32_t under_or, const std::uint32_t* ahead,
                    const std::uint32_t* under_ahead) {
  const Groups16<kModulate, true> g(form);
  const __m512i uor = _mm512_set1_epi32(static_cast<int>(under_or));
  auto group = [&](int i, const Lanes16& l) __attribute__((always_inline)) {
    const __m512i d = _mm512_or_si512(l.Load(under + i), uor);
    __m512i s = l.Load(src + i);
    if constexpr (!kModulate) {
      s = _mm512_or_si512(s, g.either_or);
      if (_mm512_cmpge_epu32_mask(s, g.opaque_min) == 0xFFFF) {
        l.Store(dst + i, _mm512_or_si512(s, g.dst_or));
        return;
      }
      if (_mm512_test_epi32_mask(s, g.opaque_min) == 0) {
        l.Store(dst + i, _mm512_or_si512(d, g.dst_or));
        return;
      }
    }
    l.Store(dst + i, g.Blend(s, d));
  };
  const Lanes16 whole;
  int i = 0;
  if (ahead != nullptr && under_ahead != nullptr) {
    for (; i + 16 <= n; i += 16) {
      _mm_prefetch(reinterpret_cast<const char*>(ahead + i), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(under_ahead + i), _MM_HINT_T0);
      group(i, whole);
    }
    if (i < n) {
      _mm_prefetch(reinterpret_cast<const char*>(ahead + i), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(under_ahead + i), _MM_HINT_T0);
    }
  }
  for (; i + 16 <= n; i += 16) group(i, whole);
  if (i < n) group(i, Lanes16(i, n));
}

}  // namespace

void TexelRowAvx512(std::uint32_t* dst, const std::uint32_t* src, int n, const TexelRowForm& form,
                    const std::uint32_t* ahead) {
  const bool modulate = form.modulate != 0xFFFFFFFFu;
  if (modulate)
    form.blend ? TexelRow16<true, true>(dst, src, n, form, ahead) : TexelRow16<true, false>(dst, src, n, form, ahead);
  else
    form.blend ? TexelRow16<false, true>(dst, src, n, form, ahead)
               : TexelRow16<false, false>(dst, src, n, form, ahead);
}

void TexelOverRowAvx512(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* under, int n,
                        const TexelRowForm& form, std::uint32_t under_or, const std::uint32_t* ahead,
                        const std::uint32_t* under_ahead) {
  if (form.modulate != 0xFFFFFFFFu)
    TexelOverRow16<true>(dst, src, under, n, form, under_or, ahead, under_ahead);
  else
    TexelOverRow16<false>(dst, src, under, n, form, under_or, ahead, under_ahead);
}

}  // namespace platform::raster_simd
#endif
