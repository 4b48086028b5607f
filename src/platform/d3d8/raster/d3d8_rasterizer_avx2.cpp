// The AVX2 forms of the rasteriser's row kernels: eight pixels at a time with
// the same arithmetic as the SSE2 forms in d3d8_raster_*.cpp, so the results
// are identical. This file alone is compiled with AVX2; it is run only where
// the processor probe reports AVX2.
#include "platform/d3d8/raster/d3d8_rasterizer_simd.h"
#include "platform/d3d8/raster/d3d8_texel_avx2.h"
#include "platform/d3d8/raster/programs/d3d8_mask_rows.h"
#include "platform/d3d8/raster/programs/d3d8_program_rows.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include <utility>

namespace platform::raster_simd {
namespace {

inline __m256i AlphaAvx(__m256i x) {
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

template <DWORD F>
inline __m256i FactorAvx(__m256i s, __m256i d) {
  const __m256i k255 = _mm256_set1_epi16(255);
  if constexpr (F == D3DBLEND_ZERO) {
    return _mm256_setzero_si256();
  } else if constexpr (F == D3DBLEND_ONE) {
    return k255;
  } else if constexpr (F == D3DBLEND_SRCCOLOR) {
    return s;
  } else if constexpr (F == D3DBLEND_INVSRCCOLOR) {
    return _mm256_sub_epi16(k255, s);
  } else if constexpr (F == D3DBLEND_SRCALPHA) {
    return AlphaAvx(s);
  } else if constexpr (F == D3DBLEND_INVSRCALPHA) {
    return _mm256_sub_epi16(k255, AlphaAvx(s));
  } else if constexpr (F == D3DBLEND_DESTALPHA) {
    return AlphaAvx(d);
  } else if constexpr (F == D3DBLEND_INVDESTALPHA) {
    return _mm256_sub_epi16(k255, AlphaAvx(d));
  } else if constexpr (F == D3DBLEND_DESTCOLOR) {
    return d;
  } else if constexpr (F == D3DBLEND_INVDESTCOLOR) {
    return _mm256_sub_epi16(k255, d);
  } else if constexpr (F == D3DBLEND_SRCALPHASAT) {
    __m256i f = _mm256_min_epi16(AlphaAvx(s), _mm256_sub_epi16(k255, AlphaAvx(d)));
    const __m256i amask = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
    return _mm256_or_si256(_mm256_andnot_si256(amask, f), _mm256_and_si256(amask, k255));
  } else {
    return k255;
  }
}

// (t + (t >> 8)) >> 8 equals (t * 257) >> 16 for every 16-bit t.
inline __m256i Mul255Avx(__m256i x, __m256i f) {
  __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(x, f), _mm256_set1_epi16(128));
  return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

template <DWORD SF, DWORD DF>
inline __m256i Blend8Avx2(__m256i s, __m256i d, __m256i dor) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i sl = _mm256_unpacklo_epi8(s, zero), dl = _mm256_unpacklo_epi8(d, zero);
  __m256i sh = _mm256_unpackhi_epi8(s, zero), dh = _mm256_unpackhi_epi8(d, zero);
  __m256i lo = _mm256_add_epi16(Mul255Avx(sl, FactorAvx<SF>(sl, dl)), Mul255Avx(dl, FactorAvx<DF>(sl, dl)));
  __m256i hi = _mm256_add_epi16(Mul255Avx(sh, FactorAvx<SF>(sh, dh)), Mul255Avx(dh, FactorAvx<DF>(sh, dh)));
  return _mm256_or_si256(_mm256_packus_epi16(lo, hi), dor);
}

// The source-alpha blend over the groups of eight from the row's start whose
// alphas are all 0 or 255 (block dissolves, hard-edged pictures): each pixel
// takes the source or keeps the target, as the arithmetic would. Answers the
// pixels done: up to the first group with a partial alpha. Without a branch
// on whether the group is opaque, which a dissolve's random blocks would
// mispredict half the time: the target's line is read by the store anyway.
// A target without unused bits is not written where the group is clear.
__attribute__((noinline)) int HardEdgeGroupsAvx2(std::uint32_t* dst, const std::uint32_t* src, int n, __m256i dor,
                                                 __m256i sor, bool keep_clear) {
  const __m256i amask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), sor);
    const __m256i a = _mm256_and_si256(s, amask);
    const __m256i opaque = _mm256_cmpeq_epi32(a, amask);
    const __m256i clear = _mm256_cmpeq_epi32(a, _mm256_setzero_si256());
    if (_mm256_movemask_epi8(_mm256_or_si256(opaque, clear)) != -1) break;
    if (keep_clear && _mm256_movemask_epi8(clear) == -1) continue;
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(_mm256_blendv_epi8(d, s, opaque), dor));
  }
  return i;
}

template <DWORD SF, DWORD DF>
void BlendRow8888Avx2(std::uint32_t* dst, const std::uint32_t* src, int n,
                                                      std::uint32_t dst_or, std::uint32_t src_or) {
  const __m256i dor = _mm256_set1_epi32(static_cast<int>(dst_or));
  const __m256i sor = _mm256_set1_epi32(static_cast<int>(src_or));
  int i = 0;
  if constexpr (SF == D3DBLEND_SRCALPHA && DF == D3DBLEND_INVSRCALPHA)
    i = HardEdgeGroupsAvx2(dst, src, n, dor, sor, dst_or == 0);
  for (; i + 8 <= n; i += 8) {
    __m256i s = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), sor);
    if constexpr (SF == D3DBLEND_SRCALPHA && DF == D3DBLEND_INVSRCALPHA) {
      // Opaque and fully transparent runs, common in pictures, need no arithmetic.
      const __m256i amask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
      if (_mm256_testc_si256(s, amask)) {  // every alpha 255
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(s, dor));
        continue;
      }
      if (_mm256_testz_si256(s, amask)) {  // every alpha 0
        if (dst_or != 0)
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                              _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i)), dor));
        continue;
      }
    }
    __m256i d = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i)), dor);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), Blend8Avx2<SF, DF>(s, d, dor));
  }
  if (i < n) {
    // The last few pixels through masked loads and stores: lanes past the end
    // are neither read nor written.
    const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lanes);
    __m256i s = _mm256_or_si256(_mm256_maskload_epi32(reinterpret_cast<const int*>(src + i), mask), sor);
    __m256i d = _mm256_or_si256(_mm256_maskload_epi32(reinterpret_cast<const int*>(dst + i), mask), dor);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + i), mask, Blend8Avx2<SF, DF>(s, d, dor));
  }
}

// A plain array, not std::array: no library template is instantiated in this
// file, so no AVX2 copy of a shared inline function can reach other code.
struct BlendTable {
  BlendRowFn rows[144];
};

