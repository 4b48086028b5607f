// Rows of texels drawn 1:1 onto a 32-bit target with 512-bit registers:
// sixteen pixels a step, byte for byte the AVX2 kernels' results (the same
// widening to 16-bit lanes, the same two separately rounded products of a
// blend); and the rows an enlarged upright picture is drawn from, its texel
// rows filtered across and each target row blended down from two of them, as
// the AVX2 kernels in d3d8_span_rows_avx2.cpp make them. Built for
// AVX-512BW; chosen only where the processor has it.
#include "platform/d3d8/raster/d3d8_texel_rows.h"

#if defined(__AVX512BW__)
// GCC 12 takes the undefined first operand its own 512-bit intrinsics pass
// to their built-ins for a read of an uninitialised value.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

namespace platform::raster_simd {
namespace {

// round(x * f / 255) per 16-bit lane: t = x * f + 128, (t * 257) >> 16.
inline __m512i Mul255Lanes(__m512i x, __m512i f) {
  const __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(x, f), _mm512_set1_epi16(128));
  return _mm512_mulhi_epu16(t, _mm512_set1_epi16(257));
}

// The two constants of Mul255Lanes, one set for the blends of a pass. With
// 32 registers the loops hold them throughout: unlike the AVX2 forms', they
// are not hidden from the compiler, which would keep every constant of a
// kernel on its stack, stored and read back at each call.
struct Mul255Constants {
  __m512i round = _mm512_set1_epi16(128), scale = _mm512_set1_epi16(257);
};

inline __m512i Mul255Lanes(__m512i x, __m512i f, const Mul255Constants& k) {
  return _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(x, f), k.round), k.scale);
}

// Each pixel's alpha (its fourth 16-bit lane) in all four of its lanes.
inline __m512i AlphaLanes(__m512i x) {
  // Bytes 6, 7 four times, then 14, 15 four times, in every 128-bit lane.
  const __m512i spread = _mm512_set4_epi64(0x0F0E0F0E0F0E0F0E, 0x0706070607060706, 0x0F0E0F0E0F0E0F0E, 0x0706070607060706);
  return _mm512_shuffle_epi8(x, spread);
}

