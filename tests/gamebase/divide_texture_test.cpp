// Cells of a divided texture: the grid geometry and clamping read from the
// recorded draws, and the pixels on the software device.
#include "gamebase/divide_texture.h"

#include <gtest/gtest.h>

#include "base/matrix.h"
#include "gamebase_test_support.h"
#include "graphics/texture_multi.h"
#include "support/recording_texture.h"

namespace gamebase_test {
namespace {

using VeskGameSDK4th::GameBase::CDivideTexture;
using VeskGameSDK4th::Base::Graphics::CTextureMulti;
using VeskGameSDK4th::Base::Graphics::GetTexturePixel;
using vesk_test::RecordingTexture;

// Source edges such as 100 / 3 have no exact float value, so rectangles are compared within a
// small margin.
constexpr float kTolerance = 1e-4f;

void ExpectRect(const std::array<float, 4>& got, float l, float t, float r, float b) {
  EXPECT_NEAR(got[0], l, kTolerance);
  EXPECT_NEAR(got[1], t, kTolerance);
  EXPECT_NEAR(got[2], r, kTolerance);
  EXPECT_NEAR(got[3], b, kTolerance);
}

// Two measures of one cell are checked: GetCellSize rounds down to whole pixels, while the source
// rectangle keeps the fraction. For 100 pixels in 3 columns that is 33 against 33.33, and only the
// exact edges let the last column end at 100.
TEST(DivideTexture, CellsAreWholePixelsForPlacementAndExactForSampling) {
  struct Case {
    int width, height, columns, rows;
    int column, row;
    SIZE cell;
    float l, t, r, b;  // the source rectangle drawn
  };
  const float third = 100.0f / 3.0f;
  const Case cases[] = {
      {300, 100, 3, 1, 1, 0, {100, 100}, 100, 0, 200, 100},
      {300, 100, 3, 1, 5, 0, {100, 100}, 200, 0, 300, 100},   // past the end: the last column
      {300, 100, 3, 1, -1, 0, {100, 100}, 0, 0, 100, 100},    // negative: the first
      {300, 100, 3, 1, 0, 7, {100, 100}, 0, 0, 100, 100},     // rows clamp too
      {100, 100, 3, 1, 0, 0, {33, 100}, 0, 0, third, 100},
      {100, 100, 3, 1, 1, 0, {33, 100}, third, 0, 2 * third, 100},
      {100, 100, 3, 1, 2, 0, {33, 100}, 2 * third, 0, 100, 100},
      {100, 60, 2, 3, 1, 2, {50, 20}, 50, 40, 100, 60},
      // A grid of no cells is one cell.
      {300, 100, 0, 1, 2, 0, {300, 100}, 0, 0, 300, 100},
      {300, 100, -4, 0, 0, 0, {300, 100}, 0, 0, 300, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " in " << c.columns << "x" << c.rows
                                      << ", cell " << c.column << "," << c.row);
    RecordingTexture texture(c.width, c.height);
    CDivideTexture divide;
    divide.Set(&texture, c.columns, c.rows);
    EXPECT_EQ(divide.GetCellSize().cx, c.cell.cx);
    EXPECT_EQ(divide.GetCellSize().cy, c.cell.cy);
    // Column and row are clamped separately, so column 5 of 3 draws column 2, from 200 to 300, and
    // row 7 of a single row draws row 0.
    ASSERT_TRUE(divide.DrawCell(c.column, c.row, 10, 20, 0x80FFFFFF));
    ASSERT_EQ(texture.Calls().size(), 1u);
    const auto& call = texture.Calls()[0];
    EXPECT_EQ(call.form, "DrawStretch");
    EXPECT_EQ(call.color, 0x80FFFFFFu);
    ExpectRect(*call.src, c.l, c.t, c.r, c.b);
    // The destination takes the exact size of the source, 33.33 and not 33, so the cell is drawn
    // unscaled.
    ExpectRect(*call.dst, 10, 20, 10 + c.r - c.l, 20 + c.b - c.t);
  }
}

TEST(DivideTexture, MatrixDrawsTransformTheCellInItsOwnSpaceThenMoveIt) {
  RecordingTexture texture(100, 50);
  CDivideTexture divide;
  divide.Set(&texture, 3, 1);
  D3DMATRIX scale;
  VeskGameSDK4th::Base::MatrixScaling(&scale, 2.0f, 3.0f, 1.0f);
  // The three variants must differ only in the draw form they call; rectangles, matrix and pivot
  // are the same, so one loop checks them all.
  ASSERT_TRUE(divide.DrawCellMatrix(scale, 7, 9, 0xFF102030, 1, 0));
  ASSERT_TRUE(divide.DrawCellMatrixAdd(scale, 7, 9, 0xFF102030, 1, 0));
  ASSERT_TRUE(divide.DrawCellMatrixSub(scale, 7, 9, 0xFF102030, 1, 0));
  const char* forms[] = {"DrawTransformPivot", "DrawTransformPivotAdd", "DrawTransformPivotSub"};
  ASSERT_EQ(texture.Calls().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const auto& call = texture.Calls()[i];
    SCOPED_TRACE(forms[i]);
    EXPECT_EQ(call.form, forms[i]);
    EXPECT_EQ(call.color, 0xFF102030u);
    ExpectRect(*call.src, 100.0f / 3, 0, 200.0f / 3, 50);
    // The rectangle stays at the origin because the matrix carries the position. Placing it at (7,
    // 9) as well would move the cell twice.
    ExpectRect(*call.dst, 0, 0, 100.0f / 3, 50);
    // The given matrix first, then the move to (7, 9).
    EXPECT_FLOAT_EQ(call.matrix->_11, 2.0f);
    EXPECT_FLOAT_EQ(call.matrix->_22, 3.0f);
    // The move is not scaled: with the order reversed these would be 14 and 27.
    EXPECT_FLOAT_EQ(call.matrix->_41, 7.0f);
    EXPECT_FLOAT_EQ(call.matrix->_42, 9.0f);
    // The middle of the whole-pixel cell (33 x 50).
    EXPECT_FLOAT_EQ((*call.pivot)[0], 16.0f);
    EXPECT_FLOAT_EQ((*call.pivot)[1], 25.0f);
  }
}

TEST(DivideTexture, CopiesAndSamplesInWholePixels) {
  RecordingTexture texture(100, 100), target(40, 100);
  CDivideTexture divide;
  divide.Set(&texture, 3, 1);
  ASSERT_TRUE(divide.SetSourceCell(&target, 9, 0));
  const auto copies = target.Calls("CopyFromTexture");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].source, &texture);
  // The values are the target corner, the source corner and the size. Column 9 is clamped to 2,
  // and in whole pixels that cell starts at 2 * 33 = 66, where a draw would start at 66.67; the
  // picture's last pixel column is left out of the copy.
  EXPECT_EQ(*copies[0].copy, (std::array<int, 6>{0, 0, 66, 0, 33, 100}));
  EXPECT_FALSE(divide.SetSourceCell(nullptr, 0, 0));
}