template <std::size_t... I>
constexpr BlendTable MakeBlendTableAvx2(std::index_sequence<I...>) {
  return {{&BlendRow8888Avx2<static_cast<DWORD>(I / 12), static_cast<DWORD>(I % 12)>...}};
}
constexpr BlendTable kBlendRowsAvx2 = MakeBlendTableAvx2(std::make_index_sequence<144>{});

}  // namespace

void OrCopyAvx2(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t m) {
  const __m256i v = _mm256_set1_epi32(static_cast<int>(m));
  int i = 0;
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), v));
  for (; i < n; ++i) dst[i] = src[i] | m;
}

// dst[i] = (src[i] | src_or) times mod, channel by channel; dst may be src.
void ModulateRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t mod,
                     std::uint32_t src_or) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i m = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(mod)), zero);
  const __m256i sor = _mm256_set1_epi32(static_cast<int>(src_or));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i s = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), sor);
    __m256i lo = Mul255Avx(_mm256_unpacklo_epi8(s, zero), m);
    __m256i hi = Mul255Avx(_mm256_unpackhi_epi8(s, zero), m);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(lo, hi));
  }
  for (; i < n; ++i) {
    std::uint32_t c = src[i] | src_or, out = 0;
    for (int sh = 0; sh < 32; sh += 8) out |= Mul255(Ch(c, sh), Ch(mod, sh)) << sh;
    dst[i] = out;
  }
}

BlendRowFn BlendRowAvx2(DWORD srcBlend, DWORD dstBlend) { return kBlendRowsAvx2.rows[srcBlend * 12 + dstBlend]; }

void MaskBlendRowAvx2(std::uint32_t* dst, const std::uint32_t* color, const std::uint32_t* alpha, int n,
                      std::uint32_t dst_or) {
  const __m256i dor = _mm256_set1_epi32(static_cast<int>(dst_or));
  const __m256i amask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  for (int i = 0; i < n; i += 8) {
    const RowLanes row(i, n);
    auto load = [&](const std::uint32_t* p) { return row.Load(p); };
    auto store = [&](__m256i v) { row.Store(dst + i, v); };
    // Opaque and fully transparent runs, most of a rule fade, need no
    // arithmetic; a transparent one reads no colour, and writes the target
    // only where its or-ed bits are missing.
    const __m256i a = load(alpha + i);
    if (_mm256_testz_si256(a, amask)) {
      if (dst_or != 0) {
        const __m256i d = load(dst + i);
        if (!_mm256_testc_si256(d, dor)) store(_mm256_or_si256(d, dor));
      }
      continue;
    }
    const __m256i s = _mm256_blendv_epi8(load(color + i), a, amask);
    if (_mm256_testc_si256(s, amask)) {
      store(_mm256_or_si256(s, dor));
      continue;
    }
    const __m256i d = _mm256_or_si256(load(dst + i), dor);
    store(Blend8Avx2<D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA>(s, d, dor));
  }
}

namespace {

// Eight pixels of the source-alpha blend of s (alpha in its top bytes) onto
// d (its or-ed bits set): Blend8Avx2's arithmetic, the alpha spread over each
// pixel's channels with one byte shuffle a half.
inline __m256i SourceAlphaBlend8(__m256i s, __m256i d, __m256i dor) {
  const __m256i zero = _mm256_setzero_si256(), k255 = _mm256_set1_epi16(255);
  const __m256i lo_alpha = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1,  //
                                            3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
  const __m256i hi_alpha = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1,  //
                                            11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
  const __m256i al = _mm256_shuffle_epi8(s, lo_alpha), ah = _mm256_shuffle_epi8(s, hi_alpha);
  const __m256i lo = _mm256_add_epi16(Mul255Avx(_mm256_unpacklo_epi8(s, zero), al),
                                      Mul255Avx(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(k255, al)));
  const __m256i hi = _mm256_add_epi16(Mul255Avx(_mm256_unpackhi_epi8(s, zero), ah),
                                      Mul255Avx(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(k255, ah)));
  return _mm256_or_si256(_mm256_packus_epi16(lo, hi), dor);
}

}  // namespace

void RuleFadeBlendRowAvx2(std::uint32_t* dst, const std::uint32_t* picture, const std::uint32_t* rule,
                          std::uint32_t rule_or, int alpha_offset, int n, std::uint32_t dst_or) {
  const __m256i dor = _mm256_set1_epi32(static_cast<int>(dst_or));
  const __m256i ror = _mm256_set1_epi32(static_cast<int>(rule_or));
  const __m256i amask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  // The offset on the alpha bytes, with unsigned saturation at 0 and 255.
  // (No library template here: see BlendTable.)
  const auto top = [](int v) {
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    return _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(v) << 24));
  };
  const __m256i up = top(alpha_offset), down = top(-alpha_offset);
  for (int i = 0; i < n; i += 8) {
    const RowLanes row(i, n);
    auto load = [&](const std::uint32_t* p) { return row.Load(p); };
    auto store = [&](__m256i v) { row.Store(dst + i, v); };
    const __m256i r = _mm256_or_si256(load(rule + i), ror);
    const __m256i a = _mm256_subs_epu8(_mm256_adds_epu8(_mm256_and_si256(r, amask), up), down);
    // As the mask blend: a clear run reads no colour and writes the target
    // only where its or-ed bits are missing; an opaque one needs no arithmetic.
    if (_mm256_testz_si256(a, amask)) {
      if (dst_or != 0) {
        const __m256i d = load(dst + i);
        if (!_mm256_testc_si256(d, dor)) store(_mm256_or_si256(d, dor));
      }
      continue;
    }
    const __m256i s = _mm256_blendv_epi8(load(picture + i), a, amask);
    if (_mm256_testc_si256(s, amask)) {
      store(_mm256_or_si256(s, dor));
      continue;
    }
    store(SourceAlphaBlend8(s, _mm256_or_si256(load(dst + i), dor), dor));
  }
}

namespace {

// The texel places (in texels, unpinned) of the pixels at fx: multiplies
// and adds rounded one by one, as the one-pixel code does.
__attribute__((always_inline)) inline void SpanPlaces(const SpanCoords& c, __m256 ub, __m256 urow, __m256 vb,
                                                      __m256 vrow, __m256 qb, __m256 qrow, __m256 wf, __m256 hf,
                                                      __m256 fx, __m256* s, __m256* t) {
  __m256 u = _mm256_add_ps(urow, _mm256_mul_ps(ub, fx));
  __m256 v = _mm256_add_ps(vrow, _mm256_mul_ps(vb, fx));
  if (c.perspective) {
    __m256 inv = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_add_ps(qrow, _mm256_mul_ps(qb, fx)));
    u = _mm256_mul_ps(u, inv);
    v = _mm256_mul_ps(v, inv);
  }
  *s = _mm256_mul_ps(u, wf);
  *t = _mm256_mul_ps(v, hf);
}

