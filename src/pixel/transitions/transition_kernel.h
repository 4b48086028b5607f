// What the five kernel families share: the opening every kernel runs (null
// test, level clamp, clipping, blit context), the one-pixel write of each mode
// with the mode fixed when the walk is built, and the per-kernel generators.
// Private to pixel/transitions.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pixel/blend_blit.h"
#include "pixel/clip_rect.h"
#include "pixel/transitions/transition_blit.h"

namespace VeskGameSDK4th::Base::Graphics::transition_detail {

// The blit left after the opening: the clipped source rectangle, the clipped
// destination point and the context with its cursors at the bases.
struct ClippedBlit {
  PixelBlitContext c;
  RECT r;
  POINT pt;
  int level;  // clamped: below 0 is 0, above 1023 is 1024
};

enum class Opening { kRefused, kNothingLeft, kDraw };

inline Opening OpenKernel(ClippedBlit& b, VESK_TRANSITION_BLIT_PARAMS) {
  if (!dst || !src) return Opening::kRefused;
  b.level = level < 0 ? 0 : (level > 1023 ? 1024 : level);
  b.r = srcRect;
  b.pt = POINT{x, y};
  if (!ClipBlitRect(&b.r, &b.pt, clipRect.left, clipRect.top, clipRect.right, clipRect.bottom, dstWidth, dstHeight,
                    srcWidth, srcHeight))
    return Opening::kNothingLeft;
  InitPixelBlitContext(&b.c, alphaPlane, static_cast<const BYTE*>(src), mask, static_cast<BYTE*>(dst), colorKeyFlag,
                       colorKey, dstPitch, srcPitch, alphaPitch, maskPitch);
  return Opening::kDraw;
}

// Seeks of the pixel sizes; the planes follow their pixels.
template <int kBytes>
inline void SeekDest(PixelBlitContext* c, int x, int y) {
  if constexpr (kBytes == 3) {
    SeekBlitDest24(c, x, y);
  } else if constexpr (kBytes == 4) {
    SeekBlitDest32(c, x, y);
  } else if constexpr (kBytes == 2) {
    SeekBlitDest16(c, x, y);
  } else {
    SeekBlitDest8(c, x, y);
  }
}
template <int kBytes>
inline void SeekSource(PixelBlitContext* c, int x, int y) {
  if constexpr (kBytes == 3) {
    SeekBlitSource24(c, x, y);
  } else if constexpr (kBytes == 4) {
    SeekBlitSource32(c, x, y);
  } else if constexpr (kBytes == 2) {
    SeekBlitSource16(c, x, y);
  } else {
    SeekBlitSource8(c, x, y);
  }
}

// Moves the four cursors down by n rows (an absent plane has pitch 0).
inline void AdvanceRows(PixelBlitContext& c, int n) {
  c.destCursor += static_cast<std::ptrdiff_t>(n) * c.destPitch;
  c.sourceCursor += static_cast<std::ptrdiff_t>(n) * c.sourcePitch;
  if (c.alphaCursor) c.alphaCursor += static_cast<std::ptrdiff_t>(n) * c.alphaPitch;
  if (c.maskCursor) c.maskCursor += static_cast<std::ptrdiff_t>(n) * c.maskPitch;
}

// Bits of a pixel that carry colour in the formats with unused bits.
template <D3DFORMAT D>
inline constexpr DWORD kColorBits = D == D3DFMT_X8R8G8B8 ? 0x00FFFFFFu
                                    : D == D3DFMT_X1R5G5B5 ? 0x7FFFu
                                    : D == D3DFMT_X4R4G4B4 ? 0x0FFFu
                                                           : 0u;

inline DWORD LoadPixelBits(const BYTE* p, int bytes) {
  DWORD v = 0;
  std::memcpy(&v, p, static_cast<std::size_t>(bytes));
  return v;
}

// One source pixel written at opacity 255 in the plain mode, converted once so
// that a run of destination pixels can take it. Apply leaves each destination
// exactly as BlendPixelT<D, S>(s, d, 255) would:
// - an opaque source replaces the destination unless the destination already
//   shows that colour. Where the destination's bits are all colour (and alpha),
//   that exception writes the same bytes, so the pixel is simply stored; the
//   formats with unused bits keep theirs when the colour matches.
// - a transparent source leaves it; a partly transparent one is composed.
template <D3DFORMAT D, D3DFORMAT S>
class OpaqueSource {
  using TD = PixelFormatTraits<D>;
  using TS = PixelFormatTraits<S>;
  static constexpr int kDb = TD::kBytes;
  static constexpr DWORD kMask = kColorBits<D>;

