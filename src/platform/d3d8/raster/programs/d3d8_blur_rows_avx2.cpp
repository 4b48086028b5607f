// The blur taps blended onto the target, eight pixels at a time (AVX2). The
// bytes are those of BlurTapsRowAvx2 (d3d8_program_rows_avx2.cpp, where the
// integer sum's error bound is worked out) followed by the row blend.
#include "platform/d3d8/raster/d3d8_texel_avx2.h"
#include "platform/d3d8/raster/programs/d3d8_blur_rows.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::raster_simd {
namespace {

// The program's float steps for eight pixels: the taps in order, each texel
// c / 255 times its weight, clamped to [0, 1], times 255, plus 0.5,
// truncated. Pixels j..j+7 as bytes, in order. Out of line: the loops call
// it for few groups, and keep its weights out of their registers.
__attribute__((noinline)) __m256i FloatEight(const std::uint32_t* const rows[4], const float weights[4][4], int j) {
  __m256 w[4];
  for (int s = 0; s < 4; ++s) {
    const __m128 ws = _mm_loadu_ps(weights[s]);
    w[s] = _mm256_set_m128(ws, ws);
  }
  const __m256 k = _mm256_set1_ps(1.0f / 255.0f);
  __m256i two[4];
  for (int p = 0; p < 4; ++p) {
    __m256 acc = _mm256_setzero_ps();
    for (int s = 0; s < 4; ++s) {
      const __m128i texels = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[s] + j + 2 * p));
      const __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(texels)), k);
      acc = _mm256_add_ps(_mm256_mul_ps(t, w[s]), acc);
    }
    acc = _mm256_min_ps(_mm256_max_ps(acc, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    two[p] = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(acc, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
  }
  // Lane 0 holds pixels j, j+2, j+4, j+6 and lane 1 the others.
  const __m256i bytes =
      _mm256_packus_epi16(_mm256_packs_epi32(two[0], two[1]), _mm256_packs_epi32(two[2], two[3]));
  return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// The integer form (see BlurTapsInteger): W = round(w 2^N) per tap and
// channel, and a margin M such that a sum T = I + 2^(N-1) whose fraction
// lies in [M, 2^N - M) gives the byte floor(T / 2^N). Here the margin is
// added in too, U = T + M: then the test is (U mod 2^N) >= 2M and the byte
// floor(U / 2^N). Each channel has a margin of its own, and its rounding
// part is bounded closer than there: with every texel channel c_s in
// [0, 255], I - 2^N S = sum of c_s (W_s - w_s 2^N) lies between -255 times
// the sum of the weights rounded down (by how much) and 255 times the sum
// of those rounded up, so 255 times the larger of the two bounds it.
struct IntegerTaps {
  bool usable = false;
  bool over = false;  // a sum may pass 255 (then the bytes saturate)
  int shift = 0;
  __m256i w01{}, w23{};  // one pixel's channels, taps 0 and 1 (2 and 3) side by side, in both lanes
  __m256i offset{}, twice_margin{}, mask{};  // offset and margin per channel, in both lanes

  void Set(const float weights[4][4]) {
    const BlurTapIntegers f = MakeBlurTapIntegers(weights);
    usable = f.usable;
    over = f.over;
    shift = f.shift;
    if (!usable) return;
    w01 = raster_simd::PairedWeights(f.w, 0, 1);
    w23 = raster_simd::PairedWeights(f.w, 2, 3);
    auto both = [](const std::int32_t (&v)[4]) {
      return _mm256_setr_epi32(v[0], v[1], v[2], v[3], v[0], v[1], v[2], v[3]);
    };
    offset = both(f.offset);
    twice_margin = both(f.twice_margin);
    mask = _mm256_set1_epi32(static_cast<int>((1u << shift) - 1u));
  }
};

// Pixels j..j+7 as 16-bit channels, pixels 0, 1 | 4, 5 into *p01 and 2, 3 |
// 6, 7 into *p23 (each at most 32767): false when a channel lies too near a
// rounding step for the integer sum (then the float steps decide).
inline bool IntegerSixteen(const IntegerTaps& it, const std::uint32_t* const rows[4], int j, __m128i shift,
                           __m256i* p01, __m256i* p23) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[0] + j));
  const __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[1] + j));
  const __m256i t2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2] + j));
  const __m256i t3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[3] + j));
  // Bytes of two taps side by side: pixels 0, 1 | 4, 5 and 2, 3 | 6, 7.
  const __m256i a = _mm256_unpacklo_epi8(t0, t1), b = _mm256_unpackhi_epi8(t0, t1);
  const __m256i c = _mm256_unpacklo_epi8(t2, t3), d = _mm256_unpackhi_epi8(t2, t3);
  // Widened, one pixel a lane: 0 | 4, 1 | 5, 2 | 6, 3 | 7.
  auto sum = [&](__m256i x, __m256i y) {
    return _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(x, it.w01), _mm256_madd_epi16(y, it.w23)),
                            it.offset);
  };
  const __m256i u0 = sum(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(c, zero));
  const __m256i u1 = sum(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(c, zero));
  const __m256i u2 = sum(_mm256_unpacklo_epi8(b, zero), _mm256_unpacklo_epi8(d, zero));
  const __m256i u3 = sum(_mm256_unpackhi_epi8(b, zero), _mm256_unpackhi_epi8(d, zero));
  // Near a step where the least fraction of the four is below 2M (the
  // fractions and 2M lie below 2^N <= 2^24: the unsigned least is the least).
  auto fraction = [&](__m256i u) { return _mm256_and_si256(u, it.mask); };
  const __m256i least = _mm256_min_epu32(_mm256_min_epu32(fraction(u0), fraction(u1)),
                                         _mm256_min_epu32(fraction(u2), fraction(u3)));
  const __m256i any = _mm256_cmpgt_epi32(it.twice_margin, least);
  if (!_mm256_testz_si256(any, any)) return false;
  *p01 = _mm256_packs_epi32(_mm256_srl_epi32(u0, shift), _mm256_srl_epi32(u1, shift));
  *p23 = _mm256_packs_epi32(_mm256_srl_epi32(u2, shift), _mm256_srl_epi32(u3, shift));
  return true;
}