// A LINEAR place before its floor: in 1/256 texel from the first texel's
// centre, halves upwards.
inline __m256 LinearPlace(__m256 s, __m256 half, __m256 k256) {
  return _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(s, half), k256), half);
}

// Whether every pixel of the span's groups of eight (from x0, n rounded up
// to a whole group) has its places within the pins, and at or above 0 where
// they are floored: without perspective each place is monotonic along the
// row, so the two ends tell.
inline bool SpanInside(const SpanTexture& tex, const SpanCoords& c, int x0, int n) {
  if (c.perspective) return false;
  const float first = static_cast<float>(x0), last = static_cast<float>(x0 + ((n + 7) & ~7) - 1);
  const __m256 fx = _mm256_setr_ps(first, last, first, first, first, first, first, first);
  __m256 s, t;
  SpanPlaces(c, _mm256_set1_ps(c.ub), _mm256_set1_ps(c.urow), _mm256_set1_ps(c.vb), _mm256_set1_ps(c.vrow),
             _mm256_set1_ps(c.qb), _mm256_set1_ps(c.qrow), _mm256_set1_ps(static_cast<float>(tex.w)),
             _mm256_set1_ps(static_cast<float>(tex.h)), fx, &s, &t);
  const __m256 pin = _mm256_set1_ps(4.0e6f), zero = _mm256_setzero_ps();
  const __m256 half = _mm256_set1_ps(0.5f), k256 = _mm256_set1_ps(256.0f);
  auto fits = [&](__m256 p) {
    const __m256 floored = tex.linear ? LinearPlace(p, half, k256) : p;
    // Ordered compares: false for NaN.
    return _mm256_and_ps(_mm256_cmp_ps(p, pin, _CMP_LE_OQ), _mm256_cmp_ps(floored, zero, _CMP_GE_OQ));
  };
  return _mm256_movemask_ps(_mm256_and_ps(fits(s), fits(t))) == 0xFF;
}

inline __m256i Gather(const BYTE* bits, __m256i offsets) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(bits), offsets, 1);
}

// Eight pixels to out, or the first `left` of them when fewer are left.
inline void Store8(std::uint32_t* out, int left, __m256i lanes, __m256i v) {
  if (left >= 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
  } else {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out), _mm256_cmpgt_epi32(_mm256_set1_epi32(left), lanes), v);
  }
}

// A picture turned across the rows reaches new texel rows at every target
// row, too far apart for the processor's own prefetch: the texels the same
// pixels of a later row read are fetched ahead. Their place is the pixel's
// own texel moved by the rows' step in whole texels, kept inside the
// texture's bytes (a hint: a wrapped or clamped place only fetches another
// line of the texture). Planned once a texture by PlanFetchAhead.
struct SpanFetchAhead {
  // The texels at these byte offsets, for a later row's same pixels.
  __attribute__((always_inline)) void Texels(__m256i offsets) const {
    const __m256i o = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(offsets, by), _mm256_setzero_si256()), last);
    const __m128i high = _mm256_extracti128_si256(o, 1);
    __asm__ volatile("prefetcht0 (%0,%1)\n\tprefetcht0 (%0,%2)\n\tprefetcht0 (%0,%3)"
                     :
                     : "r"(bytes), "r"(static_cast<std::ptrdiff_t>(_mm256_cvtsi256_si32(o))),
                       "r"(static_cast<std::ptrdiff_t>(_mm256_extract_epi32(o, 3))),
                       "r"(static_cast<std::ptrdiff_t>(_mm_extract_epi32(high, 3))));
  }
  // The same for a window read from byte `first`: the row a later window
  // reaches first, both lines of its nine texels (the rows above it were
  // fetched for the windows before). Fetching that row's first texel alone
  // leaves the loads of nearly every group waiting on memory. Without
  // fetching ahead, the window's own first row is fetched again (no cost
  // worth a test). Written as the instructions themselves: a prefetch is only
  // a hint, so the place needs no pinning inside the texture, and the
  // compiler's prefetch builtin is dropped where it is inlined into this loop.
  __attribute__((always_inline)) void Window(int first) const {
    __asm__ volatile("prefetcht0 (%0,%1)\n\tprefetcht0 32(%0,%1)" : : "r"(bytes + first), "r"(window_bytes));
  }

  __m256i by = _mm256_setzero_si256(), last = _mm256_setzero_si256();
  // For the window read: from its first texel to the texel row that a later
  // target row's window reaches first (the bottom one, where the picture
  // moves down the texture from row to row).
  std::ptrdiff_t window_bytes = 0;
  const char* bytes = nullptr;
};

// Whether the spans of tex fetch ahead, from the first span's coordinates
// c0: a picture turned across the rows. A small picture (a streak of rain, a
// glyph) stays in cache from row to row whatever the turn: fetching ahead
// only costs its set-up there.
inline bool FetchesAhead(const SpanTexture& tex, const SpanCoords& c0) {
  constexpr long long kAheadBytes = 64 << 10;
  return !c0.perspective && (c0.uc != 0.0f || c0.vc != 0.0f) &&
         static_cast<long long>(tex.pitch) * tex.h > kAheadBytes;
}

// How far the spans of tex fetch ahead where they do.
template <bool kWindow, int kSpread>
__attribute__((always_inline)) inline SpanFetchAhead PlanFetchAhead(const SpanTexture& tex, const SpanCoords& c0,
                                                                    bool ahead) {
  SpanFetchAhead plan;
  plan.bytes = reinterpret_cast<const char*>(tex.bits);
  if (!ahead) return plan;
  constexpr float kAheadRows = 3.0f;
  // Whole texels, far-away and undefined steps pinned as the coordinates are.
  const auto texels = [](float v) {
    return static_cast<long long>(!(v >= -4.0e6f) ? -4.0e6f : (v > 4.0e6f ? 4.0e6f : v));
  };
  const long long by = texels(c0.uc * static_cast<float>(tex.w) * kAheadRows) * 4 +
                       texels(c0.vc * static_cast<float>(tex.h) * kAheadRows) * tex.pitch;
  const long long last = static_cast<long long>(tex.h - 1) * tex.pitch + static_cast<long long>(tex.w - 1) * 4;
  plan.by = _mm256_set1_epi32(static_cast<int>(by < -last ? -last : (by > last ? last : by)));
  plan.last = _mm256_set1_epi32(static_cast<int>(last));
  if constexpr (kWindow) {
    const long long bottom = c0.vc > 0.0f ? static_cast<long long>(kSpread + 1) * tex.pitch : 0;
    const long long to = by + bottom;
    plan.window_bytes = static_cast<std::ptrdiff_t>(to < -last ? -last : (to > last ? last : to));
  }
  return plan;
}

