/*
 * Checks the matrix and vector helpers mostly by what they do to points instead of by their
 * elements. A local transform applies a matrix to a row vector, the convention behind the expected
 * values: translation sits in the fourth row and the left factor of a product acts first. The
 * helpers return the output pointer they were given, which lets a test use the result in place.
 */
#include "base/matrix.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VeskGameSDK4th::Base;

namespace {

// Dividing by w matters only for the perspective matrix; for the others here the fourth column
// leaves w at 1.
D3DVECTOR Transform(const D3DVECTOR& v, const D3DMATRIX& m) {
  const float w = v.x * m._14 + v.y * m._24 + v.z * m._34 + m._44;
  return {(v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41) / w, (v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42) / w,
          (v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43) / w};
}

void ExpectNear(const D3DVECTOR& got, float x, float y, float z) {
  EXPECT_NEAR(got.x, x, 1e-4f);
  EXPECT_NEAR(got.y, y, 1e-4f);
  EXPECT_NEAR(got.z, z, 1e-4f);
}

void ExpectMatrixNear(const D3DMATRIX& a, const D3DMATRIX& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-5f) << "element " << i + 1 << j + 1;
}

// Translating first gives (1 + 10) * 2 = 22 for x, while scaling first gives 1 * 2 + 10 = 12.
TEST(Matrix, ProductAppliesTheLeftFactorFirst) {
  D3DMATRIX t, s, ts, st;
  MatrixTranslation(&t, 10, 20, 30);
  MatrixScaling(&s, 2, 3, 4);
  MatrixMultiply(&ts, &t, &s);
  MatrixMultiply(&st, &s, &t);
  ExpectNear(Transform({1, 1, 1}, ts), 22, 63, 124);
  ExpectNear(Transform({1, 1, 1}, st), 12, 23, 34);
}

TEST(Matrix, CentredScalingKeepsItsCentre) {
  D3DMATRIX m;
  // The centre of a 100 by 100 area is (50, 50). The corner at 0 moves to (0 - 50) * 2 + 50 = -50.
  MatrixScalingCentered(&m, 2, 2, 1, 100, 100);
  ExpectNear(Transform({50, 50, 0}, m), 50, 50, 0);
  ExpectNear(Transform({0, 0, 0}, m), -50, -50, 0);

  // Here the fixed point is the middle of the bottom edge, (50, 100), so the top edge moves to (0
  // - 100) * 2 + 100 = -100.
  MatrixScalingBottomCentered(&m, 2, 2, 1, 100, 100);
  ExpectNear(Transform({50, 100, 0}, m), 50, 100, 0);
  ExpectNear(Transform({50, 0, 0}, m), 50, -100, 0);
}

TEST(Matrix, RotationFollowsYawPitchRoll) {
  // Half of pi. The rotation arguments come in the order pitch, yaw, roll, although roll is
  // applied first.
  const float quarter = 1.5707963267948966f;
  D3DMATRIX m;
  // Left-handed: a positive roll turns +x toward +y; yaw turns +z toward +x;
  // pitch turns +y toward +z.
  ExpectNear(Transform({1, 0, 0}, *MatrixRotation(&m, 0, 0, quarter)), 0, 1, 0);
  ExpectNear(Transform({0, 0, 1}, *MatrixRotation(&m, 0, quarter, 0)), 1, 0, 0);
  ExpectNear(Transform({0, 1, 0}, *MatrixRotation(&m, quarter, 0, 0)), 0, 0, 1);
  // Roll applies first, then pitch, then yaw: x -> y (roll) -> z (pitch) -> x (yaw).
  ExpectNear(Transform({1, 0, 0}, *MatrixRotation(&m, quarter, quarter, quarter)), 1, 0, 0);
  // y -> -x (roll) -> -x (pitch) -> z (yaw).
  ExpectNear(Transform({0, 1, 0}, *MatrixRotation(&m, quarter, quarter, quarter)), 0, 0, 1);
}

TEST(Matrix, PivotAtTheMiddleEqualsCentredRotation) {
  D3DMATRIX pivot, centred;
  // The pivot is given as fractions of the size: 0.5 of 120 by 80 is the point (60, 40), the
  // centre that the other function uses.
  MatrixRotationPivot(&pivot, 0.3f, -0.7f, 1.1f, 120, 80, 0.5f, 0.5f);
  MatrixRotationCentered(&centred, 0.3f, -0.7f, 1.1f, 120, 80);
  ExpectMatrixNear(pivot, centred);
  ExpectNear(Transform({60, 40, 0}, centred), 60, 40, 0);
  // Fractions 1 and 0 select the top right corner, (120, 0), which has to stay in place.
  MatrixRotationPivot(&pivot, 0, 0, 1.0f, 120, 80, 1.0f, 0.0f);
  ExpectNear(Transform({120, 0, 0}, pivot), 120, 0, 0);
}

TEST(Matrix, LookAlongZFromMinusTen) {
  D3DMATRIX view, expected;
  MatrixLookAt(&view, {0, 0, -10}, {0, 0, 0}, {0, 1, 0});
  MatrixIdentity(&expected);
  // An eye at z = -10 looking along +z only shifts the world by +10, so the origin lies at depth
  // 10.
  expected._43 = 10;
  ExpectMatrixNear(view, expected);

  // A view from the side: the target lands on the view axis.
  MatrixLookAt(&view, {10, 0, 0}, {0, 0, 0}, {0, 1, 0});
  ExpectNear(Transform({0, 0, 0}, view), 0, 0, 10);
  ExpectNear(Transform({0, 1, 0}, view), 0, 1, 10);
}

TEST(Matrix, PerspectiveMultipliesByTheAspectRatio) {
  D3DMATRIX p;
  MatrixPerspective(&p, 100, 1000, 3.14159265f / 4, 800, 600);
  // The vertical scale is the cotangent of half the 45 degree angle, about 2.414. The horizontal
  // one is multiplied by 800 / 600 and becomes about 3.219.
  const float y_scale = 1.0f / std::tan(3.14159265f / 8);
  EXPECT_NEAR(p._11, y_scale * 800 / 600, 1e-5f);
  EXPECT_NEAR(p._22, y_scale, 1e-5f);
  EXPECT_NEAR(p._33, 1000.0f / 900, 1e-5f);
  // Copies z into w, so the division in Transform is by depth. At z = 100 the depth is (111.11 -
  // 111.11) / 100 = 0, and at 1000 it is (1111.11 - 111.11) / 1000 = 1.
  EXPECT_EQ(p._34, 1.0f);
  EXPECT_NEAR(p._43, -100000.0f / 900, 1e-3f);
  EXPECT_EQ(p._44, 0.0f);
  // Points on the near and far planes map to depth 0 and 1.
  EXPECT_NEAR(Transform({0, 0, 100}, p).z, 0, 1e-5f);
  EXPECT_NEAR(Transform({0, 0, 1000}, p).z, 1, 1e-5f);
}

TEST(Vector, NormalizeAndCross) {
  // A vector of length zero comes back as zero instead of being divided by its length.
  ExpectNear(Vec3Normalize({0, 0, 0}), 0, 0, 0);
  ExpectNear(Vec3Normalize({3, 0, 4}), 0.6f, 0, 0.8f);
  ExpectNear(Vec3Cross({1, 0, 0}, {0, 1, 0}), 0, 0, 1);
  // Swapping the factors must flip the sign.
  ExpectNear(Vec3Cross({0, 1, 0}, {1, 0, 0}), 0, 0, -1);
  D3DVECTOR v{1, 2, 3};
  ExpectNear(*Vector3Zero(&v), 0, 0, 0);
}

}  // namespace
