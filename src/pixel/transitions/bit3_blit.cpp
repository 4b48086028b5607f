// The Bit3 random-block dissolve: the clipped rectangle cut into blocks of
// 4x4 pixels from its top-left corner, each copied when the low ten bits of
// one draw of the kernel's own generator are at most the level; and the block
// writers of every pair.
#include <emmintrin.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/cpuid.h"
#include "pixel/transitions/transition_kernel.h"

namespace VeskGameSDK4th::Base::Graphics {
namespace {

using namespace transition_detail;

// The wide merged rows' availability, chosen once from the processor's flags.
std::atomic<bool> g_MergeAvx2{false};

void ChooseMergeRows(DWORD flags) {
  g_MergeAvx2.store((flags & Auxiliary::CCPUID::kFlagAVX2) != 0, std::memory_order_relaxed);
}

const bool kMergeRowsChosen = Auxiliary::ChooseKernels(ChooseMergeRows);

template <D3DFORMAT D, D3DFORMAT S>
struct Bit3BlitOp {
  static constexpr int kDb = PixelFormatTraits<D>::kBytes;
  static constexpr int kSb = PixelFormatTraits<S>::kBytes;

  struct Walk {
    // Draws go band by band from the top; within a band the full blocks left
    // to right, then the narrow block of the right edge. One draw per block,
    // copied or not.
    template <int kMode>
    static void Run(PixelBlitContext& c, Base::CRandom& random, int w, int h, int level) {
      if constexpr (kMode == 0 && D == D3DFMT_A8R8G8B8 && S == D3DFMT_X8R8G8B8) {
        RunOpaque<false>(c, random, w, h, level);
        return;
      }
      const int fullWidth = w - (w & 3), rightRest = w & 3;
      const int bands = (h - (h & 3)) / 4, bottomRest = h & 3;
      auto band = [&](int rows) {
        for (int x = 0; x < fullWidth; x += 4)
          if (static_cast<int>(random.Next() & 1023) <= level) Block<kMode>(c, x, 4, rows);
        if (rightRest != 0 && static_cast<int>(random.Next() & 1023) <= level)
          Block<kMode>(c, fullWidth, rightRest, rows);
      };
      for (int i = 0; i < bands; ++i) {
        band(4);
        AdvanceRows(c, 4);
      }
      if (bottomRest != 0) band(bottomRest);
    }