TEST(DivideTexture, WithoutATextureNothingIsDrawnOrRead) {
  CDivideTexture divide;
  RecordingTexture target(10, 10);
  // A grid without a texture is allowed. The cell size is then 0 x 0, draws and copies return
  // false, and a pixel reads as 0.
  divide.SetDivide(3, 1);
  EXPECT_EQ(divide.GetCellSize().cx, 0);
  EXPECT_EQ(divide.GetCellSize().cy, 0);
  D3DMATRIX m;
  VeskGameSDK4th::Base::MatrixIdentity(&m);
  EXPECT_FALSE(divide.DrawCell(0, 0, 0, 0, 0xFFFFFFFF));
  EXPECT_FALSE(divide.DrawCellMatrix(m, 0, 0, 0xFFFFFFFF, 0, 0));
  EXPECT_FALSE(divide.SetSourceCell(&target, 0, 0));
  EXPECT_EQ(divide.GetCellPixel(0, 0, 0, 0), 0u);
  // The refused copy must not have touched its target either.
  EXPECT_TRUE(target.Calls().empty());
}

class DivideTexturePixels : public GameBaseDeviceTest {
 protected:
  // Three 4 x 2 cells side by side: red, green, blue, each with a
  // transparent texel at its top-left corner.
  void SetUp() override {
    // This override replaces the base SetUp, so the base has to be called here, before the picture
    // is written and loaded.
    GameBaseDeviceTest::SetUp();
    std::vector<std::uint32_t> pixels;
    const std::uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    // Pixels are listed row by row. x / 4 picks the cell's colour and x % 4 is the column within
    // the cell: in the first row x = 8 is transparent and x = 9 is blue.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 12; ++x) pixels.push_back(x % 4 == 0 && y == 0 ? 0x00000000u : colours[x / 4]);
    WritePicture("strip.bmp", 12, 2, pixels);
    ASSERT_TRUE(texture_.CreateFromFile("strip.bmp", D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
    divide_.Set(&texture_, 3, 1);
  }
  // Declared before divide_, which is given its address, so it is destroyed after it.
  CTextureMulti texture_;
  CDivideTexture divide_;
};

TEST_F(DivideTexturePixels, DrawsTheClampedCellAtThePosition) {
  InScene([&] {
    EXPECT_TRUE(divide_.DrawCell(5, 0, 10, 10, 0xFFFFFFFF));   // the last column: blue
    EXPECT_TRUE(divide_.DrawCell(-1, 0, 20, 10, 0xFFFFFFFF));  // the first: red
  });
  // The blue cell covers x 10 to 13 and y 10 to 11. Its opaque texels are probed in both rows,
  // then the pixel just past its right edge.
  EXPECT_EQ(BackPixel(11, 10), 0x0000FFu);
  EXPECT_EQ(BackPixel(13, 11), 0x0000FFu);
  EXPECT_EQ(BackPixel(14, 11), 0u);  // one cell wide
  EXPECT_EQ(BackPixel(10, 10), 0u);  // the transparent texel
  EXPECT_EQ(BackPixel(21, 11), 0xFF0000u);
  EXPECT_EQ(BackPixel(24, 11), 0u);
}

TEST_F(DivideTexturePixels, ReadsAndCopiesTheCellsTexels) {
  // The last two arguments count from the cell's own corner: (1, 1) in column 1 is the picture's
  // texel (5, 1).
  EXPECT_EQ(divide_.GetCellPixel(1, 0, 1, 1), 0xFF00FF00u);
  EXPECT_EQ(divide_.GetCellPixel(2, 0, 3, 0), 0xFF0000FFu);
  // Only the alpha byte is compared, so the test does not depend on the colour stored under a
  // transparent texel.
  EXPECT_EQ(divide_.GetCellPixel(1, 0, 0, 0) >> 24, 0u);
  EXPECT_EQ(divide_.GetCellPixel(7, 0, 0, 1), 0xFF0000FFu);  // clamped column
  EXPECT_EQ(divide_.GetCellPixel(0, 0, -1, 0), 0u);          // before the picture

  CTextureMulti cell;
  // Exactly one cell in size, so the copy has to start at the target's corner and fill it.
  ASSERT_TRUE(cell.Create(4, 2, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(divide_.SetSourceCell(&cell, 2, 0));
  // The far corner shows that the whole cell arrived, and the texel at (0, 0) that alpha is copied
  // along with the colour.
  EXPECT_EQ(GetTexturePixel(&cell, 3, 1), 0xFF0000FFu);
  EXPECT_EQ(GetTexturePixel(&cell, 0, 0) >> 24, 0u);
}

}  // namespace
}  // namespace gamebase_test