// s over d by source alpha, on pixels widened to 16-bit lanes: each channel
// round(s a / 255) + round(d (255 - a) / 255), the second term taken as
// d - round(d a / 255) (d a / 255 never lies halfway between two whole
// numbers, 255 being odd, so the two roundings agree).
inline __m512i OverLanes(__m512i s, __m512i d, __m512i a, const Mul255Constants& k) {
  return _mm512_sub_epi16(_mm512_add_epi16(Mul255Lanes(s, a, k), d), Mul255Lanes(d, a, k));
}
inline __m512i OverLanes(__m512i s, __m512i d, const Mul255Constants& k) {
  return OverLanes(s, d, AlphaLanes(s), k);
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

// How a kernel makes its source pixels from the texels, leaving out the
// steps the form makes nothing of: as they are; or'ed (texel_or |
// source_or); modulated, with neither or; or by the whole form. And kAlpha,
// for a blend of texels, with neither or, by a colour whose channels are
// 255 (round(c 255 / 255) is c: only the alpha changes) onto a target
// whose or sets its alpha (the source's own alpha then makes no
// difference): each pixel's alpha times the colour's, once a pixel, weighs
// the texels as they are.
enum class Src { kPlain, kOr, kModulate, kModulateOr, kAlpha };

inline Src SourceOf(const TexelRowForm& form) {
  const bool ored = (form.texel_or | form.source_or) != 0;
  if (form.modulate == 0xFFFFFFFFu) return ored ? Src::kOr : Src::kPlain;
  if (ored) return Src::kModulateOr;
  const bool alpha_only = (form.modulate & 0x00FFFFFFu) == 0x00FFFFFFu && (form.target_or >> 24) == 0xFFu;
  return alpha_only && form.blend ? Src::kAlpha : Src::kModulate;
}

// Whether a target's or sets whole channels (each byte 0 or 255), which a
// blend then puts in through the target's widened pixels (Groups16's fill).
inline bool WholeChannels(std::uint32_t v) { return (v & 0x01010101u) * 255u == v; }

// kFill: the form's target or sets whole channels (WholeChannels), and a
// blend puts them in as it widens the target's pixels, with no or after it:
// those channels' lanes take 64 in their high byte (fill), so every blend
// of them, source lanes and weights in 0..255, lands in 0x4000 - 256 ..
// 0x40FF + 255 (and the pass of two's second blend of those in 0x3E00 ..
// 0x42FF), which packing saturates to 255, the or's own byte.
template <Src kSrc, bool kBlend, bool kFill = true>
struct Groups16 {
  static constexpr bool kModulates = kSrc != Src::kPlain && kSrc != Src::kOr;
  static_assert(kBlend || kSrc != Src::kAlpha, "kAlpha leaves the source's alpha as it was");
  __m512i zero, fill, tex_or, dst_or, dst_or16, mod, src_or16, either_or, opaque_min;
  Mul255Constants k;
  bool keep_clear;  // a clear group leaves the target as it is

  explicit Groups16(const TexelRowForm& form)
      : zero(_mm512_setzero_si512()),
        fill(kFill ? _mm512_set1_epi32(static_cast<int>(form.target_or & 0x40404040u)) : zero),
        tex_or(_mm512_set1_epi32(static_cast<int>(form.texel_or))),
        dst_or(_mm512_set1_epi32(static_cast<int>(form.target_or))),
        dst_or16(_mm512_unpacklo_epi8(dst_or, zero)),
        mod(kSrc == Src::kAlpha ? _mm512_set1_epi32(static_cast<int>(form.modulate >> 24))
                                : _mm512_unpacklo_epi8(_mm512_set1_epi32(static_cast<int>(form.modulate)), zero)),
        src_or16(_mm512_unpacklo_epi8(_mm512_set1_epi32(static_cast<int>(form.source_or)), zero)),
        either_or(_mm512_set1_epi32(static_cast<int>(form.texel_or | form.source_or))),
        opaque_min(_mm512_set1_epi32(static_cast<int>(0xFF000000u))),
        keep_clear(form.target_or == 0) {}

  // Texels s or'ed as the form says, where they are not modulated.
  __attribute__((always_inline)) __m512i Ored(__m512i s) const {
    return kSrc == Src::kOr ? _mm512_or_si512(s, either_or) : s;
  }

  // The source pixels widened, as the blend takes them: modulated (and
  // or'ed) when the form says so. c: the constants of any Groups16 (a pass
  // of two shares one set).
  __attribute__((always_inline)) void Source(__m512i s, const Mul255Constants& c, __m512i* lo, __m512i* hi) const {
    if constexpr (kSrc == Src::kModulateOr) {
      s = _mm512_or_si512(s, tex_or);
      *lo = _mm512_or_si512(Mul255Lanes(_mm512_unpacklo_epi8(s, _mm512_setzero_si512()), mod, c), src_or16);
      *hi = _mm512_or_si512(Mul255Lanes(_mm512_unpackhi_epi8(s, _mm512_setzero_si512()), mod, c), src_or16);
    } else if constexpr (kSrc == Src::kModulate) {
      *lo = Mul255Lanes(_mm512_unpacklo_epi8(s, _mm512_setzero_si512()), mod, c);
      *hi = Mul255Lanes(_mm512_unpackhi_epi8(s, _mm512_setzero_si512()), mod, c);
    } else {
      *lo = _mm512_unpacklo_epi8(s, _mm512_setzero_si512());
      *hi = _mm512_unpackhi_epi8(s, _mm512_setzero_si512());
    }
  }

  // The target's pixels d widened for a blend, kFill's channels filled.
  __attribute__((always_inline)) __m512i TargetLo(__m512i d) const { return _mm512_unpacklo_epi8(d, fill); }
  __attribute__((always_inline)) __m512i TargetHi(__m512i d) const { return _mm512_unpackhi_epi8(d, fill); }

  // A blend's lanes packed, with the target's or.
  __attribute__((always_inline)) __m512i Packed(__m512i lo, __m512i hi) const {
    const __m512i v = _mm512_packus_epi16(lo, hi);
    return kFill ? v : _mm512_or_si512(v, dst_or);
  }

  // Whether every pixel of texels s (or'ed, without modulation) is opaque or
  // clear, each then its texel or the target as the arithmetic gives:
  // opaque, the pixels that are their texel.
  __attribute__((always_inline)) bool Settled(__m512i s, __mmask16* opaque) const {
    *opaque = _mm512_cmpge_epu32_mask(s, opaque_min);
    return _kortestc_mask16_u8(*opaque, _mm512_testn_epi32_mask(s, opaque_min));
  }

  // Texels s (or'ed where the form ors them) blended over target pixels
  // widened (d_lo, d_hi), in the same lanes.
  __attribute__((always_inline)) void Over(__m512i s, __m512i d_lo, __m512i d_hi, const Mul255Constants& c,
                                           __m512i* lo, __m512i* hi) const {
    if constexpr (kSrc == Src::kAlpha) {
      // Each pixel's alpha times the colour's in the low byte of its dword
      // (the high half: 0 times it, rounding to 0), spread over the lanes
      // of the pixels each half holds: bytes 0, 4 (low) and 8, 12 (high) of
      // every 128-bit lane.
      const __m512i a = Mul255Lanes(_mm512_srli_epi32(s, 24), mod, c);
      const __m512i spread_lo = _mm512_set4_epi64(0x8004800480048004, 0x8000800080008000, 0x8004800480048004,
                                                  0x8000800080008000);
      const __m512i spread_hi = _mm512_set4_epi64(0x800C800C800C800C, 0x8008800880088008, 0x800C800C800C800C,
                                                  0x8008800880088008);
      *lo = OverLanes(_mm512_unpacklo_epi8(s, zero), d_lo, _mm512_shuffle_epi8(a, spread_lo), c);
      *hi = OverLanes(_mm512_unpackhi_epi8(s, zero), d_hi, _mm512_shuffle_epi8(a, spread_hi), c);
      return;
    }
    Source(s, c, lo, hi);
    *lo = OverLanes(*lo, d_lo, c);
    *hi = OverLanes(*hi, d_hi, c);
  }

  // The blended pixels of s over the target pixels d.
  __attribute__((always_inline)) __m512i Blend(__m512i s, __m512i d) const {
    __m512i lo, hi;
    Over(s, TargetLo(d), TargetHi(d), k, &lo, &hi);
    return Packed(lo, hi);
  }

  __attribute__((always_inline)) void Group(std::uint32_t* dst, const std::uint32_t* src, const Lanes16& l) const {
    Put(dst, l.Load(src), l);
  }
  // The group's texels s.
  __attribute__((always_inline)) void Put(std::uint32_t* dst, __m512i s, const Lanes16& l) const {
    if constexpr (!kModulates) {
      s = Ored(s);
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
      Source(s, k, &lo, &hi);
      l.Store(dst, _mm512_or_si512(_mm512_packus_epi16(lo, hi), dst_or));
    }
  }
};

// group(i, lanes) for the groups of a row of n pixels from column 0, whole
// ones and then the part one, the row `ahead` (if any) fetched into the
// cache a group at a time as they go.
template <typename Group>
__attribute__((always_inline)) inline void RowGroups(int n, const std::uint32_t* ahead, Group&& group) {
  const Lanes16 whole;
  int i = 0;
  if (ahead != nullptr) {
    for (; i + 16 <= n; i += 16) {
      _mm_prefetch(reinterpret_cast<const char*>(ahead + i), _MM_HINT_T0);
      group(i, whole);
    }
    if (i < n) _mm_prefetch(reinterpret_cast<const char*>(ahead + i), _MM_HINT_T0);
  }
  for (; i + 16 <= n; i += 16) group(i, whole);
  if (i < n) group(i, Lanes16(i, n));
}

// RowGroups over a copy: the picture's row ahead and the copy's both.
template <typename Group>
__attribute__((always_inline)) inline void OverCopyGroups(int n, const std::uint32_t* ahead,
                                                          const std::uint32_t* under_ahead, Group&& group) {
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

template <Src kSrc, bool kBlend>
void TexelRow16(std::uint32_t* dst, const std::uint32_t* src, int n, const TexelRowForm& form,
                const std::uint32_t* ahead) {
  const Groups16<kSrc, kBlend> g(form);
  const Lanes16 whole;
  if (n <= 32) {
    // A short row (a glyph's): its one or two groups with no loop to set up.
    if (n > 16) {
      if (ahead != nullptr) {
        _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(ahead + 16), _MM_HINT_T0);
      }
      g.Group(dst, src, whole);
      g.Group(dst + 16, src + 16, Lanes16(16, n));
    } else {
      if (ahead != nullptr) _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
      g.Group(dst, src, Lanes16(0, n));
    }
    return;
  }
  RowGroups(n, ahead, [&](int i, const Lanes16& l) __attribute__((always_inline)) { g.Group(dst + i, src + i, l); });
}

// Whether to ask if a group of a picture's row is settled (Settled: all
// opaque or clear pixels). The answer saves a settled group's arithmetic but
// costs about a tenth of a blend, and over a picture whose alpha varies
// pixel by pixel it is never yes. After kMisses groups in a row found not
// settled, the next kSkipped blend without asking, and one more miss after
// them skips as many again: such a row asks once in kSkipped + 1 groups,
// while a picture's opaque and clear runs are found within kSkipped groups.
// Asked or not, a group's pixels are the same.
class SettledAsker {
 public:
  __attribute__((always_inline)) bool Ask() {
    if (skip_ == 0) return true;
    --skip_;
    return false;
  }
  __attribute__((always_inline)) void Answer(bool settled) {
    if (settled) {
      misses_ = 0;
    } else if (++misses_ >= kMisses) {
      skip_ = kSkipped;
      misses_ = kMisses - 1;
    }
  }

 private:
  static constexpr int kMisses = 4, kSkipped = 8;
  int misses_ = 0, skip_ = 0;
};

// The pixels a blending group of texels s leaves over the target's pixels,
// those given in 16-bit lanes (d_lo, d_hi) and d, the same packed, made only
// where a group without modulation is all opaque or clear pixels (when
// `asker` asks). k: the constants of any Groups16 (a pass of two shares one
// set).
template <Src kSrc, typename PackedFn>
__attribute__((always_inline)) inline __m512i OverHalvesValue(const Groups16<kSrc, true>& g, __m512i s,
                                                              __m512i d_lo, __m512i d_hi, PackedFn d,
                                                              const Mul255Constants& k, SettledAsker* asker) {
  if constexpr (!Groups16<kSrc, true>::kModulates) {
    s = g.Ored(s);
    __mmask16 opaque;
    if (asker->Ask()) {
      const bool settled = g.Settled(s, &opaque);
      asker->Answer(settled);
      if (settled) return _mm512_or_si512(_mm512_mask_blend_epi32(opaque, d(), s), g.dst_or);
    }
  }
  __m512i lo, hi;
  g.Over(s, d_lo, d_hi, k, &lo, &hi);
  return g.Packed(lo, hi);
}

// The pixels a blending group of texels s leaves over the target's pixels d.
template <Src kSrc>
__attribute__((always_inline)) inline __m512i OverValue(const Groups16<kSrc, true>& g, __m512i s, __m512i d,
                                                        SettledAsker* asker) {
  return OverHalvesValue(g, s, g.TargetLo(d), g.TargetHi(d), [d] { return d; }, g.k, asker);
}

// OverValue in 16-bit lanes, unpacked as Source gives them: every lane of a
// blend lies in 0..255, so these are the lanes of unpacking OverValue's
// bytes, but for the channels `fill` fills (see Groups16), those of the
// target or of the blend that takes them. kCovered: without the target's or
// (see TargetOrCovers).
template <Src kSrc, bool kCovered>
__attribute__((always_inline)) inline void OverHalves(const Groups16<kSrc, true>& g, __m512i s, __m512i d,
                                                      __m512i fill, __m512i* lo, __m512i* hi, SettledAsker* asker) {
  auto target_or = [&g](__m512i v) __attribute__((always_inline)) {
    return kCovered ? v : _mm512_or_si512(v, g.dst_or16);
  };
  if constexpr (!Groups16<kSrc, true>::kModulates) {
    s = g.Ored(s);
    __mmask16 opaque;
    if (asker->Ask()) {
      const bool settled = g.Settled(s, &opaque);
      asker->Answer(settled);
      if (settled) {
        const __m512i v = _mm512_mask_blend_epi32(opaque, d, s);
        *lo = target_or(_mm512_unpacklo_epi8(v, fill));
        *hi = target_or(_mm512_unpackhi_epi8(v, fill));
        return;
      }
    }
  }
  g.Over(s, _mm512_unpacklo_epi8(d, fill), _mm512_unpackhi_epi8(d, fill), g.k, lo, hi);
  *lo = target_or(*lo);
  *hi = target_or(*hi);
}

// kCovered: the target's or covers under_or (TargetOrCovers), which is then
// left out.
template <Src kSrc, bool kCovered>
void TexelOverRow16(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* under, int n,
                    const TexelRowForm& form, std::uint32_t under_or, const std::uint32_t* ahead,
                    const std::uint32_t* under_ahead) {
  const Groups16<kSrc, true> g(form);
  const __m512i uor = _mm512_set1_epi32(static_cast<int>(under_or));
  SettledAsker asker;
  OverCopyGroups(n, ahead, under_ahead, [&](int i, const Lanes16& l) __attribute__((always_inline)) {
    const __m512i d = kCovered ? l.Load(under + i) : _mm512_or_si512(l.Load(under + i), uor);
    l.Store(dst + i, OverValue(g, l.Load(src + i), d, &asker));
  });
}

// ---- Blends of one alpha a group --------------------------------------------

// round(x * a / 255) for every weight a (a row) and byte x.
struct ByteProductTable {
  alignas(64) std::uint8_t row[256][256];
};
constexpr ByteProductTable MakeByteProducts() {
  ByteProductTable t{};
  for (int a = 0; a < 256; ++a)
    for (int x = 0; x < 256; ++x) t.row[a][x] = static_cast<std::uint8_t>((x * a + 128) * 257 >> 16);
  return t;
}
constexpr ByteProductTable kByteProducts = MakeByteProducts();

// A form that modulates only the alpha (its colour 0xFF in the three colour
// channels, which then stay as they are) blends all four channels of a
// pixel by the pixel's one alpha. Where the sixteen pixels of a group share
// it, as over a faded picture or a window of one alpha, each product is a
// byte looked up in that alpha's row of kByteProducts by AVX-512 VBMI's byte
// permutes, instead of widened, multiplied and packed again. s over d is
// round(s a / 255) + d - round(d a / 255) channel by channel, which lies in
// 0..255, so the bytes' sum and difference wrap nowhere: the bytes are
// Groups16's. The weight's row is read again only when the group's alpha
// changes.
class OneAlphaGroups {
 public:
  explicit OneAlphaGroups(const TexelRowForm& form)
      : alpha_(_mm512_set1_epi32(static_cast<int>(0xFF000000u))),
        texel_or_(_mm512_set1_epi32(static_cast<int>(form.texel_or))),
        source_or_(_mm512_set1_epi32(static_cast<int>(form.source_or))),
        target_or_(_mm512_set1_epi32(static_cast<int>(form.target_or))),
        seen_(_mm512_set1_epi32(1)),  // no alpha: the first group reads its row
        modulated_(kByteProducts.row[form.modulate >> 24]),
        alpha_or_(form.source_or >> 24) {}

  // Whether a form's blends are taken here.
  static bool Takes(const TexelRowForm& form) {
    return form.blend && form.modulate != 0xFFFFFFFFu && (form.modulate & 0x00FFFFFFu) == 0x00FFFFFFu;
  }

  // The pixels texels s leave over the target's pixels d, in lanes `live`;
  // false (nothing made) where the group's alphas differ.
  __attribute__((target("avx512vbmi"))) bool Over(__m512i s, __m512i d, __mmask16 live, __m512i* out) {
    const __m512i u = _mm512_or_si512(s, texel_or_);
    const __m512i raw = _mm512_and_si512(u, alpha_);
    if (_mm512_mask_cmpneq_epi32_mask(live, raw, seen_) != 0) [[unlikely]] {
      const __m512i first = _mm512_broadcastd_epi32(_mm512_castsi512_si128(raw));
      if (_mm512_mask_cmpneq_epi32_mask(live, raw, first) != 0) return false;
      seen_ = first;
      const auto texel_alpha = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(raw))) >> 24;
      const std::uint32_t a = modulated_[texel_alpha] | alpha_or_;
      weight_ = _mm512_set1_epi32(static_cast<int>(a << 24));
      for (int k = 0; k < 4; ++k) products_[k] = _mm512_load_si512(kByteProducts.row[a] + 64 * k);
    }
    // The source pixels: the texels' colour, or'ed, under the one alpha.
    const __m512i source = _mm512_ternarylogic_epi32(alpha_, weight_, _mm512_or_si512(u, source_or_), 0xCA);
    *out = _mm512_or_si512(_mm512_sub_epi8(_mm512_add_epi8(Products(source), d), Products(d)), target_or_);
    return true;
  }

 private:
  // Each byte's product with the weight.
  __attribute__((target("avx512vbmi"))) __m512i Products(__m512i x) const {
    const __m512i low = _mm512_permutex2var_epi8(products_[0], x, products_[1]);
    const __m512i high = _mm512_permutex2var_epi8(products_[2], x, products_[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high);
  }

  __m512i alpha_, texel_or_, source_or_, target_or_;
  __m512i seen_;          // the alpha bytes of the last group of one alpha
  __m512i weight_{};      // its weight, as a pixel's alpha byte
  __m512i products_[4]{};  // the weight's row of kByteProducts
  const std::uint8_t* modulated_;  // a texel alpha's byte after modulation
  std::uint32_t alpha_or_;
};

