// The span sampler for LINEAR pictures turned or tilted across the rows (v
// changing along the span) with 512-bit registers: sixteen pixels a step,
// byte for byte SampleSpanAvx2's results (the same float steps and
// roundings for each pixel's place, the same texels, the same bilinear
// blend per 128-bit lane), stored as they are or blended over the target
// (SampleBlendSpanAvx2's bytes). Built for AVX-512BW; chosen only where the
// processor has it.
#include "platform/d3d8/raster/d3d8_rasterizer_simd.h"

#if defined(__AVX512BW__)
// GCC 12 takes the undefined first operand its own 512-bit intrinsics pass
// to their built-ins for a read of an uninitialised value.
// (The conversion and the insert below take their masked forms under a full
// mask, the same instructions, for the same reason.)
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <algorithm>
#include <cstddef>

#include "platform/d3d8/raster/d3d8_texel_avx512.h"

namespace platform::raster_simd {
namespace {

// Whether every pixel of the span (x0 .. x0 + n - 1) has its places within
// the pins and at or above 0 after LinearPlace16: without perspective each
// place is monotonic along the row, so the two ends tell. The lanes of the
// last group past the span take the inside loop's places whatever they are:
// their texels are read only where they lie within the picture (the window's
// and the inner-pairs' checks see every lane; the rest is clamped) and are
// never stored.
bool Inside16(const SpanTexture& tex, const SpanCoords& c, int x0, int n) {
  const float first = static_cast<float>(x0), last = static_cast<float>(x0 + n - 1);
  const __m512 fx = _mm512_setr_ps(first, last, first, first, first, first, first, first, first, first, first, first,
                                   first, first, first, first);
  const __m512 s = Mul16(_mm512_add_ps(_mm512_set1_ps(c.urow), Mul16(_mm512_set1_ps(c.ub), fx)),
                                 _mm512_set1_ps(static_cast<float>(tex.w)));
  const __m512 t = Mul16(_mm512_add_ps(_mm512_set1_ps(c.vrow), Mul16(_mm512_set1_ps(c.vb), fx)),
                                 _mm512_set1_ps(static_cast<float>(tex.h)));
  // Ordered compares: false for NaN.
  auto fits = [](__m512 p) {
    return static_cast<__mmask16>(_mm512_cmp_ps_mask(p, _mm512_set1_ps(4.0e6f), _CMP_LE_OQ) &
                                  _mm512_cmp_ps_mask(LinearPlace16(p), _mm512_setzero_ps(), _CMP_GE_OQ));
  };
  return (fits(s) & fits(t) & 3) == 3;
}

// The LINEAR filter's four texels of a group of sixteen read as a window
// (TexelWindow's reading, sixteen columns wide): where the group's x lie
// within the sixteen columns from its least and its y within `spread` rows
// from its least, and every texel reached lies inside the texture, each
// texel row reached is read as two vectors of sixteen (from the least
// column and the one after) and each pixel's texels taken out by lane
// permutes. The least x and y of a group lie in lane 0 or lane 15, the same
// lane for the whole span (its places are monotonic).
//
// A picture shrunk to about half (up to 32 columns a group) is read the
// same way from two vectors of sixteen a texel row (and two more from the
// column after), each pixel's texel taken out of the pair by a two-vector
// permute.
class Window16 {
 public:
  Window16(int w, int h, float step_s, float step_t) {
    const float across = step_s * 15.0f, down = (step_t < 0.0f ? -step_t : step_t) * 15.0f;
    if (!(across < 32.0f && across > -32.0f) || !(down < 4.0f)) return;
    wide_ = !(across < 16.0f && across > -16.0f);
    const int columns = wide_ ? 32 : 16;
    spread_ = down < 1.25f ? 1 : 3;
    if (w < columns + 1 || h < spread_ + 2) return;
    on_ = true;
    least_x_ = _mm512_set1_epi32(step_s < 0.0f ? 15 : 0);
    least_y_ = _mm512_set1_epi32(step_t < 0.0f ? 15 : 0);
    x_last_ = static_cast<unsigned>(w - columns - 1);
    y_last_ = static_cast<unsigned>(h - 2 - spread_);
    columns_ = _mm512_set1_epi32(~(columns - 1));
    rows_ = _mm512_set1_epi32(~spread_);
  }
  bool on() const { return on_; }
  int spread() const { return spread_; }

