// The AVX2 forms of the rasteriser's row kernels: eight pixels at a time with
// the same arithmetic as the SSE2 forms in d3d8_raster_*.cpp, so the results
// are identical. This file alone is compiled with AVX2; it is run only where
// the processor probe reports AVX2.
#include "platform/d3d8/d3d8_mask_rows.h"
#include "platform/d3d8/d3d8_program_rows.h"
#include "platform/d3d8/d3d8_rasterizer_simd.h"
#include "platform/d3d8/d3d8_texel_avx2.h"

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

// The span sampler's loop, with or without the window read (WindowTexels)
// of LINEAR texels. The texture and coordinates are copies, kept in
// registers: the stores through out could reach the caller's, which would
// then be read again for every eight pixels. With kPair the pixels from
// `split` on take the coordinates `right` (no perspective, no window read:
// the positions across the lanes need not be monotonic).
template <bool kWindow, class Emit, bool kPair = false>
__attribute__((always_inline)) inline void SampleSpanLoop(const SpanTexture tex, const SpanCoords c, int x0, int n,
                                                          Emit emit, const SpanCoords right = SpanCoords{},
                                                          int split = 0) {
  static_assert(!(kPair && kWindow), "a pair of coordinate sets is not read through the window");
  const __m256 wf = _mm256_set1_ps(static_cast<float>(tex.w)), hf = _mm256_set1_ps(static_cast<float>(tex.h));
  const __m256 ub = _mm256_set1_ps(c.ub), vb = _mm256_set1_ps(c.vb), qb = _mm256_set1_ps(c.qb);
  const __m256 urow = _mm256_set1_ps(c.urow), vrow = _mm256_set1_ps(c.vrow), qrow = _mm256_set1_ps(c.qrow);
  const __m256 ub_right = _mm256_set1_ps(right.ub), vb_right = _mm256_set1_ps(right.vb);
  const __m256 urow_right = _mm256_set1_ps(right.urow), vrow_right = _mm256_set1_ps(right.vrow);
  const __m256i before_split = _mm256_set1_epi32(split - 1);
  const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i pitch = _mm256_set1_epi32(tex.pitch);
  const __m256i alpha_or = _mm256_set1_epi32(static_cast<int>(tex.alpha_or));
  const __m256 half = _mm256_set1_ps(0.5f), k256 = _mm256_set1_ps(256.0f);
  const __m256i one = _mm256_set1_epi32(1), k255 = _mm256_set1_epi32(255);
  // A picture turned across the rows reaches new texel rows at every target
  // row, too far apart for the processor's own prefetch: the texels the same
  // pixels of a later row read are fetched ahead. Their place is the pixel's
  // own texel moved by the rows' step in whole texels, kept inside the
  // texture's bytes (a hint: a wrapped or clamped place only fetches another
  // line of the texture).
  const bool ahead = !c.perspective && (c.uc != 0.0f || c.vc != 0.0f);
  constexpr float kAheadRows = 3.0f;
  __m256i ahead_by = _mm256_setzero_si256(), ahead_last = _mm256_setzero_si256();
  if (ahead) {
    // Whole texels, far-away and undefined steps pinned as the coordinates are.
    const auto texels = [](float v) {
      return static_cast<long long>(!(v >= -4.0e6f) ? -4.0e6f : (v > 4.0e6f ? 4.0e6f : v));
    };
    const long long by = texels(c.uc * static_cast<float>(tex.w) * kAheadRows) * 4 +
                         texels(c.vc * static_cast<float>(tex.h) * kAheadRows) * tex.pitch;
    const long long last = static_cast<long long>(tex.h - 1) * tex.pitch + static_cast<long long>(tex.w - 1) * 4;
    ahead_by = _mm256_set1_epi32(static_cast<int>(by < -last ? -last : (by > last ? last : by)));
    ahead_last = _mm256_set1_epi32(static_cast<int>(last));
  }
  const char* const bytes = reinterpret_cast<const char*>(tex.bits);
  auto fetch_ahead = [&](__m256i offsets) {
    const __m256i o = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(offsets, ahead_by), _mm256_setzero_si256()),
                                       ahead_last);
    const __m128i high = _mm256_extracti128_si256(o, 1);
    _mm_prefetch(bytes + _mm256_cvtsi256_si32(o), _MM_HINT_T0);
    _mm_prefetch(bytes + _mm256_extract_epi32(o, 3), _MM_HINT_T0);
    _mm_prefetch(bytes + _mm_extract_epi32(high, 3), _MM_HINT_T0);
  };
  for (int i = 0; i < n; i += 8) {
    const __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(x0 + i), lanes);
    __m256 fx = _mm256_cvtepi32_ps(xs);
    // Multiplies and adds rounded one by one, as the one-pixel code does.
    __m256 u, v;
    if constexpr (kPair) {
      // Each lane with its own triangle's coordinates: the same sums.
      const __m256 on_right = _mm256_castsi256_ps(_mm256_cmpgt_epi32(xs, before_split));
      u = _mm256_add_ps(_mm256_blendv_ps(urow, urow_right, on_right),
                        _mm256_mul_ps(_mm256_blendv_ps(ub, ub_right, on_right), fx));
      v = _mm256_add_ps(_mm256_blendv_ps(vrow, vrow_right, on_right),
                        _mm256_mul_ps(_mm256_blendv_ps(vb, vb_right, on_right), fx));
    } else {
      u = _mm256_add_ps(urow, _mm256_mul_ps(ub, fx));
      v = _mm256_add_ps(vrow, _mm256_mul_ps(vb, fx));
    }
    if (c.perspective) {
      __m256 inv = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_add_ps(qrow, _mm256_mul_ps(qb, fx)));
      u = _mm256_mul_ps(u, inv);
      v = _mm256_mul_ps(v, inv);
    }
    __m256 s = PinAvx(_mm256_mul_ps(u, wf));
    __m256 t = PinAvx(_mm256_mul_ps(v, hf));
    __m256i result;
    if (!tex.linear) {
      __m256i xa = AddressAvx(FloorAvx(s), tex.wrap_u, tex.wmask, tex.w);
      __m256i ya = AddressAvx(FloorAvx(t), tex.wrap_v, tex.hmask, tex.h);
      const __m256i offsets = _mm256_add_epi32(_mm256_mullo_epi32(ya, pitch), _mm256_slli_epi32(xa, 2));
      if (ahead) fetch_ahead(offsets);
      result = _mm256_or_si256(Gather(tex.bits, offsets), alpha_or);
    } else {
      // The position rounded to 1/256 texel (halves upwards).
      __m256i fs = FloorAvx(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(s, half), k256), half));
      __m256i ft = FloorAvx(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(t, half), k256), half));
      __m256i x = _mm256_srai_epi32(fs, 8), y = _mm256_srai_epi32(ft, 8);
      const __m256i fxs = _mm256_and_si256(fs, k255), fys = _mm256_and_si256(ft, k255);
      __m256i c00, c10, c01, c11;
      if (kWindow && WindowTexels(tex.bits, tex.pitch, tex.w, tex.h, x, y, &c00, &c10, &c01, &c11)) {
        if (ahead) fetch_ahead(_mm256_add_epi32(_mm256_mullo_epi32(y, pitch), _mm256_slli_epi32(x, 2)));
        result = Bilinear(_mm256_or_si256(c00, alpha_or), _mm256_or_si256(c10, alpha_or),
                          _mm256_or_si256(c01, alpha_or), _mm256_or_si256(c11, alpha_or), fxs, fys);
        emit(i, result);
        continue;
      }
      __m256i xa = _mm256_slli_epi32(AddressAvx(x, tex.wrap_u, tex.wmask, tex.w), 2);
      __m256i xb = _mm256_slli_epi32(AddressAvx(_mm256_add_epi32(x, one), tex.wrap_u, tex.wmask, tex.w), 2);
      __m256i ya = _mm256_mullo_epi32(AddressAvx(y, tex.wrap_v, tex.hmask, tex.h), pitch);
      __m256i yb = _mm256_mullo_epi32(AddressAvx(_mm256_add_epi32(y, one), tex.wrap_v, tex.hmask, tex.h), pitch);
      if (ahead) fetch_ahead(_mm256_add_epi32(ya, xa));
      result = BilinearTexels(tex.bits, xa, xb, ya, yb, alpha_or, fxs, fys, Gather);
    }
    emit(i, result);
  }
}

