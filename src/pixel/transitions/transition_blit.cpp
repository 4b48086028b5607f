// The entry layers of the five families: one chain, a template over the
// family's dispatcher.
#include "pixel/transitions/transition_blit.h"

#include "pixel/affected_rect.h"
#include "pixel/blend_blit.h"
#include "pixel/transitions/transition_kernel.h"

namespace VeskGameSDK4th::Base::Graphics {
namespace {

bool HasArea(const RECT& r) { return r.right > r.left && r.bottom > r.top; }

template <TransitionDispatcher kDispatch>
bool LockAndBlit(ISurface* dest, ISurface* source, int level, int x, int y, const RECT& srcRect,
                 const RECT& clipRect) {
  // Refused before any lock: a surface drawn onto itself would read pixels
  // the kernel has just written, where its class accepts a second lock.
  if (!dest || !source || dest == source) return false;
  CSurfaceLocker destLock(dest);
  CSurfaceLocker sourceLock(source);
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
  dest->OnBlt(source, x, y, srcRect, clipRect, 255, level, affected);
  return result;
}

template <TransitionDispatcher kDispatch>
bool BlitSurfaceRect(ISurface* dest, ISurface* source, int level, int x, int y, const RECT& srcRect) {
  if (!dest) return false;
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
VESK_DEFINE_TRANSITION_ENTRIES(Bit1)
VESK_DEFINE_TRANSITION_ENTRIES(Bit2)
VESK_DEFINE_TRANSITION_ENTRIES(Bit3)
VESK_DEFINE_TRANSITION_ENTRIES(ZyamiZyami1)
VESK_DEFINE_TRANSITION_ENTRIES(ZyamiZyami2)
#undef VESK_DEFINE_TRANSITION_ENTRIES

namespace {
Base::CRandom* TransitionRandom(TransitionRandomFamily family, D3DFORMAT dstFormat, D3DFORMAT srcFormat, bool make) {
  const int di = PixelFormatIndex(dstFormat), si = PixelFormatIndex(srcFormat);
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