  __attribute__((always_inline)) bool Read(const BYTE* bits, int pitch, __m512i x, __m512i y, __m512i* c00,
                                           __m512i* c10, __m512i* c01, __m512i* c11, int* first) const {
    const __m512i xl = _mm512_permutexvar_epi32(least_x_, x), yl = _mm512_permutexvar_epi32(least_y_, y);
    const int x_lo = _mm512_cvtsi512_si32(xl), y_lo = _mm512_cvtsi512_si32(yl);
    if (static_cast<unsigned>(x_lo) > x_last_ || static_cast<unsigned>(y_lo) > y_last_) return false;
    const __m512i column = _mm512_sub_epi32(x, xl), rel = _mm512_sub_epi32(y, yl);
    const __m512i past = _mm512_or_si512(_mm512_and_si512(column, columns_), _mm512_and_si512(rel, rows_));
    if (_mm512_test_epi32_mask(past, past) != 0) return false;
    *first = y_lo * pitch + x_lo * 4;
    const BYTE* row = bits + *first;
    auto at = [&](int r, int right) {
      const BYTE* p = row + static_cast<std::ptrdiff_t>(r) * pitch + right * 4;
      if (wide_) return _mm512_permutex2var_epi32(_mm512_loadu_si512(p), column, _mm512_loadu_si512(p + 64));
      return _mm512_permutexvar_epi32(column, _mm512_loadu_si512(p));
    };
    const __m512i a0 = at(0, 0), b0 = at(0, 1), a1 = at(1, 0), b1 = at(1, 1), a2 = at(2, 0), b2 = at(2, 1);
    const __mmask16 on1 = _mm512_cmpgt_epi32_mask(rel, _mm512_setzero_si512());
    if (spread_ == 1) {
      *c00 = _mm512_mask_mov_epi32(a0, on1, a1);
      *c10 = _mm512_mask_mov_epi32(b0, on1, b1);
      *c01 = _mm512_mask_mov_epi32(a1, on1, a2);
      *c11 = _mm512_mask_mov_epi32(b1, on1, b2);
      return true;
    }
    const __m512i a3 = at(3, 0), b3 = at(3, 1), a4 = at(4, 0), b4 = at(4, 1);
    const __mmask16 on2 = _mm512_cmpgt_epi32_mask(rel, _mm512_set1_epi32(1));
    const __mmask16 on3 = _mm512_cmpgt_epi32_mask(rel, _mm512_set1_epi32(2));
    auto pick = [&](__m512i r0, __m512i r1, __m512i r2, __m512i r3) {
      return _mm512_mask_mov_epi32(_mm512_mask_mov_epi32(_mm512_mask_mov_epi32(r0, on1, r1), on2, r2), on3, r3);
    };
    *c00 = pick(a0, a1, a2, a3);
    *c10 = pick(b0, b1, b2, b3);
    *c01 = pick(a1, a2, a3, a4);
    *c11 = pick(b1, b2, b3, b4);
    return true;
  }