// Pixels j..j+7 as bytes, in order: false when a channel lies too near a
// rounding step for the integer sum (then the float steps decide).
inline bool IntegerEight(const IntegerTaps& it, const std::uint32_t* const rows[4], int j, __m128i shift,
                         __m256i* out) {
  __m256i p01, p23;
  if (!IntegerSixteen(it, rows, j, shift, &p01, &p23)) return false;
  *out = _mm256_packus_epi16(p01, p23);  // 0 1 2 3 | 4 5 6 7
  return true;
}

// The run onto dst, replacing (ONE, ZERO) or adding with saturation (ONE,
// ONE). The taps and rows are the caller's locals, so that the loop keeps
// them in registers.
template <bool kAdd>
void BlendRun(const IntegerTaps it, const std::uint32_t* const in[4], const float (*w)[4], int n, std::uint32_t* dst,
              std::uint32_t dst_or) {
  const std::uint32_t* const rows[4] = {in[0], in[1], in[2], in[3]};
  const __m128i shift = _mm_cvtsi32_si128(it.shift);
  const __m256i vor = _mm256_set1_epi32(static_cast<int>(dst_or));
  auto put = [&](__m256i bytes, __m256i target) {
    return kAdd ? _mm256_adds_epu8(bytes, _mm256_or_si256(target, vor)) : _mm256_or_si256(bytes, vor);
  };
  int i = 0;
  if (it.usable) {
    for (; i + 8 <= n; i += 8) {
      __m256i bytes;
      if (!IntegerEight(it, rows, i, shift, &bytes)) bytes = FloatEight(rows, w, i);
      auto* p = reinterpret_cast<__m256i*>(dst + i);
      _mm256_storeu_si256(p, put(bytes, kAdd ? _mm256_loadu_si256(p) : bytes));
    }
  } else {
    for (; i + 8 <= n; i += 8) {
      auto* p = reinterpret_cast<__m256i*>(dst + i);
      const __m256i bytes = FloatEight(rows, w, i);
      _mm256_storeu_si256(p, put(bytes, kAdd ? _mm256_loadu_si256(p) : bytes));
    }
  }
  if (i < n) {
    // The last pixels through a row of eight: masked reads and writes, so
    // nothing past the rows or the run is touched.
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    alignas(32) std::uint32_t texels[4][8];
    const std::uint32_t* tail[4];
    for (int s = 0; s < 4; ++s) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(texels[s]),
                         _mm256_maskload_epi32(reinterpret_cast<const int*>(rows[s] + i), mask));
      tail[s] = texels[s];
    }
    __m256i bytes;
    if (!it.usable || !IntegerEight(it, tail, 0, shift, &bytes)) bytes = FloatEight(tail, w, 0);
    auto* p = reinterpret_cast<int*>(dst + i);
    _mm256_maskstore_epi32(p, mask, put(bytes, kAdd ? _mm256_maskload_epi32(p, mask) : bytes));
  }
}

