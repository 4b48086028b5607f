// The ZyamiZyami2 streak noise: ZyamiZyami1's rules along columns. Every
// column of the clipped rectangle is cut into vertical runs from a random
// first row, each filled with the source pixel at its middle row; and the
// pixel writers of every pair, which address one pixel at row and column
// offsets from the cursors and hand the cursors back.
#include <algorithm>
#include <climits>
#include <vector>

#include "pixel/transitions/transition_kernel.h"

namespace VeskGameSDK4th::Base::Graphics {
namespace {

using namespace transition_detail;

// Where the runs of a column may land, in rows of each surface.
struct ColumnLimits {
  int top;         // the clipped source rectangle's top row
  int py;          // the clipped destination point's row
  int width;       // W: columns of the clipped rectangle
  int height;      // H: rows of the clipped rectangle
  int srcHeight;
  long long dstLo, dstHi;  // destination rows inside the surface and the clip rectangle
};

template <D3DFORMAT D, D3DFORMAT S>
struct ZyamiZyami2BlitOp {
  static constexpr int kDb = PixelFormatTraits<D>::kBytes;
  static constexpr int kSb = PixelFormatTraits<S>::kBytes;

  struct Walk {
    // Columns left to right; each takes one draw for its first row and one per
    // run, skipped runs included (none when amp is 0). The cursors stand on
    // row 0 of the current column.
    template <int kMode>
    static void Run(PixelBlitContext& c, Base::CRandom& random, int amp, const ColumnLimits& lim) {
      if constexpr (kMode == 0 && kWordRuns<D, S>) {
        RunWords(c, random, amp, lim);
      } else if constexpr (kMode == 0) {
        RunInStrips(c, random, amp, lim);
      } else {
        const RandomBelow below(random, amp);
        for (int col = 0; col < lim.width; ++col) {
          int y = below.Start();
          while (y < lim.height + amp) {
            const int seg = below.Run();
            const long long sr = static_cast<long long>(lim.top) + y + seg / 2;
            if (sr >= 0 && sr < lim.srcHeight) {
              const long long d0 = std::max(static_cast<long long>(lim.py) + y, lim.dstLo);
              const long long d1 = std::min(static_cast<long long>(lim.py) + y + seg, lim.dstHi);
              if (d0 < d1) RunOf<kMode>(c, static_cast<int>(sr), static_cast<int>(d0), static_cast<int>(d1));
            }
            y += seg;
          }
          c.destCursor += kDb;
          c.sourceCursor += kSb;
          if (c.alphaCursor) c.alphaCursor += c.alphaStep;
          if (c.maskCursor) c.maskCursor += c.maskStep;
        }
      }
    }

    // The plain mode, cache-friendly: the runs of a strip of columns are drawn
    // first, column by column as the draw order requires, and then written
    // band by band across the strip, so that the destination rows a band
    // touches stay cached. Each pixel is still written once.
    struct ColumnRun {
      int d0, d1;
      const BYTE* s;
    };
    static constexpr int kStrip = 16, kBand = 32, kMaxRuns = 1024;

    static void RunInStrips(PixelBlitContext& c, Base::CRandom& random, int amp, const ColumnLimits& lim) {
      const RandomBelow below(random, amp);
      ColumnRun runs[kMaxRuns];
      int begin[kStrip], end[kStrip];
      for (int col0 = 0; col0 < lim.width; col0 += kStrip) {
        const int cols = std::min(kStrip, lim.width - col0);
        int n = 0;
        for (int k = 0; k < cols; ++k) {
          const BYTE* const sourceColumn = c.sourceCursor + static_cast<std::ptrdiff_t>(col0 + k) * kSb;
          begin[k] = end[k] = n;
          int y = below.Start();
          while (y < lim.height + amp) {
            const int seg = below.Run();
            const long long sr = static_cast<long long>(lim.top) + y + seg / 2;
            if (sr >= 0 && sr < lim.srcHeight) {
              const long long d0 = std::max(static_cast<long long>(lim.py) + y, lim.dstLo);
              const long long d1 = std::min(static_cast<long long>(lim.py) + y + seg, lim.dstHi);
              if (d0 < d1) {
                if (n == kMaxRuns) {  // full: write what is drawn and go on
                  WriteStrip(c, col0, k + 1, runs, begin, end, lim);
                  for (int j = 0; j <= k; ++j) begin[j] = end[j] = 0;
                  n = 0;
                }
                runs[n] = {static_cast<int>(d0), static_cast<int>(d1), sourceColumn + sr * c.sourcePitch};
                __builtin_prefetch(runs[n++].s);  // read when the strip is written
                end[k] = n;
              }
            }
            y += seg;
          }
        }
        WriteStrip(c, col0, cols, runs, begin, end, lim);
      }
    }

