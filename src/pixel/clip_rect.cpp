/*
 * Trims a source rectangle and its destination against the clip rectangle and both surfaces, and
 * reports whether anything is left to draw. The unscaled function moves both sides of an edge by
 * the same amount; the scaled one converts the movement through the ratio of the two sizes. Both
 * work on local copies and write the caller's values back only after the final test has passed.
 */
#include "pixel/clip_rect.h"

#include <algorithm>

namespace VeskGameSDK4th::Base::Graphics {

bool ClipBlitRect(RECT* srcRect, POINT* dstPoint, int cl, int ct, int cr, int cb, int dw, int dh, int sw, int sh) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || cr <= 0 || cb <= 0 || cl >= cr || ct >= cb) return false;
  // 64-bit working values: a far-away point or huge rectangle must not wrap.
  long long sl = srcRect->left, st = srcRect->top, sr = srcRect->right, sb = srcRect->bottom;
  long long dl = dstPoint->x, dt = dstPoint->y;
  long long dr = dl + (sr - sl), db = dt + (sb - st);

  // Cutting the destination's left or top moves the source start equally: with dl = 4 and cl = 10,
  // sl grows by 6.
  if (dl < cl) { sl += cl - dl; dl = cl; }
  if (dt < ct) { st += ct - dt; dt = ct; }
  if (dr > cr) { sr += cr - dr; dr = cr; }
  if (db > cb) { sb += cb - db; db = cb; }

  // A start before the source's first pixel pushes the destination inwards: sl = -3 becomes 0 and
  // dl grows by 3.
  if (sl < 0) { dl -= sl; sl = 0; }
  if (st < 0) { dt -= st; st = 0; }
  if (sr > sw) { dr += sw - sr; sr = sw; }
  if (sb > sh) { db += sh - sb; sb = sh; }

  // The clip rectangle may reach beyond the surface, so the surface bounds need a pass of their
  // own.
  if (dl < 0) { sl -= dl; dl = 0; }
  if (dt < 0) { st -= dt; dt = 0; }
  if (dr > dw) { sr += dw - dr; dr = dw; }
  if (db > dh) { sb += dh - db; db = dh; }

  // A blit wholly outside ends with crossed edges, such as sl >= sr, and is turned away here.
  if (!(sr > 0 && sb > 0 && sl < sw && st < sh && sl < sr && st < sb && dr > 0 && db > 0 && dl < dw && dt < dh &&
        dl < dr && dt < db))
    return false;
  *srcRect = {static_cast<LONG>(sl), static_cast<LONG>(st), static_cast<LONG>(sr), static_cast<LONG>(sb)};
  *dstPoint = {static_cast<LONG>(dl), static_cast<LONG>(dt)};
  return true;
}

bool ClipScaledBlitRect(RECT* dstRect, RECT* srcRect, int cl, int ct, int cr, int cb, int dw, int dh, int sw,
                        int sh) {
  const long long Dl = dstRect->left, Dt = dstRect->top, Dr = dstRect->right, Db = dstRect->bottom;
  const long long Sl = srcRect->left, St = srcRect->top, Sr = srcRect->right, Sb = srcRect->bottom;
  if (cr <= 0 || cb <= 0 || cr <= cl || cb <= ct) return false;
  // Each span loses one in the ratios below, so a width of 1 would divide by zero.
  if (Dr - Dl <= 1 || Db - Dt <= 1 || Sr - Sl <= 1 || Sb - St <= 1) return false;

  const double rx = double(Sr - Sl - 1) / double(Dr - Dl - 1);
  const double ry = double(Sb - St - 1) / double(Db - Dt - 1);
  const double ix = double(Dr - Dl - 1) / double(Sr - Sl - 1);
  const double iy = double(Db - Dt - 1) / double(Sb - St - 1);
  auto trunc = [](double v) { return static_cast<long long>(v); };

  long long dl = Dl, dt = Dt, dr = Dr, db = Db, sl = Sl, st = St, sr = Sr, sb = Sb;
  long long v = std::max<long long>({dl, cl, 0});
  // The offset is taken from the original edge, and an edge that did not move keeps its exact
  // source value. With 19 columns from Dl = -4 showing 10 source columns from 0, rx is 9 / 18 =
  // 0.5, and moving dl to 0 gives sl = 4 * 0.5 = 2.
  if (v != dl) { dl = v; sl = trunc(double(dl - Dl) * rx + double(Sl)); }
  v = std::max<long long>({dt, ct, 0});
  if (v != dt) { dt = v; st = trunc(double(dt - Dt) * ry + double(St)); }
  v = std::min<long long>({dr, cr, dw});
  if (v != dr) { dr = v; sr = trunc(double(dr - Dr) * rx + double(Sr)); }
  v = std::min<long long>({db, cb, dh});
  if (v != db) { db = v; sb = trunc(double(db - Db) * ry + double(Sb)); }

  if (sl < 0) { sl = 0; dl = trunc(double(dl) - double(Sl) * ix); }
  if (st < 0) { st = 0; dt = trunc(double(dt) - double(St) * iy); }
  if (sr > sw) { sr = sw; dr = trunc(double(sw - Sr) * ix + double(dr)); }
  if (sb > sh) { sb = sh; db = trunc(double(sh - Sb) * iy + double(db)); }

  if (!(sr > 0 && sb > 0 && sl < sw && st < sh && sr > sl && sb > st && dr > 0 && db > 0 && dl < dw && dt < dh &&
        dr > dl && db > dt))
    return false;
  *dstRect = {static_cast<LONG>(dl), static_cast<LONG>(dt), static_cast<LONG>(dr), static_cast<LONG>(db)};
  *srcRect = {static_cast<LONG>(sl), static_cast<LONG>(st), static_cast<LONG>(sr), static_cast<LONG>(sb)};
  return true;
}

}  // namespace VeskGameSDK4th::Base::Graphics
