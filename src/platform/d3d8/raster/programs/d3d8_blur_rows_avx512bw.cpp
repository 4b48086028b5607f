// A blur pass's quads over a row with 512-bit registers: sixteen pixels a
// step, byte for byte BlurPassRowAvx2 (the same integer sums and margins per
// 128-bit lane, the same float steps near a rounding step). Built for
// AVX-512BW; chosen only where the processor has it.
#include "platform/d3d8/raster/programs/d3d8_blur_rows.h"

#if defined(__AVX512BW__)
#include <immintrin.h>

#include <cstring>

#include "platform/d3d8/raster/d3d8_texel_avx2.h"

namespace platform::raster_simd {
namespace {

// The unsigned least and the right shift of 32-bit lanes, through their
// masked forms under a full mask (the same instructions), as the broadcasts
// below: the plain forms take an undefined register that the compiler warns
// of.
inline __m512i Min32(__m512i a, __m512i b) { return _mm512_maskz_min_epu32(0xFFFF, a, b); }
inline __m512i Shift32(__m512i a, __m128i count) { return _mm512_maskz_srl_epi32(0xFFFF, a, count); }

// A quad's integer form in 512-bit registers, every 128-bit lane alike.
struct Taps16 {
  bool usable = false;
  bool over = false;
  __m128i shift{};
  __m512i w01{}, w23{}, offset{}, twice_margin{}, mask{};

  void Set(const float weights[4][4]) {
    const BlurTapIntegers f = MakeBlurTapIntegers(weights);
    usable = f.usable;
    over = f.over;
    if (!usable) return;
    shift = _mm_cvtsi32_si128(f.shift);
    w01 = _mm512_maskz_broadcast_i64x4(0xFF, PairedWeights(f.w, 0, 1));
    w23 = _mm512_maskz_broadcast_i64x4(0xFF, PairedWeights(f.w, 2, 3));
    auto lanes = [](const std::int32_t (&v)[4]) {
      return _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)));
    };
    offset = lanes(f.offset);
    twice_margin = lanes(f.twice_margin);
    mask = _mm512_set1_epi32(static_cast<int>((1u << f.shift) - 1u));
  }
};

// A pass's quad as the row of all quads keeps it: its weights and integer
// form, made again when the weights change.
struct PassQuad16 {
  Taps16 taps;
  float weights[4][4] = {};
  bool set = false;
};

// The float steps' bytes for the halves (eight pixels each) of pixels
// j..j+15 that `near` marks (lanes 0..7 for pixels 0..7, 8..15 for 8..15),
// into *p01 and *p23 as Group16 lays them out. Out of line: few groups call
// it, and the loops keep their registers.
__attribute__((noinline, cold)) void FloatHalves(const std::uint32_t* const rows[4], const float (*w)[4], int j,
                                                 __mmask16 near, __m512i* p01, __m512i* p23) {
  const __m512i zero = _mm512_setzero_si512();
  for (int half = 0; half < 2; ++half) {
    if ((near >> (8 * half) & 0xFF) == 0) continue;
    alignas(32) std::uint32_t bytes[8];
    BlurTapsFloatEightAvx2(rows, w, j + 8 * half, bytes);
    // In both halves; the half's lanes are taken.
    const __m512i v =
        _mm512_maskz_broadcast_i64x4(0xFF, _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes)));
    const auto lanes = static_cast<__mmask32>(0xFFFFu) << (16 * half);
    *p01 = _mm512_mask_mov_epi16(*p01, lanes, _mm512_unpacklo_epi8(v, zero));
    *p23 = _mm512_mask_mov_epi16(*p23, lanes, _mm512_unpackhi_epi8(v, zero));
  }
}