 private:
  bool on_ = false;
  bool wide_ = false;  // 32 columns rather than 16
  int spread_ = 1;     // 1 or 3
  unsigned x_last_ = 0, y_last_ = 0;  // the greatest least x, y whose window lies inside
  __m512i least_x_ = _mm512_setzero_si512(), least_y_ = _mm512_setzero_si512();
  __m512i columns_ = _mm512_set1_epi32(~15);  // the bits a lane's column from the least may not have
  __m512i rows_ = _mm512_set1_epi32(~1);      // and its row
};

// Sixteen sampled texels stored at out + i (the first n - i of them when
// fewer are left).
struct StoreEmit {
  std::uint32_t* out;
  int n;
  __attribute__((always_inline)) void operator()(int i, __m512i v) const {
    if (n - i >= 16)
      _mm512_storeu_si512(out + i, v);
    else
      _mm512_mask_storeu_epi32(out + i, static_cast<__mmask16>((1u << (n - i)) - 1u), v);
  }
  static constexpr bool kWords = false;
};

// Sixteen sampled texels times mod channel by channel (where modulate), then
// blended by their alpha over dst + i or-ed with dst_or, as the eight-pixel
// span blend does it (the first n - i of them when fewer are left).
struct BlendEmit {
  BlendEmit(const SpanBlend& blend, std::uint32_t* out, int count)
      : mod(_mm512_unpacklo_epi8(_mm512_set1_epi32(static_cast<int>(blend.mod)), _mm512_setzero_si512())),
        dor(_mm512_set1_epi32(static_cast<int>(blend.dst_or))), dst(out), n(count), modulate(blend.modulate) {}
  static constexpr bool kWords = true;
  // The texels as Bilinear16::Words lays them out: they stay words through
  // the modulation and the blend (each below 256, so packing them to bytes
  // and widening them again would give them back as they are).
  __attribute__((always_inline)) void operator()(int i, __m512i lo, __m512i hi) const {
    const __mmask16 lanes = n - i >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << (n - i)) - 1u);
    const __m512i d = _mm512_or_si512(_mm512_maskz_loadu_epi32(lanes, dst + i), dor);
    if (modulate) {
      lo = Mul255x32(lo, mod);
      hi = Mul255x32(hi, mod);
    }
    _mm512_mask_storeu_epi32(dst + i, lanes, SourceAlphaBlendWords16(lo, hi, d, dor));
  }
  __m512i mod, dor;
  std::uint32_t* dst;
  int n;
  bool modulate;
};

