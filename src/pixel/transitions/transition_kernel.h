// What the five kernel families share: the opening every kernel runs (null
// test, level clamp, clipping, blit context), the one-pixel write of each mode
// with the mode fixed when the walk is built, and the per-kernel generators.
// Private to pixel/transitions.
#pragma once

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
    if constexpr (kMask != 0) {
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

// Generator look-ups of the three random families, by format index.
Base::CRandom* Bit3RandomAt(int dstIndex, int srcIndex, bool make);
Base::CRandom* ZyamiZyami1RandomAt(int dstIndex, int srcIndex, bool make);
Base::CRandom* ZyamiZyami2RandomAt(int dstIndex, int srcIndex, bool make);

}  // namespace VeskGameSDK4th::Base::Graphics::transition_detail
