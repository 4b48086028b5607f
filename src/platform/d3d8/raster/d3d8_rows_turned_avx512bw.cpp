// The short rows of thin turned quads (SampleBlendRowsAvx2's rows) with
// 512-bit registers: each step of sixteen lanes takes the next pixels of the
// rows in turn, the rest of one row (sixteen at most) and, where that row
// ends inside the step, the first pixels of the next row in the lanes after
// it. Rows of a few dozen pixels then leave few lanes empty. Each
// pixel's bytes are those of the AVX2 pass (the same float steps and
// roundings for its place, the same texels, bilinear blend, diffuse colour
// and blend). Built for AVX-512BW; chosen only where the processor has it.
#include "platform/d3d8/raster/d3d8_rasterizer_simd.h"

#if defined(__AVX512BW__)
// GCC 12 takes the undefined first operand its own 512-bit intrinsics pass
// to their built-ins for a read of an uninitialised value.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "platform/d3d8/raster/d3d8_texel_avx512.h"

namespace platform::raster_simd {
namespace {

// A step's lanes as far as their texels: each lane's four texels and their
// fractions, its place along the row and its side, and where each piece's
// pixels lie (the first piece's from lane 0, the second's after them). Over
// a clamped picture (kPairs) the texels are not read yet: the step keeps the
// offsets of its pairs and the lanes past each edge, and is read as it is
// blended.
struct Step {
  __m512i c00, c10, c01, c11, fxs, fys;
  __m512 fx;
  __mmask16 lanes, second, on_right;  // second: the lanes of the second piece
  __mmask16 left, right, above, under;  // kPairs: the lanes past each edge
  const int* offsets;                   // kPairs: each lane's pair's, from the picture's first
  const PairRowSpan *ra, *rb;
  std::uint32_t *dst_a, *dst_b;
};

// dst + i moved back by `lanes` pixels (as an address only: the masked reads
// and writes touch only the piece's own pixels).
inline std::uint32_t* PieceDst(const PairRowSpan& r, int i, int lanes) {
  return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uintptr_t>(r.dst + i) -
                                          static_cast<std::uintptr_t>(lanes) * sizeof(std::uint32_t));
}

// Two scalars: lo in the lanes outside `second`, hi in those of it.
inline __m512i Split(__mmask16 second, int lo, int hi) {
  return _mm512_mask_set1_epi32(_mm512_set1_epi32(lo), second, hi);
}

// One pass of RowsLoop over its rows: the picture's and the blend's
// constants, held in registers throughout (every step below is inlined into
// the loop), and the pixels still to draw. kPairs: the picture is clamped
// and at least two texels each way, so that a pair of texels inside it lies
// next to every place.
template <bool kDiffuse, bool kWhite, bool kPairs>
struct TurnedRows {
  TurnedRows(const SpanTexture& t, const PairRowSpan* r, int n, const SpanBlend& b)
      : tex(t), rows(r), count(n), blend(b) {
    bilinear.Hide();
  }

  const SpanTexture tex;
  const PairRowSpan* const rows;
  const int count;
  const SpanBlend& blend;
  const __m512 wf = _mm512_set1_ps(static_cast<float>(tex.w)), hf = _mm512_set1_ps(static_cast<float>(tex.h));
  const __m512i pitch = _mm512_set1_epi32(tex.pitch);
  const __m512i alpha_or = _mm512_set1_epi32(static_cast<int>(tex.alpha_or));
  const __m512i or_words = _mm512_unpacklo_epi8(alpha_or, _mm512_setzero_si512());
  const __m512i one = _mm512_set1_epi32(1), k255 = _mm512_set1_epi32(255);
  const __m512i inner_x = _mm512_set1_epi32(tex.w - 2), inner_y = _mm512_set1_epi32(tex.h - 2);
  const __m512i dor = _mm512_set1_epi32(static_cast<int>(blend.dst_or));
  const __m512i mod = _mm512_unpacklo_epi8(_mm512_set1_epi32(static_cast<int>(blend.mod)), _mm512_setzero_si512());
  const __m512i lanes16 = Lanes16();
  // A row's coordinates are eight floats in a row (urow, ub, vrow, vb, each
  // for both sets): the first piece's as elements 0-7, the second's as 8-15.
  const __m512i second_set = _mm512_set1_epi32(8);
  // The diffuse colours' sixteen floats (crow, cstep): 0-15 and 16-31.
  const __m512i second_colour = _mm512_set1_epi32(16);
  const Bilinear16::OrForm or_form = Bilinear16::FormOf(tex.alpha_or);
  const __m512 wf256 = Mul16(wf, _mm512_set1_ps(256.0f)), hf256 = Mul16(hf, _mm512_set1_ps(256.0f));
  const __m512 below = _mm512_set1_ps(127.5f), far = _mm512_set1_ps(4.0e6f * 256.0f);
  const bool modulate = blend.modulate;
  Bilinear16 bilinear;
  // The pixels still to draw: row k's from `at` on, then the rows after it.
  int k = 0, at = 0;