// A group of texels s blended over the target's pixels d through `one`
// where its alphas agree, else through g.
template <Src kSrc>
__attribute__((target("avx512vbmi"))) inline __m512i OneAlphaOrBlend(
    const Groups16<kSrc, true>& g, OneAlphaGroups* one, SettledAsker* asker, __m512i s, __m512i d, __mmask16 live) {
  if (asker->Ask()) {
    __m512i out;
    const bool agree = one->Over(s, d, live, &out);
    asker->Answer(agree);
    if (agree) return out;
  }
  return g.Blend(s, d);
}

// TexelRow16<kSrc, true> for the forms OneAlphaGroups takes. (Flattened:
// the groups' calls inline here, under the byte permutes' target.)
template <Src kSrc>
__attribute__((target("avx512vbmi"), flatten)) void OneAlphaRow16(std::uint32_t* dst, const std::uint32_t* src,
                                                                   int n, const TexelRowForm& form,
                                                                   const std::uint32_t* ahead) {
  const Groups16<kSrc, true> g(form);
  OneAlphaGroups one(form);
  SettledAsker asker;
  RowGroups(n, ahead, [&](int i, const Lanes16& l) {
    l.Store(dst + i, OneAlphaOrBlend(g, &one, &asker, l.Load(src + i), l.Load(dst + i), l.mask));
  });
}