// The texture's size as lanes, for the places of its texels: (w, h), and
// (256 w, 256 h) for LINEAR places inside the pins.
struct SpanScale {
  explicit SpanScale(const SpanTexture& tex)
      : wf(_mm256_set1_ps(static_cast<float>(tex.w))),
        hf(_mm256_set1_ps(static_cast<float>(tex.h))),
        wf256(_mm256_mul_ps(wf, _mm256_set1_ps(256.0f))),
        hf256(_mm256_mul_ps(hf, _mm256_set1_ps(256.0f))) {}
  __m256 wf, hf, wf256, hf256;
};

// One span's coordinates as lanes: c, and with a pair, `right` for the
// pixels from `split` on.
struct SpanLanes {
  SpanLanes(const SpanCoords& c, const SpanCoords& right, int split, int x0, int n)
      : ub(_mm256_set1_ps(c.ub)),
        vb(_mm256_set1_ps(c.vb)),
        qb(_mm256_set1_ps(c.qb)),
        urow(_mm256_set1_ps(c.urow)),
        vrow(_mm256_set1_ps(c.vrow)),
        qrow(_mm256_set1_ps(c.qrow)),
        ub_right(_mm256_set1_ps(right.ub)),
        vb_right(_mm256_set1_ps(right.vb)),
        urow_right(_mm256_set1_ps(right.urow)),
        vrow_right(_mm256_set1_ps(right.vrow)),
        before_split(_mm256_set1_epi32(split - 1)),
        last_x(_mm256_set1_epi32(x0 + n - 1)),
        last_fx(_mm256_set1_ps(static_cast<float>(x0 + n - 1))) {}
  __m256 ub, vb, qb, urow, vrow, qrow;
  __m256 ub_right, vb_right, urow_right, vrow_right;
  __m256i before_split, last_x;
  __m256 last_fx;
};

// The places s, t of the group of eight pixels at fx (whole columns from
// x = x0 + i): pinned unless kInside, and for a LINEAR read in 1/256 texel
// before their floor.
template <bool kInside, bool kPair>
__attribute__((always_inline)) inline void GroupPlaces(const SpanCoords& c, const SpanLanes& r, const SpanScale& k,
                                                       bool linear, int x, __m256 fx, __m256* s, __m256* t) {
  const __m256 half = _mm256_set1_ps(0.5f), k256 = _mm256_set1_ps(256.0f);
  if (kInside && linear) {
    // (s - 1/2) 256 + 1/2 with s = u w is u (256 w) - 127.5 rounded once:
    // s is at least about 1/2 there, so s - 1/2 is exact, and so are the
    // multiplies by 256.
    const __m256 below = _mm256_set1_ps(127.5f);
    *s = _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(r.urow, _mm256_mul_ps(r.ub, fx)), k.wf256), below);
    *t = _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(r.vrow, _mm256_mul_ps(r.vb, fx)), k.hf256), below);
    return;
  }
  if constexpr (kPair) {
    // Each lane with its own triangle's coordinates: the same sums.
    // Lanes past the span's end (neither read nor written) repeat its last
    // pixel: positions extrapolated past the picture's edge would send
    // the group to the addressed reads.
    const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const __m256i xs = _mm256_min_epi32(_mm256_add_epi32(_mm256_set1_epi32(x), lanes), r.last_x);
    const __m256 on_right = _mm256_castsi256_ps(_mm256_cmpgt_epi32(xs, r.before_split));
    SpanPlaces(c, _mm256_blendv_ps(r.ub, r.ub_right, on_right), _mm256_blendv_ps(r.urow, r.urow_right, on_right),
               _mm256_blendv_ps(r.vb, r.vb_right, on_right), _mm256_blendv_ps(r.vrow, r.vrow_right, on_right), r.qb,
               r.qrow, k.wf, k.hf, _mm256_cvtepi32_ps(xs), s, t);
    *s = PinAvx(*s);
    *t = PinAvx(*t);
  } else {
    // Lanes past the span's end (neither read nor written) repeat its
    // last pixel, as the pairs' do.
    SpanPlaces(c, r.ub, r.urow, r.vb, r.vrow, r.qb, r.qrow, k.wf, k.hf, _mm256_min_ps(fx, r.last_fx), s, t);
    if (!kInside) {
      *s = PinAvx(*s);
      *t = PinAvx(*t);
    }
  }
  if (linear) {
    *s = LinearPlace(*s, half, k256);
    *t = LinearPlace(*t, half, k256);
  }
}