  __attribute__((always_inline)) __m512i Mix(__m512i c00, __m512i c10, __m512i c01, __m512i c11, __m512i fxs,
                                             __m512i fys) {
    return bilinear.Or(or_form, alpha_or, c00, c10, c01, c11, fxs, fys);
  }

  // A step's pieces taken as far as their texels: the rows' and the
  // picture's reads, which the step before blends under. Each step's chain
  // of float steps, reads and blends is long, and a step has too many
  // instructions for the next one's to start beside it by themselves. The
  // pieces are taken without branches on where rows end (their lengths
  // change from row to row): a step that guessed wrong would be thrown away
  // with the one overlapping it.
  __attribute__((always_inline)) bool Fetch(Step* st, int* offsets) {
    if (k >= count) return false;
    // The first piece: the rest of row k, sixteen pixels at most.
    const PairRowSpan& ra = rows[k];
    const int ia = at, left = ra.n - at;
    const int take_a = left < 16 ? left : 16;
    const int ended = take_a == left;
    k += ended;
    at = (at + take_a) & (ended - 1);
    // The second: where row k ended with lanes to spare, the next row's
    // first pixels in them; else none (the first row standing in for it,
    // neither read nor written).
    const int two = ended & (take_a < 16) & (k < count);
    const PairRowSpan& rb = two ? rows[k] : ra;
    const int room = 16 - take_a;
    const int take_b = two ? (rb.n < room ? rb.n : room) : 0;
    const int ended_b = two & (take_b == rb.n);
    k += ended_b;
    at = two ? take_b & (ended_b - 1) : at;
    const unsigned first_bits = (1u << take_a) - 1u;
    const __mmask16 lanes = static_cast<__mmask16>((1u << (take_a + take_b)) - 1u);
    const __mmask16 second = static_cast<__mmask16>(~first_bits);
    st->ra = &ra;
    st->rb = &rb;
    st->dst_a = PieceDst(ra, ia, 0);
    st->dst_b = PieceDst(rb, 0, take_a);
    st->lanes = lanes;
    st->second = second;
    // The target row two on, whose pixels the steps after the next blend onto.
    if (k + 2 < count) {
      const PairRowSpan& ahead = rows[k + 2];
      _mm_prefetch(reinterpret_cast<const char*>(ahead.dst), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(ahead.dst + ahead.n - 1), _MM_HINT_T0);
    }
    // Each lane's pixel; lanes past a row's end repeat its last pixel, as in
    // the AVX2 pass (neither read nor written).
    const __m512i xs =
        _mm512_min_epi32(_mm512_add_epi32(Split(second, ra.x0 + ia, rb.x0 - take_a), lanes16),
                         Split(second, ra.x0 + ra.n - 1, rb.x0 + rb.n - 1));
    const __mmask16 on_right = _mm512_cmpgt_epi32_mask(xs, Split(second, ra.split - 1, rb.split - 1));
    st->on_right = on_right;
    const __m512 fx = _mm512_cvtepi32_ps(xs);
    st->fx = fx;
    // Each lane's own triangle's coordinates.
    const __m512 coords = _mm512_castpd_ps(
        _mm512_maskz_insertf64x4(0xFF, _mm512_castpd256_pd512(_mm256_castps_pd(_mm256_loadu_ps(ra.urow))),
                                 _mm256_castps_pd(_mm256_loadu_ps(rb.urow)), 1));
    const __m512i first_set = _mm512_maskz_mov_epi32(second, second_set);
    const __m512i set = _mm512_mask_add_epi32(first_set, on_right, first_set, one);
    const __m512 urow = _mm512_permutexvar_ps(set, coords);
    const __m512 ub = _mm512_permutexvar_ps(_mm512_add_epi32(set, _mm512_set1_epi32(2)), coords);
    const __m512 vrow = _mm512_permutexvar_ps(_mm512_add_epi32(set, _mm512_set1_epi32(4)), coords);
    const __m512 vb = _mm512_permutexvar_ps(_mm512_add_epi32(set, _mm512_set1_epi32(6)), coords);
    __m512i fs, ft;
    if constexpr (kPairs) {
      // Over a clamped picture the place's floor in one rounding, held at
      // 4e6 texels: only the edge a lane lies past tells its texels there.
      fs = HeldFloor16(urow, ub, fx, wf256, below, far);
      ft = HeldFloor16(vrow, vb, fx, hf256, below, far);
    } else {
      const __m512 s = Mul16(_mm512_add_ps(urow, Mul16(ub, fx)), wf);
      const __m512 t = Mul16(_mm512_add_ps(vrow, Mul16(vb, fx)), hf);
      fs = Floor16(LinearPlace16(Pin16(s)));
      ft = Floor16(LinearPlace16(Pin16(t)));
    }
    const __m512i x = _mm512_srai_epi32(fs, 8), y = _mm512_srai_epi32(ft, 8);
    st->fxs = _mm512_and_si512(fs, k255);
    st->fys = _mm512_and_si512(ft, k255);
    __m512i& c00 = st->c00;
    __m512i& c10 = st->c10;
    __m512i& c01 = st->c01;
    __m512i& c11 = st->c11;
    if constexpr (kPairs) {
      // A clamped picture: the pairs are read (as the step is blended) from
      // the nearest place whose pair lies inside, then the texels of an edge
      // passed taken twice. Inside the picture this moves nothing; taken
      // for every step, it spares a branch on whether the step crosses an
      // edge, which a streak's first and last steps often do and the rest
      // not. Read a step later, the offsets are in memory by then: reads
      // of them just after they were stored wait for the store, on the
      // chain from the places to the blend.
      _mm512_store_si512(offsets, ClampedOffsets16(x, y, inner_x, inner_y, pitch));
      st->offsets = offsets;
      const __m512i zero = _mm512_setzero_si512();
      st->left = _mm512_cmplt_epi32_mask(x, zero);
      st->right = _mm512_cmpgt_epi32_mask(x, inner_x);
      st->above = _mm512_cmplt_epi32_mask(y, zero);
      st->under = _mm512_cmpgt_epi32_mask(y, inner_y);
    } else if ((_mm512_cmpgt_epi32_mask(x, inner_x) | _mm512_cmpgt_epi32_mask(y, inner_y) |
                _mm512_cmplt_epi32_mask(_mm512_or_si512(x, y), _mm512_setzero_si512())) == 0) {
      LoadFootprints16(tex.bits, tex.pitch, _mm512_add_epi32(_mm512_mullo_epi32(y, pitch), _mm512_slli_epi32(x, 2)),
                       &c00, &c10, &c01, &c11);
    } else {
      // Past an edge: each texel addressed (clamped or wrapped) and gathered.
      const __m512i xa = _mm512_slli_epi32(Address16(x, tex.wrap_u, tex.wmask, tex.w), 2);
      const __m512i xb = _mm512_slli_epi32(Address16(_mm512_add_epi32(x, one), tex.wrap_u, tex.wmask, tex.w), 2);
      const __m512i ya = _mm512_mullo_epi32(Address16(y, tex.wrap_v, tex.hmask, tex.h), pitch);
      const __m512i yb = _mm512_mullo_epi32(Address16(_mm512_add_epi32(y, one), tex.wrap_v, tex.hmask, tex.h), pitch);
      c00 = _mm512_i32gather_epi32(_mm512_add_epi32(ya, xa), tex.bits, 1);
      c10 = _mm512_i32gather_epi32(_mm512_add_epi32(ya, xb), tex.bits, 1);
      c01 = _mm512_i32gather_epi32(_mm512_add_epi32(yb, xa), tex.bits, 1);
      c11 = _mm512_i32gather_epi32(_mm512_add_epi32(yb, xb), tex.bits, 1);
    }
    return true;
  }