// A pass's quad as the row of all quads keeps it: its weights and integer
// form, made again when the weights change.
struct PassQuad {
  IntegerTaps taps;
  float weights[4][4] = {};
  bool set = false;
};

// Each quad's bytes for pixels j..j+7 summed into 16-bit lanes (pixels 0, 1 |
// 4, 5 and 2, 3 | 6, 7), onto acc01 and acc23 where a quad adds, afresh where
// it replaces. A quad's bytes are those of BlendRun: the integer sum, or the
// float steps near a rounding step, saturated to 255.
void PassEight(const PassQuad* kept, const BlurPassTaps* quads, int count, const std::uint32_t* const* rows, int j,
               __m256i* acc01, __m256i* acc23) {
  const __m256i zero = _mm256_setzero_si256(), k255 = _mm256_set1_epi16(255);
  __m256i a01 = *acc01, a23 = *acc23;
  for (int q = 0; q < count; ++q) {
    const IntegerTaps& it = kept[q].taps;
    const std::uint32_t* const* r = rows + 4 * q;
    __m256i p01, p23;
    if (!it.usable || !IntegerSixteen(it, r, j, _mm_cvtsi32_si128(it.shift), &p01, &p23)) {
      const __m256i bytes = FloatEight(r, kept[q].weights, j);
      p01 = _mm256_unpacklo_epi8(bytes, zero);
      p23 = _mm256_unpackhi_epi8(bytes, zero);
    } else if (it.over) {
      p01 = _mm256_min_epi16(p01, k255);
      p23 = _mm256_min_epi16(p23, k255);
    }
    if (quads[q].add) {
      a01 = _mm256_add_epi16(a01, p01);
      a23 = _mm256_add_epi16(a23, p23);
    } else {
      a01 = p01;
      a23 = p23;
    }
  }
  *acc01 = a01;
  *acc23 = a23;
}

// One quad's bytes for `groups` groups of eight pixels onto the sums acc (two
// vectors a group, as PassEight lays them out). The taps and rows are the
// caller's locals, so that the loop keeps them in registers.
template <bool kAdd, bool kOver>
void PassQuadRun(const IntegerTaps it, const std::uint32_t* const in[4], const float (*w)[4], int groups,
                 __m256i* acc) {
  const std::uint32_t* const rows[4] = {in[0], in[1], in[2], in[3]};
  const __m128i shift = _mm_cvtsi32_si128(it.shift);
  const __m256i zero = _mm256_setzero_si256(), k255 = _mm256_set1_epi16(255);
  auto put = [&](int g, __m256i p01, __m256i p23) {
    if constexpr (kAdd) {
      acc[2 * g] = _mm256_add_epi16(acc[2 * g], p01);
      acc[2 * g + 1] = _mm256_add_epi16(acc[2 * g + 1], p23);
    } else {
      acc[2 * g] = p01;
      acc[2 * g + 1] = p23;
    }
  };
  auto floats = [&](int g) {
    const __m256i bytes = FloatEight(rows, w, 8 * g);
    put(g, _mm256_unpacklo_epi8(bytes, zero), _mm256_unpackhi_epi8(bytes, zero));
  };
  if (!it.usable) {
    for (int g = 0; g < groups; ++g) floats(g);
    return;
  }
  for (int g = 0; g < groups; ++g) {
    __m256i p01, p23;
    if (!IntegerSixteen(it, rows, 8 * g, shift, &p01, &p23)) {
      floats(g);
      continue;
    }
    if constexpr (kOver) {
      p01 = _mm256_min_epi16(p01, k255);
      p23 = _mm256_min_epi16(p23, k255);
    }
    put(g, p01, p23);
  }
}