// The span sampler's loop, with or without the window read (TexelWindow)
// of LINEAR texels. The texture and coordinates are copies, kept in
// registers: the stores through out could reach the caller's, which would
// then be read again for every eight pixels. Each group of eight goes to
// emit(i, texels) for the pixels from x0 + i.
//
// kInside: every position of the span lies within the pins, and at or above
// 0 where it is floored, so that pinning leaves it as it is and the floor is
// the truncation. With kPair the pixels from `split` on take the
// coordinates `right` (no perspective, no window read: the positions across
// the lanes need not be monotonic).
//
// SampleSpans sets up what depends only on the texture (and on c0, whether
// texels are fetched ahead) once, then calls drive(span): span(c, x0, n,
// emit, right, split) samples one span, so that many spans of one texture
// (a thin quad's rows) pay the set-up once.
//
// kSpread, with kWindow, is the window's spread() (1 or 3), fixed for the
// loop; the window is only read for LINEAR spans, so the loop is for those.
//
// Its steps, in order: once a texture, whether and how far texels are
// fetched ahead (FetchesAhead, PlanFetchAhead), its scale (SpanScale) and the
// filter's constants; once a span, its coordinates as lanes (SpanLanes); once
// a group of eight pixels, their places (GroupPlaces), then the read (nearest
// texels gathered, or for LINEAR the window, the pairs inside the texture, the
// clamped pairs or the four addressed texels, the first of these that serves),
// and last emit.
template <bool kWindow, bool kInside, bool kPair, int kSpread = 0, class Drive>
__attribute__((always_inline)) inline void SampleSpans(const SpanTexture tex, const SpanCoords c0,
                                                       const TexelWindow* window, Drive drive) {
  static_assert(!(kPair && (kWindow || kInside)), "a pair of coordinate sets is read group by group");
  static_assert(!kWindow || kSpread == 1 || kSpread == 3, "the window's loop is made for its spread");
  const SpanScale scale(tex);
  const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i pitch = _mm256_set1_epi32(tex.pitch);
  const __m256i alpha_or = _mm256_set1_epi32(static_cast<int>(tex.alpha_or));
  const __m256i one = _mm256_set1_epi32(1), k255 = _mm256_set1_epi32(255);
  const bool ahead = FetchesAhead(tex, c0);
  const SpanFetchAhead fetch = PlanFetchAhead<kWindow, kSpread>(tex, c0, ahead);
  // Texels with no bits outside 0 and 255 a byte (none, or an alpha of 255)
  // may be or-ed into the blend rather than its four texels: a channel of
  // 255 in every texel blends to 255.
  // (A byte is 0 or 255 when each of its bits equals the one above it.)
  const bool or_after = ((tex.alpha_or ^ (tex.alpha_or >> 1)) & 0x7F7F7F7Fu) == 0;
  BilinearConstants constants;
  constants.Hide();
  auto mix = [&](__m256i c00, __m256i c10, __m256i c01, __m256i c11, __m256i fxs,
                 __m256i fys) __attribute__((always_inline)) {
    if (or_after) return _mm256_or_si256(Bilinear(c00, c10, c01, c11, fxs, fys, constants), alpha_or);
    return Bilinear(_mm256_or_si256(c00, alpha_or), _mm256_or_si256(c10, alpha_or), _mm256_or_si256(c01, alpha_or),
                    _mm256_or_si256(c11, alpha_or), fxs, fys, constants);
  };
  // Pairs of texels side by side need no addressing where every lane's lie
  // inside the texture.
  const __m256i inner_x = _mm256_set1_epi32(tex.w - 2), inner_y = _mm256_set1_epi32(tex.h - 2);
  const bool clamped_pairs = tex.PairsEverywhere();
  const __m256 eight = _mm256_set1_ps(8.0f);
  const auto floor_of = [](__m256 a) { return kInside ? _mm256_cvttps_epi32(a) : FloorAvx(a); };
  auto span = [&](const SpanCoords c, int x0, int n, auto emit, const SpanCoords right,
                  int split) __attribute__((always_inline)) {
    const SpanLanes row(c, right, split, x0, n);
    // Whole pixel positions stay exact in float: eight further on is an add.
    __m256 fx = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x0), lanes));
    const bool linear = kWindow || tex.linear;
    for (int i = 0; i < n; i += 8, fx = _mm256_add_ps(fx, eight)) {
      __m256 s, t;
      GroupPlaces<kInside, kPair>(c, row, scale, linear, x0 + i, fx, &s, &t);
      __m256i result;
      if (!linear) {
        __m256i xa = AddressAvx(floor_of(s), tex.wrap_u, tex.wmask, tex.w);
        __m256i ya = AddressAvx(floor_of(t), tex.wrap_v, tex.hmask, tex.h);
        const __m256i offsets = _mm256_add_epi32(_mm256_mullo_epi32(ya, pitch), _mm256_slli_epi32(xa, 2));
        if (ahead) fetch.Texels(offsets);
        result = _mm256_or_si256(Gather(tex.bits, offsets), alpha_or);
      } else {
        // The position rounded to 1/256 texel (halves upwards).
        __m256i fs = floor_of(s);
        __m256i ft = floor_of(t);
        __m256i x = _mm256_srai_epi32(fs, 8), y = _mm256_srai_epi32(ft, 8);
        const __m256i fxs = _mm256_and_si256(fs, k255), fys = _mm256_and_si256(ft, k255);
        __m256i c00, c10, c01, c11;
        int first;
        if (kWindow && window->template Read<kSpread>(tex.bits, tex.pitch, x, y, &c00, &c10, &c01, &c11, &first)) {
          fetch.Window(first);
          emit(i, mix(c00, c10, c01, c11, fxs, fys));
          continue;
        }
        const __m256i outside =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(x, inner_x), _mm256_cmpgt_epi32(y, inner_y)),
                            _mm256_or_si256(x, y));
        if (_mm256_movemask_ps(_mm256_castsi256_ps(outside)) == 0) {
          const __m256i offsets = _mm256_add_epi32(_mm256_mullo_epi32(y, pitch), _mm256_slli_epi32(x, 2));
          if (ahead) fetch.Texels(offsets);
          LoadPairRows(tex.bits, tex.pitch, offsets, &c00, &c10, &c01, &c11);
          emit(i, mix(c00, c10, c01, c11, fxs, fys));
          continue;
        }
        if (clamped_pairs) {
          // Past a clamped edge (a narrow picture's ends): pairs read as inside.
          const __m256i read = ClampedPairRows(tex.bits, tex.pitch, x, y, inner_x, inner_y, &c00, &c10, &c01, &c11);
          if (ahead) fetch.Texels(read);
          emit(i, mix(c00, c10, c01, c11, fxs, fys));
          continue;
        }
        __m256i xa = _mm256_slli_epi32(AddressAvx(x, tex.wrap_u, tex.wmask, tex.w), 2);
        __m256i xb = _mm256_slli_epi32(AddressAvx(_mm256_add_epi32(x, one), tex.wrap_u, tex.wmask, tex.w), 2);
        __m256i ya = _mm256_mullo_epi32(AddressAvx(y, tex.wrap_v, tex.hmask, tex.h), pitch);
        __m256i yb = _mm256_mullo_epi32(AddressAvx(_mm256_add_epi32(y, one), tex.wrap_v, tex.hmask, tex.h), pitch);
        if (ahead) fetch.Texels(_mm256_add_epi32(ya, xa));
        result = BilinearTexels(tex.bits, xa, xb, ya, yb, alpha_or, fxs, fys, Gather);
      }
      emit(i, result);
    }
  };
  drive(span);
}

template <bool kWindow, bool kInside, class Emit, bool kPair = false, int kSpread = 0>
__attribute__((always_inline)) inline void SampleSpanLoop(const SpanTexture tex, const SpanCoords c, int x0, int n,
                                                          Emit emit, const TexelWindow* window,
                                                          const SpanCoords right = SpanCoords{}, int split = 0) {
  SampleSpans<kWindow, kInside, kPair, kSpread>(tex, c, window, [&](auto& span) __attribute__((always_inline)) {
    span(c, x0, n, emit, right, split);
  });
}