// TexelOverRow16<kSrc, kCovered> for the forms OneAlphaGroups takes.
template <Src kSrc, bool kCovered>
__attribute__((target("avx512vbmi"), flatten)) void OneAlphaOverRow16(std::uint32_t* dst, const std::uint32_t* src,
                                                                       const std::uint32_t* under, int n,
                                                                       const TexelRowForm& form,
                                                                       std::uint32_t under_or,
                                                                       const std::uint32_t* ahead,
                                                                       const std::uint32_t* under_ahead) {
  const Groups16<kSrc, true> g(form);
  OneAlphaGroups one(form);
  SettledAsker asker;
  const __m512i uor = _mm512_set1_epi32(static_cast<int>(under_or));
  OverCopyGroups(n, ahead, under_ahead, [&](int i, const Lanes16& l) {
    const __m512i d = kCovered ? l.Load(under + i) : _mm512_or_si512(l.Load(under + i), uor);
    l.Store(dst + i, OneAlphaOrBlend(g, &one, &asker, l.Load(src + i), d, l.mask));
  });
}

// kCovered: the upper row's target or covers under_or and the lower row's
// (TargetOrCovers), which are then left out.
template <Src kSrc, Src kTopSrc, bool kCovered>
void TexelOver2Row16(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* top, const std::uint32_t* under,
                     int n, const TexelRowForm& form, const TexelRowForm& top_form, std::uint32_t under_or,
                     const std::uint32_t* ahead, const std::uint32_t* top_ahead, const std::uint32_t* under_ahead) {
  const Groups16<kSrc, true> g(form);
  const Groups16<kTopSrc, true> h(top_form);
  const __m512i uor = _mm512_set1_epi32(static_cast<int>(under_or));
  SettledAsker asker, top_asker;
  auto group = [&](int i, const Lanes16& l) __attribute__((always_inline)) {
    // The first blend stays in 16-bit lanes for the second.
    __m512i d_lo, d_hi;
    const __m512i d = kCovered ? l.Load(under + i) : _mm512_or_si512(l.Load(under + i), uor);
    OverHalves<kSrc, kCovered>(g, l.Load(src + i), d, h.fill, &d_lo, &d_hi, &asker);
    l.Store(dst + i, OverHalvesValue(
                         h, l.Load(top + i), d_lo, d_hi, [&] { return _mm512_packus_epi16(d_lo, d_hi); }, g.k,
                         &top_asker));
  };
  const Lanes16 whole;
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    _mm_prefetch(reinterpret_cast<const char*>(ahead + i), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(top_ahead + i), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(under_ahead + i), _MM_HINT_T0);
    group(i, whole);
  }
  if (i < n) group(i, Lanes16(i, n));
}

}  // namespace

