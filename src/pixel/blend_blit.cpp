/*
 * Draws a clipped rectangle of one pixel buffer onto another with opacity, and wraps this for
 * whole surfaces. The surface entries supply default rectangles, lock both surfaces, call a
 * dispatcher and then tell the destination which area was affected. DispatchBlendBlit picks the
 * routine for the format pair; that routine clips, then either hands the job to a row kernel or
 * fills a PixelBlitContext, seeks its cursors and walks the rows in one mode. The processor flags
 * shared by all blits are stored by ChooseBlendBlits and read through BlitFlags.
 */
#include "pixel/blend_blit.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "base/cpuid.h"
#include "pixel/affected_rect.h"
#include "pixel/blend_rows.h"
#include "pixel/clip_rect.h"
#include "pixel/copy_blit.h"

namespace VeskGameSDK4th::Base::Graphics {

// Fills every field, so the context may come in uninitialised. The cursors start at pixel (0, 0)
// of their buffers; a seek must follow when the blit begins elsewhere.
void InitPixelBlitContext(PixelBlitContext* c, BYTE* alphaBase, const BYTE* sourceBase, const BYTE* maskBase,
                          BYTE* destBase, bool colorKeyFlag, DWORD colorKey, int destPitch, int sourcePitch,
                          int alphaPitch, int maskPitch) {
  // Planes take precedence over the colour key: with an alpha plane or a mask present,
  // colorKeyFlag has no influence on the mode, although the key is still stored.
  if (alphaBase && maskBase) {
    c->mode = 4;
  } else if (alphaBase) {
    c->mode = 3;
  } else if (maskBase) {
    c->mode = 2;
  } else {
    c->mode = colorKeyFlag ? 1 : 0;
  }
  c->destBase = destBase;
  c->sourceBase = sourceBase;
  c->alphaBase = alphaBase;
  c->maskBase = maskBase;
  c->destPitch = destPitch;
  c->sourcePitch = sourcePitch;
  c->alphaPitch = alphaBase ? alphaPitch : 0;
  c->maskPitch = maskBase ? maskPitch : 0;
  c->colorKey = colorKey;
  c->destCursor = destBase;
  c->sourceCursor = sourceBase;
  c->alphaCursor = alphaBase;
  c->maskCursor = maskBase;
  c->alphaStep = alphaBase ? 1 : 0;
  c->maskStep = maskBase ? 1 : 0;
}

namespace {
// Sets the destination and alpha-plane cursors together so that they stay on the same pixel. The
// position is counted from the bases, so earlier moves don't matter.
template <int kBytes>
void SeekDest(PixelBlitContext* c, int x, int y) {
  // The factors are widened before multiplying, so where pointers are 64-bit a large offset
  // doesn't overflow int. With 3-byte pixels, pitch 64, x = 5 and y = 2 the offset is 128 + 15 =
  // 143 bytes.
  c->destCursor = c->destBase + static_cast<std::ptrdiff_t>(y) * c->destPitch + static_cast<std::ptrdiff_t>(x) * kBytes;
  // Without a plane the cursor stays null instead of becoming an offset from null; the row loop
  // and the Move functions test it for that reason.
  c->alphaCursor = c->alphaBase ? c->alphaBase + static_cast<std::ptrdiff_t>(y) * c->alphaPitch +
                                      static_cast<std::ptrdiff_t>(x) * c->alphaStep
                                : nullptr;
}
// The source counterpart of SeekDest: the mask belongs to the source, so its cursor follows source
// coordinates, not destination ones.
template <int kBytes>
void SeekSource(PixelBlitContext* c, int x, int y) {
  c->sourceCursor =
      c->sourceBase + static_cast<std::ptrdiff_t>(y) * c->sourcePitch + static_cast<std::ptrdiff_t>(x) * kBytes;
  c->maskCursor = c->maskBase ? c->maskBase + static_cast<std::ptrdiff_t>(y) * c->maskPitch +
                                    static_cast<std::ptrdiff_t>(x) * c->maskStep
                              : nullptr;
}
}  // namespace

void SeekBlitDest24(PixelBlitContext* c, int x, int y) { SeekDest<3>(c, x, y); }
void SeekBlitDest32(PixelBlitContext* c, int x, int y) { SeekDest<4>(c, x, y); }
void SeekBlitDest16(PixelBlitContext* c, int x, int y) { SeekDest<2>(c, x, y); }
void SeekBlitDest8(PixelBlitContext* c, int x, int y) { SeekDest<1>(c, x, y); }
void SeekBlitSource24(PixelBlitContext* c, int x, int y) { SeekSource<3>(c, x, y); }
void SeekBlitSource32(PixelBlitContext* c, int x, int y) { SeekSource<4>(c, x, y); }
void SeekBlitSource16(PixelBlitContext* c, int x, int y) { SeekSource<2>(c, x, y); }
void SeekBlitSource8(PixelBlitContext* c, int x, int y) { SeekSource<1>(c, x, y); }

// Moves from the current cursor position, unlike the Seek functions, so successive calls add up.
// Negative dx and dy go left and up; no bounds are checked.
void MoveBlitSource24(PixelBlitContext* c, int dx, int dy) {
  c->sourceCursor += static_cast<std::ptrdiff_t>(dy) * c->sourcePitch + static_cast<std::ptrdiff_t>(dx) * 3;
  if (c->maskCursor)
    c->maskCursor += static_cast<std::ptrdiff_t>(dy) * c->maskPitch + static_cast<std::ptrdiff_t>(dx) * c->maskStep;
}
// Steps the alpha plane along with the pixels: dx = 2 adds 6 bytes to the destination cursor but 2
// to the plane's, whose step is 1.
void MoveBlitDest24(PixelBlitContext* c, int dx, int dy) {
  c->destCursor += static_cast<std::ptrdiff_t>(dy) * c->destPitch + static_cast<std::ptrdiff_t>(dx) * 3;
  if (c->alphaCursor)
    c->alphaCursor += static_cast<std::ptrdiff_t>(dy) * c->alphaPitch + static_cast<std::ptrdiff_t>(dx) * c->alphaStep;
}

namespace {

// The flags the blits choose their rows by (MMX, SSE, SSE2), taken once from
// the processor's flags rather than per blit.
std::atomic<DWORD> g_BlitFlags{0};

void ChooseBlendBlits(DWORD flags) {
  // Relaxed order is enough because the flags are a single value and no other data is published
  // through them.
  g_BlitFlags.store(flags & (Auxiliary::CCPUID::kFlagMMX | Auxiliary::CCPUID::kFlagSSE | Auxiliary::CCPUID::kFlagSSE2),
                    std::memory_order_relaxed);
}

// The initialiser is there for its side effect of handing over the chooser at start-up. Until the
// chooser has stored something, the flags are 0 and blits take the per-pixel paths.
const bool kBlendBlitsChosen = Auxiliary::ChooseKernels(ChooseBlendBlits);

DWORD BlitFlags() { return g_BlitFlags.load(std::memory_order_relaxed); }

// Must name the same formats as the RowKernels specialisations below: BlendBlitOp uses
// RowKernels<D> wherever this is true, so a format added here alone would not compile.
constexpr bool HasRowKernels(D3DFORMAT f) {
  return f == D3DFMT_R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5;
}

// The row kernels of one format: [plain, masked] x [integer, SSE2].
template <D3DFORMAT F>
struct RowKernels;
#define VESK_ROW_KERNELS(F)                                                                          \
  template <>                                                                                       \
  struct RowKernels<D3DFMT_##F> {                                                                   \
    static void Plain(bool sse, VESK_BLEND_ROWS_PARAMS) {                                           \
      (sse ? BlendRowsSse_##F : BlendRowsMmx_##F)(dst, src, dstPitch, srcPitch, x, y, srcRect, opacity); \
    }                                                                                               \
    static void Masked(bool sse, VESK_BLEND_ROWS_MASK_PARAMS) {                                     \
      (sse ? BlendRowsMaskSse_##F : BlendRowsMaskMmx_##F)(dst, src, mask, dstPitch, srcPitch, maskPitch, x, y, \
                                                          srcRect, opacity);                        \
    }                                                                                               \
  };
VESK_ROW_KERNELS(R8G8B8)
VESK_ROW_KERNELS(X8R8G8B8)
VESK_ROW_KERNELS(R5G6B5)
VESK_ROW_KERNELS(X1R5G5B5)
#undef VESK_ROW_KERNELS

// All rows of the rectangle in one mode: the mode is fixed outside the loop.
// An A8R8G8B8 row over an A8R8G8B8 one at full opacity, two pixels a word:
// an opaque source pixel is stored as it stands and a transparent one leaves
// the destination, as the per-pixel blend does; pairs that mix go per pixel.
void BlendRowArgbOverArgbOpaque(BYTE* d, const BYTE* s, int n) {
  // Selects the alpha byte of both pixels in the word, the fourth byte of each in little-endian
  // memory.
  constexpr std::uint64_t kAlphas = 0xFF000000FF000000ull;
  int i = 0;
  for (; i + 2 <= n; i += 2, d += 8, s += 8) {
    std::uint64_t pair;
    // memcpy lets the row start at any address, with no need for 8-byte alignment.
    std::memcpy(&pair, s, 8);
    const std::uint64_t alphas = pair & kAlphas;
    // Both alphas are 255, so the pair is stored in one go. If just one is 255, the word differs
    // from the mask and the branch below blends the two pixels separately.
    if (alphas == kAlphas) {
      std::memcpy(d, &pair, 8);
    } else if (alphas != 0) {
      BlendPixelT<D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8>(s, d, 255);
      BlendPixelT<D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8>(s + 4, d + 4, 255);
    }
  }
  // An odd width leaves one pixel: for n = 5 the loop handles 0 to 3 and stops with i = 4, with d
  // and s already on the last pixel.
  if (i < n) BlendPixelT<D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8>(s, d, 255);
}

// Expects cursors already placed on the first pixel of the clipped area, and planes that fit
// kMode. The context is taken by reference and its row cursors are used up: afterwards they stand
// h rows further down.
template <D3DFORMAT D, D3DFORMAT S, int kMode>
void BlendRowsByMode(PixelBlitContext& c, int w, int h, BYTE o) {
  constexpr int db = PixelFormatTraits<D>::kBytes, sb = PixelFormatTraits<S>::kBytes;
  // The vector rows give the per-pixel kernel's bytes; a processor reported
  // without SSE2 (or a test forcing that) takes the per-pixel loop below.
  if constexpr (kMode == 0 && D == D3DFMT_X8R8G8B8 && S == D3DFMT_A8R8G8B8) {
    if (BlitFlags() & Auxiliary::CCPUID::kFlagSSE2) {
      // Stepping just the two pixel cursors is enough, as mode 0 has neither an alpha plane nor a
      // mask.
      for (int row = 0; row < h; ++row, c.destCursor += c.destPitch, c.sourceCursor += c.sourcePitch)
        BlendRowArgbOverX8(c.destCursor, c.sourceCursor, w, o);
      return;
    }
  }
  if constexpr (kMode == 0 && D == D3DFMT_A8R8G8B8 && S == D3DFMT_A8R8G8B8) {
    // The shortcut needs full opacity: at a lower one each source alpha is scaled first, so an
    // opaque source pixel could no longer be stored unchanged.
    if (o == 255) {
      for (int row = 0; row < h; ++row, c.destCursor += c.destPitch, c.sourceCursor += c.sourcePitch)
        BlendRowArgbOverArgbOpaque(c.destCursor, c.sourceCursor, w);
      return;
    }
  }
  for (int row = 0; row < h; ++row) {
    BYTE* d = c.destCursor;
    const BYTE* s = c.sourceCursor;
    for (int i = 0; i < w; ++i, d += db, s += sb) {
      if constexpr (kMode == 0) {
        BlendPixelT<D, S>(s, d, o);
      } else if constexpr (kMode == 1) {
        BlendPixelColorKeyT<D, S>(s, c.colorKey, d, o);
      } else if constexpr (kMode == 2) {
        // The mask byte scales the opacity before the ordinary blend, so a mask of 0 gives opacity
        // 0 and the pixel is left alone.
        BlendPixelT<D, S>(s, d, blend_detail::M(o, c.maskCursor[i]));
      } else if constexpr (kMode == 3) {
        // The plane is indexed with the same i as the pixels because SeekDest already placed its
        // cursor at the destination column.
        BlendPixelDestAlphaT<D, S>(s, d, c.alphaCursor + i, o);
      } else {
        // The mask acts as a threshold here, not as a factor: with opacity 100 a mask of 200
        // leaves 200 + 100 - 255 = 45, while a mask of 100 gives -55 and the pixel is skipped.
        BlendPixelDestAlphaMaskT<D, S>(d, c.alphaCursor + i, s, c.maskCursor[i], o);
      }
    }
    c.destCursor += c.destPitch;
    c.sourceCursor += c.sourcePitch;
    if (c.alphaCursor) c.alphaCursor += c.alphaPitch;
    if (c.maskCursor) c.maskCursor += c.maskPitch;
  }
}

template <D3DFORMAT D, D3DFORMAT S>
struct BlendBlitOp {
  // Handles one format pair from start to end: clip, try the row kernels, otherwise run the
  // context loop. The buffers are addressed by their bases throughout, so x, y and srcRect must
  // not be applied to the pointers beforehand.
  static bool Run(VESK_BLEND_BLIT_PARAMS) {
    if (!dst || !src) return false;
    // Clamping has to come before the cast, which would wrap: 256 would become 0 and draw nothing,
    // and -1 would become 255 and draw at full strength.
    const BYTE o = static_cast<BYTE>(std::clamp(opacity, 0, 255));
    RECT r = srcRect;
    POINT pt{x, y};
    // The source rectangle and the destination point are clipped together on local copies; from
    // here on r and pt replace srcRect, x and y.
    if (!ClipBlitRect(&r, &pt, clipRect.left, clipRect.top, clipRect.right, clipRect.bottom, dstWidth, dstHeight,
                      srcWidth, srcHeight))
      return true;
    BYTE* d = static_cast<BYTE*>(dst);
    const BYTE* s = static_cast<const BYTE*>(src);
    if constexpr (D == S && HasRowKernels(D)) {
      // The row kernels take no alpha plane and no key. A mask makes the key irrelevant, as in
      // InitPixelBlitContext, so a key rules them out just when there is no mask.
      if (!alphaPlane && (mask || !colorKeyFlag)) {
        // Of the two low flag bits, 0 leaves the blit to the per-pixel code, 1 picks the Mmx
        // kernels, and 2 or 3 picks the Sse ones.
        const DWORD flags = BlitFlags() & 3;
        if (flags != 0) {
          const bool sse = flags != 1;
          if (mask) {
            RowKernels<D>::Masked(sse, d, s, mask, dstPitch, srcPitch, maskPitch, pt.x, pt.y, r, o);
          } else {
            RowKernels<D>::Plain(sse, d, s, dstPitch, srcPitch, pt.x, pt.y, r, o);
          }
          return true;
        }
      }
    }
    PixelBlitContext c;
    InitPixelBlitContext(&c, alphaPlane, s, mask, d, colorKeyFlag, colorKey, dstPitch, srcPitch, alphaPitch,
                         maskPitch);
    // The destination starts at the clipped point and the source at the clipped rectangle's
    // corner. Skipping either seek would draw from the corner of the whole buffer.
    SeekDest<PixelFormatTraits<D>::kBytes>(&c, pt.x, pt.y);
    SeekSource<PixelFormatTraits<S>::kBytes>(&c, r.left, r.top);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Turns the run-time mode into a template argument, so the choice is made once per blit and
    // not for each pixel. InitPixelBlitContext sets 0 to 4, which leaves 4 for the default case.
    switch (c.mode) {
      case 0: BlendRowsByMode<D, S, 0>(c, w, h, o); break;
      case 1: BlendRowsByMode<D, S, 1>(c, w, h, o); break;
      case 2: BlendRowsByMode<D, S, 2>(c, w, h, o); break;
      case 3: BlendRowsByMode<D, S, 3>(c, w, h, o); break;
      default: BlendRowsByMode<D, S, 4>(c, w, h, o); break;
    }
    return true;
  }
};

// Indexed by destination format first and source format second; swapping the two would run the
// routine of the opposite pair.
constexpr auto kBlendTable = MakePixelPairTable<BlendBlitOp>();

bool HasArea(const RECT& r) { return r.right > r.left && r.bottom > r.top; }

}  // namespace

bool DispatchBlendBlit(void* dst, const void* src, D3DFORMAT dstFormat, D3DFORMAT srcFormat, BYTE* alphaPlane,
                       const BYTE* mask, bool colorKeyFlag, DWORD colorKey, int dstPitch, int srcPitch, int alphaPitch,
                       int maskPitch, int opacity, int dstWidth, int dstHeight, int srcWidth, int srcHeight, int x,
                       int y, const RECT& srcRect, const RECT& clipRect) {
  const int di = PixelFormatIndex(dstFormat), si = PixelFormatIndex(srcFormat);
  if (di < 0 || si < 0) return false;
  return kBlendTable[di][si](dst, src, alphaPlane, mask, colorKeyFlag, colorKey, dstPitch, srcPitch, alphaPitch,
                             maskPitch, opacity, dstWidth, dstHeight, srcWidth, srcHeight, x, y, srcRect, clipRect);
}

#define VESK_DEFINE_BLEND_BLIT(D, S)                                                                              \
  bool BlendBlitRect_##D##_##S(VESK_BLEND_BLIT_PARAMS) {                                                          \
    return BlendBlitOp<D3DFMT_##D, D3DFMT_##S>::Run(dst, src, alphaPlane, mask, colorKeyFlag, colorKey, dstPitch, \
                                                    srcPitch, alphaPitch, maskPitch, opacity, dstWidth, dstHeight, \
                                                    srcWidth, srcHeight, x, y, srcRect, clipRect);                \
  }