    static void WriteStrip(const PixelBlitContext& c, int col0, int cols, const ColumnRun* runs, int* begin,
                           const int* end, const ColumnLimits& lim) {
      for (long long y0 = lim.dstLo; y0 < lim.dstHi; y0 += kBand) {
        const long long y1 = std::min(y0 + kBand, lim.dstHi);
        bool any = false;
        for (int k = 0; k < cols; ++k) {
          BYTE* const dest = c.destCursor + static_cast<std::ptrdiff_t>(col0 + k) * kDb;
          while (begin[k] < end[k]) {
            const ColumnRun& r = runs[begin[k]];
            if (r.d0 >= y1) break;
            const long long a = std::max<long long>(r.d0, y0), b = std::min<long long>(r.d1, y1);
            if (a < b) OpaqueSource<D, S>(r.s).Fill(dest + a * c.destPitch, static_cast<int>(b - a), c.destPitch);
            if (r.d1 > y1) break;
            ++begin[k];
          }
          any = any || begin[k] < end[k];
        }
        if (!any) break;
      }
    }

    // The plain mode of a 32-bit picture onto its own format, transposed: the
    // runs of a strip of eight columns are laid down first, column by column
    // in the draw order, as source words in one buffer per column (indexed by
    // destination row); then the strip goes onto the destination a row at a
    // time, four rows by eight columns turned around in registers, so that
    // every write fills part of a row.
    static constexpr int kWordStrip = 8;

    static void RunWords(PixelBlitContext& c, Base::CRandom& random, int amp, const ColumnLimits& lim) {
      RandomBelowAhead below(random, amp);
      const bool shortRuns = amp <= kShortRun + 1;  // a run is at most amp - 1 long
      const int rows = lim.dstHi > lim.dstLo ? static_cast<int>(lim.dstHi - lim.dstLo) : 0;
      const int stride = (rows + kWordSpill + 3) & ~3;
      thread_local std::vector<DWORD> words;
      if (words.size() < static_cast<std::size_t>(stride) * kWordStrip)
        words.resize(static_cast<std::size_t>(stride) * kWordStrip);
      thread_local std::vector<WordRun> runs;
      const std::size_t most = MaxStreakRuns(lim.height, amp) * kWordStrip;
      if (runs.size() < most) runs.resize(most);
      const StreakLine line{lim.height, lim.top, lim.srcHeight, lim.py, lim.dstLo, lim.dstHi};
      for (int col0 = 0; col0 < lim.width; col0 += kWordStrip) {
        const int cols = std::min(kWordStrip, lim.width - col0);
        int first[kWordStrip], last[kWordStrip];
        WordRun* end = runs.data();
        for (int k = 0; k < cols; ++k)
          WalkStreakWords(below, amp, line, words.data() + static_cast<std::ptrdiff_t>(k) * stride,
                          c.sourceCursor + static_cast<std::ptrdiff_t>(col0 + k) * kSb, c.sourcePitch, end, first[k],
                          last[k]);
        const bool opaque = LayWordRuns(runs.data(), end, shortRuns) >= 0xFF000000u;
        PutWordStrip(c.destCursor + static_cast<std::ptrdiff_t>(col0) * kDb + lim.dstLo * c.destPitch, c.destPitch,
                     words.data(), stride, cols, first, last, opaque);
      }
    }

#if defined(__SSE2__)
    // Four words of four columns (stride words apart) turned into four rows.
    __attribute__((always_inline)) static void Turn(const DWORD* w, int stride, __m128i& r0, __m128i& r1, __m128i& r2,
                                                    __m128i& r3) {
      const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
      const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + stride));
      const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 2 * stride));
      const __m128i c3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 3 * stride));
      const __m128i t0 = _mm_unpacklo_epi32(c0, c1), t1 = _mm_unpacklo_epi32(c2, c3);
      const __m128i t2 = _mm_unpackhi_epi32(c0, c1), t3 = _mm_unpackhi_epi32(c2, c3);
      r0 = _mm_unpacklo_epi64(t0, t1);
      r1 = _mm_unpackhi_epi64(t0, t1);
      r2 = _mm_unpacklo_epi64(t2, t3);
      r3 = _mm_unpackhi_epi64(t2, t3);
    }