 public:
  explicit OpaqueSource(const BYTE* s) : m_s(s) {
    if constexpr (D == D3DFMT_A8R8G8B8 && S == D3DFMT_A8R8G8B8) {
      // The pixel as it stands: only its alpha decides how it is written.
      m_pixel = LoadPixelBits(s, 4);
      m_c.a = static_cast<BYTE>(m_pixel >> 24);
      return;
    } else {
      m_c = TS::Read(s);
    }
    if constexpr (!TS::kHasAlpha && D == S) {
      m_pixel = LoadPixelBits(s, kDb);
    } else {
      BYTE tmp[4] = {0, 0, 0, 0};
      TD::Write(tmp, m_c);
      std::memcpy(&m_pixel, tmp, 4);
    }
    if constexpr (kMask != 0 && !TS::kHasAlpha && D == S) {
      m_representable = true;  // the source's own bytes read back as its colour
    } else if constexpr (kMask != 0) {
      BYTE tmp[4];
      std::memcpy(tmp, &m_pixel, 4);
      m_representable = TD::Read(tmp) == m_c;
    }
  }

  void Apply(BYTE* d) const { Fill(d, 1, kDb); }

  // n destination pixels, step bytes apart (a run along a row or a column).
  void Fill(BYTE* d, int n, std::ptrdiff_t step) const {
    if constexpr (TS::kHasAlpha) {
      if (m_c.a != 255) {
        if (m_c.a != 0)
          for (int i = 0; i < n; ++i) BlendPixelT<D, S>(m_s, d + i * step, 255);
        return;
      }
    }
    if constexpr (kMask != 0) {
      if (m_representable) {
#if defined(__SSE2__)
        if constexpr (kDb == 4) {
          if (step == 4 && n >= 4) {
            // Four pixels at a time; the last four overlap, and a pixel taken
            // twice comes out the same, as the first pass leaves it equal.
            const __m128i pixel = _mm_set1_epi32(static_cast<int>(m_pixel));
            const __m128i colour = _mm_set1_epi32(static_cast<int>(kMask));
            auto four = [&](BYTE* p) {
              const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
              const __m128i same =
                  _mm_cmpeq_epi32(_mm_and_si128(_mm_xor_si128(v, pixel), colour), _mm_setzero_si128());
              _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                               _mm_or_si128(_mm_and_si128(same, v), _mm_andnot_si128(same, pixel)));
            };
            for (int i = 0; i + 4 < n; i += 4) four(d + 4 * i);
            four(d + 4 * (n - 4));
            return;
          }
        }
#endif
        for (int i = 0; i < n; ++i) {
          BYTE* p = d + i * step;
          const DWORD v = LoadPixelBits(p, kDb);
          const DWORD out = ((v ^ m_pixel) & kMask) != 0 ? m_pixel : v;
          std::memcpy(p, &out, kDb);
        }
        return;
      }
    }
    if constexpr (kDb == 4) {
#if defined(__SSE2__)
      if (step == 4 && n >= 4) {  // a row: sixteen bytes at a time, the last four overlapping
        const __m128i v = _mm_set1_epi32(static_cast<int>(m_pixel));
        for (int i = 0; i + 4 < n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * (n - 4)), v);
        return;
      }
#endif
      if (step == 4 && n >= 2) {  // a row: eight bytes at a time, the last pair overlapping
        const std::uint64_t pair = m_pixel | (std::uint64_t{m_pixel} << 32);
        int i = 0;
        for (; i + 4 <= n; i += 4) {
          std::memcpy(d + 4 * i, &pair, 8);
          std::memcpy(d + 4 * i + 8, &pair, 8);
        }
        if (i + 2 <= n) {
          std::memcpy(d + 4 * i, &pair, 8);
          i += 2;
        }
        if (i < n) std::memcpy(d + 4 * (n - 2), &pair, 8);
        return;
      }
    }
    for (int i = 0; i < n; ++i) std::memcpy(d + i * step, &m_pixel, kDb);
  }

 private:
  const BYTE* m_s;
  PixelColor m_c{};
  DWORD m_pixel = 0;
  bool m_representable = false;
};

