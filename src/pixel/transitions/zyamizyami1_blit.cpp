// The ZyamiZyami1 streak noise: every row of the clipped rectangle cut into
// horizontal runs of random length from a random first column, each run
// filled with the source pixel under its middle. amp = 1024 - level bounds the
// first column's shift and the run lengths; runs may reach past the
// rectangle's sides, tested only against the surfaces and the clip rectangle.
#include <algorithm>
#include <vector>

#include "pixel/transitions/transition_kernel.h"

namespace VeskGameSDK4th::Base::Graphics {
namespace {

using namespace transition_detail;

// Where the runs of a row may land, in columns of each surface.
struct RowLimits {
  int left;        // the clipped source rectangle's left column
  int px;          // the clipped destination point's column
  int width;       // W: columns of the clipped rectangle
  int srcWidth;
  long long dstLo, dstHi;  // destination columns inside the surface and the clip rectangle
};

template <D3DFORMAT D, D3DFORMAT S>
struct ZyamiZyami1BlitOp {
  static constexpr int kDb = PixelFormatTraits<D>::kBytes;
  static constexpr int kSb = PixelFormatTraits<S>::kBytes;

  struct Walk {
    // Rows top to bottom; each takes one draw for its first column and one per
    // run, skipped runs included (none when amp is 0).
    template <int kMode>
    static void Run(PixelBlitContext& c, Base::CRandom& random, int amp, int h, const RowLimits& lim) {
      if constexpr (kMode == 0 && kWordRuns<D, S>) {
        // Longer runs are written straight away: each fills many pixels.
        if (amp <= kShortRun + 1) {
          RunWords(c, random, amp, h, lim);
          return;
        }
      }
      const RandomBelow below(random, amp);
      // The runs of a row are drawn first, their source pixels fetched, and
      // then written, so that the reads overlap; the draws keep their order.
      RowRun runs[kMaxRuns];
      for (int row = 0; row < h; ++row) {
        int n = 0;
        int x = below.Start();
        while (x < lim.width + amp) {
          const int seg = below.Run();
          const long long sc = static_cast<long long>(lim.left) + x + seg / 2;
          if (sc >= 0 && sc < lim.srcWidth) {
            const long long d0 = std::max(static_cast<long long>(lim.px) + x, lim.dstLo);
            const long long d1 = std::min(static_cast<long long>(lim.px) + x + seg, lim.dstHi);
            if (d0 < d1) {
              if (n == kMaxRuns) {
                for (int i = 0; i < n; ++i) RunOf<kMode>(c, runs[i].sc, runs[i].d0, runs[i].d1);
                n = 0;
              }
              __builtin_prefetch(c.sourceCursor + sc * kSb);
              runs[n++] = {static_cast<int>(sc), static_cast<int>(d0), static_cast<int>(d1)};
            }
          }
          x += seg;
        }
        for (int i = 0; i < n; ++i) RunOf<kMode>(c, runs[i].sc, runs[i].d0, runs[i].d1);
        AdvanceRows(c, 1);
      }
    }
    struct RowRun {
      int sc, d0, d1;
    };
    static constexpr int kMaxRuns = 512;

