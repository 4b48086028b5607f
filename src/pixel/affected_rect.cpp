/*
 * Runs the clipping on its own to find which part of a destination a blit or stretch covers,
 * without touching a pixel. The surface-level functions lock both surfaces, reject unusable input
 * and pass formats and sizes on; the ByFormat functions turn away formats outside the software
 * path; the innermost ones clip copies of the caller's rectangles. _LockAndStretchBlit takes its
 * result from _CheckStretchBlit, then gets the area from _CalcStretchAffectedRect and reports it
 * to the destination.
 */
#include "pixel/affected_rect.h"

#include "pixel/clip_rect.h"
#include "pixel/pixel_format.h"

namespace VeskGameSDK4th::Base::Graphics {
namespace {
// Right and bottom lie outside the rectangle, so equal or swapped edges mean no area: {5, 0, 5,
// 10} fails because 5 > 5 is false.
bool HasArea(const RECT& r) { return r.right > r.left && r.bottom > r.top; }
}  // namespace

RECT _ClipBlitDestRect(int dstWidth, int dstHeight, int srcWidth, int srcHeight, int x, int y, const RECT& srcRect,
                       const RECT& clipRect) {
  RECT r = srcRect;
  POINT pt{x, y};
  if (!ClipBlitRect(&r, &pt, clipRect.left, clipRect.top, clipRect.right, clipRect.bottom, dstWidth, dstHeight,
                    srcWidth, srcHeight))
    return {0, 0, 0, 0};
  // The position comes from the clipped point and the size from the clipped source rectangle. If
  // clipping leaves r = {2, 0, 10, 5} and pt = (0, 3), the result is {0, 3, 8, 8}.
  return {pt.x, pt.y, pt.x + (r.right - r.left), pt.y + (r.bottom - r.top)};
}

RECT _CalcBlitAffectedRectByFormat(D3DFORMAT dstFormat, D3DFORMAT srcFormat, int dstWidth, int dstHeight,
                                   int srcWidth, int srcHeight, int x, int y, const RECT& srcRect,
                                   const RECT& clipRect) {
  if (!IsSoftwarePixelFormat(dstFormat) || !IsSoftwarePixelFormat(srcFormat)) return {0, 0, 0, 0};
  return _ClipBlitDestRect(dstWidth, dstHeight, srcWidth, srcHeight, x, y, srcRect, clipRect);
}

RECT CalcBlitAffectedRect(ISurface* dst, ISurface* src, DWORD, int x, int y, const RECT& srcRect,
                          const RECT& clipRect) {
  // Destructors run in reverse order, so the source's locker goes first and the destination's
  // last, after the return value has been built.
  CSurfaceLocker dstLock(dst);
  CSurfaceLocker srcLock(src);
  if (!dst || !src || !dst->IsCreated() || !src->IsCreated() || !HasArea(srcRect) || !HasArea(clipRect) ||
      !dstLock.IsLocked() || !srcLock.IsLocked())
    return {0, 0, 0, 0};
  const SIZE ds = dst->GetSize(), ss = src->GetSize();
  return _CalcBlitAffectedRectByFormat(dst->GetFormat(), src->GetFormat(), ds.cx, ds.cy, ss.cx, ss.cy, x, y, srcRect,
                                       clipRect);
}

RECT _ClipScaledDestRect(SIZE dstSize, SIZE srcSize, const RECT& dstRect, const RECT& srcRect, const RECT& clipRect) {
  RECT d = dstRect, s = srcRect;
  if (!ClipScaledBlitRect(&d, &s, clipRect.left, clipRect.top, clipRect.right, clipRect.bottom, dstSize.cx,
                          dstSize.cy, srcSize.cx, srcSize.cy))
    return {0, 0, 0, 0};
  // A stretch can change the size, so the clipped destination rectangle itself is the answer and
  // the clipped source rectangle is dropped.
  return d;
}

RECT _CalcStretchAffectedRectByFormat(D3DFORMAT dstFormat, D3DFORMAT srcFormat, SIZE dstSize, SIZE srcSize,
                                      const RECT& dstRect, const RECT& srcRect, const RECT& clipRect) {
  if (!IsSoftwarePixelFormat(dstFormat) || !IsSoftwarePixelFormat(srcFormat)) return {0, 0, 0, 0};
  return _ClipScaledDestRect(dstSize, srcSize, dstRect, srcRect, clipRect);
}

RECT _CalcStretchAffectedRect(ISurface* dst, BYTE, ISurface* src, const RECT& dstRect, const RECT& srcRect,
                              const RECT& clipRect) {
  CSurfaceLocker dstLock(dst);
  CSurfaceLocker srcLock(src);
  if (!dst || !src || !dst->IsCreated() || !src->IsCreated() || !HasArea(dstRect) || !HasArea(srcRect) ||
      !HasArea(clipRect) || !dstLock.IsLocked() || !srcLock.IsLocked())
    return {0, 0, 0, 0};
  return _CalcStretchAffectedRectByFormat(dst->GetFormat(), src->GetFormat(), dst->GetSize(), src->GetSize(), dstRect,
                                          srcRect, clipRect);
}

bool _CheckStretchBlit(D3DFORMAT dstFormat, D3DFORMAT srcFormat, const void* dstBits, const void* srcBits, BYTE,
                       SIZE dstSize, SIZE srcSize, const RECT& dstRect, const RECT& srcRect, const RECT& clipRect) {
  // The bit pointers are tested for null here but not read through.
  if (!dstBits || !srcBits || !IsSoftwarePixelFormat(dstFormat) || !IsSoftwarePixelFormat(srcFormat)) return false;
  // True when the clipped stretch still covers an area; no pixel is written.
  RECT d = dstRect, s = srcRect;
  return ClipScaledBlitRect(&d, &s, clipRect.left, clipRect.top, clipRect.right, clipRect.bottom, dstSize.cx,
                            dstSize.cy, srcSize.cx, srcSize.cy);
}

bool _LockAndStretchBlit(ISurface* dst, BYTE flag, ISurface* src, const RECT& dstRect, const RECT& srcRect,
                         const RECT& clipRect) {
  CSurfaceLocker dstLock(dst);
  CSurfaceLocker srcLock(src);
  if (!dst || !src || !dst->IsCreated() || !src->IsCreated() || !HasArea(dstRect) || !HasArea(srcRect) ||
      !HasArea(clipRect) || !dstLock.IsLocked() || !srcLock.IsLocked())
    return false;
  const bool result = _CheckStretchBlit(dst->GetFormat(), src->GetFormat(), dst->GetBits(), src->GetBits(), flag,
                                        dst->GetSize(), src->GetSize(), dstRect, srcRect, clipRect);
  // This locks both surfaces a second time while the lockers above still exist; if that inner
  // locking failed, the area would come back as all zeros.
  const RECT affected = _CalcStretchAffectedRect(dst, flag, src, dstRect, srcRect, clipRect);
  // The destination is notified whatever the value of result, and before either locker is
  // destroyed.
  dst->OnStretchBlt(src, dstRect, srcRect, clipRect, 255, 0, affected);
  return result;
}

}  // namespace VeskGameSDK4th::Base::Graphics