// Two quads that both add and whose sums stay within 255 (a Gaussian's
// quads are such), over `groups` groups onto acc together: each quad's bytes
// as PassQuadRun makes them, their sum added to acc once.
void PassPairRun(const IntegerTaps a, const std::uint32_t* const in_a[4], const float (*w_a)[4], const IntegerTaps b,
                 const std::uint32_t* const in_b[4], const float (*w_b)[4], int groups, __m256i* acc) {
  const std::uint32_t* const rows_a[4] = {in_a[0], in_a[1], in_a[2], in_a[3]};
  const std::uint32_t* const rows_b[4] = {in_b[0], in_b[1], in_b[2], in_b[3]};
  const __m128i shift_a = _mm_cvtsi32_si128(a.shift), shift_b = _mm_cvtsi32_si128(b.shift);
  const __m256i zero = _mm256_setzero_si256();
  auto quad = [&](const IntegerTaps& it, const std::uint32_t* const* rows, const float (*w)[4], __m128i shift, int g,
                  __m256i* p01, __m256i* p23) __attribute__((always_inline)) {
    if (!IntegerSixteen(it, rows, 8 * g, shift, p01, p23)) {
      const __m256i bytes = FloatEight(rows, w, 8 * g);
      *p01 = _mm256_unpacklo_epi8(bytes, zero);
      *p23 = _mm256_unpackhi_epi8(bytes, zero);
    }
  };
  for (int g = 0; g < groups; ++g) {
    __m256i p01, p23, q01, q23;
    quad(a, rows_a, w_a, shift_a, g, &p01, &p23);
    quad(b, rows_b, w_b, shift_b, g, &q01, &q23);
    acc[2 * g] = _mm256_add_epi16(acc[2 * g], _mm256_add_epi16(p01, q01));
    acc[2 * g + 1] = _mm256_add_epi16(acc[2 * g + 1], _mm256_add_epi16(p23, q23));
  }
}

}  // namespace

BlurTapIntegers MakeBlurTapIntegers(const float weights[4][4]) {
  BlurTapIntegers f;
  const int n = TapWeightBits(weights);
  const double scale = static_cast<double>(1 << n);
  double margins[4];
  for (int c = 0; c < 4; ++c) {
    double sum = 0.0, up = 0.0, down = 0.0;
    for (int s = 0; s < 4; ++s) {
      const double scaled = static_cast<double>(weights[s][c]) * scale;  // exact
      const double rounded = std::nearbyint(scaled);
      f.w[s][c] = static_cast<std::int16_t>(rounded);
      if (rounded > scaled)
        up += rounded - scaled;
      else
        down += scaled - rounded;
      sum += weights[s][c];
    }
    const double e1 = 9.0 * 0x1p-24 * (255.0 * sum * (1.0 + 1e-9) + 1.0) * scale;
    margins[c] = std::floor(e1 + 255.0 * std::max(up, down)) + 2.0;
    if (!(2.0 * margins[c] < scale)) return BlurTapIntegers();
  }
  f.shift = n;
  for (int c = 0; c < 4; ++c) {
    double top = (1 << (n - 1)) + margins[c];
    for (int s = 0; s < 4; ++s) top += 255.0 * f.w[s][c];
    f.over = f.over || top >= 256.0 * scale;
    f.offset[c] = (1 << (n - 1)) + static_cast<int>(margins[c]);
    f.twice_margin[c] = static_cast<int>(2.0 * margins[c]);
  }
  f.usable = true;
  return f;
}

void BlurTapsFloatEightAvx2(const std::uint32_t* const rows[4], const float weights[4][4], int j,
                            std::uint32_t out[8]) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), FloatEight(rows, weights, j));
}

