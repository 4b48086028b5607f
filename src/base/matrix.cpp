/*
 * Builds 4x4 matrices for moving, scaling, turning and viewing, and hands the basic products to
 * the platform layer. The variants that work about a point make their plain scaling or rotation
 * first, then wrap it in two translations through AboutPoint. Builders return the pointer they
 * were given, so calls can be nested; none of them checks it for null.
 */
#include "base/matrix.h"

#include <cmath>

#include "platform/d3dx/d3dx8.h"

namespace VeskGameSDK4th::Base {
namespace {

// Translation(-px, -py, 0) x middle x Translation(px, py, 0).
D3DMATRIX* AboutPoint(D3DMATRIX* out, const D3DMATRIX& middle, float px, float py) {
  // Row vectors meet the leftmost matrix first: the point moves to the origin, is transformed,
  // then moves back. For a 64 x 32 rectangle about its centre, (32, 16) becomes (0, 0), stays
  // there under scaling or rotation, and returns to (32, 16). The separate tmp is needed because a
  // product may not be written over its own factors.
  D3DMATRIX to_origin, back, tmp;
  MatrixTranslation(&to_origin, -px, -py, 0.0f);
  MatrixTranslation(&back, px, py, 0.0f);
  MatrixMultiply(&tmp, &to_origin, &middle);
  return MatrixMultiply(out, &tmp, &back);
}

}  // namespace

D3DMATRIX* MatrixZero(D3DMATRIX* out) {
  for (auto& row : out->m)
    for (float& e : row) e = 0.0f;
  return out;
}

D3DMATRIX* MatrixIdentity(D3DMATRIX* out) {
  platform::MatrixSetIdentity(out);
  return out;
}

D3DMATRIX* MatrixSet(D3DMATRIX* out, float m11, float m12, float m13, float m14, float m21, float m22, float m23,
                     float m24, float m31, float m32, float m33, float m34, float m41, float m42, float m43,
                     float m44) {
  const float v[16] = {m11, m12, m13, m14, m21, m22, m23, m24, m31, m32, m33, m34, m41, m42, m43, m44};
  // Index 6 lands in m[1][2], which is m23.
  for (int i = 0; i < 16; ++i) out->m[i / 4][i % 4] = v[i];
  return out;
}

D3DMATRIX* MatrixCopy(D3DMATRIX* out, const D3DMATRIX* source) {
  if (out != source) *out = *source;
  return out;
}

D3DMATRIX* MatrixTranslation(D3DMATRIX* out, float x, float y, float z) {
  platform::MatrixSetTranslation(out, x, y, z);
  return out;
}

D3DMATRIX* MatrixScaling(D3DMATRIX* out, float x, float y, float z) {
  platform::MatrixSetScaling(out, x, y, z);
  return out;
}

D3DMATRIX* MatrixRotation(D3DMATRIX* out, float angle_x, float angle_y, float angle_z) {
  // The platform call takes yaw first, so the y angle goes ahead of the x angle.
  platform::MatrixSetYawPitchRoll(out, angle_y, angle_x, angle_z);
  return out;
}

D3DMATRIX* MatrixMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b) {
  platform::MatrixSetProduct(out, *a, *b);
  return out;
}

D3DMATRIX* MatrixScalingCentered(D3DMATRIX* out, float sx, float sy, float sz, int width, int height) {
  D3DMATRIX scaling;
  MatrixScaling(&scaling, sx, sy, sz);
  return AboutPoint(out, scaling, width * 0.5f, height * 0.5f);
}

D3DMATRIX* MatrixScalingBottomCentered(D3DMATRIX* out, float sx, float sy, float sz, int width, int height) {
  D3DMATRIX scaling;
  MatrixScaling(&scaling, sx, sy, sz);
  return AboutPoint(out, scaling, width * 0.5f, static_cast<float>(height));
}

D3DMATRIX* MatrixRotationCentered(D3DMATRIX* out, float ax, float ay, float az, int width, int height) {
  D3DMATRIX rotation;
  MatrixRotation(&rotation, ax, ay, az);
  return AboutPoint(out, rotation, width * 0.5f, height * 0.5f);
}

D3DMATRIX* MatrixRotationPivot(D3DMATRIX* out, float ax, float ay, float az, int width, int height, float fx,
                               float fy) {
  D3DMATRIX rotation;
  MatrixRotation(&rotation, ax, ay, az);
  return AboutPoint(out, rotation, width * fx, height * fy);
}

D3DMATRIX* MatrixLookAt(D3DMATRIX* out, const D3DVECTOR& eye, const D3DVECTOR& target, const D3DVECTOR& up) {
  platform::MatrixSetLookAtLH(out, eye, target, up);
  return out;
}

D3DMATRIX* MatrixPerspective(D3DMATRIX* out, float near_plane, float far_plane, float fov_y, int width,
                             int height) {
  const float y_scale = 1.0f / std::tan(fov_y * 0.5f);
  // Maps depth near_plane to 0 and far_plane to 1 after the divide by w, which is the input z.
  // With planes at 1 and 101, q is 1.01: z = 1 gives 1.01 - 1.01 = 0, and z = 101 gives (102.01 -
  // 1.01) / 101 = 1. Equal planes would divide by zero.
  const float q = far_plane / (far_plane - near_plane);
  MatrixZero(out);
  out->_11 = (static_cast<float>(width) / static_cast<float>(height)) * y_scale;
  out->_22 = y_scale;
  out->_33 = q;
  out->_34 = 1.0f;
  out->_43 = -q * near_plane;
  return out;
}

D3DVECTOR* Vector3Zero(D3DVECTOR* out) {
  out->x = out->y = out->z = 0.0f;
  return out;
}

D3DVECTOR Vec3Normalize(const D3DVECTOR& v) { return platform::VectorNormalized(v); }

D3DVECTOR Vec3Cross(const D3DVECTOR& a, const D3DVECTOR& b) { return platform::VectorCross(a, b); }

}  // namespace VeskGameSDK4th::Base
