// The entry layers of the five families: one chain, a template over the
// family's dispatcher.
#include "pixel/transitions/transition_blit.h"

#include <algorithm>
#include <cstring>

#include "pixel/affected_rect.h"
#include "pixel/blend_blit.h"
#include "pixel/transitions/transition_kernel.h"

namespace VeskGameSDK4th::Base::Graphics {
namespace {

// Carries a transition blit from two surfaces down to the kernel of their format pair. A
// whole-surface call supplies the source's full rectangle, the next layer supplies the
// destination's full rectangle as the clip, and the innermost locks both, hands raw rows, pitches
// and sizes to the family's dispatcher and notifies the destination. A separate Bit3 path draws
// onto rows that count as zeroed, clearing them in the same pass where formats and geometry allow,
// and otherwise clearing them first. The last functions find a format pair's random generator.
bool HasArea(const RECT& r) { return r.right > r.left && r.bottom > r.top; }

template <TransitionDispatcher kDispatch>
bool LockAndBlit(ISurface* dest, ISurface* source, int level, int x, int y, const RECT& srcRect,
                 const RECT& clipRect) {
  // Refused before any lock: a surface drawn onto itself would read pixels
  // the kernel has just written, where its class accepts a second lock.
  if (!dest || !source || dest == source) return false;
  // Both locks last until the function returns, so the dispatcher and the OnBlt notification run
  // with the surfaces locked; the source is unlocked first.
  CSurfaceLocker destLock(dest);
  CSurfaceLocker sourceLock(source);
  // An empty or inverted rectangle gives false here, whereas one with area that clipping removes
  // entirely gives true from the Bit1, Bit2 and Bit3 kernels.
  if (!dest->IsCreated() || !source->IsCreated() || !HasArea(srcRect) || !HasArea(clipRect) ||
      !destLock.IsLocked() || !sourceLock.IsLocked())
    return false;
  const SIZE ds = dest->GetSize(), ss = source->GetSize();
  const D3DFORMAT df = dest->GetFormat(), sf = source->GetFormat();
  // The blend blitter's key: the source's key as its own pixels read it.
  const bool result = kDispatch(dest->GetBits(), source->GetBits(), df, sf, dest->GetAlphaBits(),
                                source->GetAlphaBits(), source->IsColorKeyEnabled(), BlendColorKeyOf(source),
                                dest->GetPitch(), source->GetPitch(), dest->GetAlphaPitch(), source->GetAlphaPitch(),
                                level, ds.cx, ds.cy, ss.cx, ss.cy, x, y, srcRect, clipRect);
  // From what was read already: locking the surfaces again here would fail
  // or end the outer lock early, depending on the class.
  const RECT affected = _CalcBlitAffectedRectByFormat(df, sf, ds.cx, ds.cy, ss.cx, ss.cy, x, y, srcRect, clipRect);
  // The level travels in the flag argument and the opacity is fixed at 255. The call does not
  // depend on the dispatcher's result.
  dest->OnBlt(source, x, y, srcRect, clipRect, 255, level, affected);
  return result;
}

template <TransitionDispatcher kDispatch>
bool BlitSurfaceRect(ISurface* dest, ISurface* source, int level, int x, int y, const RECT& srcRect) {
  // Checked here because the size is read before LockAndBlit makes its own null checks; a null
  // source is left to that layer.
  if (!dest) return false;
  // A destination that is not created reports (0, 0), so the clip has no area and LockAndBlit
  // returns false.
  const SIZE ds = dest->GetSize();
  return LockAndBlit<kDispatch>(dest, source, level, x, y, srcRect, RECT{0, 0, ds.cx, ds.cy});
}

template <TransitionDispatcher kDispatch>
bool BlitSurface(ISurface* dest, ISurface* source, int level, int x, int y) {
  if (!dest || !source) return false;
  const SIZE ss = source->GetSize();
  return BlitSurfaceRect<kDispatch>(dest, source, level, x, y, RECT{0, 0, ss.cx, ss.cy});
}

}  // namespace

// Names made here: Bit1BlitSurface, Bit1BlitSurfaceRect, _LockAndBit1Blit and
// the same for Bit2, Bit3, ZyamiZyami1 and ZyamiZyami2.
#define VESK_DEFINE_TRANSITION_ENTRIES(Family)                                                                   \
  bool Family##BlitSurface(ISurface* dest, ISurface* source, int level, int x, int y) {                          \
    return BlitSurface<Dispatch##Family##Blit>(dest, source, level, x, y);                                       \
  }                                                                                                              \
  bool Family##BlitSurfaceRect(ISurface* dest, ISurface* source, int level, int x, int y, const RECT& srcRect) { \
    return BlitSurfaceRect<Dispatch##Family##Blit>(dest, source, level, x, y, srcRect);                          \
  }                                                                                                              \
  bool _LockAnd##Family##Blit(ISurface* dest, ISurface* source, int level, int x, int y, const RECT& srcRect,    \
                              const RECT& clipRect) {                                                            \
    return LockAndBlit<Dispatch##Family##Blit>(dest, source, level, x, y, srcRect, clipRect);                    \
  }
// The family name is pasted into Dispatch<Family>Blit, so another family needs a dispatcher of
// that name and signature.
VESK_DEFINE_TRANSITION_ENTRIES(Bit1)
VESK_DEFINE_TRANSITION_ENTRIES(Bit2)
VESK_DEFINE_TRANSITION_ENTRIES(Bit3)
VESK_DEFINE_TRANSITION_ENTRIES(ZyamiZyami1)
VESK_DEFINE_TRANSITION_ENTRIES(ZyamiZyami2)
#undef VESK_DEFINE_TRANSITION_ENTRIES