// A target or that does not set whole channels (no 32-bit target's) takes
// the AVX2 kernels: the same bytes.

namespace {
// The pass of two makes any modulated source by the whole form.
constexpr Src kOver2Srcs[] = {Src::kPlain, Src::kOr, Src::kModulateOr};
inline int Over2Src(const TexelRowForm& form) {
  const Src src = SourceOf(form);
  return src == Src::kPlain ? 0 : src == Src::kOr ? 1 : 2;
}
template <Src kSrc, Src kTopSrc>
constexpr TexelOver2RowKernel kOver2Pair[2] = {TexelOver2Row16<kSrc, kTopSrc, false>,
                                               TexelOver2Row16<kSrc, kTopSrc, true>};
template <Src kSrc>
constexpr const TexelOver2RowKernel* kOver2Row[3] = {kOver2Pair<kSrc, kOver2Srcs[0]>, kOver2Pair<kSrc, kOver2Srcs[1]>,
                                                     kOver2Pair<kSrc, kOver2Srcs[2]>};
}  // namespace

TexelOver2RowKernel TexelOver2RowKernelAvx512(const TexelRowForm& form, const TexelRowForm& top_form,
                                              std::uint32_t under_or) {
  if (!WholeChannels(top_form.target_or)) return TexelOver2RowKernelAvx2(form, top_form, under_or);
  static constexpr const TexelOver2RowKernel* const* kKernels[3] = {
      kOver2Row<kOver2Srcs[0]>, kOver2Row<kOver2Srcs[1]>, kOver2Row<kOver2Srcs[2]>};
  return kKernels[Over2Src(form)][Over2Src(top_form)][TargetOrCovers(top_form.target_or, under_or | form.target_or)];
}

TexelRowKernel TexelRowKernelAvx512(const TexelRowForm& form, bool byte_permutes) {
  if (!WholeChannels(form.target_or)) return TexelRowKernelAvx2(form);
  const Src src = SourceOf(form);
  if (byte_permutes && OneAlphaGroups::Takes(form)) {
    static constexpr TexelRowKernel kOneAlpha[3] = {OneAlphaRow16<Src::kModulate>, OneAlphaRow16<Src::kModulateOr>,
                                                    OneAlphaRow16<Src::kAlpha>};
    return kOneAlpha[static_cast<int>(src) - static_cast<int>(Src::kModulate)];
  }
  static constexpr TexelRowKernel kKernels[5][2] = {
      {TexelRow16<Src::kPlain, false>, TexelRow16<Src::kPlain, true>},
      {TexelRow16<Src::kOr, false>, TexelRow16<Src::kOr, true>},
      {TexelRow16<Src::kModulate, false>, TexelRow16<Src::kModulate, true>},
      {TexelRow16<Src::kModulateOr, false>, TexelRow16<Src::kModulateOr, true>},
      {TexelRow16<Src::kModulate, false>, TexelRow16<Src::kAlpha, true>}};
  return kKernels[static_cast<int>(src)][form.blend];
}

TexelOverRowKernel TexelOverRowKernelAvx512(const TexelRowForm& form, std::uint32_t under_or, bool byte_permutes) {
  if (!WholeChannels(form.target_or)) return TexelOverRowKernelAvx2(form, under_or);
  const Src src = SourceOf(form);
  const bool covered = TargetOrCovers(form.target_or, under_or);
  if (byte_permutes && OneAlphaGroups::Takes(form)) {
    static constexpr TexelOverRowKernel kOneAlpha[3][2] = {
        {OneAlphaOverRow16<Src::kModulate, false>, OneAlphaOverRow16<Src::kModulate, true>},
        {OneAlphaOverRow16<Src::kModulateOr, false>, OneAlphaOverRow16<Src::kModulateOr, true>},
        {OneAlphaOverRow16<Src::kAlpha, false>, OneAlphaOverRow16<Src::kAlpha, true>}};
    return kOneAlpha[static_cast<int>(src) - static_cast<int>(Src::kModulate)][covered];
  }
  static constexpr TexelOverRowKernel kKernels[5][2] = {
      {TexelOverRow16<Src::kPlain, false>, TexelOverRow16<Src::kPlain, true>},
      {TexelOverRow16<Src::kOr, false>, TexelOverRow16<Src::kOr, true>},
      {TexelOverRow16<Src::kModulate, false>, TexelOverRow16<Src::kModulate, true>},
      {TexelOverRow16<Src::kModulateOr, false>, TexelOverRow16<Src::kModulateOr, true>},
      {TexelOverRow16<Src::kAlpha, false>, TexelOverRow16<Src::kAlpha, true>}};
  return kKernels[static_cast<int>(src)][covered];
}

// ---- Texel rows filtered across ------------------------------------------------------

