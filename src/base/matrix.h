// Matrix and 3-vector helpers with the Direct3D conventions: 16 floats in row
// order, points are row vectors multiplied on the left (v x M), translation in
// the fourth row. Builders write into the caller's matrix and return it.
#pragma once

#include "platform/d3d8/d3d8_types.h"

namespace VeskGameSDK4th::Base {

D3DMATRIX* MatrixZero(D3DMATRIX* out);
D3DMATRIX* MatrixIdentity(D3DMATRIX* out);
D3DMATRIX* MatrixSet(D3DMATRIX* out, float m11, float m12, float m13, float m14, float m21, float m22, float m23,
                     float m24, float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44);
D3DMATRIX* MatrixCopy(D3DMATRIX* out, const D3DMATRIX* source);
D3DMATRIX* MatrixTranslation(D3DMATRIX* out, float x, float y, float z);
D3DMATRIX* MatrixScaling(D3DMATRIX* out, float x, float y, float z);
// Yaw about y, then pitch about x, then roll about z are combined as
// roll x pitch x yaw (the roll applies first to a row vector).
D3DMATRIX* MatrixRotation(D3DMATRIX* out, float angle_x, float angle_y, float angle_z);
// out = a x b: a applies first. out must be neither a nor b.
D3DMATRIX* MatrixMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b);

// Scaling about the centre of a w x h rectangle whose top-left is the origin.
D3DMATRIX* MatrixScalingCentered(D3DMATRIX* out, float sx, float sy, float sz, int width, int height);
// Scaling about the middle of the rectangle's bottom edge.
D3DMATRIX* MatrixScalingBottomCentered(D3DMATRIX* out, float sx, float sy, float sz, int width, int height);
D3DMATRIX* MatrixRotationCentered(D3DMATRIX* out, float ax, float ay, float az, int width, int height);
// The pivot is (width x fx, height x fy).
D3DMATRIX* MatrixRotationPivot(D3DMATRIX* out, float ax, float ay, float az, int width, int height, float fx,
                               float fy);
// Left-handed view matrix.
D3DMATRIX* MatrixLookAt(D3DMATRIX* out, const D3DVECTOR& eye, const D3DVECTOR& target, const D3DVECTOR& up);
// Left-handed perspective; m11 is (width / height) x yScale.
D3DMATRIX* MatrixPerspective(D3DMATRIX* out, float near_plane, float far_plane, float fov_y, int width, int height);

D3DVECTOR* Vector3Zero(D3DVECTOR* out);
// (0, 0, 0) for a vector of no length.
D3DVECTOR Vec3Normalize(const D3DVECTOR& v);
D3DVECTOR Vec3Cross(const D3DVECTOR& a, const D3DVECTOR& b);

}  // namespace VeskGameSDK4th::Base