    // A8R8G8B8 from the display format at opacity 255 (the read-back picture
    // of the block transition): a band's draws are made first, in the same
    // order, then its rows. Where many blocks are copied, each row takes every
    // full block, its pixels or the destination's own as the draw says,
    // without a branch for each random draw (half of them would be guessed
    // wrong); where few are, only those blocks are written.
    // kCleared: the rectangle spans whole destination rows that count as
    // zeroed: every pixel is written, its block's pixels or zero.
    template <bool kCleared>
    static void RunOpaque(PixelBlitContext& c, Base::CRandom& random, int w, int h, int level) {
      const int fullWidth = w - (w & 3), rightRest = w & 3;
      const int blocks = fullWidth / 4;
      const int bands = (h - (h & 3)) / 4, bottomRest = h & 3;
      // -1 copied, 0 kept; first the band's numbers, in place.
      std::vector<std::int32_t> copied(static_cast<std::size_t>(blocks));
      auto band = [&](int rows) {
        int count = 0;
        auto* const numbers = reinterpret_cast<std::uint32_t*>(copied.data());
        random.NextMany(numbers, blocks);
        int d = 0;
        // Four draws at a time: a block is copied when its low ten bits are at
        // most the level (a non-negative int).
        const __m128i bits = _mm_set1_epi32(1023), bound = _mm_set1_epi32(level + 1);
        __m128i counts = _mm_setzero_si128();
        for (; d + 4 <= blocks; d += 4) {
          auto* at = reinterpret_cast<__m128i*>(numbers + d);
          const __m128i take = _mm_cmplt_epi32(_mm_and_si128(_mm_loadu_si128(at), bits), bound);
          _mm_storeu_si128(at, take);
          counts = _mm_sub_epi32(counts, take);
        }
        alignas(16) std::int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), counts);
        count = lanes[0] + lanes[1] + lanes[2] + lanes[3];
        for (; d < blocks; ++d) {
          const int take = static_cast<int>(numbers[d] & 1023) <= level ? 1 : 0;
          copied[static_cast<std::size_t>(d)] = -take;
          count += take;
        }
        const bool rest = rightRest != 0 && static_cast<int>(random.Next() & 1023) <= level;
        if (kCleared || 4 * count >= blocks) {
          for (int r = 0; r < rows; ++r)
            MergeBlocksRow<kCleared>(c.destCursor + static_cast<std::ptrdiff_t>(r) * c.destPitch,
                                     c.sourceCursor + static_cast<std::ptrdiff_t>(r) * c.sourcePitch, copied.data(),
                                     blocks);
        } else if (count > 0) {
          for (int b = 0; b < blocks; ++b)
            if (copied[static_cast<std::size_t>(b)] != 0) Block<0>(c, 4 * b, 4, rows);
        }
        if (rest) {
          Block<0>(c, fullWidth, rightRest, rows);
        } else if (kCleared && rightRest != 0) {
          for (int r = 0; r < rows; ++r)
            std::memset(c.destCursor + static_cast<std::ptrdiff_t>(r) * c.destPitch + fullWidth * kDb, 0,
                        static_cast<std::size_t>(rightRest) * kDb);
        }
      };
      for (int i = 0; i < bands; ++i) {
        band(4);
        AdvanceRows(c, 4);
      }
      if (bottomRest != 0) band(bottomRest);
    }

    // One row of a band's full blocks: each block's four pixels from the
    // source, made opaque, where copied[block] is -1, the destination's where 0
    // (zero where kCleared).
    template <bool kCleared>
    static void MergeBlocksRow(BYTE* d, const BYTE* s, const std::int32_t* copied, int blocks) {
      const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
      int b = 0;
#if defined(__x86_64__)
      if (g_MergeAvx2.load(std::memory_order_relaxed)) b = MergeBlocksRowAvx2(d, s, copied, blocks, kCleared);
#endif
      for (; b < blocks; ++b) {
        const __m128i m = _mm_set1_epi32(copied[b]);
        auto* dq = reinterpret_cast<__m128i*>(d) + b;
        const __m128i sv = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s) + b), opaque);
        if constexpr (kCleared) {
          _mm_storeu_si128(dq, _mm_and_si128(m, sv));
        } else {
          _mm_storeu_si128(dq, _mm_or_si128(_mm_and_si128(m, sv), _mm_andnot_si128(m, _mm_loadu_si128(dq))));
        }
      }
    }

    template <int kMode>
    static void Block(const PixelBlitContext& c, int x, int width, int height) {
      for (int r = 0; r < height; ++r) {
        BYTE* d = c.destCursor + static_cast<std::ptrdiff_t>(r) * c.destPitch + static_cast<std::ptrdiff_t>(x) * kDb;
        const BYTE* s =
            c.sourceCursor + static_cast<std::ptrdiff_t>(r) * c.sourcePitch + static_cast<std::ptrdiff_t>(x) * kSb;
        if constexpr (kMode == 0) {
          CopyOpaque<D, S>(d, s, width, kDb, kSb);
          continue;
        }
        const std::ptrdiff_t a = static_cast<std::ptrdiff_t>(r) * c.alphaPitch + x;
        const std::ptrdiff_t m = static_cast<std::ptrdiff_t>(r) * c.maskPitch + x;
        for (int i = 0; i < width; ++i)
          PutPixel<D, S, kMode>(c, d + i * kDb, s + i * kSb, AlphaAt<kMode>(c.alphaCursor, a + i),
                                MaskAt<kMode>(c.maskCursor, m + i));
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
    Base::CRandom& random = KernelRandom<Bit3BlitOp>::Get();
    SeekDest<kDb>(&b.c, b.pt.x, b.pt.y);
    SeekSource<kSb>(&b.c, b.r.left, b.r.top);
    ByMode<Walk>(b.c.mode, b.c, random, b.r.right - b.r.left, b.r.bottom - b.r.top, b.level);
    return true;
  }

  // The block transition's own pair in the plain mode over whole destination
  // rows that count as zeroed (the caller checks both).
  static bool RunOntoCleared(VESK_TRANSITION_BLIT_PARAMS) {
    ClippedBlit b;
    switch (OpenKernel(b, VESK_TRANSITION_BLIT_ARGS)) {
      case Opening::kRefused: return false;
      case Opening::kNothingLeft: return true;
      case Opening::kDraw: break;
    }
    Base::CRandom& random = KernelRandom<Bit3BlitOp>::Get();
    SeekDest<kDb>(&b.c, b.pt.x, b.pt.y);
    SeekSource<kSb>(&b.c, b.r.left, b.r.top);
    Walk::template RunOpaque<true>(b.c, random, b.r.right - b.r.left, b.r.bottom - b.r.top, b.level);
    return true;
  }

  // One block at the given columns of the current rows, in the context's mode.
  static void Block(PixelBlitContext* c, int destColumn, int sourceColumn, BYTE opacity, int width, int height) {
    BYTE* const dest = c->destCursor;
    const BYTE* const source = c->sourceCursor;
    BYTE* const alpha = c->alphaCursor;
    const BYTE* const maskRow = c->maskCursor;
    for (int r = 0; r < height; ++r) {
      for (int i = 0; i < width; ++i) BlendPixelByModeT<D, S>(c, sourceColumn + i, destColumn + i, opacity);
      AdvanceRows(*c, 1);
    }
    c->destCursor = dest;
    c->sourceCursor = source;
    c->alphaCursor = alpha;
    c->maskCursor = maskRow;
  }
};