// The streak kernels' plain mode for a 32-bit picture onto its own format:
// the runs of a row (or a strip of columns) are laid down first as source
// words in a buffer, and the covered stretch then goes onto the destination
// four pixels at a time, each pixel as OpaqueSource<D, D> writes it.
template <D3DFORMAT D, D3DFORMAT S>
inline constexpr bool kWordRuns = D == S && (D == D3DFMT_A8R8G8B8 || D == D3DFMT_X8R8G8B8);

// Runs of at most this many words are laid down without a loop; a buffer
// leaves room for that many words past its last pixel.
inline constexpr int kShortRun = 24;
inline constexpr int kWordSpill = kShortRun + 4;

// v into buf[0 .. n), writing on past the run (up to kShortRun words when
// shortRuns says every run is that short, else to the next multiple of four):
// runs are laid down in order from their first pixel, so the next run puts
// its own words over what spilled.
inline void LayWordRun(DWORD* buf, int n, DWORD v, bool shortRuns) {
#if defined(__SSE2__)
  const __m128i w = _mm_set1_epi32(static_cast<int>(v));
  if (shortRuns) {
    for (int i = 0; i < kShortRun; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + i), w);
    return;
  }
  for (int i = 0; i < n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + i), w);
#else
  (void)shortRuns;
  for (int i = 0; i < n; ++i) buf[i] = v;
#endif
}

template <D3DFORMAT D>
struct WordPut {
  static_assert(D == D3DFMT_A8R8G8B8 || D == D3DFMT_X8R8G8B8);

  // One pixel from the word at s.
  static void One(BYTE* d, const DWORD* s) { OpaqueSource<D, D>(reinterpret_cast<const BYTE*>(s)).Apply(d); }

#if defined(__SSE2__)
  // Four pixels from the four words of s; with kSome, only the pixels whose
  // lanes of `where` are all ones, the others left as they are.
  template <bool kSome = false>
  __attribute__((always_inline)) static void Four(BYTE* d, __m128i s, __m128i where = _mm_set1_epi32(-1)) {
    auto* dq = reinterpret_cast<__m128i*>(d);
    if constexpr (D == D3DFMT_X8R8G8B8) {
      // A colour the destination already shows keeps its unused byte.
      const __m128i v = _mm_loadu_si128(dq);
      __m128i take = _mm_cmpeq_epi32(_mm_and_si128(_mm_xor_si128(v, s), _mm_set1_epi32(0x00FFFFFF)),
                                     _mm_setzero_si128());  // the same colour: kept
      take = kSome ? _mm_andnot_si128(take, where) : _mm_xor_si128(take, _mm_set1_epi32(-1));
      _mm_storeu_si128(dq, _mm_or_si128(_mm_and_si128(take, s), _mm_andnot_si128(take, v)));
    } else {
      // Opaque words are stored, clear ones leave the destination, the rest blend.
      __m128i opaque = _mm_cmpeq_epi32(_mm_srai_epi32(s, 24), _mm_set1_epi32(-1));
      if constexpr (kSome) opaque = _mm_and_si128(opaque, where);
      const int opaqueBits = _mm_movemask_ps(_mm_castsi128_ps(opaque));
      if (opaqueBits == 0xF) {
        _mm_storeu_si128(dq, s);
        return;
      }
      __m128i kept = _mm_cmpeq_epi32(_mm_srli_epi32(s, 24), _mm_setzero_si128());
      if constexpr (kSome) kept = _mm_or_si128(kept, _mm_xor_si128(where, _mm_set1_epi32(-1)));
      const int keptBits = _mm_movemask_ps(_mm_castsi128_ps(kept));
      if ((opaqueBits | keptBits) == 0xF) {
        _mm_storeu_si128(dq, _mm_or_si128(_mm_and_si128(opaque, s), _mm_andnot_si128(opaque, _mm_loadu_si128(dq))));
        return;
      }
      alignas(16) DWORD words[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(words), s);
      for (int i = 0; i < 4; ++i)
        if ((keptBits >> i & 1) == 0) One(d + 4 * i, words + i);
    }
  }
#endif

