// The sliders, number read-outs and hint pictures of the frame's menu screens.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gamebase/gamebase_test_support.h"
#include "graphics/d3d_device.h"
#include "scriptframe/menus/config_mater.h"
#include "scriptframe/menus/config_number.h"
#include "scriptframe/menus/menu_hints.h"

namespace {

using VeskGameSDK4th::GameFrameWithScript::CConfigMater;
using VeskGameSDK4th::GameFrameWithScript::CConfigNumber;
using VeskGameSDK4th::GameFrameWithScript::CMenuHints;

// Fixture for widgets that take their textures from one shared pool_. Several tests end by
// releasing the widget and expecting an entry count of 0, which fails as soon as one texture
// reference is kept.
class MenuWidgetTest : public gamebase_test::GameBaseDeviceTest {
 protected:
  // The size is set in the constructor so that it is already in place when SetUp calls the base
  // class.
  MenuWidgetTest() {
    width_ = 200;
    height_ = 80;
  }
  void SetUp() override {
    GameBaseDeviceTest::SetUp();
    WriteSolid("sys/base.bmp", 20, 4, 0xFF0000FF);
    WriteSolid("sys/fill.bmp", 100, 10, 0xFF20C020);
    WriteSolid("sys/knob.bmp", 4, 4, 0xFFFF0000);
  }
  // A slider whose fill (100 x 10) stands at (50, 20).
  void SetUpSlider(CConfigMater& m, int range) {
    m.SetFiles("sys\\base.bmp", "sys\\fill.bmp", "sys\\knob.bmp");
    // Three x, y pairs in the order base, fill, knob: the base at (10, 60), the fill at (50, 20),
    // the knob at (48, 40) for value 0.
    m.SetPositions(10, 60, 50, 20, 48, 40);
    m.SetRange(range);
    m.LoadTextures();
  }
  void DrawOnBlack(VeskGameSDK4th::GameBase::ITask& task) {
    // Black reads back as 0 through BackPixel, so an expected 0 means that nothing was drawn
    // there.
    ASSERT_TRUE(Device()->ClearTarget(0xFF000000));
    InScene([&] { task.Draw(); });
  }

  VeskGameSDK4th::GameBase::CTexturePool pool_;
};

}  // namespace

// The fill covers x 50 to 149 and y 20 to 29. A held pointer counts from 20 pixels left of it to
// 20 right (30 to 169), and from 5 above to 10 below (15 to 39). The value is the distance from x
// 50 as a share of the 100 pixel width, held to the range: x 100 gives 50, while x 169 is still
// accepted and gives 100.
TEST_F(MenuWidgetTest, SliderDragFollowsThePointerNearTheFill) {
  CConfigMater m(&pool_);
  SetUpSlider(m, 100);
  struct Case {
    bool held;
    int x, y;
    int want;
  };
  // Each case starts from 40.
  const Case cases[] = {
      {true, 50, 20, 0},     {true, 100, 25, 50},  {true, 150, 29, 100}, {true, 169, 25, 100},
      {true, 30, 25, 0},     {true, 29, 25, 40},   {true, 170, 25, 40},  {true, 100, 15, 50},
      {true, 100, 14, 40},   {true, 100, 39, 50},  {true, 100, 40, 40},  {false, 100, 25, 40},
  };
  for (const Case& c : cases) {
    // No accepted case yields 40, so reading 40 afterwards proves that the drag was ignored.
    m.SetValue(40);
    m.UpdateDrag(c.held, c.x, c.y);
    EXPECT_EQ(m.GetValue(), c.want) << c.held << " " << c.x << "," << c.y;
  }
  // SetValue clamps too: with range 100, 250 becomes 100 and -3 becomes 0.
  m.SetValue(250);
  EXPECT_EQ(m.GetValue(), 100);
  m.SetValue(-3);
  EXPECT_EQ(m.GetValue(), 0);
}

TEST_F(MenuWidgetTest, ASliderWithoutEntryOrRangeIsSafe) {
  CConfigMater none(&pool_);
  EXPECT_FALSE(none.IsSetUp());
  // With no files set there is no slider to hold a value, so it stays 0 after both SetValue and a
  // drag.
  none.SetValue(70);
  EXPECT_EQ(none.GetValue(), 0);
  none.UpdateDrag(true, 60, 25);
  EXPECT_EQ(none.GetValue(), 0);
  DrawOnBlack(none);

  CConfigMater zero(&pool_);
  SetUpSlider(zero, 0);
  EXPECT_TRUE(zero.IsSetUp());
  // A range of 0 is raised to 1, which leaves the two values 0 and 1.
  EXPECT_EQ(zero.GetRange(), 1);
  // x 149 is 99 of 100 pixels along. Truncating 99 * 1 / 100 would give 0, so the expected 1 shows
  // that the position is rounded.
  zero.UpdateDrag(true, 149, 25);
  EXPECT_EQ(zero.GetValue(), 1);
  DrawOnBlack(zero);
  EXPECT_EQ(BackPixel(148, 25), 0x20C020u);
}