// The loop, with or without the window read. kInside: every place of the
// span lies within the pins and at or above 0, so that pinning leaves it as
// it is and the floor is the truncation; (s - 1/2) 256 + 1/2 with s = u w is
// then u (256 w) - 127.5 rounded once, as in the AVX2 loop.
//
// kHeld (with kInside, over a clamped picture at least two texels each way):
// the same form for every place, held at 4e6 texels (HeldFloor16).
template <bool kWindow, bool kInside, bool kHeld, class Emit>
void TurnedLoop(const SpanTexture tex, const SpanCoords c, int x0, int begin, int n, const Emit& emit,
                const Window16& window) {
  const __m512 wf = _mm512_set1_ps(static_cast<float>(tex.w)), hf = _mm512_set1_ps(static_cast<float>(tex.h));
  const __m512 ub = _mm512_set1_ps(c.ub), vb = _mm512_set1_ps(c.vb);
  const __m512 urow = _mm512_set1_ps(c.urow), vrow = _mm512_set1_ps(c.vrow);
  const __m512 k256 = _mm512_set1_ps(256.0f);
  const __m512 wf256 = Mul16(wf, k256), hf256 = Mul16(hf, k256);
  const __m512 below = _mm512_set1_ps(127.5f);
  [[maybe_unused]] const __m512 far = _mm512_set1_ps(4.0e6f * 256.0f);
  const __m512i pitch = _mm512_set1_epi32(tex.pitch);
  const __m512i alpha_or = _mm512_set1_epi32(static_cast<int>(tex.alpha_or));
  const __m512i one = _mm512_set1_epi32(1), k255 = _mm512_set1_epi32(255);
  const __m512i inner_x = _mm512_set1_epi32(tex.w - 2), inner_y = _mm512_set1_epi32(tex.h - 2);
  const bool clamped_pairs = tex.PairsEverywhere();
  // Texels a few target rows below fetched into the cache ahead of their
  // turn, as the AVX2 loop fetches them (large pictures only).
  constexpr long long kAheadBytes = 64 << 10;
  const bool ahead =
      (c.uc != 0.0f || c.vc != 0.0f) && static_cast<long long>(tex.pitch) * tex.h > kAheadBytes;
  constexpr float kAheadRows = 3.0f;
  __m512i ahead_by = _mm512_setzero_si512(), ahead_last = _mm512_setzero_si512();
  // For the window read: from its first texel to the texel row a later
  // target row's window reaches first (its bottom one, spread + 1 rows under
  // the first, where the picture moves down the texture from row to row).
  std::ptrdiff_t window_bytes = 0;
  if (ahead) {
    const auto texels = [](float v) {
      return static_cast<long long>(!(v >= -4.0e6f) ? -4.0e6f : (v > 4.0e6f ? 4.0e6f : v));
    };
    const long long by = texels(c.uc * static_cast<float>(tex.w) * kAheadRows) * 4 +
                         texels(c.vc * static_cast<float>(tex.h) * kAheadRows) * tex.pitch;
    const long long last = static_cast<long long>(tex.h - 1) * tex.pitch + static_cast<long long>(tex.w - 1) * 4;
    ahead_by = _mm512_set1_epi32(static_cast<int>(by < -last ? -last : (by > last ? last : by)));
    ahead_last = _mm512_set1_epi32(static_cast<int>(last));
    if constexpr (kWindow) {
      const long long bottom = c.vc > 0.0f ? static_cast<long long>(window.spread() + 1) * tex.pitch : 0;
      const long long to = by + bottom;
      window_bytes = static_cast<std::ptrdiff_t>(to < -last ? -last : (to > last ? last : to));
    }
  }
  const char* const bytes = reinterpret_cast<const char*>(tex.bits);
  auto fetch_ahead = [&](__m512i offsets) {
    alignas(64) int o[16];
    _mm512_store_si512(o, _mm512_min_epi32(_mm512_max_epi32(_mm512_add_epi32(offsets, ahead_by), _mm512_setzero_si512()),
                                           ahead_last));
    _mm_prefetch(bytes + o[0], _MM_HINT_T0);
    _mm_prefetch(bytes + o[5], _MM_HINT_T0);
    _mm_prefetch(bytes + o[10], _MM_HINT_T0);
    _mm_prefetch(bytes + o[15], _MM_HINT_T0);
  };
  // Sixteen texels and one more: two lines (a wide window's further texels
  // come with the next row's fetch or as misses). Written as the
  // instructions: the compiler's prefetch builtin is dropped where it is
  // inlined into the window loop, and a hint needs no pinning inside the
  // texture.
  auto fetch_window_ahead = [&](int first) {
    __asm__ volatile("prefetcht0 (%0,%1)\n\tprefetcht0 64(%0,%1)" : : "r"(bytes + first), "r"(window_bytes));
  };
  const Bilinear16::OrForm or_form = Bilinear16::FormOf(tex.alpha_or);
  Bilinear16 bilinear;
  bilinear.Hide();
  [[maybe_unused]] const __m512i or_words = _mm512_unpacklo_epi8(alpha_or, _mm512_setzero_si512());
  auto mix = [&](int i, __m512i c00, __m512i c10, __m512i c01, __m512i c11, __m512i fxs,
                 __m512i fys) __attribute__((always_inline)) {
    if constexpr (Emit::kWords) {
      __m512i lo, hi;
      bilinear.OrWords(or_form, alpha_or, or_words, c00, c10, c01, c11, fxs, fys, &lo, &hi);
      emit(i, lo, hi);
    } else {
      emit(i, bilinear.Or(or_form, alpha_or, c00, c10, c01, c11, fxs, fys));
    }
  };
  __m512 fx = _mm512_maskz_cvtepi32_ps(0xFFFF, _mm512_add_epi32(_mm512_set1_epi32(x0 + begin), Lanes16()));
  const __m512 sixteen = _mm512_set1_ps(16.0f);
  for (int i = begin; i < n; i += 16, fx = _mm512_add_ps(fx, sixteen)) {
    __m512i fs, ft;
    if constexpr (kHeld) {
      fs = HeldFloor16(urow, ub, fx, wf256, below, far);
      ft = HeldFloor16(vrow, vb, fx, hf256, below, far);
    } else if constexpr (kInside) {
      fs = _mm512_cvttps_epi32(ScaledPlace16(urow, ub, fx, wf256, below));
      ft = _mm512_cvttps_epi32(ScaledPlace16(vrow, vb, fx, hf256, below));
    } else {
      const __m512 s = Mul16(_mm512_add_ps(urow, Mul16(ub, fx)), wf);
      const __m512 t = Mul16(_mm512_add_ps(vrow, Mul16(vb, fx)), hf);
      fs = Floor16(LinearPlace16(Pin16(s)));
      ft = Floor16(LinearPlace16(Pin16(t)));
    }
    const __m512i x = _mm512_srai_epi32(fs, 8), y = _mm512_srai_epi32(ft, 8);
    const __m512i fxs = _mm512_and_si512(fs, k255), fys = _mm512_and_si512(ft, k255);
    __m512i c00, c10, c01, c11;
    int first;
    if (kWindow && window.Read(tex.bits, tex.pitch, x, y, &c00, &c10, &c01, &c11, &first)) {
      if (ahead) fetch_window_ahead(first);
      mix(i, c00, c10, c01, c11, fxs, fys);
      continue;
    }
    const __mmask16 outside = _mm512_cmpgt_epi32_mask(x, inner_x) | _mm512_cmpgt_epi32_mask(y, inner_y) |
                              _mm512_cmplt_epi32_mask(_mm512_or_si512(x, y), _mm512_setzero_si512());
    if (outside == 0) {
      const __m512i offsets = _mm512_add_epi32(_mm512_mullo_epi32(y, pitch), _mm512_slli_epi32(x, 2));
      if (ahead) fetch_ahead(offsets);
      LoadFootprints16(tex.bits, tex.pitch, offsets, &c00, &c10, &c01, &c11);
      mix(i, c00, c10, c01, c11, fxs, fys);
      continue;
    }
    if (clamped_pairs) {
      // Past a clamped edge (a narrow picture's ends): each lane's pairs read
      // from its place clamped to the last pair inside, then a lane left of
      // (above) the picture takes its first column (row) twice and one right
      // of (below) it its last, as clamping each texel's address would give.
      const __m512i offsets = ClampedOffsets16(x, y, inner_x, inner_y, pitch);
      if (ahead) fetch_ahead(offsets);
      LoadFootprints16(tex.bits, tex.pitch, offsets, &c00, &c10, &c01, &c11);
      ClampPairsAtEdges16(x, y, inner_x, inner_y, &c00, &c10, &c01, &c11);
      mix(i, c00, c10, c01, c11, fxs, fys);
      continue;
    }
    // Past a wrapped edge: each texel addressed and gathered.
    const __m512i xa = _mm512_slli_epi32(Address16(x, tex.wrap_u, tex.wmask, tex.w), 2);
    const __m512i xb = _mm512_slli_epi32(Address16(_mm512_add_epi32(x, one), tex.wrap_u, tex.wmask, tex.w), 2);
    const __m512i ya = _mm512_mullo_epi32(Address16(y, tex.wrap_v, tex.hmask, tex.h), pitch);
    const __m512i yb = _mm512_mullo_epi32(Address16(_mm512_add_epi32(y, one), tex.wrap_v, tex.hmask, tex.h), pitch);
    if (ahead) fetch_ahead(_mm512_add_epi32(ya, xa));
    c00 = _mm512_i32gather_epi32(_mm512_add_epi32(ya, xa), tex.bits, 1);
    c10 = _mm512_i32gather_epi32(_mm512_add_epi32(ya, xb), tex.bits, 1);
    c01 = _mm512_i32gather_epi32(_mm512_add_epi32(yb, xa), tex.bits, 1);
    c11 = _mm512_i32gather_epi32(_mm512_add_epi32(yb, xb), tex.bits, 1);
    mix(i, c00, c10, c01, c11, fxs, fys);
  }
}

