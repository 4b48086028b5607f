// The ordered-dither kernel shared by Bit1 and Bit2, which differ only in
// their 4x4 threshold matrix. Private to pixel/transitions.
#pragma once

#include "pixel/transitions/transition_kernel.h"

namespace VeskGameSDK4th::Base::Graphics::transition_detail {

using ThresholdMatrix = int[4][4];

// OrderedDither<M>::Op<D, S> is the kernel of one pair; the named
// Bit1Blit_<D>_<S> and Bit2Blit_<D>_<S> call it.
template <const ThresholdMatrix& kMatrix>
struct OrderedDither {
  template <D3DFORMAT D, D3DFORMAT S>
  struct Op {
    static constexpr int kDb = PixelFormatTraits<D>::kBytes;
    static constexpr int kSb = PixelFormatTraits<S>::kBytes;

    struct Walk {
      // rowMasks[r] holds bit c when cell (r, c) is on. The column phase runs
      // on across row ends, so each row's mask is turned to its first column.
      template <int kMode>
      static void Run(PixelBlitContext& c, int w, int h, const unsigned (&rowMasks)[4], unsigned rowPhase,
                      unsigned colPhase) {
        for (int row = 0; row < h; ++row) {
          const unsigned m4 = rowMasks[rowPhase];
          const unsigned m = ((m4 >> colPhase) | (m4 << (4 - colPhase))) & 0xF;
          if constexpr (kMode == 0) {
            if (m == 0xF) {
              CopyOpaque<D, S>(c.destCursor, c.sourceCursor, w, kDb, kSb);
            } else if (m != 0) {
              // Each on phase is a stride-4 walk: no test per pixel.
              for (int j0 = 0; j0 < 4 && j0 < w; ++j0)
                if ((m >> j0) & 1)
                  CopyOpaque<D, S>(c.destCursor + j0 * kDb, c.sourceCursor + j0 * kSb, (w - j0 + 3) / 4, 4 * kDb,
                                   4 * kSb);
            }
          } else if (m == 0xF) {
            for (int j = 0; j < w; ++j) Put<kMode>(c, j);
          } else if (m != 0) {
            for (int j0 = 0; j0 < 4; ++j0)
              if ((m >> j0) & 1)
                for (int j = j0; j < w; j += 4) Put<kMode>(c, j);
          }
          AdvanceRows(c, 1);
          rowPhase = (rowPhase + 1) & 3;
          colPhase = (colPhase + static_cast<unsigned>(w)) & 3;
        }
      }
      template <int kMode>
      static void Put(PixelBlitContext& c, int j) {
        PutPixel<D, S, kMode>(c, c.destCursor + static_cast<std::ptrdiff_t>(j) * kDb,
                              c.sourceCursor + static_cast<std::ptrdiff_t>(j) * kSb, AlphaAt<kMode>(c.alphaCursor, j),
                              MaskAt<kMode>(c.maskCursor, j));
      }
    };

    static bool Run(VESK_TRANSITION_BLIT_PARAMS) {
      ClippedBlit b;
      switch (OpenKernel(b, VESK_TRANSITION_BLIT_ARGS)) {
        case Opening::kRefused: return false;
        case Opening::kNothingLeft: return true;
        case Opening::kDraw: break;
      }
      // Thresholds are compared once per call: a cell is on from its threshold - 64.
      unsigned rowMasks[4] = {0, 0, 0, 0};
      for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
          if (b.level >= kMatrix[r][col] - 64) rowMasks[r] |= 1u << col;
      // The pattern is anchored at the requested point, not the clipped one.
      const unsigned colPhase = (static_cast<unsigned>(b.pt.x) - static_cast<unsigned>(x)) & 3;
      const unsigned rowPhase = (static_cast<unsigned>(b.pt.y) - static_cast<unsigned>(y)) & 3;
      SeekDest<kDb>(&b.c, b.pt.x, b.pt.y);
      SeekSource<kSb>(&b.c, b.r.left, b.r.top);
      const int w = b.r.right - b.r.left, h = b.r.bottom - b.r.top;
      if (h <= 0) return true;
      ByMode<Walk>(b.c.mode, b.c, w, h, rowMasks, rowPhase, colPhase);
      return true;
    }
  };
};

}  // namespace VeskGameSDK4th::Base::Graphics::transition_detail