  // The texels of a fetched step blended onto its pixels.
  __attribute__((always_inline)) void Finish(const Step& st) {
    const PairRowSpan& ra = *st.ra;
    const PairRowSpan& rb = *st.rb;
    __m512i c00 = st.c00, c10 = st.c10, c01 = st.c01, c11 = st.c11;
    const __m512i fxs = st.fxs, fys = st.fys;
    if constexpr (kPairs) {
      // Read back from memory: one load each, cheaper than taking each lane
      // out of a register.
      __asm__ volatile("" : : "r"(st.offsets) : "memory");
      LoadPairs16(tex.bits, st.offsets, &c00, &c10);
      LoadPairs16(tex.bits + tex.pitch, st.offsets, &c01, &c11);
      ClampPairsPast16(st.left, st.right, st.above, st.under, &c00, &c10, &c01, &c11);
    }
    const __m512 fx = st.fx;
    const __mmask16 on_right = st.on_right;
    const __m512i zero = _mm512_setzero_si512();
    // Each piece's pixels read and written through its own half's lanes.
    std::uint32_t* const dst_a = st.dst_a;
    std::uint32_t* const dst_b = st.dst_b;
    const __mmask16 lanes_a = st.lanes & ~st.second, lanes_b = st.lanes & st.second;
    auto target = [&]() __attribute__((always_inline)) {
      return _mm512_or_si512(
          _mm512_or_si512(_mm512_maskz_loadu_epi32(lanes_a, dst_a), _mm512_maskz_loadu_epi32(lanes_b, dst_b)), dor);
    };
    auto put = [&](__m512i out) __attribute__((always_inline)) {
      _mm512_mask_storeu_epi32(dst_a, lanes_a, out);
      _mm512_mask_storeu_epi32(dst_b, lanes_b, out);
    };
    // With kDiffuse, each lane's diffuse colour from its own triangle's
    // planes, each channel rounded as DiffuseAt rounds it (max and min keep
    // NaN at 0).
    [[maybe_unused]] auto channel = [&](int ch) __attribute__((always_inline)) {
      const __m512 colours_a = _mm512_loadu_ps(&ra.crow[0][0]), colours_b = _mm512_loadu_ps(&rb.crow[0][0]);
      const __m512i first_colour = _mm512_maskz_mov_epi32(st.second, second_colour);
      const __m512i side = _mm512_mask_add_epi32(first_colour, on_right, first_colour, _mm512_set1_epi32(4));
      const __m512i at_row = _mm512_add_epi32(side, _mm512_set1_epi32(ch));
      const __m512 row = _mm512_permutex2var_ps(colours_a, at_row, colours_b);
      const __m512i at_step = _mm512_add_epi32(at_row, _mm512_set1_epi32(8));
      const __m512 step = _mm512_permutex2var_ps(colours_a, at_step, colours_b);
      __m512 v = _mm512_add_ps(row, Mul16(step, fx));
      v = _mm512_min_ps(_mm512_max_ps(v, _mm512_setzero_ps()), _mm512_set1_ps(255.0f));
      return _mm512_cvttps_epi32(_mm512_add_ps(v, _mm512_set1_ps(0.5f)));
    };
    if constexpr (kDiffuse && kWhite) {
      // Red, green and blue of 255 leave the texels' own (x 255 / 255
      // rounds back to x): only their alpha is multiplied, both factors
      // below 256 in each lane's low half, as Mul255x32 rounds it.
      __m512i texels = Mix(c00, c10, c01, c11, fxs, fys);
      const __m512i alpha = _mm512_mulhi_epu16(
          _mm512_add_epi32(_mm512_mullo_epi16(_mm512_srli_epi32(texels, 24), channel(0)), _mm512_set1_epi32(128)),
          _mm512_set1_epi32(257));
      texels = _mm512_ternarylogic_epi32(texels, _mm512_set1_epi32(0x00FFFFFF), _mm512_slli_epi32(alpha, 24), 0xEA);
      put(SourceAlphaBlend16(texels, target(), dor));
    } else {
      // The texels kept as words, a channel each, through the modulation
      // and the blend: no packing to bytes and back between them.
      __m512i lo, hi;
      bilinear.OrWords(or_form, alpha_or, or_words, c00, c10, c01, c11, fxs, fys, &lo, &hi);
      if constexpr (kDiffuse) {
        __m512i d = zero;
        for (int ch = 0; ch < 4; ++ch) d = _mm512_or_si512(d, _mm512_slli_epi32(channel(ch), 24 - 8 * ch));
        lo = Mul255x32(lo, _mm512_unpacklo_epi8(d, zero));
        hi = Mul255x32(hi, _mm512_unpackhi_epi8(d, zero));
      } else if (modulate) {
        lo = Mul255x32(lo, mod);
        hi = Mul255x32(hi, mod);
      }
      put(SourceAlphaBlendWords16(lo, hi, target(), dor));
    }
  }
};

template <bool kDiffuse, bool kWhite, bool kPairs>
void RowsLoop(const SpanTexture tex, const PairRowSpan* rows, int count, const SpanBlend& blend) {
  TurnedRows<kDiffuse, kWhite, kPairs> pass(tex, rows, count, blend);
  // The pairs' offsets of the step being blended and of the one after it.
  alignas(64) int offsets[2][16];
  int half = 0;
  Step cur, after;
  if (!pass.Fetch(&cur, offsets[0])) return;
  for (;;) {
    half ^= 1;
    const bool more = pass.Fetch(&after, offsets[half]);
    pass.Finish(cur);
    if (!more) return;
    cur = after;
  }
}

}  // namespace