// The span sampler's loop with the window read where the span's steps let
// some groups of eight pixels fit one (a picture shrunk or turned further
// never does), and without pins where the whole span lies inside.
template <class Emit>
__attribute__((always_inline)) inline void SampleSpanGroups(const SpanTexture& tex, const SpanCoords& c, int x0, int n,
                                                            Emit emit) {
  // A span of one group (a small picture's row) pays for no look at its
  // steps: the window and the inside test only pay back over many groups
  // (a step of eight texels a pixel turns the window off).
  const bool groups = n > 8;
  const TexelWindow window(tex.w, tex.h, groups ? c.ub * static_cast<float>(tex.w) : 8.0f,
                           c.vb * static_cast<float>(tex.h));
  const bool inside = groups && SpanInside(tex, c, x0, n);
  if (tex.linear && !c.perspective && window.on()) {
    // A loop for each spread: the rows read and the picks between them are
    // then fixed.
    if (window.spread() == 1) {
      if (inside)
        SampleSpanLoop<true, true, Emit, false, 1>(tex, c, x0, n, emit, &window);
      else
        SampleSpanLoop<true, false, Emit, false, 1>(tex, c, x0, n, emit, &window);
    } else if (inside) {
      SampleSpanLoop<true, true, Emit, false, 3>(tex, c, x0, n, emit, &window);
    } else {
      SampleSpanLoop<true, false, Emit, false, 3>(tex, c, x0, n, emit, &window);
    }
  } else if (inside) {
    SampleSpanLoop<false, true>(tex, c, x0, n, emit, &window);
  } else {
    SampleSpanLoop<false, false>(tex, c, x0, n, emit, &window);
  }
}

}  // namespace

void SampleSpanAvx2(const SpanTexture& tex, const SpanCoords& c, int x0, int n, std::uint32_t* out) {
  if (!c.perspective && c.vb == 0.0f && RowSpanSampling() && SampleRowSpanAvx2(tex, c, x0, n, out)) return;
  const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  SampleSpanGroups(tex, c, x0, n, [out, n, lanes](int i, __m256i v) { Store8(out + i, n - i, lanes, v); });
}

namespace {

// SampleBlendSpanAvx2's steps after the sampling: eight texels modulated and
// blended onto dst + i (the first n - i of them when fewer are left).
struct BlendEmit {
  BlendEmit(const SpanBlend& blend, std::uint32_t* out, int count)
      : mod(_mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(blend.mod)), _mm256_setzero_si256())),
        dor(_mm256_set1_epi32(static_cast<int>(blend.dst_or))), dst(out), n(count), modulate(blend.modulate) {}
  __attribute__((always_inline)) void operator()(int i, __m256i s) const {
    // ModulateRowAvx2's bytes, then BlendRowAvx2's for source alpha.
    const __m256i zero = _mm256_setzero_si256();
    if (modulate)
      s = _mm256_packus_epi16(Mul255Avx(_mm256_unpacklo_epi8(s, zero), mod),
                              Mul255Avx(_mm256_unpackhi_epi8(s, zero), mod));
    const RowLanes row(i, n);
    const __m256i d = _mm256_or_si256(row.Load(dst + i), dor);
    row.Store(dst + i, Blend8Avx2<D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA>(s, d, dor));
  }
  __m256i mod, dor;
  std::uint32_t* dst;
  int n;
  bool modulate;
};

}  // namespace

bool SampleBlendSpanAvx2(const SpanTexture& tex, const SpanCoords& c, int x0, int n, const SpanBlend& blend,
                         std::uint32_t* dst) {
  // Spans along which v is constant keep the row sampler's own pass.
  if (!c.perspective && c.vb == 0.0f && RowSpanSampling()) return false;
  SampleSpanGroups(tex, c, x0, n, BlendEmit(blend, dst, n));
  return true;
}

namespace {

// SampleAddSpanAvx2's steps after the sampling: eight texels modulated, or-ed
// with src_or and added onto dst + i by their own colour (the first n - i of
// them when fewer are left). Added by its own colour, a channel is
// min(255, round(s s / 255) + d) (the target's factor of 255 keeps d as it
// is), a saturating byte add. Where the target's alpha is or-ed to 255, the
// source's alpha shows nowhere: a modulation of the alpha alone is left out,
// and a group whose colour bytes are all 0 adds nothing (the target keeps
// its pixels, or-ed with dor).
struct AddEmit {
  AddEmit(std::uint32_t by, bool times, std::uint32_t src_or, std::uint32_t dst_or, std::uint32_t* out, int count)
      : mod(_mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(by)), _mm256_setzero_si256())),
        sor(_mm256_set1_epi32(static_cast<int>(src_or))),
        dor(_mm256_set1_epi32(static_cast<int>(dst_or))),
        shown(_mm256_set1_epi32((dst_or >> 24) == 255 ? 0x00FFFFFF : -1)),
        dst(out),
        n(count),
        modulate(times && ((by | dst_or) != 0xFFFFFFFFu)),
        keep_clear(dst_or == 0) {}
  __attribute__((always_inline)) void operator()(int i, __m256i s) const {
    // ModulateRowAvx2's bytes, then BlendRowAvx2's for SRCCOLOR, ONE.
    const __m256i zero = _mm256_setzero_si256();
    if (modulate)
      s = _mm256_packus_epi16(Mul255Avx(_mm256_unpacklo_epi8(s, zero), mod),
                              Mul255Avx(_mm256_unpackhi_epi8(s, zero), mod));
    s = _mm256_or_si256(s, sor);
    const RowLanes row(i, n);
    if (_mm256_testz_si256(s, shown)) {
      if (!keep_clear) row.Store(dst + i, _mm256_or_si256(row.Load(dst + i), dor));
      return;
    }
    const __m256i sl = _mm256_unpacklo_epi8(s, zero), sh = _mm256_unpackhi_epi8(s, zero);
    const __m256i squared = _mm256_packus_epi16(Mul255Avx(sl, sl), Mul255Avx(sh, sh));
    const __m256i d = _mm256_or_si256(row.Load(dst + i), dor);
    row.Store(dst + i, _mm256_or_si256(_mm256_adds_epu8(squared, d), dor));
  }
  __m256i mod, sor, dor, shown;
  std::uint32_t* dst;
  int n;
  bool modulate, keep_clear;
};

}  // namespace

bool SampleAddSpanAvx2(const SpanTexture& tex, const SpanCoords& c, int x0, int n, const SpanBlend& blend,
                       std::uint32_t src_or, std::uint32_t* dst) {
  if (c.perspective || n <= 0) return false;
  SampleSpanGroups(tex, c, x0, n, AddEmit(blend.mod, blend.modulate, src_or, blend.dst_or, dst, n));
  return true;
}

void SampleAddRowsAvx2(const SpanTexture& tex, const AddRowSpan* rows, int count, std::uint32_t dst_or) {
  SampleSpans<false, false, false>(tex, SpanCoords{}, nullptr, [&](auto& span) __attribute__((always_inline)) {
    for (int k = 0; k < count; ++k) {
      const AddRowSpan& r = rows[k];
      const SpanCoords c{r.urow, r.ub, r.vrow, r.vb, 1.0f, 0.0f, false};
      span(c, r.x0, r.n, AddEmit(r.mod, r.modulate, r.src_or, dst_or, r.dst, r.n), c, 0);
    }
  });
}