namespace {

// Opaque texels faded by white at alpha A, blended by source alpha: the fade
// keeps each colour channel and makes the alpha A.
struct Fade16 {
  __m512i zero, a, inv, a_byte, color, dst_or;
  Fade16(std::uint32_t alpha, std::uint32_t target_or)
      : zero(_mm512_setzero_si512()),
        a(_mm512_set1_epi16(static_cast<short>(alpha))),
        inv(_mm512_set1_epi16(static_cast<short>(255 - alpha))),
        a_byte(_mm512_set1_epi32(static_cast<int>(alpha << 24))),
        color(_mm512_set1_epi32(0x00FFFFFF)),
        dst_or(_mm512_set1_epi32(static_cast<int>(target_or))) {}
  // s faded over the target's pixels d.
  __attribute__((always_inline)) __m512i Over(__m512i s, __m512i d) const {
    s = _mm512_ternarylogic_epi32(s, color, a_byte, 0xEA);  // (s & color) | a_byte
    const __m512i lo = _mm512_add_epi16(Mul255Lanes(_mm512_unpacklo_epi8(s, zero), a),
                                        Mul255Lanes(_mm512_unpacklo_epi8(d, zero), inv));
    const __m512i hi = _mm512_add_epi16(Mul255Lanes(_mm512_unpackhi_epi8(s, zero), a),
                                        Mul255Lanes(_mm512_unpackhi_epi8(d, zero), inv));
    return _mm512_or_si512(_mm512_packus_epi16(lo, hi), dst_or);
  }
  __attribute__((always_inline)) void Put(std::uint32_t* dst, __m512i s, const Lanes16& l) const {
    l.Store(dst, Over(s, l.Load(dst)));
  }
};

// The same fade from channels in 16-bit lanes less 128 (as blending down
// gives them), the source's alpha already A - 128: round(x f / 255) is
// ((x - 128) f + 128 f + 128) * 257 >> 16, the product wrapping to the same
// 16 bits.
struct FadeLess128 {
  __m512i a, inv, a_round, inv_round, k257, dst_or;
  FadeLess128(std::uint32_t alpha, std::uint32_t target_or)
      : a(_mm512_set1_epi16(static_cast<short>(alpha))),
        inv(_mm512_set1_epi16(static_cast<short>(255 - alpha))),
        a_round(_mm512_set1_epi16(static_cast<short>(128 * alpha + 128))),
        inv_round(_mm512_set1_epi16(static_cast<short>(128 * (255 - alpha) + 128))),
        k257(_mm512_set1_epi16(257)),
        dst_or(_mm512_set1_epi32(static_cast<int>(target_or))) {}
  __attribute__((always_inline)) __m512i Mul(__m512i x, __m512i f, __m512i round) const {
    return _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(x, f), round), k257);
  }
  // s over d, low and high halves as unpacking bytes gives them.
  __attribute__((always_inline)) __m512i Over(__m512i s_lo, __m512i s_hi, __m512i d_lo, __m512i d_hi) const {
    const __m512i lo = _mm512_add_epi16(Mul(s_lo, a, a_round), Mul(d_lo, inv, inv_round));
    const __m512i hi = _mm512_add_epi16(Mul(s_hi, a, a_round), Mul(d_hi, inv, inv_round));
    return _mm512_or_si512(_mm512_packus_epi16(lo, hi), dst_or);
  }
};

struct Store16 {
  __attribute__((always_inline)) void Put(std::uint32_t* dst, __m512i s, const Lanes16& l) const { l.Store(dst, s); }
};

// The high words of a group's sums blended down, as packing them would put
// them: by 128-bit lane, the four channels of an even pixel (the first
// source), then of an odd one (the second), pixels 0 1 | 4 5 | 2 3 | 6 7.
alignas(64) constexpr std::int16_t kHighWords[32] = {1,  3,  5,  7,  33, 35, 37, 39, 9,  11, 13, 15, 41, 43, 45, 47,
                                                     17, 19, 21, 23, 49, 51, 53, 55, 25, 27, 29, 31, 57, 59, 61, 63};
// Each pixel's alpha among them.
constexpr __mmask32 kAlphaWords = 0x88888888u;

// Group g of rows h0 and h1 blended down, each channel in a 16-bit lane less
// 128 (the sums' high words: the rows less 32640 carry the rounding), in the
// packs' order; the lanes `pick` leaves out of `keep` hold pick's own.
__attribute__((always_inline)) inline __m512i DownGroup(const __m512i* h0, const __m512i* h1, int g, __m512i wy,
                                                        __m512i pick, __mmask32 keep) {
  __m512i a = _mm512_loadu_si512(h0 + g), b = _mm512_loadu_si512(h1 + g);
  // Held in registers: the compiler would read each row twice, once for
  // each unpack.
  __asm__("" : "+v"(a), "+v"(b));
  const __m512i even = _mm512_madd_epi16(_mm512_unpacklo_epi16(a, b), wy);
  const __m512i odd = _mm512_madd_epi16(_mm512_unpackhi_epi16(a, b), wy);
  if (keep == 0xFFFFFFFFu) return _mm512_permutex2var_epi16(even, pick, odd);
  return _mm512_mask2_permutex2var_epi16(even, pick, keep, odd);
}

// Where each pixel of two groups p, q lies after the packs below (by 128-bit
// lane: p0 p1 q0 q1 | p4 p5 q4 q5 | p2 p3 q2 q3 | p6 p7 q6 q7), twice over: a
// run of sixteen read from entry `skip` on starts at pixel `skip` of p.
alignas(64) constexpr std::int32_t kDownOrder[32] = {0, 1, 8, 9, 4, 5, 12, 13, 2, 3, 10, 11, 6, 7, 14, 15,
                                                     0, 1, 8, 9, 4, 5, 12, 13, 2, 3, 10, 11, 6, 7, 14, 15};

// Groups g and g + 1 (g alone unless `both`: the group after the span's last
// may not be held) blended down from rows h0 and h1, g's into lo and g + 1's
// into hi, as DownGroup gives them.
__attribute__((always_inline)) inline void DownWords(const __m512i* h0, const __m512i* h1, int g, bool both,
                                                     __m512i wy, __m512i pick, __mmask32 keep, __m512i* lo,
                                                     __m512i* hi) {
  *lo = DownGroup(h0, h1, g, wy, pick, keep);
  *hi = both ? DownGroup(h0, h1, g + 1, wy, pick, keep) : _mm512_setzero_si512();
}

// The same as bytes, in the packs' order.
__attribute__((always_inline)) inline __m512i DownBytes(const __m512i* h0, const __m512i* h1, int g, bool both,
                                                        __m512i wy, __m512i pick, __m512i k128) {
  __m512i lo, hi;
  DownWords(h0, h1, g, both, wy, pick, 0xFFFFFFFFu, &lo, &hi);
  return _mm512_xor_si512(_mm512_packs_epi16(lo, hi), k128);
}