  // n pixels along a row from n words.
  static void Row(BYTE* d, const DWORD* s, int n) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) Four(d + 4 * i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
#endif
    for (; i < n; ++i) One(d + 4 * i, s + i);
  }
};

// n source pixels written in the plain mode at opacity 255, each as
// OpaqueSource would write it; the pixels lie dstStep and srcStep bytes apart.
// A display-format source onto a 32-bit destination is word arithmetic.
template <D3DFORMAT D, D3DFORMAT S>
inline void CopyOpaque(BYTE* d, const BYTE* s, int n, std::ptrdiff_t dstStep, std::ptrdiff_t srcStep) {
  if constexpr (S == D3DFMT_X8R8G8B8 && (D == D3DFMT_A8R8G8B8 || D == D3DFMT_X8R8G8B8)) {
    for (int i = 0; i < n; ++i) {
      DWORD sv, dv;
      std::memcpy(&sv, s + i * srcStep, 4);
      std::memcpy(&dv, d + i * dstStep, 4);
      // A8R8G8B8 takes the colour opaque; X8R8G8B8 keeps an equal colour's unused byte.
      const DWORD out = D == D3DFMT_A8R8G8B8 ? (sv | 0xFF000000u) : (((dv ^ sv) & 0x00FFFFFFu) != 0 ? sv : dv);
      std::memcpy(d + i * dstStep, &out, 4);
    }
  } else {
    for (int i = 0; i < n; ++i) OpaqueSource<D, S>(s + i * srcStep).Apply(d + i * dstStep);
  }
}

// One pixel at opacity 255 in mode kMode (as BlendPixelByModeT does it): d and
// s are the pixels, a the destination's alpha-plane byte (modes 3 and 4), m the
// source's mask byte (modes 2 and 4); the others are never touched.
template <D3DFORMAT D, D3DFORMAT S, int kMode>
inline void PutPixel(const PixelBlitContext& c, BYTE* d, const BYTE* s, BYTE* a, const BYTE* m) {
  if constexpr (kMode == 0) {
    OpaqueSource<D, S>(s).Apply(d);
  } else if constexpr (kMode == 1) {
    BlendPixelColorKeyT<D, S>(s, c.colorKey, d, 255);
  } else if constexpr (kMode == 2) {
    BlendPixelT<D, S>(s, d, blend_detail::M(255, *m));
  } else if constexpr (kMode == 3) {
    BlendPixelDestAlphaT<D, S>(s, d, a, 255);
  } else {
    BlendPixelDestAlphaMaskT<D, S>(d, a, s, *m, 255);
  }
}

// The plane bytes of a pixel, computed only in the modes that read them (an
// absent plane's cursor is null).
template <int kMode>
inline BYTE* AlphaAt(BYTE* cursor, std::ptrdiff_t offset) {
  if constexpr (kMode == 3 || kMode == 4) {
    return cursor + offset;
  } else {
    (void)cursor;
    (void)offset;
    return nullptr;
  }
}
template <int kMode>
inline const BYTE* MaskAt(const BYTE* cursor, std::ptrdiff_t offset) {
  if constexpr (kMode == 2 || kMode == 4) {
    return cursor + offset;
  } else {
    (void)cursor;
    (void)offset;
    return nullptr;
  }
}

// Runs Walk::template Run<kMode>(args...) with the context's mode fixed at
// build time. The context only ever holds modes 0 to 4.
template <class Walk, class... Args>
inline void ByMode(int mode, Args&&... args) {
  switch (mode) {
    case 0: Walk::template Run<0>(args...); break;
    case 1: Walk::template Run<1>(args...); break;
    case 2: Walk::template Run<2>(args...); break;
    case 3: Walk::template Run<3>(args...); break;
    default: Walk::template Run<4>(args...); break;
  }
}