template <D3DFORMAT D, D3DFORMAT S>
using Bit3Random = KernelRandom<Bit3BlitOp<D, S>>;

constexpr auto kBit3Table = MakePixelPairTable<Bit3BlitOp>();
constexpr auto kBit3RandomTable = MakePixelPairTable<Bit3Random>();

}  // namespace

Base::CRandom* transition_detail::Bit3RandomAt(int dstIndex, int srcIndex, bool make) {
  return kBit3RandomTable[dstIndex][srcIndex](make);
}

bool transition_detail::Bit3ReadBackOntoClearedRows(VESK_TRANSITION_BLIT_PARAMS) {
  return Bit3BlitOp<D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8>::RunOntoCleared(VESK_TRANSITION_BLIT_ARGS);
}

bool DispatchBit3Blit(VESK_TRANSITION_DISPATCH_PARAMS) {
  return DispatchByFormats(kBit3Table, VESK_TRANSITION_DISPATCH_ARGS);
}

// Names made here: Bit3Blit_<D>_<S> and Bit3BlitBlock_<D>_<S> for every pair
// (listed in transition_blit.h).
#define VESK_DEFINE_BIT3_BLIT(D, S)                                                                      \
  bool Bit3Blit_##D##_##S(VESK_TRANSITION_BLIT_PARAMS) {                                                 \
    return Bit3BlitOp<D3DFMT_##D, D3DFMT_##S>::Run(VESK_TRANSITION_BLIT_ARGS);                           \
  }                                                                                                      \
  void Bit3BlitBlock_##D##_##S(PixelBlitContext* context, int destColumn, int sourceColumn, BYTE opacity, \
                               int width, int height) {                                                  \
    Bit3BlitOp<D3DFMT_##D, D3DFMT_##S>::Block(context, destColumn, sourceColumn, opacity, width, height); \
  }
VESK_PIXEL_FORMAT_PAIRS(VESK_DEFINE_BIT3_BLIT)
#undef VESK_DEFINE_BIT3_BLIT

}  // namespace VeskGameSDK4th::Base::Graphics