TEST_F(MenuWidgetTest, SliderDrawsTheFillUpToTheValueThenBaseAndKnob) {
  CConfigMater m(&pool_);
  SetUpSlider(m, 200);
  // 100 of 200 over a 100 pixel fill is 50 pixels, so x 50 to 99 is coloured and x 100 is the
  // first one left black.
  m.SetValue(100);  // half of the travel
  DrawOnBlack(m);
  EXPECT_EQ(BackPixel(51, 25), 0x20C020u);
  EXPECT_EQ(BackPixel(99, 25), 0x20C020u);
  EXPECT_EQ(BackPixel(100, 25), 0u);
  EXPECT_EQ(BackPixel(12, 61), 0x0000FFu);   // base
  // The knob moves by the same 50 pixels as the fill's edge. It covers x 98 to 101, which leaves
  // 97 black.
  EXPECT_EQ(BackPixel(99, 41), 0xFF0000u);   // knob at 48 + 50
  EXPECT_EQ(BackPixel(97, 41), 0u);
  m.ReleaseTextures();
  EXPECT_EQ(pool_.GetEntryCount(), 0);
}

TEST_F(MenuWidgetTest, NumberGlyphsDrawTheirCellAndMissingOnesNothing) {
  std::vector<std::uint32_t> digits;
  // Five cells of 8 x 8, each with its own green: 0x20 * (cell + 1), so cell 3 is 0x80 and cell 4
  // is 0xA0.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 40; ++x) digits.push_back(0xFF000000u | static_cast<std::uint32_t>(0x20 * (x / 8 + 1)) << 8);
  WritePicture("sys/digits.bmp", 40, 8, digits);
  CConfigNumber n(&pool_);
  // Five columns by one row, then the cell at column 3, row 0.
  n.SetGlyph(3, "sys\\digits.bmp", 5, 1, 3, 0);
  n.SetGlyph(4, "sys\\none.bmp", 5, 1, 0, 0);
  n.SetGlyph(7, "sys\\digits.bmp", 0, 0, 0, 0);  // no division counts as one cell
  // Index 200 is outside the glyph table. The call is ignored, and HasGlyph answers false for it.
  n.SetGlyph(200, "sys\\digits.bmp", 5, 1, 0, 0);
  n.LoadGlyphs();
  EXPECT_TRUE(n.HasGlyph(3));
  EXPECT_FALSE(n.HasGlyph(4));
  EXPECT_FALSE(n.HasGlyph(200));
  ASSERT_TRUE(Device()->ClearTarget(0xFF000000));
  InScene([&] {
    n.DrawGlyph(3, 255, 10, 10);
    n.DrawGlyph(4, 255, 30, 10);
    n.DrawGlyph(7, 255, 60, 10);
    n.DrawGlyph(-1, 255, 0, 0);
  });
  EXPECT_EQ(BackPixel(12, 12), 0x008000u);
  // Glyph 3 covers x 10 to 17, so 18 is the first pixel past it.
  EXPECT_EQ(BackPixel(18, 12), 0u);  // one cell wide
  EXPECT_EQ(BackPixel(32, 12), 0u);
  // Glyph 7 is 40 pixels wide from x 60, so x 99 lies in the picture's last cell, the one with
  // green 0xA0.
  EXPECT_EQ(BackPixel(99, 12), 0x00A000u);  // the whole picture
  n.ReleaseGlyphs();
  EXPECT_EQ(pool_.GetEntryCount(), 0);
}