// The generator of one random kernel: a function-local static built on the
// kernel's first call past clipping (seeded from the clock by CRandom), and
// for the test hooks a pointer to it, or the generator built on request.
// Nothing guards it: every caller runs on the application thread.
template <class Kernel>
struct KernelRandom {
  static inline Base::CRandom* s_random = nullptr;
  static Base::CRandom& Get() {
    if (!s_random) {
      static Base::CRandom random;
      s_random = &random;
    }
    return *s_random;
  }
  static Base::CRandom* Run(bool make) { return make ? &Get() : s_random; }
};

// CRandom::NextBelow(amp) with the remainder by a multiplication: amp is fixed
// for a call, and the 64-bit reciprocal gives the exact remainder of every
// 32-bit number. As NextBelow, amp 0 draws nothing and gives 0.
class RandomBelow {
 public:
  RandomBelow(Base::CRandom& random, int amp)
      : m_Random(random), m_N(static_cast<std::uint32_t>(amp)), m_M(amp > 0 ? ~std::uint64_t{0} / m_N + 1 : 0) {}
  __attribute__((always_inline)) int operator()() const {
    if (m_N == 0) return 0;
    const std::uint64_t low = m_M * m_Random.Next();
    return static_cast<int>((static_cast<unsigned __int128>(low) * m_N) >> 64);
  }
  // A row's or column's first offset: NextBelow(amp) - amp / 2, signed.
  __attribute__((always_inline)) int Start() const { return (*this)() - static_cast<int>(m_N / 2); }
  // A run length: 0 and 1 are raised to 2.
  __attribute__((always_inline)) int Run() const {
    const int seg = (*this)();
    return seg / 2 <= 0 ? 2 : seg;
  }

 private:
  Base::CRandom& m_Random;
  std::uint32_t m_N;
  std::uint64_t m_M;
};

// RandomBelow with the numbers drawn ahead: the generator's numbers come up to
// a state's worth at a time (never past a twist, so that they can be given
// back) and are brought below amp in one loop. A walk takes its numbers
// through a Cursor kept in locals and hands it back with Keep; the numbers
// drawn and not used go back to the generator when the object goes, so the
// generator ends where drawing one by one leaves it.
class RandomBelowAhead {
 public:
  struct Cursor {
    const std::uint32_t* at;
    const std::uint32_t* end;
  };
  RandomBelowAhead(Base::CRandom& random, int amp)
      : m_Random(random), m_N(static_cast<std::uint32_t>(amp)), m_M(amp > 0 ? ~std::uint64_t{0} / m_N + 1 : 0) {}
  ~RandomBelowAhead() {
    if (m_N != 0) m_Random.TakeBack(static_cast<int>(m_Cursor.end - m_Cursor.at));
  }
  RandomBelowAhead(const RandomBelowAhead&) = delete;
  RandomBelowAhead& operator=(const RandomBelowAhead&) = delete;

  Cursor Take() const { return m_Cursor; }
  void Keep(Cursor c) { m_Cursor = c; }
  int Half() const { return static_cast<int>(m_N / 2); }
  // NextBelow(amp), from the cursor.
  __attribute__((always_inline)) int Next(Cursor& c) {
    if (c.at == c.end) [[unlikely]]
      c = Refill();
    return static_cast<int>(*c.at++);
  }
  // A run length: 0 and 1 are raised to 2.
  __attribute__((always_inline)) int Run(Cursor& c) {
    const int seg = Next(c);
    return seg < 2 ? 2 : seg;
  }

