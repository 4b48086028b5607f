// Triangle break: the pieces are the same every run, two per cell, and the
// radial direction of a cell just left of the centre.
#include <gtest/gtest.h>

#include "support/transition_driver.h"
#include "transitions/trans3d_triangle.h"

namespace transition_test {
namespace {

bool SamePieces(const std::vector<Trans3DPiece>& a, const std::vector<Trans3DPiece>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (int k = 0; k < 3; ++k)
      if (a[i].x[k] != b[i].x[k] || a[i].y[k] != b[i].y[k] || a[i].cellX != b[i].cellX ||
          a[i].cellY != b[i].cellY)
        return false;
  return true;
}

TEST(TriangleBreakTest, TheSameProgressGivesTheSamePieces) {
  CTrans3DTriangleBreak1 radial;
  CTrans3DTriangleBreak3 random;
  for (const CTrans3DTriangleBase* t : {static_cast<CTrans3DTriangleBase*>(&radial),
                                        static_cast<CTrans3DTriangleBase*>(&random)}) {
    EXPECT_TRUE(SamePieces(t->Pieces(800, 600, 300), t->Pieces(800, 600, 300)));
    EXPECT_FALSE(SamePieces(t->Pieces(800, 600, 300), t->Pieces(800, 600, 301)));
  }
}

TEST(TriangleBreakTest, TwoTrianglesPerCellRowByRow) {
  CTrans3DTriangleBreak2 t;
  const auto pieces = t.Pieces(800, 600, 0);
  // 13 cells across (the last reaching past 800), 10 rows (the last past 600).
  ASSERT_EQ(pieces.size(), 2u * 13 * 10);
  EXPECT_EQ(pieces.back().cellY, 576);
  EXPECT_EQ(pieces.back().cellX, 768);
  // At progress 0 every piece sits in place, A then B.
  EXPECT_EQ(pieces[2].cellX, 64);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(pieces[2].x[i], 64.0f + pieces[2].cornerX[i], 1e-3f);
    EXPECT_NEAR(pieces[3].y[i], 0.0f + pieces[3].cornerY[i], 1e-3f);
  }
  EXPECT_EQ(pieces[3].cornerX[0], 64);
}

TEST(TriangleBreakTest, ACellJustLeftOfTheCentreMovesStraightRight) {
  float dx = 0, dy = 0;
  // width 66: centre 33, cell centre 32 (ex = -1); ey = 0.
  Trans3DRadialOffset(32, 32, 66, 64, 100.0f, 512, &dx, &dy);
  EXPECT_EQ(dy, 0.0f);
  EXPECT_NEAR(dx, (100.0f - 1.0f) * 0.5f, 1e-3f);
  // One more left: the direction points left.
  Trans3DRadialOffset(31, 32, 66, 64, 100.0f, 512, &dx, &dy);
  EXPECT_LT(dx, 0.0f);
}

}  // namespace
}  // namespace transition_test