TEST_F(MenuWidgetTest, HintsShareByFileAndPosition) {
  WriteSolid("sys/hint_a.bmp", 8, 8, 0xFFFFFFFF);
  WriteSolid("sys/hint_b.bmp", 8, 8, 0xFFFFFFFF);
  vesk_test::TraceCapture trace;
  CMenuHints hints(&pool_);
  EXPECT_TRUE(hints.SetUp(0, "sys\\hint_a.bmp", 10, 10, 1));
  EXPECT_TRUE(hints.SetUp(1, "sys\\hint_a.bmp", 10, 10, 2));  // shares 0
  EXPECT_TRUE(hints.SetUp(2, "sys\\hint_a.bmp", 30, 10, 1));  // another place
  // Slot 2 was set up with 1 as the last argument and this one with 0, yet they share: only file
  // and position are compared.
  EXPECT_TRUE(hints.SetUp(3, "sys\\hint_a.bmp", 30, 10, 0));  // shares 2, the last match
  EXPECT_TRUE(hints.SetUp(100, "sys\\hint_b.bmp", 10, 10, 5));
  EXPECT_FALSE(hints.SetUp(4, "sys\\none.bmp", 0, 0, 1));
  EXPECT_FALSE(hints.SetUp(5, "sys\\hint_b.bmp", 0, 0, 6));
  EXPECT_TRUE(trace.Contains("kind 6"));
  EXPECT_EQ(hints.GetSharing(1), 0);
  EXPECT_EQ(hints.GetSharing(3), 2);
  // A sharing slot shows the picture object of the slot it shares with.
  EXPECT_EQ(hints.GetShown(1), hints.GetOwn(0));
  EXPECT_EQ(hints.GetShown(3), hints.GetOwn(2));
  EXPECT_NE(hints.GetOwn(2), nullptr);
  EXPECT_NE(hints.GetOwn(2), hints.GetOwn(0));
  EXPECT_EQ(hints.GetShown(4), nullptr);
  EXPECT_EQ(hints.GetShown(5), nullptr);
  EXPECT_EQ(pool_.GetReferenceCount(hints.GetOwn(0)->GetTexture()), 2);  // slots 0 and 2, not 1 and 3

  // Setting a slot up again gives back what it held.
  EXPECT_TRUE(hints.SetUp(2, "sys\\hint_b.bmp", 50, 10, 1));
  // Slot 2 now uses the other file, so the count for the first one drops from 2 to 1.
  EXPECT_EQ(pool_.GetReferenceCount(hints.GetOwn(0)->GetTexture()), 1);
  hints.Release();
  EXPECT_EQ(pool_.GetEntryCount(), 0);
}

TEST_F(MenuWidgetTest, HintsShowOneAndSendTheOthersBack) {
  WriteSolid("sys/hint_a.bmp", 8, 8, 0xFFFFFFFF);
  WriteSolid("sys/hint_b.bmp", 8, 8, 0xFFFFFFFF);
  CMenuHints hints(&pool_);
  ASSERT_TRUE(hints.SetUp(0, "sys\\hint_a.bmp", 10, 10, 1));
  ASSERT_TRUE(hints.SetUp(1, "sys\\hint_b.bmp", 30, 10, 1));
  auto* a = hints.GetOwn(0);
  auto* b = hints.GetOwn(1);
  hints.Show(0);
  EXPECT_TRUE(a->IsPlay());
  // Slot 1 is still at its start pose, so there is nothing to send back.
  EXPECT_FALSE(b->IsMoved());
  // 25 updates are enough for a hint to run its whole way, in either direction.
  for (int i = 0; i < 25; ++i) hints.Update();
  EXPECT_TRUE(a->IsMoved());
  EXPECT_FALSE(a->IsPlayAny());  // at its end pose
  hints.Show(1);
  EXPECT_TRUE(a->IsPlayReverse());
  EXPECT_TRUE(b->IsPlay());
  hints.Update();
  hints.Show(0);  // back while reversing: plays forward again
  EXPECT_TRUE(a->IsPlay());
  EXPECT_TRUE(b->IsPlayReverse());
  hints.HideAll();
  EXPECT_TRUE(a->IsPlayReverse());
  EXPECT_TRUE(b->IsPlayReverse());
  for (int i = 0; i < 25; ++i) hints.Update();
  EXPECT_FALSE(a->IsMoved());
  EXPECT_FALSE(b->IsMoved());

  // From the start pose only (the CG viewer's buttons): a hint on its way
  // back is left to go, and the others are still sent back.
  hints.Show(0);
  for (int i = 0; i < 25; ++i) hints.Update();
  hints.Show(1);
  hints.Update();
  ASSERT_TRUE(a->IsPlayReverse());
  // With true as second argument, Show starts a hint only from its start pose. Slot 0 is still
  // reversing, so it keeps going back, unlike the plain Show(0) above.
  hints.Show(0, true);
  EXPECT_TRUE(a->IsPlayReverse());
  EXPECT_TRUE(b->IsPlayReverse());
  for (int i = 0; i < 25; ++i) hints.Update();
  // After the full run back slot 1 is at its start pose again, so the same kind of call now plays
  // it.
  hints.Show(1, true);
  EXPECT_TRUE(b->IsPlay());
}