#endif

    // Puts a strip's words: dest is its first column at the buffer's row 0;
    // column k covers buffer rows first[k] .. last[k] - 1. opaque: every
    // word laid has alpha 255.
    static void PutWordStrip(BYTE* dest, std::ptrdiff_t pitch, const DWORD* words, int stride, int cols,
                             const int* first, const int* last, bool opaque) {
      auto at = [&](int k, int r) { return dest + static_cast<std::ptrdiff_t>(r) * pitch + k * kDb; };
      auto word = [&](int k, int r) { return words + static_cast<std::ptrdiff_t>(k) * stride + r; };
      int lo = INT_MAX, hi = 0;
      for (int k = 0; k < cols; ++k)
        if (first[k] < last[k]) {
          lo = std::min(lo, first[k]);
          hi = std::max(hi, last[k]);
        }
      if (lo >= hi) return;
      auto onePixels = [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r)
          for (int k = 0; k < cols; ++k)
            if (r >= first[k] && r < last[k]) WordPut<D>::One(at(k, r), word(k, r));
      };
      int r = lo;
#if defined(__SSE2__)
      if (cols == kWordStrip) {
        static_assert(kWordStrip == 8);
        // Rows every column covers, and those only some do.
        const int top = *std::max_element(first, first + cols), bottom = *std::min_element(last, last + cols);
        const __m128i first0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
        const __m128i first1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 4));
        const __m128i last0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(last));
        const __m128i last1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(last + 4));
        // Four rows of the eight columns, turned into rows; where every
        // column covers them (kAll), without the per-column test.
        auto four = [&]<bool kAll>(int r0) __attribute__((always_inline)) {
          // Row j of columns 0-3 is aj, of columns 4-7 bj.
          __m128i a0, a1, a2, a3, b0, b1, b2, b3;
          Turn(word(0, r0), stride, a0, a1, a2, a3);
          Turn(word(4, r0), stride, b0, b1, b2, b3);
          BYTE* const d0 = at(0, r0);
          BYTE* const d1 = d0 + pitch;
          BYTE* const d2 = d1 + pitch;
          BYTE* const d3 = d2 + pitch;
          if constexpr (kAll && D == D3DFMT_A8R8G8B8) {
            // All 32 opaque (known for the strip, or looked at): stored as they are.
            auto allOpaque = [&]() __attribute__((always_inline)) {
              const __m128i all = _mm_and_si128(_mm_and_si128(_mm_and_si128(a0, a1), _mm_and_si128(a2, a3)),
                                                _mm_and_si128(_mm_and_si128(b0, b1), _mm_and_si128(b2, b3)));
              return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_srai_epi32(all, 24), _mm_set1_epi32(-1)))) ==
                     0xF;
            };
            if (opaque || allOpaque()) {
              _mm_storeu_si128(reinterpret_cast<__m128i*>(d0), a0);
              _mm_storeu_si128(reinterpret_cast<__m128i*>(d0 + 16), b0);
              _mm_storeu_si128(reinterpret_cast<__m128i*>(d1), a1);
              _mm_storeu_si128(reinterpret_cast<__m128i*>(d1 + 16), b1);
              _mm_storeu_si128(reinterpret_cast<__m128i*>(d2), a2);
              _mm_storeu_si128(reinterpret_cast<__m128i*>(d2 + 16), b2);
              _mm_storeu_si128(reinterpret_cast<__m128i*>(d3), a3);
              _mm_storeu_si128(reinterpret_cast<__m128i*>(d3 + 16), b3);
              return;
            }
          }
          auto put = [&](BYTE* d, __m128i a, __m128i b, int row) __attribute__((always_inline)) {
            if constexpr (kAll) {
              WordPut<D>::Four(d, a);
              WordPut<D>::Four(d + 16, b);
            } else {
              // first <= row < last
              const __m128i rows = _mm_set1_epi32(row);
              WordPut<D>::template Four<true>(
                  d, a, _mm_andnot_si128(_mm_cmpgt_epi32(first0, rows), _mm_cmpgt_epi32(last0, rows)));
              WordPut<D>::template Four<true>(
                  d + 16, b, _mm_andnot_si128(_mm_cmpgt_epi32(first1, rows), _mm_cmpgt_epi32(last1, rows)));
            }
          };
          put(d0, a0, b0, r0);
          put(d1, a1, b1, r0 + 1);
          put(d2, a2, b2, r0 + 2);
          put(d3, a3, b3, r0 + 3);
        };
        const int allFrom = std::max(top, r), allTo = std::max(allFrom, bottom);
        for (; r < allFrom && r + 4 <= hi; r += 4) four.template operator()<false>(r);
        for (; r + 4 <= allTo; r += 4) four.template operator()<true>(r);
        for (; r + 4 <= hi; r += 4) four.template operator()<false>(r);
      }
