/*
 * Holds a layer's placement as plain values and supplies the matrix pieces that transforms are
 * built from. The setters only store, with alpha and blur clamped, and the getters skip a null
 * output; nothing here combines the placement into one matrix.
 */
#include "talk/cg/talk_cg_image_layer.h"

#include <algorithm>

#include "base/matrix.h"
#include "base/sin_table.h"

namespace VeskGameSDK4th::GameLibrary {

namespace CgMatrix {

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX out;
  Base::MatrixMultiply(&out, &a, &b);
  return out;
}

D3DMATRIX Translation(float x, float y, float z) {
  D3DMATRIX m;
  Base::MatrixTranslation(&m, x, y, z);
  return m;
}

D3DMATRIX Scaling(float x, float y, float z) {
  D3DMATRIX m;
  Base::MatrixScaling(&m, x, y, z);
  return m;
}

// Moves the centre to the origin, turns, and moves it back; with row vectors the left matrix acts
// first. Angle 128 is a quarter turn: cosine 0 and sine 1, so the point (cx + 1, cy) lands on (cx,
// cy + 1). The table holds sines times 65536.
D3DMATRIX RotationAbout(int angle, float cx, float cy) {
  const float cosA = Base::LookupCos(static_cast<unsigned>(angle));
  const float sinA = static_cast<float>(Base::CSinTable::Get(static_cast<unsigned>(angle)) / 65536.0);
  D3DMATRIX r;
  Base::MatrixIdentity(&r);
  r.m[0][0] = cosA;
  r.m[0][1] = sinA;
  r.m[1][0] = -sinA;
  r.m[1][1] = cosA;
  return Multiply(Multiply(Translation(-cx, -cy), r), Translation(cx, cy));
}

D3DMATRIX ScalingAbout(float sx, float sy, float cx, float cy) {
  return Multiply(Multiply(Translation(-cx, -cy), Scaling(sx, sy)), Translation(cx, cy));
}

}  // namespace CgMatrix

CTalkCgImageLayer::CTalkCgImageLayer() { Base::MatrixIdentity(&m_Matrix); }

void CTalkCgImageLayer::SetScale(float sx, float sy, int cx, int cy) {
  m_ScaleX = sx;
  m_ScaleY = sy;
  m_ScaleCenterX = cx;
  m_ScaleCenterY = cy;
}

void CTalkCgImageLayer::SetRotate(int angle, int cx, int cy) {
  m_Angle = angle;
  m_RotateCenterX = cx;
  m_RotateCenterY = cy;
}

void CTalkCgImageLayer::SetAlpha(int alpha) { m_Alpha = std::clamp(alpha, 0, 255); }
void CTalkCgImageLayer::SetBlur(int blur) { m_Blur = std::clamp(blur, 0, 255); }

void CTalkCgImageLayer::GetScale(float* sx, float* sy, POINT* center) {
  if (sx != nullptr) *sx = m_ScaleX;
  if (sy != nullptr) *sy = m_ScaleY;
  if (center != nullptr) *center = {m_ScaleCenterX, m_ScaleCenterY};
}

void CTalkCgImageLayer::GetRotate(int* angle, POINT* center) {
  if (angle != nullptr) *angle = m_Angle;
  if (center != nullptr) *center = {m_RotateCenterX, m_RotateCenterY};
}

}  // namespace VeskGameSDK4th::GameLibrary