void BlurPassRowAvx2(const BlurPassTaps* quads, int count, int n, std::uint32_t* dst, std::uint32_t dst_or) {
  // Made on a thread's first use (most threads never draw).
  struct KeptQuads {
    PassQuad* quads = nullptr;
    ~KeptQuads() { delete[] quads; }
  };
  thread_local KeptQuads set;
  if (set.quads == nullptr) set.quads = new PassQuad[kMaxBlurPassQuads];
  PassQuad* const kept = set.quads;
  // The rows as one array: quad q's stage s at 4 q + s.
  const std::uint32_t* rows[4 * kMaxBlurPassQuads];
  for (int q = 0; q < count; ++q) {
    PassQuad& k = kept[q];
    if (!k.set || std::memcmp(k.weights, quads[q].weights, sizeof(k.weights)) != 0) {
      std::memcpy(k.weights, quads[q].weights, sizeof(k.weights));
      k.taps.Set(k.weights);
      k.set = true;
    }
    for (int s = 0; s < 4; ++s) rows[4 * q + s] = quads[q].rows[s];
  }
  const __m256i zero = _mm256_setzero_si256();
  const __m256i vor = _mm256_set1_epi32(static_cast<int>(dst_or));
  const bool onto = quads[0].add;  // the first quad adds to what the target holds
  // Pieces of up to 256 pixels: each quad runs along the piece, its sums
  // kept in acc (in the cache) until the piece is written.
  constexpr int kPieceGroups = 32;
  alignas(32) __m256i acc[2 * kPieceGroups];
  int i = 0;
  while (i + 8 <= n) {
    const int groups = (n - i) / 8 < kPieceGroups ? (n - i) / 8 : kPieceGroups;
    if (onto)
      for (int g = 0; g < groups; ++g) {
        const __m256i d =
            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i + 8 * g)), vor);
        acc[2 * g] = _mm256_unpacklo_epi8(d, zero);
        acc[2 * g + 1] = _mm256_unpackhi_epi8(d, zero);
      }
    auto pairs = [&](int q) {
      return q + 1 < count && quads[q].add && quads[q + 1].add && kept[q].taps.usable && kept[q + 1].taps.usable &&
             !kept[q].taps.over && !kept[q + 1].taps.over;
    };
    for (int q = 0; q < count; ++q) {
      const PassQuad& k = kept[q];
      const std::uint32_t* r[4];
      for (int s = 0; s < 4; ++s) r[s] = rows[4 * q + s] + i;
      if (pairs(q)) {
        const PassQuad& k2 = kept[q + 1];
        const std::uint32_t* r2[4];
        for (int s = 0; s < 4; ++s) r2[s] = rows[4 * (q + 1) + s] + i;
        PassPairRun(k.taps, r, k.weights, k2.taps, r2, k2.weights, groups, acc);
        ++q;
      } else if (quads[q].add)
        k.taps.over ? PassQuadRun<true, true>(k.taps, r, k.weights, groups, acc)
                    : PassQuadRun<true, false>(k.taps, r, k.weights, groups, acc);
      else
        k.taps.over ? PassQuadRun<false, true>(k.taps, r, k.weights, groups, acc)
                    : PassQuadRun<false, false>(k.taps, r, k.weights, groups, acc);
    }
    for (int g = 0; g < groups; ++g)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 8 * g),
                          _mm256_or_si256(_mm256_packus_epi16(acc[2 * g], acc[2 * g + 1]), vor));
    i += 8 * groups;
  }
  if (i < n) {
    // The last pixels through a row of eight: masked reads and writes, so
    // nothing past the rows or the run is touched.
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    alignas(32) std::uint32_t texels[4 * kMaxBlurPassQuads][8];
    const std::uint32_t* tail[4 * kMaxBlurPassQuads];
    for (int k = 0; k < 4 * count; ++k) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(texels[k]),
                         _mm256_maskload_epi32(reinterpret_cast<const int*>(rows[k] + i), mask));
      tail[k] = texels[k];
    }
    auto* p = reinterpret_cast<int*>(dst + i);
    __m256i acc01 = zero, acc23 = zero;
    if (onto) {
      const __m256i d = _mm256_or_si256(_mm256_maskload_epi32(p, mask), vor);
      acc01 = _mm256_unpacklo_epi8(d, zero);
      acc23 = _mm256_unpackhi_epi8(d, zero);
    }
    PassEight(kept, quads, count, tail, 0, &acc01, &acc23);
    _mm256_maskstore_epi32(p, mask, _mm256_or_si256(_mm256_packus_epi16(acc01, acc23), vor));
  }
}

void BlurTapsBlendRowAvx2(const std::uint32_t* const rows[4], const float weights[4][4], int n, std::uint32_t* dst,
                          bool add, std::uint32_t dst_or) {
  // The integer form's set-up, kept while the weights stay (every row of a draw).
  thread_local float kept_weights[4][4] = {};
  thread_local IntegerTaps taps;
  thread_local bool set = false;
  if (!set || std::memcmp(kept_weights, weights, sizeof(kept_weights)) != 0) {
    std::memcpy(kept_weights, weights, sizeof(kept_weights));
    taps.Set(kept_weights);
    set = true;
  }
  if (add)
    BlendRun<true>(taps, rows, weights, n, dst, dst_or);
  else
    BlendRun<false>(taps, rows, weights, n, dst, dst_or);
}

}  // namespace platform::raster_simd
#endif