#endif
      onePixels(r, hi);
    }

    // Destination rows d0..d1 - 1 of the current column take source row sr
    // (the modes other than the plain one).
    template <int kMode>
    static void RunOf(const PixelBlitContext& c, int sr, int d0, int d1) {
      const BYTE* s = c.sourceCursor + static_cast<std::ptrdiff_t>(sr) * c.sourcePitch;
      BYTE* d = c.destCursor + static_cast<std::ptrdiff_t>(d0) * c.destPitch;
      const BYTE* m = MaskAt<kMode>(c.maskCursor, static_cast<std::ptrdiff_t>(sr) * c.maskPitch);
      for (int i = d0; i < d1; ++i, d += c.destPitch)
        PutPixel<D, S, kMode>(c, d, s, AlphaAt<kMode>(c.alphaCursor, static_cast<std::ptrdiff_t>(i) * c.alphaPitch), m);
    }
  };

  static bool Run(VESK_TRANSITION_BLIT_PARAMS) {
    ClippedBlit b;
    switch (OpenKernel(b, VESK_TRANSITION_BLIT_ARGS)) {
      case Opening::kRefused: return false;
      case Opening::kNothingLeft: return true;
      case Opening::kDraw: break;
    }
    const int amp = 1024 - b.level;
    Base::CRandom& random = KernelRandom<ZyamiZyami2BlitOp>::Get();
    // Row 0 of the first column: the runs address absolute rows.
    SeekDest<kDb>(&b.c, b.pt.x, 0);
    SeekSource<kSb>(&b.c, b.r.left, 0);
    const ColumnLimits lim{b.r.top,   b.pt.y, b.r.right - b.r.left, b.r.bottom - b.r.top, srcHeight,
                           std::max<long long>(0, clipRect.top), std::min<long long>(dstHeight, clipRect.bottom)};
    ByMode<Walk>(b.c.mode, b.c, random, amp, lim);
    return true;
  }

  // The pixel at the cursors, in the context's mode.
  static void Pixel(PixelBlitContext* c, BYTE opacity) { BlendPixelByModeT<D, S>(c, 0, 0, opacity); }

  // The pixel at offsets from the cursors; the cursors are put back.
  static void PixelAt(PixelBlitContext* c, BYTE opacity, int destColumn, int destRow, int sourceColumn,
                      int sourceRow) {
    BYTE* const dest = c->destCursor;
    const BYTE* const source = c->sourceCursor;
    BYTE* const alpha = c->alphaCursor;
    const BYTE* const maskAt = c->maskCursor;
    if constexpr (D == D3DFMT_R8G8B8) {
      MoveBlitDest24(c, destColumn, destRow);
    } else {
      c->destCursor += static_cast<std::ptrdiff_t>(destRow) * c->destPitch + static_cast<std::ptrdiff_t>(destColumn) * kDb;
      if (c->alphaCursor)
        c->alphaCursor += static_cast<std::ptrdiff_t>(destColumn) * c->alphaStep +
                          static_cast<std::ptrdiff_t>(destRow) * c->alphaPitch;
    }
    if constexpr (S == D3DFMT_R8G8B8) {
      MoveBlitSource24(c, sourceColumn, sourceRow);
    } else {
      c->sourceCursor +=
          static_cast<std::ptrdiff_t>(sourceRow) * c->sourcePitch + static_cast<std::ptrdiff_t>(sourceColumn) * kSb;
      if (c->maskCursor)
        c->maskCursor += static_cast<std::ptrdiff_t>(sourceColumn) * c->maskStep +
                         static_cast<std::ptrdiff_t>(sourceRow) * c->maskPitch;
    }
    Pixel(c, opacity);
    c->destCursor = dest;
    c->sourceCursor = source;
    c->alphaCursor = alpha;
    c->maskCursor = maskAt;
  }
};