namespace {

// Rows first .. first + count - 1 (within the surface) zeroed as
// ISurface::Clear zeroes the whole: its pitch, and its alpha plane where it
// has one.
bool ClearRows(ISurface* surface, int first, int count) {
  CSurfaceLocker lock(surface);
  auto* bits = lock.IsLocked() ? static_cast<BYTE*>(surface->GetBits()) : nullptr;
  if (bits == nullptr) return false;
  // The range is cut to the surface: with height 100, first 98 and count 4 clear rows 98 and 99,
  // and first -2 with count 6 clears rows 0 to 3.
  const int from = std::max(first, 0), to = std::min(first + count, static_cast<int>(surface->GetSize().cy));
  // Nothing to clear counts as success, so the caller still goes on to its blit.
  if (from >= to) return true;
  // Whole pitches are cleared, padding included. The length is computed unsigned, so the pitch
  // must not be negative.
  std::memset(bits + static_cast<std::ptrdiff_t>(from) * surface->GetPitch(), 0,
              static_cast<std::size_t>(surface->GetPitch()) * static_cast<std::size_t>(to - from));
  if (BYTE* plane = surface->GetAlphaBits())
    std::memset(plane + static_cast<std::ptrdiff_t>(from) * surface->GetAlphaPitch(), 0,
                static_cast<std::size_t>(surface->GetAlphaPitch()) * static_cast<std::size_t>(to - from));
  return true;
}

}  // namespace

// The merged pass and the clear-then-draw route use the same generator and draw order for this
// pair, so the same blocks appear either way.
bool Bit3BlitSurfaceRectOntoClearedRows(ISurface* dest, ISurface* source, int level, int x, int y,
                                        const RECT& srcRect) {
  if (!dest || !source || dest == source) return false;
  const int rows = srcRect.bottom - srcRect.top;
  {
    // The block transition's own pair over whole rows: cleared as it goes.
    CSurfaceLocker destLock(dest);
    // The inner scope releases both locks before the fallback, whose steps take their own.
    CSurfaceLocker sourceLock(source);
    const SIZE ds = dest->GetSize(), ss = source->GetSize();
    // The merged kernel clears only inside the rectangle it draws, so that must span full
    // destination rows with nothing clipped. On a 640x480 destination, x is 0, the source
    // rectangle is 640 wide, and 48 rows at y 100 fit, ending at 148. Without alpha planes or a
    // colour key, the plain opaque copy is enough.
    if (destLock.IsLocked() && sourceLock.IsLocked() && dest->IsCreated() && source->IsCreated() &&
        dest->GetBits() != nullptr && source->GetBits() != nullptr && dest->GetFormat() == D3DFMT_A8R8G8B8 &&
        source->GetFormat() == D3DFMT_X8R8G8B8 && dest->GetAlphaBits() == nullptr &&
        source->GetAlphaBits() == nullptr && !source->IsColorKeyEnabled() && x == 0 && srcRect.left >= 0 &&
        srcRect.right - srcRect.left == ds.cx && srcRect.right <= ss.cx && srcRect.top >= 0 &&
        srcRect.bottom <= ss.cy && rows > 0 && y >= 0 && y + rows <= ds.cy) {
      const RECT clip{0, 0, ds.cx, ds.cy};
      const bool result = transition_detail::Bit3ReadBackOntoClearedRows(
          dest->GetBits(), source->GetBits(), nullptr, nullptr, false, 0, dest->GetPitch(), source->GetPitch(), 0,
          0, level, ds.cx, ds.cy, ss.cx, ss.cy, x, y, srcRect, clip);
      const RECT affected = _CalcBlitAffectedRectByFormat(D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, ds.cx, ds.cy, ss.cx,
                                                          ss.cy, x, y, srcRect, clip);
      // This path bypasses LockAndBlit, so it sends the same notification itself.
      dest->OnBlt(source, x, y, srcRect, clip, 255, level, affected);
      return result;
    }
  }
  // The clear must come first or it would erase the drawn blocks; if it fails, nothing is drawn.
  // It covers full rows even where srcRect is narrower.
  return ClearRows(dest, y, rows) && Bit3BlitSurfaceRect(dest, source, level, x, y, srcRect);
}

namespace {
Base::CRandom* TransitionRandom(TransitionRandomFamily family, D3DFORMAT dstFormat, D3DFORMAT srcFormat, bool make) {
  const int di = PixelFormatIndex(dstFormat), si = PixelFormatIndex(srcFormat);
  // A negative index marks a format outside the table and must not reach the array lookup.
  if (di < 0 || si < 0) return nullptr;
  switch (family) {
    case TransitionRandomFamily::kBit3: return transition_detail::Bit3RandomAt(di, si, make);
    case TransitionRandomFamily::kZyamiZyami1: return transition_detail::ZyamiZyami1RandomAt(di, si, make);
    case TransitionRandomFamily::kZyamiZyami2: return transition_detail::ZyamiZyami2RandomAt(di, si, make);
  }
  return nullptr;
}
}  // namespace

Base::CRandom* GetTransitionRandomForTest(TransitionRandomFamily family, D3DFORMAT dstFormat, D3DFORMAT srcFormat) {
  return TransitionRandom(family, dstFormat, srcFormat, false);
}
Base::CRandom* MakeTransitionRandomForTest(TransitionRandomFamily family, D3DFORMAT dstFormat, D3DFORMAT srcFormat) {
  return TransitionRandom(family, dstFormat, srcFormat, true);
}

}  // namespace VeskGameSDK4th::Base::Graphics