// These named functions call the same Run as the table, so they clip and clamp alike, but the
// formats are fixed by the name and need no lookup.
VESK_PIXEL_FORMAT_PAIRS(VESK_DEFINE_BLEND_BLIT)
#undef VESK_DEFINE_BLEND_BLIT

DWORD BlendColorKeyOf(ISurface* source) {
  // BlendPixelColorKeyT compares all four bytes, so a key with the wrong alpha would match
  // nothing. For an R5G6B5 source a key of 0x00FF00FF becomes 0xFFFF00FF.
  const DWORD key = source->GetColorKey();
  // The reduced key of the 16- and 8-bit formats carries no alpha, and a pixel
  // of a format without alpha reads opaque: compare such pixels with alpha 255.
  return source->GetFormat() == D3DFMT_A8R8G8B8 ? key : (key | 0xFF000000u);
}

// The destination's alpha bits become the alpha plane and the source's become the mask, so the
// planes the surfaces carry decide the mode, and the colour key counts when neither has one.
bool _LockAndBlendSurface(ISurface* source, ISurface* dest, int opacity, int x, int y, const RECT& srcRect,
                          const RECT& clipRect) {
  CSurfaceLocker destLock(dest);
  CSurfaceLocker sourceLock(source);
  if (!source || !dest || !dest->IsCreated() || !source->IsCreated() || !HasArea(srcRect) || !HasArea(clipRect) ||
      !destLock.IsLocked() || !sourceLock.IsLocked())
    return false;
  const SIZE ds = dest->GetSize(), ss = source->GetSize();
  const bool keyFlag = source->IsColorKeyEnabled();
  const DWORD key = BlendColorKeyOf(source);
  const bool result =
      DispatchBlendBlit(dest->GetBits(), source->GetBits(), dest->GetFormat(), source->GetFormat(),
                        dest->GetAlphaBits(), source->GetAlphaBits(), keyFlag, key, dest->GetPitch(),
                        source->GetPitch(), dest->GetAlphaPitch(), source->GetAlphaPitch(), opacity, ds.cx, ds.cy,
                        ss.cx, ss.cy, x, y, srcRect, clipRect);
  // Clips again from the original arguments and locks both surfaces a second time while the outer
  // lockers exist.
  const RECT affected = CalcBlitAffectedRect(dest, source, 0, x, y, srcRect, clipRect);
  // Sent even if the dispatcher returned false or clipping left nothing, in which case the area is
  // all zeros. The opacity is passed on as given, not clamped.
  dest->OnBlt(source, x, y, srcRect, clipRect, opacity, 0, affected);
  return result;
}

