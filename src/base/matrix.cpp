#include "base/matrix.h"

#include <cmath>

#include "platform/d3dx/d3dx8.h"

namespace VeskGameSDK4th::Base {
namespace {

// Translation(-px, -py, 0) x middle x Translation(px, py, 0).
D3DMATRIX* AboutPoint(D3DMATRIX* out, const D3DMATRIX& middle, float px, float py) {
  D3DMATRIX to_origin, back, tmp;
  MatrixTranslation(&to_origin, -px, -py, 0.0f);
  MatrixTranslation(&back, px, py, 0.0f);
  MatrixMultiply(&tmp, &to_origin, &middle);
  return MatrixMultiply(out, &tmp, &back);
}

float Dot(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

D3DMATRIX* MatrixZero(D3DMATRIX* out) {
  for (auto& row : out->m)
    for (float& e : row) e = 0.0f;
  return out;
}

D3DMATRIX* MatrixIdentity(D3DMATRIX* out) {
  MatrixZero(out);
  out->_11 = out->_22 = out->_33 = out->_44 = 1.0f;
  return out;
}

D3DMATRIX* MatrixSet(D3DMATRIX* out, float m11, float m12, float m13, float m14, float m21, float m22, float m23,
                     float m24, float m31, float m32, float m33, float m34, float m41, float m42, float m43,
                     float m44) {
  const float v[16] = {m11, m12, m13, m14, m21, m22, m23, m24, m31, m32, m33, m34, m41, m42, m43, m44};
  for (int i = 0; i < 16; ++i) out->m[i / 4][i % 4] = v[i];
  return out;
}

D3DMATRIX* MatrixCopy(D3DMATRIX* out, const D3DMATRIX* source) {
  if (out != source) *out = *source;
  return out;
}

D3DMATRIX* MatrixTranslation(D3DMATRIX* out, float x, float y, float z) {
  MatrixIdentity(out);
  out->_41 = x;
  out->_42 = y;
  out->_43 = z;
  return out;
}

D3DMATRIX* MatrixScaling(D3DMATRIX* out, float x, float y, float z) {
  MatrixZero(out);
  out->_11 = x;
  out->_22 = y;
  out->_33 = z;
  out->_44 = 1.0f;
  return out;
}

D3DMATRIX* MatrixRotation(D3DMATRIX* out, float angle_x, float angle_y, float angle_z) {
  D3DXMATRIX rotation;
  D3DXMatrixRotationYawPitchRoll(&rotation, angle_y, angle_x, angle_z);
  *out = rotation;
  return out;
}

D3DMATRIX* MatrixMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b) {
  MatrixZero(out);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = a->m[i][0] * b->m[0][j];
      sum = sum + a->m[i][1] * b->m[1][j];
      sum = sum + a->m[i][2] * b->m[2][j];
      sum = sum + a->m[i][3] * b->m[3][j];
      out->m[i][j] = sum;
    }
  }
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
  const D3DVECTOR z = Vec3Normalize({target.x - eye.x, target.y - eye.y, target.z - eye.z});
  const D3DVECTOR x = Vec3Normalize(Vec3Cross(up, z));
  const D3DVECTOR y = Vec3Cross(z, x);
  return MatrixSet(out, x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -Dot(x, eye), -Dot(y, eye),
                   -Dot(z, eye), 1);
}

D3DMATRIX* MatrixPerspective(D3DMATRIX* out, float near_plane, float far_plane, float fov_y, int width,
                             int height) {
  const float y_scale = 1.0f / std::tan(fov_y * 0.5f);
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

D3DVECTOR Vec3Normalize(const D3DVECTOR& v) {
  const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
  if (l2 == 0.0f) return {0.0f, 0.0f, 0.0f};
  const float l = std::sqrt(l2);
  if (l == 0.0f) return {0.0f, 0.0f, 0.0f};
  return {v.x / l, v.y / l, v.z / l};
}

D3DVECTOR Vec3Cross(const D3DVECTOR& a, const D3DVECTOR& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace VeskGameSDK4th::Base