    // The plain mode of a 32-bit picture onto its own format, for short runs
    // (amp up to kShortRun + 1): a row's runs are laid down as source words in
    // a buffer of the destination's columns, and the stretch they cover goes
    // onto the row in one pass.
    // Kept out of Run, whose direct fills compile as they did without it.
    __attribute__((noinline)) static void RunWords(PixelBlitContext& c, Base::CRandom& random, int amp, int h,
                                                   const RowLimits& lim) {
      RandomBelowAhead below(random, amp);
      const int span = lim.dstHi > lim.dstLo ? static_cast<int>(lim.dstHi - lim.dstLo) : 0;
      thread_local std::vector<DWORD> words;
      if (words.size() < static_cast<std::size_t>(span + kWordSpill))
        words.resize(static_cast<std::size_t>(span + kWordSpill));
      DWORD* const row = words.data();
      thread_local std::vector<WordRun> runs;
      if (runs.size() < MaxStreakRuns(lim.width, amp)) runs.resize(MaxStreakRuns(lim.width, amp));
      const StreakLine line{lim.width, lim.left, lim.srcWidth, lim.px, lim.dstLo, lim.dstHi};
      for (int r = 0; r < h; ++r) {
        int first, last;
        WordRun* end = runs.data();
        WalkStreakWords(below, amp, line, row, c.sourceCursor, kSb, end, first, last);
        LayWordRuns(runs.data(), end, true);
        if (first < last)
          WordPut<D>::Row(c.destCursor + (lim.dstLo + first) * kDb, row + first, last - first);
        AdvanceRows(c, 1);
      }
    }

    // Destination columns d0..d1 - 1 of the current row take source column sc.
    template <int kMode>
    static void RunOf(const PixelBlitContext& c, int sc, int d0, int d1) {
      const BYTE* s = c.sourceCursor + static_cast<std::ptrdiff_t>(sc) * kSb;
      if constexpr (kMode == 0) {
        // Converted once for the run.
        OpaqueSource<D, S>(s).Fill(c.destCursor + static_cast<std::ptrdiff_t>(d0) * kDb, d1 - d0, kDb);
      } else {
        for (int i = d0; i < d1; ++i)
          PutPixel<D, S, kMode>(c, c.destCursor + static_cast<std::ptrdiff_t>(i) * kDb, s,
                                AlphaAt<kMode>(c.alphaCursor, i), MaskAt<kMode>(c.maskCursor, sc));
      }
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
    Base::CRandom& random = KernelRandom<ZyamiZyami1BlitOp>::Get();
    // Column 0 of the rows: the runs address absolute columns.
    SeekDest<kDb>(&b.c, 0, b.pt.y);
    SeekSource<kSb>(&b.c, 0, b.r.top);
    const RowLimits lim{b.r.left, b.pt.x, b.r.right - b.r.left, srcWidth,
                        std::max<long long>(0, clipRect.left), std::min<long long>(dstWidth, clipRect.right)};
    ByMode<Walk>(b.c.mode, b.c, random, amp, b.r.bottom - b.r.top, lim);
    return true;
  }
};

template <D3DFORMAT D, D3DFORMAT S>
using ZyamiZyami1Random = KernelRandom<ZyamiZyami1BlitOp<D, S>>;

constexpr auto kZyamiZyami1Table = MakePixelPairTable<ZyamiZyami1BlitOp>();
constexpr auto kZyamiZyami1RandomTable = MakePixelPairTable<ZyamiZyami1Random>();

}  // namespace

Base::CRandom* transition_detail::ZyamiZyami1RandomAt(int dstIndex, int srcIndex, bool make) {
  return kZyamiZyami1RandomTable[dstIndex][srcIndex](make);
}

bool DispatchZyamiZyami1Blit(VESK_TRANSITION_DISPATCH_PARAMS) {
  return DispatchByFormats(kZyamiZyami1Table, VESK_TRANSITION_DISPATCH_ARGS);
}

// Names made here: ZyamiZyami1Blit_<D>_<S> for every pair (listed in
// transition_blit.h).
#define VESK_DEFINE_ZYAMIZYAMI1_BLIT(D, S)                                         \
  bool ZyamiZyami1Blit_##D##_##S(VESK_TRANSITION_BLIT_PARAMS) {                    \
    return ZyamiZyami1BlitOp<D3DFMT_##D, D3DFMT_##S>::Run(VESK_TRANSITION_BLIT_ARGS); \
  }
VESK_PIXEL_FORMAT_PAIRS(VESK_DEFINE_ZYAMIZYAMI1_BLIT)
#undef VESK_DEFINE_ZYAMIZYAMI1_BLIT

}  // namespace VeskGameSDK4th::Base::Graphics