bool _LockAndCopySurface(ISurface* source, ISurface* dest, int x, int y, const RECT& srcRect, const RECT& clipRect) {
  CSurfaceLocker destLock(dest);
  CSurfaceLocker sourceLock(source);
  if (!source || !dest || !dest->IsCreated() || !source->IsCreated() || !HasArea(srcRect) || !HasArea(clipRect) ||
      !destLock.IsLocked() || !sourceLock.IsLocked())
    return false;
  const SIZE ds = dest->GetSize(), ss = source->GetSize();
  // The copy gets the key's enabled flag but no key value, and no opacity.
  const bool result = DispatchCopyBlit(dest->GetBits(), dest->GetPitch(), dest->GetFormat(), dest->GetAlphaBits(),
                                       dest->GetAlphaPitch(), source->GetBits(), source->GetPitch(),
                                       source->GetFormat(), source->GetAlphaBits(), source->GetAlphaPitch(),
                                       source->IsColorKeyEnabled(), ds.cx, ds.cy, ss.cx, ss.cy, x, y, srcRect,
                                       clipRect);
  const RECT affected = CalcBlitAffectedRect(dest, source, 0, x, y, srcRect, clipRect);
  // Reports 255 where the blend reports its opacity.
  dest->OnBlt(source, x, y, srcRect, clipRect, 255, 0, affected);
  return result;
}