 private:
  static constexpr int kAhead = 624;
  // Called with the cursor spent: nothing is left to give back.
  __attribute__((noinline)) Cursor Refill() {
    if (m_N == 0) {  // draws nothing and gives 0
      std::fill(m_Below, m_Below + kAhead, 0u);
      return {m_Below, m_Below + kAhead};
    }
    const int n = m_Random.NextInBlock(m_Below, kAhead);
    int i = 0;
#if defined(__SSE2__)
    // Four at a time, the products split into 32-bit halves: low = m * x
    // (mod 2^64) and then the high word of low * n, as below.
    const __m128i mLo = _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(m_M)));
    const __m128i mHi = _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(m_M >> 32)));
    const __m128i n32 = _mm_set1_epi32(static_cast<int>(m_N));
    // The even lanes' results, in the even lanes.
    auto even = [&](__m128i x) __attribute__((always_inline)) {
      const __m128i p = _mm_mul_epu32(x, mLo);
      const __m128i lowHi = _mm_add_epi32(_mm_srli_epi64(p, 32), _mm_mul_epu32(x, mHi));
      const __m128i sum = _mm_add_epi64(_mm_mul_epu32(lowHi, n32), _mm_srli_epi64(_mm_mul_epu32(p, n32), 32));
      return _mm_srli_epi64(sum, 32);
    };
    for (; i + 4 <= n; i += 4) {
      auto* at = reinterpret_cast<__m128i*>(m_Below + i);
      const __m128i x = _mm_loadu_si128(at);
      const __m128i lo = even(x), hi = even(_mm_srli_epi64(x, 32));
      _mm_storeu_si128(at, _mm_or_si128(lo, _mm_slli_epi64(hi, 32)));
    }
#endif
    for (; i < n; ++i) {
      const std::uint64_t low = m_M * m_Below[i];
      m_Below[i] = static_cast<std::uint32_t>((static_cast<unsigned __int128>(low) * m_N) >> 64);
    }
    return {m_Below, m_Below + n};
  }

  Base::CRandom& m_Random;
  std::uint32_t m_N;
  std::uint64_t m_M;
  Cursor m_Cursor{nullptr, nullptr};
  std::uint32_t m_Below[kAhead];
};

// One row (or column) of a streak kernel, in its own direction: the
// rectangle's extent W (H), where it starts in the source and the source's
// size, where it starts on the destination, and the destination pixels the
// runs may reach [lo, hi) (the surface within the clip rectangle).
struct StreakLine {
  int extent;
  int sourceStart, sourceSize;
  long long destStart;
  long long lo, hi;
};

// A run to be laid down: n words of the source pixel at `source` from `at`.
struct WordRun {
  DWORD* at;
  const BYTE* source;
  int n;
};

// The most runs one line of `extent` pixels draws: from a first offset of at
// least -amp / 2 to extent + amp, two pixels or more each.
inline std::size_t MaxStreakRuns(int extent, int amp) {
  return static_cast<std::size_t>(extent + 2 * amp) / 2 + 3;
}

// Draws a line's runs as the streak kernels do: a first offset, then one
// draw per run, skipped runs included. Each run that lands is written to
// out, in order, to be laid down from words[first pixel - lo] with the
// source pixel source + (its middle) * sourceStep, which is fetched ahead.
// first and last receive the stretch they cover (relative to lo; equal when
// none lands). The runs that land are one unbroken stretch: they follow each
// other, and those whose middle falls outside the source come first or last.
// Starts from which every run lands whole are walked without the tests.
__attribute__((always_inline)) inline void WalkStreakWords(RandomBelowAhead& below, int amp, const StreakLine& line,
                                                           DWORD* words, const BYTE* source,
                                                           std::ptrdiff_t sourceStep, WordRun*& out, int& first,
                                                           int& last) {
  // Locals, so that the writes of the runs cannot be taken to change them.
  RandomBelowAhead::Cursor draws = below.Take();
  const long long extent = line.extent, sourceStart = line.sourceStart, sourceSize = line.sourceSize;
  const long long destStart = line.destStart, lo = line.lo, hi = line.hi;
  const long long maxSeg = amp > 3 ? amp - 1 : 2;  // a run is 2 .. max(2, amp - 1) long
  // From safeLo on, a run's middle is in the source and it starts inside;
  // up to safeHi, it ends inside and its middle is before the source's end.
  const long long safeLo = std::max(-sourceStart, lo - destStart);
  const long long safeHi = std::min({hi - destStart - maxSeg, sourceSize - 1 - sourceStart - maxSeg / 2, extent + amp - 1});
  WordRun* o = out;
  long long f = LLONG_MAX, e = 0;
  long long y = below.Next(draws) - below.Half();
  auto tested = [&](long long until) __attribute__((always_inline)) {
    while (y < extent + amp && y < until) {
      const int seg = below.Run(draws);
      const long long sc = sourceStart + y + seg / 2;
      if (sc >= 0 && sc < sourceSize) {
        const long long d0 = std::max(destStart + y, lo);
        const long long d1 = std::min(destStart + y + seg, hi);
        if (d0 < d1) {
          const BYTE* const s = source + sc * sourceStep;
          __builtin_prefetch(s);
          *o++ = WordRun{words + (d0 - lo), s, static_cast<int>(d1 - d0)};
          f = std::min(f, d0);
          e = d1;
        }
      }
      y += seg;
    }
  };
  tested(safeLo);
  if (y <= safeHi) {
    f = std::min(f, destStart + y);
    // Walked by the run's first word and the byte offset of its first source row.
    DWORD* w = words + (destStart - lo + y);
    DWORD* const wLast = words + (destStart - lo + safeHi);
    std::ptrdiff_t row = (sourceStart + y) * sourceStep;
    do {
      const int seg = below.Run(draws);  // 2 or more: its half is a shift
      const BYTE* const s = source + row + static_cast<std::ptrdiff_t>(static_cast<unsigned>(seg) >> 1) * sourceStep;
      __builtin_prefetch(s);
      *o++ = WordRun{w, s, seg};
      w += seg;
      row += seg * sourceStep;
    } while (w <= wLast);
    y = w - (words + (destStart - lo));
    e = destStart + y;
  }
  tested(LLONG_MAX);
  below.Keep(draws);
  out = o;
  first = f == LLONG_MAX ? 0 : static_cast<int>(f - lo);
  last = f == LLONG_MAX ? 0 : static_cast<int>(e - lo);
}