namespace {

// Eight lanes' diffuse colours from their planes at columns fx, each channel
// rounded as DiffuseAt rounds it (max and min keep NaN at 0), then the
// sampled texels s times them channel by channel (MultiplyPixels), blended
// onto dst + i.
__attribute__((always_inline)) inline void ModulateBlendLanes(const __m256 (&row)[4], const __m256 (&step)[4],
                                                              __m256 fx, __m256i s, int i, int n, std::uint32_t* dst,
                                                              __m256i dor) {
  __m256i d = _mm256_setzero_si256();
  for (int ch = 0; ch < 4; ++ch) {
    __m256 v = _mm256_add_ps(row[ch], _mm256_mul_ps(step[ch], fx));
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    const __m256i c = _mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f)));
    d = _mm256_or_si256(d, _mm256_slli_epi32(c, 24 - 8 * ch));
  }
  const __m256i zero = _mm256_setzero_si256();
  s = _mm256_packus_epi16(Mul255Avx(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero)),
                          Mul255Avx(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero)));
  const RowLanes lanes(i, n);
  const __m256i t = _mm256_or_si256(lanes.Load(dst + i), dor);
  lanes.Store(dst + i, Blend8Avx2<D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA>(s, t, dor));
}

// ModulateBlendLanes for a diffuse colour whose red, green and blue are 255:
// those channels of the texels stay as they are (x 255 / 255 rounds back to
// x), and only their alpha is multiplied, with the same rounding.
__attribute__((always_inline)) inline void AlphaModulateBlendLanes(__m256 row, __m256 step, __m256 fx, __m256i s, int i,
                                                                   int n, std::uint32_t* dst, __m256i dor) {
  __m256 v = _mm256_add_ps(row, _mm256_mul_ps(step, fx));
  v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
  const __m256i c = _mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f)));
  // Both factors below 256 in each lane's low half: Mul255Avx's product.
  const __m256i a = _mm256_mulhi_epu16(
      _mm256_add_epi32(_mm256_mullo_epi16(_mm256_srli_epi32(s, 24), c), _mm256_set1_epi32(128)),
      _mm256_set1_epi32(257));
  s = _mm256_or_si256(_mm256_and_si256(s, _mm256_set1_epi32(0x00FFFFFF)), _mm256_slli_epi32(a, 24));
  const RowLanes lanes(i, n);
  const __m256i t = _mm256_or_si256(lanes.Load(dst + i), dor);
  lanes.Store(dst + i, Blend8Avx2<D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA>(s, t, dor));
}

// SampleDiffuseBlendSpanAvx2's steps after the sampling: each pixel's
// diffuse colour with DiffuseAt's float steps (no perspective), the texel
// times it channel by channel (MultiplyPixels), blended onto dst + i. With
// kWhite (red, green and blue 255 with no step), only the alpha.
template <bool kWhite>
struct DiffuseBlendEmit {
  DiffuseBlendEmit(const SpanDiffuse& diffuse, int first, std::uint32_t* out, int count)
      : dor(_mm256_set1_epi32(static_cast<int>(diffuse.dst_or))), dst(out), x0(first), n(count) {
    for (int ch = 0; ch < 4; ++ch) {
      row[ch] = _mm256_set1_ps(diffuse.row[ch]);
      step[ch] = _mm256_set1_ps(diffuse.step[ch]);
    }
  }
  __attribute__((always_inline)) void operator()(int i, __m256i s) const {
    const __m256 fx =
        _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x0 + i), _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0)));
    if constexpr (kWhite)
      AlphaModulateBlendLanes(row[0], step[0], fx, s, i, n, dst, dor);
    else
      ModulateBlendLanes(row, step, fx, s, i, n, dst, dor);
  }
  __m256 row[4], step[4];
  __m256i dor;
  std::uint32_t* dst;
  int x0, n;
};

}  // namespace

bool SampleDiffuseBlendSpanAvx2(const SpanTexture& tex, const SpanCoords& c, const SpanDiffuse& diffuse, int x0, int n,
                                std::uint32_t* dst) {
  if (c.perspective || (c.vb == 0.0f && RowSpanSampling())) return false;
  bool white = true;
  for (int ch = 1; ch < 4; ++ch) white = white && diffuse.row[ch] == 255.0f && diffuse.step[ch] == 0.0f;
  if (white)
    SampleSpanGroups(tex, c, x0, n, DiffuseBlendEmit<true>(diffuse, x0, dst, n));
  else
    SampleSpanGroups(tex, c, x0, n, DiffuseBlendEmit<false>(diffuse, x0, dst, n));
  return true;
}

bool SampleBlendPairAvx2(const SpanTexture& tex, const SpanCoords& left, const SpanCoords& right, int split, int x0,
                         int n, const SpanBlend& blend, std::uint32_t* dst) {
  if (left.perspective || right.perspective || (RowSpanSampling() && (left.vb == 0.0f || right.vb == 0.0f)))
    return false;
  SampleSpanLoop<false, false, BlendEmit, true>(tex, left, x0, n, BlendEmit(blend, dst, n), nullptr, right, split);
  return true;
}