template <D3DFORMAT D, D3DFORMAT S>
using ZyamiZyami2Random = KernelRandom<ZyamiZyami2BlitOp<D, S>>;

constexpr auto kZyamiZyami2Table = MakePixelPairTable<ZyamiZyami2BlitOp>();
constexpr auto kZyamiZyami2RandomTable = MakePixelPairTable<ZyamiZyami2Random>();

}  // namespace

Base::CRandom* transition_detail::ZyamiZyami2RandomAt(int dstIndex, int srcIndex, bool make) {
  return kZyamiZyami2RandomTable[dstIndex][srcIndex](make);
}

bool DispatchZyamiZyami2Blit(VESK_TRANSITION_DISPATCH_PARAMS) {
  return DispatchByFormats(kZyamiZyami2Table, VESK_TRANSITION_DISPATCH_ARGS);
}

// Names made here: ZyamiZyami2Blit_<D>_<S>, ZyamiZyami2BlitPixelAt_<D>_<S> and
// ZyamiZyami2BlitPixel_<D>_<S> for every pair (listed in transition_blit.h).
#define VESK_DEFINE_ZYAMIZYAMI2_BLIT(D, S)                                                                     \
  bool ZyamiZyami2Blit_##D##_##S(VESK_TRANSITION_BLIT_PARAMS) {                                                \
    return ZyamiZyami2BlitOp<D3DFMT_##D, D3DFMT_##S>::Run(VESK_TRANSITION_BLIT_ARGS);                          \
  }                                                                                                            \
  void ZyamiZyami2BlitPixelAt_##D##_##S(PixelBlitContext* context, BYTE opacity, int destColumn, int destRow, \
                                        int sourceColumn, int sourceRow) {                                     \
    ZyamiZyami2BlitOp<D3DFMT_##D, D3DFMT_##S>::PixelAt(context, opacity, destColumn, destRow, sourceColumn,    \
                                                       sourceRow);                                             \
  }                                                                                                            \
  void ZyamiZyami2BlitPixel_##D##_##S(PixelBlitContext* context, BYTE opacity) {                               \
    ZyamiZyami2BlitOp<D3DFMT_##D, D3DFMT_##S>::Pixel(context, opacity);                                        \
  }
VESK_PIXEL_FORMAT_PAIRS(VESK_DEFINE_ZYAMIZYAMI2_BLIT)
#undef VESK_DEFINE_ZYAMIZYAMI2_BLIT

}  // namespace VeskGameSDK4th::Base::Graphics