// The loop for a turned LINEAR span without perspective, with the window
// read where it applies, and the inside test: the pixels whose places lie
// inside form one run along the span (each place is monotonic along it), so
// the groups before and after it (a piece starting or ending beside an edge)
// take the loop with the pins and the groups between them the inside loop.
// Each pixel's bytes are its own, whichever loop takes its group. Over a
// clamped picture at least two texels each way the groups beside an edge
// take the held loop, and a short span (a thin streak's row) takes it whole,
// with no inside test: the test would cost more than the hold it spares.
template <class Emit>
void TurnedSpan(const SpanTexture& tex, const SpanCoords& c, int x0, int n, const Emit& emit) {
  constexpr int kHeldWhole = 128;
  const Window16 window(tex.w, tex.h, c.ub * static_cast<float>(tex.w), c.vb * static_cast<float>(tex.h));
  const bool held = tex.PairsEverywhere();
  auto loop = [&](bool inside, int begin, int end) {
    if (begin >= end) return;
    if (window.on()) {
      if (inside)
        TurnedLoop<true, true, false>(tex, c, x0, begin, end, emit, window);
      else if (held)
        TurnedLoop<true, true, true>(tex, c, x0, begin, end, emit, window);
      else
        TurnedLoop<true, false, false>(tex, c, x0, begin, end, emit, window);
    } else if (inside) {
      TurnedLoop<false, true, false>(tex, c, x0, begin, end, emit, window);
    } else if (held) {
      TurnedLoop<false, true, true>(tex, c, x0, begin, end, emit, window);
    } else {
      TurnedLoop<false, false, false>(tex, c, x0, begin, end, emit, window);
    }
  };
  if (held && n < kHeldWhole) {
    loop(false, 0, n);
    return;
  }
  if (Inside16(tex, c, x0, n)) {
    loop(true, 0, n);
    return;
  }
  // Whole groups inside from `first` up to `last` (exclusive), looked for
  // a few groups from either end.
  constexpr int kLook = 3;
  const int groups = (n + 15) / 16;
  int first = 0, last = groups;
  auto inside = [&](int g0, int g1) { return Inside16(tex, c, x0 + 16 * g0, std::min(16 * g1, n) - 16 * g0); };
  while (first < last && first < kLook && !inside(first, first + 1)) ++first;
  while (last > first && groups - last < kLook && !inside(last - 1, last)) --last;
  if (first == last || !inside(first, last)) {
    loop(false, 0, n);
    return;
  }
  const int a = 16 * first, b = std::min(16 * last, n);
  loop(false, 0, a);
  loop(true, a, b);
  loop(false, b, n);
}

}  // namespace

void SampleSpanAvx512(const SpanTexture& tex, const SpanCoords& c, int x0, int n, std::uint32_t* out) {
  // POINT, perspective, spans v does not move along (the row sampler's) and
  // spans of one group keep the AVX2 sampler.
  if (!tex.linear || c.perspective || c.vb == 0.0f || n <= 16) {
    SampleSpanAvx2(tex, c, x0, n, out);
    return;
  }
  TurnedSpan(tex, c, x0, n, StoreEmit{out, n});
}

bool SampleBlendSpanAvx512(const SpanTexture& tex, const SpanCoords& c, int x0, int n, const SpanBlend& blend,
                           std::uint32_t* dst) {
  if (!tex.linear || c.perspective || c.vb == 0.0f || n <= 16) return SampleBlendSpanAvx2(tex, c, x0, n, blend, dst);
  TurnedSpan(tex, c, x0, n, BlendEmit(blend, dst, n));
  return true;
}

}  // namespace platform::raster_simd
#endif