bool AllHoldAvx512(const std::uint32_t* p, int n, std::uint32_t bits) {
  const __m512i v = _mm512_set1_epi32(static_cast<int>(bits));
  __m512i all = _mm512_set1_epi32(-1);
  int i = 0;
  for (; i + 64 <= n; i += 64) {
    auto at = [&](int k) { return _mm512_loadu_si512(p + i + k); };
    all = _mm512_and_si512(all, _mm512_and_si512(_mm512_and_si512(at(0), at(16)), _mm512_and_si512(at(32), at(48))));
  }
  for (; i + 16 <= n; i += 16) all = _mm512_and_si512(all, _mm512_loadu_si512(p + i));
  // The last few pixels in a masked read.
  if (i < n) {
    const __mmask16 tail = static_cast<__mmask16>((1u << (n - i)) - 1);
    all = _mm512_and_si512(all, _mm512_mask_loadu_epi32(_mm512_set1_epi32(-1), tail, p + i));
  }
  return _mm512_cmpneq_epi32_mask(_mm512_and_si512(all, v), v) == 0;
}

void QuadRowBoundsAvx512(const QuadEdges& e, int from, int rows, int cl, int cr, std::int32_t (*lo)[kQuadRows],
                         std::int32_t (*hi)[kQuadRows]) {
  static_assert(kQuadRows % 8 == 0, "a block ends on a step of eight rows");
  const __m512d one = _mm512_set1_pd(1.0), zero = _mm512_setzero_pd();
  const __m512d left_edge = _mm512_set1_pd(static_cast<double>(cl));
  const __m512d right_edge = _mm512_set1_pd(static_cast<double>(cr));
  const __m512d below = _mm512_set1_pd(static_cast<double>(cl) - 1.0);
  const __m512d above = _mm512_set1_pd(static_cast<double>(cr) + 1.0);
  const __m512d step = _mm512_add_pd(_mm512_setr_pd(0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0),
                                     _mm512_set1_pd(static_cast<double>(from)));
  __m512d n[5], dn[5], d[5], inv[5];
  for (int k = 0; k < 5; ++k) {
    n[k] = _mm512_add_pd(_mm512_set1_pd(e.n[k]), _mm512_mul_pd(step, _mm512_set1_pd(e.dn[k])));
    dn[k] = _mm512_set1_pd(e.dn[k] * 8.0);
    d[k] = _mm512_set1_pd(e.d[k]);
    inv[k] = _mm512_set1_pd(e.inv[k]);
  }
  // floor(n / d) as QuadRowBoundsAvx2 takes it: the quotient through the
  // reciprocal, truncated, then moved by one where the remainder leaves
  // 0 .. d - 1.
  auto floor_div = [&](int k) __attribute__((always_inline)) {
    __m512d q = _mm512_roundscale_pd(_mm512_mul_pd(n[k], inv[k]), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m512d rem = _mm512_sub_pd(n[k], _mm512_mul_pd(q, d[k]));
    q = _mm512_mask_add_pd(q, _mm512_cmp_pd_mask(rem, d[k], _CMP_GE_OQ), q, one);
    q = _mm512_mask_sub_pd(q, _mm512_cmp_pd_mask(rem, zero, _CMP_LT_OQ), q, one);
    n[k] = _mm512_add_pd(n[k], dn[k]);
    return q;
  };
  const bool first_right = e.right[0];
  const int left = first_right ? 0 : 1;
  // The side each other edge bounds, as a mask of all lanes or none: the
  // rows then take no branch on it.
  __mmask8 on_right[5], on_left[5];
  for (int k = 1; k < 5; ++k) {
    on_right[k] = e.right[k] ? 0xFF : 0;
    on_left[k] = static_cast<__mmask8>(~on_right[k]);
  }
  for (int i = 0; i < rows; i += 8) {
    // The shared edge: the left triangle ends at it, the right one begins
    // one after.
    const __m512d q0 = floor_div(0);
    const __m512d split = first_right ? q0 : _mm512_sub_pd(_mm512_sub_pd(zero, q0), one);
    __m512d lo_t[2], hi_t[2];
    hi_t[left] = _mm512_min_pd(right_edge, split);
    lo_t[1 - left] = _mm512_max_pd(left_edge, _mm512_add_pd(split, one));
    lo_t[left] = left_edge;
    hi_t[1 - left] = right_edge;
#pragma GCC unroll 4
    for (int k = 1; k < 5; ++k) {
      const int t = k < 3 ? 0 : 1;
      const __m512d q = floor_div(k);
      hi_t[t] = _mm512_mask_min_pd(hi_t[t], on_right[k], hi_t[t], q);
      lo_t[t] = _mm512_mask_max_pd(lo_t[t], on_left[k], lo_t[t], _mm512_sub_pd(zero, q));
    }
    for (int t = 0; t < 2; ++t) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(&lo[t][i]), _mm512_cvtpd_epi32(_mm512_min_pd(lo_t[t], above)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(&hi[t][i]), _mm512_cvtpd_epi32(_mm512_max_pd(hi_t[t], below)));
    }
  }
}

void SampleBlendRowsAvx512(const SpanTexture& tex, const PairRowSpan* rows, int count, const SpanBlend& blend,
                           bool diffuse, bool white) {
  // POINT pictures keep the AVX2 pass.
  if (!tex.linear) {
    SampleBlendRowsAvx2(tex, rows, count, blend, diffuse, white);
    return;
  }
  const bool pairs = tex.PairsEverywhere();
  auto loop = [&]<bool kDiffuse, bool kWhite>() {
    if (pairs)
      RowsLoop<kDiffuse, kWhite, true>(tex, rows, count, blend);
    else
      RowsLoop<kDiffuse, kWhite, false>(tex, rows, count, blend);
  };
  if (diffuse && white)
    loop.operator()<true, true>();
  else if (diffuse)
    loop.operator()<true, false>();
  else
    loop.operator()<false, false>();
}

}  // namespace platform::raster_simd
#endif
