// The ZyamiZyami2 streak noise: ZyamiZyami1's rules along columns. Every
// column of the clipped rectangle is cut into vertical runs from a random
// first row, each filled with the source pixel at its middle row; and the
// pixel writers of every pair, which address one pixel at row and column
// offsets from the cursors and hand the cursors back.
#include <algorithm>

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
      if constexpr (kMode == 0) {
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