// The span sampler's loop with the window read where the span's steps let
// some groups of eight pixels fit one (eight columns, kWindowRows rows): its
// lanes 0 and 7 hold the least and greatest positions only without
// perspective, and a picture shrunk or turned further never fits.
template <class Emit>
__attribute__((always_inline)) inline void SampleSpanGroups(const SpanTexture& tex, const SpanCoords& c, int x0, int n,
                                                            Emit emit) {
  const float step_s = c.ub * static_cast<float>(tex.w), step_t = c.vb * static_cast<float>(tex.h);
  const float rows = static_cast<float>(kWindowRows);
  if (tex.linear && !c.perspective && step_s * 7.0f < 8.0f && step_s * 7.0f > -8.0f && step_t * 7.0f < rows &&
      step_t * 7.0f > -rows)
    SampleSpanLoop<true>(tex, c, x0, n, emit);
  else
    SampleSpanLoop<false>(tex, c, x0, n, emit);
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

// SampleDiffuseBlendSpanAvx2's steps after the sampling: each pixel's
// diffuse colour with DiffuseAt's float steps (no perspective), the texel
// times it channel by channel (MultiplyPixels), blended onto dst + i.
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
    // Channels a, r, g, b rounded as DiffuseAt rounds them (max and min keep
    // NaN at 0), then put together as pixels.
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
  __m256 row[4], step[4];
  __m256i dor;
  std::uint32_t* dst;
  int x0, n;
};

}  // namespace

bool SampleDiffuseBlendSpanAvx2(const SpanTexture& tex, const SpanCoords& c, const SpanDiffuse& diffuse, int x0, int n,
                                std::uint32_t* dst) {
  if (c.perspective || (c.vb == 0.0f && RowSpanSampling())) return false;
  SampleSpanGroups(tex, c, x0, n, DiffuseBlendEmit(diffuse, x0, dst, n));
  return true;
}

bool SampleBlendPairAvx2(const SpanTexture& tex, const SpanCoords& left, const SpanCoords& right, int split, int x0,
                         int n, const SpanBlend& blend, std::uint32_t* dst) {
  if (left.perspective || right.perspective || (RowSpanSampling() && (left.vb == 0.0f || right.vb == 0.0f)))
    return false;
  SampleSpanLoop<false, BlendEmit, true>(tex, left, x0, n, BlendEmit(blend, dst, n), right, split);
  return true;
}

}  // namespace platform::raster_simd
#endif