namespace {

// DiffuseBlendEmit with each lane's diffuse colour from its own triangle's
// planes (the pixels from `split` on take the second set).
template <bool kWhite>
struct PairDiffuseBlendEmit {
  PairDiffuseBlendEmit(const PairRowSpan& r, __m256i dst_or)
      : dor(dst_or), dst(r.dst), x0(r.x0), n(r.n), split(r.split) {
    for (int ch = 0; ch < 4; ++ch) {
      row[0][ch] = r.crow[0][ch];
      row[1][ch] = r.crow[1][ch];
      step[0][ch] = r.cstep[0][ch];
      step[1][ch] = r.cstep[1][ch];
    }
  }
  __attribute__((always_inline)) void operator()(int i, __m256i s) const {
    const __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(x0 + i), _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    const __m256 fx = _mm256_cvtepi32_ps(xs);
    const __m256 on_right = _mm256_castsi256_ps(_mm256_cmpgt_epi32(xs, _mm256_set1_epi32(split - 1)));
    if constexpr (kWhite) {
      AlphaModulateBlendLanes(_mm256_blendv_ps(_mm256_set1_ps(row[0][0]), _mm256_set1_ps(row[1][0]), on_right),
                              _mm256_blendv_ps(_mm256_set1_ps(step[0][0]), _mm256_set1_ps(step[1][0]), on_right), fx,
                              s, i, n, dst, dor);
      return;
    }
    __m256 r[4], st[4];
    for (int ch = 0; ch < 4; ++ch) {
      r[ch] = _mm256_blendv_ps(_mm256_set1_ps(row[0][ch]), _mm256_set1_ps(row[1][ch]), on_right);
      st[ch] = _mm256_blendv_ps(_mm256_set1_ps(step[0][ch]), _mm256_set1_ps(step[1][ch]), on_right);
    }
    ModulateBlendLanes(r, st, fx, s, i, n, dst, dor);
  }
  float row[2][4], step[2][4];
  __m256i dor;
  std::uint32_t* dst;
  int x0, n, split;
};

template <bool kDiffuse, bool kWhite = false>
void BlendRowsLoop(const SpanTexture& tex, const PairRowSpan* rows, int count, const SpanBlend& blend) {
  const __m256i dor = _mm256_set1_epi32(static_cast<int>(blend.dst_or));
  // The texture's set-up once for all the rows (no texels fetched ahead:
  // the rows' coordinates carry no step down).
  SampleSpans<false, false, true>(tex, SpanCoords{}, nullptr, [&](auto& span) __attribute__((always_inline)) {
    for (int k = 0; k < count; ++k) {
      const PairRowSpan& r = rows[k];
      // The target row two on, whose pixels the rows after the next blend onto.
      if (k + 2 < count) {
        const PairRowSpan& ahead = rows[k + 2];
        _mm_prefetch(reinterpret_cast<const char*>(ahead.dst), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(ahead.dst + ahead.n - 1), _MM_HINT_T0);
      }
      const SpanCoords left{r.urow[0], r.ub[0], r.vrow[0], r.vb[0], 1.0f, 0.0f, false};
      const SpanCoords right{r.urow[1], r.ub[1], r.vrow[1], r.vb[1], 1.0f, 0.0f, false};
      if constexpr (kDiffuse)
        span(left, r.x0, r.n, PairDiffuseBlendEmit<kWhite>(r, dor), right, r.split);
      else
        span(left, r.x0, r.n, BlendEmit(blend, r.dst, r.n), right, r.split);
    }
  });
}

}  // namespace

void SampleBlendRowsAvx2(const SpanTexture& tex, const PairRowSpan* rows, int count, const SpanBlend& blend,
                         bool diffuse, bool white) {
  if (diffuse && white)
    BlendRowsLoop<true, true>(tex, rows, count, blend);
  else if (diffuse)
    BlendRowsLoop<true>(tex, rows, count, blend);
  else
    BlendRowsLoop<false>(tex, rows, count, blend);
}

bool AllHoldAvx2(const std::uint32_t* p, int n, std::uint32_t bits) {
  const __m256i v = _mm256_set1_epi32(static_cast<int>(bits));
  // Four reads a step and-ed together: a row streams through at the
  // memory's pace.
  __m256i all = _mm256_set1_epi32(-1);
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    auto at = [&](int k) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + k)); };
    all = _mm256_and_si256(all, _mm256_and_si256(_mm256_and_si256(at(0), at(8)), _mm256_and_si256(at(16), at(24))));
  }
  for (; i + 8 <= n; i += 8) all = _mm256_and_si256(all, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
  if (!_mm256_testc_si256(all, v)) return false;
  for (; i < n; ++i)
    if ((p[i] & bits) != bits) return false;
  return true;
}

void QuadRowBoundsAvx2(const QuadEdges& e, int from, int rows, int cl, int cr, std::int32_t (*lo)[kQuadRows],
                       std::int32_t (*hi)[kQuadRows]) {
  const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
  const __m256d left_edge = _mm256_set1_pd(static_cast<double>(cl));
  const __m256d right_edge = _mm256_set1_pd(static_cast<double>(cr));
  // Emptied rows stay just outside the columns, within 32 bits.
  const __m256d below = _mm256_set1_pd(static_cast<double>(cl) - 1.0);
  const __m256d above = _mm256_set1_pd(static_cast<double>(cr) + 1.0);
  // Rows from .. from + 3 of the edges' first: whole numbers, so the
  // numerators are the same exact sums stepped there row by row would give.
  const __m256d step = _mm256_add_pd(_mm256_set_pd(3.0, 2.0, 1.0, 0.0), _mm256_set1_pd(static_cast<double>(from)));
  __m256d n[5], dn[5], d[5], inv[5];
  for (int k = 0; k < 5; ++k) {
    n[k] = _mm256_add_pd(_mm256_set1_pd(e.n[k]), _mm256_mul_pd(step, _mm256_set1_pd(e.dn[k])));
    dn[k] = _mm256_set1_pd(e.dn[k] * 4.0);
    d[k] = _mm256_set1_pd(e.d[k]);
    inv[k] = _mm256_set1_pd(e.inv[k]);
  }
  // floor(n / d): the quotient through the reciprocal is within a small
  // fraction of the true one, so truncating it and moving by one where the
  // remainder leaves 0 .. d - 1 gives the floor.
  auto floor_div = [&](int k) __attribute__((always_inline)) {
    __m256d q = _mm256_round_pd(_mm256_mul_pd(n[k], inv[k]), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d rem = _mm256_sub_pd(n[k], _mm256_mul_pd(q, d[k]));
    q = _mm256_add_pd(q, _mm256_and_pd(_mm256_cmp_pd(rem, d[k], _CMP_GE_OQ), one));
    q = _mm256_sub_pd(q, _mm256_and_pd(_mm256_cmp_pd(rem, zero, _CMP_LT_OQ), one));
    n[k] = _mm256_add_pd(n[k], dn[k]);
    return q;
  };
  const bool first_right = e.right[0];
  auto store = [](std::int32_t* out, __m256d v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_cvtpd_epi32(v));
  };
  for (int i = 0; i < rows; i += 4) {
    // The shared edge: the left triangle ends at it, the right one begins
    // one after.
    const __m256d q0 = floor_div(0);
    const __m256d split = first_right ? q0 : _mm256_sub_pd(_mm256_sub_pd(zero, q0), one);
    __m256d lo_t[2], hi_t[2];
    const int left = first_right ? 0 : 1;
    hi_t[left] = _mm256_min_pd(right_edge, split);
    lo_t[1 - left] = _mm256_max_pd(left_edge, _mm256_add_pd(split, one));
    lo_t[left] = left_edge;
    hi_t[1 - left] = right_edge;
#pragma GCC unroll 4
    for (int k = 1; k < 5; ++k) {
      const int t = k < 3 ? 0 : 1;
      const __m256d q = floor_div(k);
      if (e.right[k])
        hi_t[t] = _mm256_min_pd(hi_t[t], q);
      else
        lo_t[t] = _mm256_max_pd(lo_t[t], _mm256_sub_pd(zero, q));
    }
    for (int t = 0; t < 2; ++t) {
      store(&lo[t][i], _mm256_min_pd(lo_t[t], above));
      store(&hi[t][i], _mm256_max_pd(hi_t[t], below));
    }
  }
}

}  // namespace platform::raster_simd
#endif