// Pixels j..j+15 of usable taps as 16-bit channels, in each 128-bit lane its
// pixels 0, 1 into *p01 and 2, 3 into *p23: the integer sum, or the float
// steps for a half (eight pixels) where one of its channels lies too near a
// rounding step. Not saturated to 255.
__attribute__((always_inline)) inline void Group16(const Taps16& it, const std::uint32_t* const rows[4],
                                                   const float (*w)[4], int j, __m512i* p01, __m512i* p23) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i t0 = _mm512_loadu_si512(rows[0] + j), t1 = _mm512_loadu_si512(rows[1] + j);
  const __m512i t2 = _mm512_loadu_si512(rows[2] + j), t3 = _mm512_loadu_si512(rows[3] + j);
  const __m512i a = _mm512_unpacklo_epi8(t0, t1), b = _mm512_unpackhi_epi8(t0, t1);
  const __m512i c = _mm512_unpacklo_epi8(t2, t3), d = _mm512_unpackhi_epi8(t2, t3);
  auto sum = [&](__m512i x, __m512i y) {
    return _mm512_add_epi32(_mm512_add_epi32(_mm512_madd_epi16(x, it.w01), _mm512_madd_epi16(y, it.w23)),
                            it.offset);
  };
  const __m512i u0 = sum(_mm512_unpacklo_epi8(a, zero), _mm512_unpacklo_epi8(c, zero));
  const __m512i u1 = sum(_mm512_unpackhi_epi8(a, zero), _mm512_unpackhi_epi8(c, zero));
  const __m512i u2 = sum(_mm512_unpacklo_epi8(b, zero), _mm512_unpacklo_epi8(d, zero));
  const __m512i u3 = sum(_mm512_unpackhi_epi8(b, zero), _mm512_unpackhi_epi8(d, zero));
  auto fraction = [&](__m512i u) { return _mm512_and_si512(u, it.mask); };
  const __m512i least = Min32(Min32(fraction(u0), fraction(u1)), Min32(fraction(u2), fraction(u3)));
  *p01 = _mm512_packs_epi32(Shift32(u0, it.shift), Shift32(u1, it.shift));
  *p23 = _mm512_packs_epi32(Shift32(u2, it.shift), Shift32(u3, it.shift));
  const __mmask16 near = _mm512_cmpgt_epi32_mask(it.twice_margin, least);
  if (near != 0) FloatHalves(rows, w, j, near, p01, p23);
}

// Pixels j..j+15 through the float steps alone (taps with no integer form).
inline void FloatGroup16(const std::uint32_t* const rows[4], const float (*w)[4], int j, __m512i* p01,
                         __m512i* p23) {
  *p01 = *p23 = _mm512_setzero_si512();
  FloatHalves(rows, w, j, 0xFFFF, p01, p23);
}

// One quad's bytes for `groups` groups of sixteen pixels onto the sums acc
// (two vectors a group, as Group16 lays them out). The taps and rows are the
// caller's locals, so that the loop keeps them in registers.
template <bool kAdd, bool kOver>
void PassQuadRun16(const Taps16 it, const std::uint32_t* const in[4], const float (*w)[4], int groups,
                   __m512i* acc) {
  const std::uint32_t* const rows[4] = {in[0], in[1], in[2], in[3]};
  const __m512i k255 = _mm512_set1_epi16(255);
  for (int g = 0; g < groups; ++g) {
    __m512i p01, p23;
    if (it.usable)
      Group16(it, rows, w, 16 * g, &p01, &p23);
    else
      FloatGroup16(rows, w, 16 * g, &p01, &p23);
    if constexpr (kOver) {
      p01 = _mm512_min_epi16(p01, k255);
      p23 = _mm512_min_epi16(p23, k255);
    }
    if constexpr (kAdd) {
      acc[2 * g] = _mm512_add_epi16(acc[2 * g], p01);
      acc[2 * g + 1] = _mm512_add_epi16(acc[2 * g + 1], p23);
    } else {
      acc[2 * g] = p01;
      acc[2 * g + 1] = p23;
    }
  }
}

// Two quads with integer forms that both add and whose sums stay within 255
// (a Gaussian's quads are such), over `groups` groups onto acc together: each
// quad's bytes as PassQuadRun16 makes them, their sum added to acc once.
void PassPairRun16(const Taps16 a, const std::uint32_t* const in_a[4], const float (*w_a)[4], const Taps16 b,
                   const std::uint32_t* const in_b[4], const float (*w_b)[4], int groups, __m512i* acc) {
  const std::uint32_t* const rows_a[4] = {in_a[0], in_a[1], in_a[2], in_a[3]};
  const std::uint32_t* const rows_b[4] = {in_b[0], in_b[1], in_b[2], in_b[3]};
  for (int g = 0; g < groups; ++g) {
    __m512i p01, p23, q01, q23;
    Group16(a, rows_a, w_a, 16 * g, &p01, &p23);
    Group16(b, rows_b, w_b, 16 * g, &q01, &q23);
    acc[2 * g] = _mm512_add_epi16(acc[2 * g], _mm512_add_epi16(p01, q01));
    acc[2 * g + 1] = _mm512_add_epi16(acc[2 * g + 1], _mm512_add_epi16(p23, q23));
  }
}