// Pixels x0 .. x0 + n - 1, sixteen at a time: put(i, v, lanes) for pixels
// i .. of dst, v from bytes(g, both) (DownBytes' order) of groups g and, where
// both, g + 1. The runs between the first and the last take both groups
// whole, with no test of either.
template <typename Bytes, typename Put>
__attribute__((always_inline)) inline void DownRuns(int x0, int n, const Bytes& bytes, const Put& put) {
  const int g1 = (x0 + n - 1) >> 3;
  int g = x0 >> 3, i = 0;
  if (const int skip = x0 & 7; skip != 0) {
    const __m512i order = _mm512_loadu_si512(kDownOrder + skip);
    const int m = 16 - skip;
    put(0, _mm512_permutexvar_epi32(order, bytes(g, g < g1)), Lanes16(0, n < m ? n : m));
    i = m;
    g += 2;
  }
  const __m512i order = _mm512_load_si512(kDownOrder);
  for (; n - i >= 16; i += 16, g += 2) put(i, _mm512_permutexvar_epi32(order, bytes(g, true)), Lanes16());
  if (i < n) put(i, _mm512_permutexvar_epi32(order, bytes(g, g < g1)), Lanes16(0, n - i));
}

template <typename Put>
void DownRow(const __m512i* h0, const __m512i* h1, int fy, int x0, int n, std::uint32_t* dst, const Put& put) {
  const __m512i wy = _mm512_set1_epi32((256 - fy) | (fy << 16));
  const __m512i pick = _mm512_load_si512(kHighWords), k128 = _mm512_set1_epi8(-128);
  DownRuns(
      x0, n, [&](int g, bool both) __attribute__((always_inline)) { return DownBytes(h0, h1, g, both, wy, pick, k128); },
      [&](int i, __m512i v, const Lanes16& l) __attribute__((always_inline)) { put.Put(dst + i, v, l); });
}

}  // namespace

namespace {
// A pixel's two texels channel by channel, b0 b1 g0 g1 r0 r1 a0 a1, from
// the two side by side (in each 128-bit lane).
inline __m512i PairBytes() { return _mm512_set4_epi32(0x0F0B0E0A, 0x0D090C08, 0x07030602, 0x05010400); }
}  // namespace

void WidenPlansAvx512(GroupPlan* plans, int g0, int g1, int w, bool bytes, GroupColumns* columns) {
  // Each pixel's two texels (its column and the next) side by side, the
  // pixels in the rows' order 0 1 4 5 2 3 6 7.
  const __m128i order = _mm_setr_epi8(0, 0, 1, 1, 4, 4, 5, 5, 2, 2, 3, 3, 6, 6, 7, 7);
  const __m128i next = _mm_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1);
  // The byte form: each texel's four bytes, then each pixel's channels in
  // pairs, b0 b1 g0 g1 r0 r1 a0 a1 (the permute the dword form leaves to
  // the filter).
  const __m512i texel_bytes = _mm512_set1_epi32(0x03020100), pairs = PairBytes();
  // From the last back, each planned group's run end from the next one's: a
  // run ends where the groups stop being planned or stop (or start) reading
  // sixteen texels whole.
  int run_end = g1 + 1;
  bool run_whole = false;
  for (int g = g1; g >= g0; --g) {
    GroupPlan& p = plans[g];
    if (p.lo < 0) {
      run_end = g;
      continue;
    }
    const bool whole = p.lo <= w - 16;
    if (whole != run_whole && run_end != g + 1) run_end = g + 1;
    run_whole = whole;
    p.run_end = whole ? run_end : ~run_end;
    const __m128i rel = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.rel));
    __m512i lanes = _mm512_cvtepu8_epi32(_mm_add_epi8(_mm_shuffle_epi8(rel, order), next));
    if (bytes) {
      // Column c's bytes are 4c .. 4c + 3: 4c in each byte of its lane, plus
      // 0 1 2 3.
      lanes = _mm512_add_epi8(_mm512_mullo_epi32(lanes, _mm512_set1_epi32(0x04040404)), texel_bytes);
      lanes = _mm512_shuffle_epi8(lanes, pairs);
    }
    _mm512_store_si512(columns[g].lane, lanes);
  }
}

namespace {

// The filter's two forms, each a struct whose Put<kWhole>(g) filters group
// g: what they share.
struct FilterGroups {
  const GroupPlan* plans;
  const GroupColumns* columns;
  const unsigned char *texels, *ahead;
  __m512i* out;
  __m512i k128 = _mm512_set1_epi8(-128), low = _mm512_set1_epi16(0x00FF);
  // Each pixel's weights in its four channels, in the rows' order.
  __m512i weights = _mm512_set_epi16(7, 7, 7, 7, 6, 6, 6, 6, 3, 3, 3, 3, 2, 2, 2, 2,  //
                                     5, 5, 5, 5, 4, 4, 4, 4, 1, 1, 1, 1, 0, 0, 0, 0);

  // The sixteen texels from group g's lo (kWhole: all within the row, read
  // in one load that need not wait on a mask), else only the nine it reads;
  // the row `ahead` at lo fetched into the cache.
  template <bool kWhole>
  __attribute__((always_inline)) __m512i Window(int g) const {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(plans[g].lo) * 4;
    const __m512i window = kWhole ? _mm512_loadu_si512(texels + at) : _mm512_maskz_loadu_epi32(0x01FF, texels + at);
    _mm_prefetch(reinterpret_cast<const char*>(ahead + at), _MM_HINT_T0);
    return window;
  }

  // Group g from its texels' channels in pairs (b0 b1 g0 g1 r0 r1 a0 a1 a
  // pixel), | alpha_or and less 128 as signed bytes.
  __attribute__((always_inline)) void Sums(int g, __m512i texel) const {
    const __m512i w = _mm512_permutexvar_epi16(
        weights, _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(plans[g].wx))));
    // c0 (256 - fx) + c1 fx - 32640 = (c0 - 128) (255 - fx) + (c1 - 128) fx +
    // c0: neither sum leaves the signed 16 bits. c0 is the low byte of each
    // pair, its top bit flipped back: (pair ^ 128) & 255.
    const __m512i c0 = _mm512_ternarylogic_epi32(texel, low, k128, 0x48);
    _mm512_storeu_si512(out + g, _mm512_add_epi16(_mm512_maddubs_epi16(w, texel), c0));
  }
};