// Lays down the runs from `from` up to `to`; gives the bitwise and of the
// words laid (all ones for none).
inline DWORD LayWordRuns(const WordRun* from, const WordRun* to, bool shortRuns) {
  DWORD all = ~DWORD{0};
  for (const WordRun* r = from; r != to; ++r) {
    const auto v = static_cast<DWORD>(LoadPixelBits(r->source, 4));
    all &= v;
    LayWordRun(r->at, r->n, v, shortRuns);
  }
  return all;
}

// A dispatcher: the kernel of the pair from a 10 x 10 table.
#define VESK_TRANSITION_DISPATCH_ARGS                                                                         \
  dst, src, dstFormat, srcFormat, alphaPlane, mask, colorKeyFlag, colorKey, dstPitch, srcPitch, alphaPitch, \
      maskPitch, level, dstWidth, dstHeight, srcWidth, srcHeight, x, y, srcRect, clipRect
template <class Table>
inline bool DispatchByFormats(const Table& table, VESK_TRANSITION_DISPATCH_PARAMS) {
  const int di = PixelFormatIndex(dstFormat), si = PixelFormatIndex(srcFormat);
  if (di < 0 || si < 0) return false;
  return table[di][si](VESK_TRANSITION_BLIT_ARGS);
}

// The Bit3 kernel of A8R8G8B8 from X8R8G8B8 in the plain mode, onto
// destination rows that count as zeroed: every pixel of the clipped rectangle
// is written, its block's pixels or zero. The clipped rectangle must span
// whole destination rows.
bool Bit3ReadBackOntoClearedRows(VESK_TRANSITION_BLIT_PARAMS);

// One row of the block dissolve's full blocks, A8R8G8B8 from X8R8G8B8: each
// block's four pixels from the source, made opaque, where copied[block] is -1,
// else the destination's own (zero when cleared). The AVX2 form
// (bit3_rows_avx2.cpp) takes two blocks at a time and answers the blocks done;
// it is called only where the processor probe reports AVX2.
int MergeBlocksRowAvx2(BYTE* d, const BYTE* s, const std::int32_t* copied, int blocks, bool cleared);

// Generator look-ups of the three random families, by format index.
Base::CRandom* Bit3RandomAt(int dstIndex, int srcIndex, bool make);
Base::CRandom* ZyamiZyami1RandomAt(int dstIndex, int srcIndex, bool make);
Base::CRandom* ZyamiZyami2RandomAt(int dstIndex, int srcIndex, bool make);

}  // namespace VeskGameSDK4th::Base::Graphics::transition_detail