void PassQuadRun16(const PassQuad16& k, bool add, const std::uint32_t* const rows[4], int groups, __m512i* acc) {
  const bool over = k.taps.over;
  if (add)
    over ? PassQuadRun16<true, true>(k.taps, rows, k.weights, groups, acc)
         : PassQuadRun16<true, false>(k.taps, rows, k.weights, groups, acc);
  else
    over ? PassQuadRun16<false, true>(k.taps, rows, k.weights, groups, acc)
         : PassQuadRun16<false, false>(k.taps, rows, k.weights, groups, acc);
}

}  // namespace

void BlurPassRowAvx512(const BlurPassTaps* quads, int count, int n, std::uint32_t* dst, std::uint32_t dst_or) {
  // Made on a thread's first use (most threads never draw).
  struct KeptQuads {
    PassQuad16* quads = nullptr;
    ~KeptQuads() { delete[] quads; }
  };
  thread_local KeptQuads set;
  if (set.quads == nullptr) set.quads = new PassQuad16[kMaxBlurPassQuads];
  PassQuad16* const kept = set.quads;
  for (int q = 0; q < count; ++q) {
    PassQuad16& k = kept[q];
    if (!k.set || std::memcmp(k.weights, quads[q].weights, sizeof(k.weights)) != 0) {
      std::memcpy(k.weights, quads[q].weights, sizeof(k.weights));
      k.taps.Set(k.weights);
      k.set = true;
    }
  }
  const __m512i zero = _mm512_setzero_si512();
  const __m512i vor = _mm512_set1_epi32(static_cast<int>(dst_or));
  const bool onto = quads[0].add;  // the first quad adds to what the target holds
  // Pieces of up to 256 pixels: each quad runs along the piece, its sums
  // kept in acc (in the cache) until the piece is written.
  constexpr int kPieceGroups = 16;
  alignas(64) __m512i acc[2 * kPieceGroups];
  int i = 0;
  while (i + 16 <= n) {
    const int groups = (n - i) / 16 < kPieceGroups ? (n - i) / 16 : kPieceGroups;
    if (onto)
      for (int g = 0; g < groups; ++g) {
        const __m512i d = _mm512_or_si512(_mm512_loadu_si512(dst + i + 16 * g), vor);
        acc[2 * g] = _mm512_unpacklo_epi8(d, zero);
        acc[2 * g + 1] = _mm512_unpackhi_epi8(d, zero);
      }
    for (int q = 0; q < count; ++q) {
      const std::uint32_t* r[4];
      for (int s = 0; s < 4; ++s) r[s] = quads[q].rows[s] + i;
      if (q + 1 < count && quads[q].add && quads[q + 1].add && kept[q].taps.usable && kept[q + 1].taps.usable &&
          !kept[q].taps.over && !kept[q + 1].taps.over) {
        const std::uint32_t* r2[4];
        for (int s = 0; s < 4; ++s) r2[s] = quads[q + 1].rows[s] + i;
        PassPairRun16(kept[q].taps, r, kept[q].weights, kept[q + 1].taps, r2, kept[q + 1].weights, groups, acc);
        ++q;
      } else {
        PassQuadRun16(kept[q], quads[q].add, r, groups, acc);
      }
    }
    for (int g = 0; g < groups; ++g)
      _mm512_storeu_si512(dst + i + 16 * g, _mm512_or_si512(_mm512_packus_epi16(acc[2 * g], acc[2 * g + 1]), vor));
    i += 16 * groups;
  }
  if (i < n) {
    // The last pixels as one group, each quad's rows through a copy: masked
    // reads and writes, so nothing past the rows or the run is touched.
    const auto lanes = static_cast<__mmask16>((1u << (n - i)) - 1u);
    auto* p = dst + i;
    if (onto) {
      const __m512i d = _mm512_or_si512(_mm512_maskz_loadu_epi32(lanes, p), vor);
      acc[0] = _mm512_unpacklo_epi8(d, zero);
      acc[1] = _mm512_unpackhi_epi8(d, zero);
    }
    alignas(64) std::uint32_t texels[4][16];
    for (int q = 0; q < count; ++q) {
      const std::uint32_t* tail[4];
      for (int s = 0; s < 4; ++s) {
        _mm512_store_si512(texels[s], _mm512_maskz_loadu_epi32(lanes, quads[q].rows[s] + i));
        tail[s] = texels[s];
      }
      PassQuadRun16(kept[q], quads[q].add, tail, 1, acc);
    }
    _mm512_mask_storeu_epi32(p, lanes, _mm512_or_si512(_mm512_packus_epi16(acc[0], acc[1]), vor));
  }
}

}  // namespace platform::raster_simd
#endif