// The columns' texels permuted as dwords, then each pixel's two put in pairs.
struct DwordGroups : FilterGroups {
  __m512i texel_or, pairs = PairBytes();
  template <bool kWhole>
  void Put(int g) const {
    const __m512i v = _mm512_permutexvar_epi32(_mm512_load_si512(columns[g].lane), Window<kWhole>(g));
    Sums(g, _mm512_shuffle_epi8(_mm512_ternarylogic_epi32(v, texel_or, k128, 0x56), pairs));
  }
};

// The pairs taken byte by byte from the window in one permute; texel_or
// (alpha_or) spread over the pairs' bytes as they lie.
struct ByteGroups : FilterGroups {
  __m512i texel_or;
  template <bool kWhole>
  __attribute__((target("avx512vbmi"))) void Put(int g) const {
    const __m512i pairs = _mm512_permutexvar_epi8(_mm512_load_si512(columns[g].lane), Window<kWhole>(g));
    Sums(g, _mm512_ternarylogic_epi32(pairs, texel_or, k128, 0x56));
  }
};

// Run by run of planned groups (a run planned apart from the one before it
// is its own), two groups a step: no group looks at its plan's lo. Returns
// the first group not filtered. Inlined whole where it is called (so that
// the byte form's permute stays in its own function).
template <typename Groups>
inline int FilterRuns(const GroupPlan* plans, int g0, int g1, const Groups& groups) {
  int g = g0;
  while (g <= g1 && plans[g].lo >= 0) {
    const int run_end = plans[g].run_end;
    if (run_end >= 0) {
      const int end = run_end <= g1 ? run_end : g1 + 1;
      for (; g + 1 < end; g += 2) {
        groups.template Put<true>(g);
        groups.template Put<true>(g + 1);
      }
      if (g < end) groups.template Put<true>(g++);
    } else {
      // The last few groups of the row.
      const int end = ~run_end <= g1 ? ~run_end : g1 + 1;
      for (; g < end; ++g) groups.template Put<false>(g);
    }
  }
  return g;
}

__attribute__((flatten)) int FilterDwords(const FilterGroups& base, std::uint32_t alpha_or, int g0, int g1) {
  const DwordGroups groups{base, _mm512_set1_epi32(static_cast<int>(alpha_or))};
  return FilterRuns(base.plans, g0, g1, groups);
}

// Only where the processor has AVX-512 VBMI.
__attribute__((target("avx512vbmi"), flatten)) int FilterBytes(const FilterGroups& base, std::uint32_t alpha_or,
                                                               int g0, int g1) {
  const ByteGroups groups{base, _mm512_shuffle_epi8(_mm512_set1_epi32(static_cast<int>(alpha_or)), PairBytes())};
  return FilterRuns(base.plans, g0, g1, groups);
}

}  // namespace

int FilterPlannedAvx512(const GroupPlan* plans, const GroupColumns* columns, const unsigned char* texels,
                        const unsigned char* ahead, int g0, int g1, std::uint32_t alpha_or, bool bytes, void* groups) {
  const FilterGroups base{plans, columns, texels, ahead, static_cast<__m512i*>(groups)};
  return bytes ? FilterBytes(base, alpha_or, g0, g1) : FilterDwords(base, alpha_or, g0, g1);
}

void DownOverRowAvx512(const void* u0, const void* u1, int ufy, const void* h0, const void* h1, int fy, int x0,
                       int n, std::uint32_t* dst, const TexelRowForm& form) {
  if (n <= 0) return;
  const auto* r0 = static_cast<const __m512i*>(h0);
  const auto* r1 = static_cast<const __m512i*>(h1);
  const auto* v0 = static_cast<const __m512i*>(u0);
  const auto* v1 = static_cast<const __m512i*>(u1);
  const __m512i wy = _mm512_set1_epi32((256 - fy) | (fy << 16));
  const __m512i uwy = _mm512_set1_epi32((256 - ufy) | (ufy << 16));
  const std::uint32_t alpha = form.modulate >> 24;
  const FadeLess128 fade(alpha, form.target_or);
  // The upper picture's alpha becomes A as its channels are picked.
  const __m512i pick = _mm512_load_si512(kHighWords);
  const __m512i pick_a = _mm512_mask_blend_epi16(kAlphaWords, pick, _mm512_set1_epi16(static_cast<short>(alpha - 128)));
  // The fade takes each pixel by itself: the two pictures' pixels are
  // blended in the packs' order, in 16-bit channels from the blend down to
  // the fade, and put in place once.
  DownRuns(
      x0, n,
      [&](int g, bool both) __attribute__((always_inline)) {
        __m512i s_lo, s_hi, d_lo, d_hi;
        DownWords(r0, r1, g, both, wy, pick_a, ~kAlphaWords, &s_lo, &s_hi);
        DownWords(v0, v1, g, both, uwy, pick, 0xFFFFFFFFu, &d_lo, &d_hi);
        return fade.Over(s_lo, s_hi, d_lo, d_hi);
      },
      [&](int i, __m512i v, const Lanes16& l) __attribute__((always_inline)) { l.Store(dst + i, v); });
}

void DownRowAvx512(const void* h0, const void* h1, int fy, int x0, int n, std::uint32_t* dst, DownPut put,
                   const TexelRowForm& form) {
  if (n <= 0) return;
  const auto* r0 = static_cast<const __m512i*>(h0);
  const auto* r1 = static_cast<const __m512i*>(h1);
  if (put == DownPut::kStore) {
    DownRow(r0, r1, fy, x0, n, dst, Store16());
  } else if (put == DownPut::kFade) {
    DownRow(r0, r1, fy, x0, n, dst, Fade16(form.modulate >> 24, form.target_or));
  } else if (form.modulate != 0xFFFFFFFFu) {
    !form.blend                         ? DownRow(r0, r1, fy, x0, n, dst, Groups16<Src::kModulateOr, false>(form))
    : WholeChannels(form.target_or) ? DownRow(r0, r1, fy, x0, n, dst, Groups16<Src::kModulateOr, true>(form))
                                        : DownRow(r0, r1, fy, x0, n, dst, Groups16<Src::kModulateOr, true, false>(form));
  } else {
    !form.blend                         ? DownRow(r0, r1, fy, x0, n, dst, Groups16<Src::kOr, false>(form))
    : WholeChannels(form.target_or) ? DownRow(r0, r1, fy, x0, n, dst, Groups16<Src::kOr, true>(form))
                                        : DownRow(r0, r1, fy, x0, n, dst, Groups16<Src::kOr, true, false>(form));
  }
}

}  // namespace platform::raster_simd
#endif