bool BlendSurfaceRect(ISurface* source, ISurface* dest, int opacity, int x, int y, const RECT& srcRect) {
  // The null test is needed here because GetSize is called before _LockAndBlendSurface makes its
  // own checks. A null source is left for that function to refuse.
  if (!dest) return false;
  const SIZE ds = dest->GetSize();
  return _LockAndBlendSurface(source, dest, opacity, x, y, srcRect, RECT{0, 0, ds.cx, ds.cy});
}

// Uses the whole source as the rectangle and BlendSurfaceRect adds the whole destination as the
// clip, so each of the two tests the pointer it reads the size from.
bool BlendSurface(ISurface* source, ISurface* dest, int opacity, int x, int y) {
  if (!source) return false;
  const SIZE ss = source->GetSize();
  return BlendSurfaceRect(source, dest, opacity, x, y, RECT{0, 0, ss.cx, ss.cy});
}

// The clip is the whole destination, read before locking; an empty destination therefore gives a
// clip without area and the call returns false.
bool CopySurfaceRect(ISurface* source, ISurface* dest, int x, int y, const RECT& srcRect) {
  if (!dest) return false;
  const SIZE ds = dest->GetSize();
  return _LockAndCopySurface(source, dest, x, y, srcRect, RECT{0, 0, ds.cx, ds.cy});
}

}  // namespace VeskGameSDK4th::Base::Graphics
