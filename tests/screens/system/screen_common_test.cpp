/*
 * Pins the arithmetic shared by the system screens: scaling from the 1280-wide design with
 * truncation, the turning emblem and the marks for a return to the title. The app fixture serves
 * the test that reads the scale from a back buffer; the others need no window.
 */
#include "screens/system/screen_common.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/screens_test_support.h"

namespace {

using screen::CEmblemSpin;

class ScreenCommonTest : public screens_test::AppTest {};

TEST_F(ScreenCommonTest, ScaleComesFromTheBackBufferAndPositionsTruncate) {
  const float s = screen::DesignScale(&App());
  EXPECT_FLOAT_EQ(s, 640.0f / 1280.0f);
  EXPECT_EQ(screen::Scaled(363, s), 181);  // 181.5
  EXPECT_EQ(screen::Scaled(-164, s), -82);
  // 800 wide: 0.625; 46 x 0.625 = 28.75
  EXPECT_EQ(screen::Scaled(363 + 46, 0.625f), 255);
  // The corner is taken as already scaled and stays as given; the size alone is multiplied and
  // truncated.
  const RECT r = screen::ScaledHitRect(POINT{300, 226}, SIZE{173, 41}, 0.625f);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 226);
  EXPECT_EQ(r.right, 300 + 108);  // 108.125
  EXPECT_EQ(r.bottom, 226 + 25);  // 25.625
}

TEST(EmblemSpin, AngleIsBroughtIntoATurnOnceAndRestartsOnceOnAMenuChoice) {
  struct Case {
    int degrees;
    float radians;
  };
  const Case cases[] = {{360, 0.0f},          {359, 359 * 3.141592f / 180},
                        {0, 0.0f},            {-1, 359 * 3.141592f / 180},
                        {-360, 0.0f},         {180, 3.141592f},
                        {400, 40 * 3.141592f / 180}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(CEmblemSpin::Radians(c.degrees), c.radians) << c.degrees;

  CEmblemSpin spin;
  spin.Start();
  EXPECT_EQ(spin.GetDegrees(), 360);
  // Each update turns the emblem by 48 degrees, so 15 of them cover the 720 degrees from 360 to
  // -360.
  for (int i = 0; i < 15; ++i) spin.Update(-1);
  EXPECT_EQ(spin.GetDegrees(), -360);
  spin.Update(6);  // not a screen of the menu bar
  EXPECT_FALSE(spin.IsRestarted());
  spin.Update(3);
  EXPECT_TRUE(spin.IsRestarted());
  EXPECT_EQ(spin.GetDegrees(), 360);
  spin.Update(3);  // only once
  EXPECT_EQ(spin.GetDegrees(), 360 - 48);
}

TEST(TitleReturn, MarksOfTheTitleBecomeReturnedMarks) {
  // Marks 1 and 2 become 3 and 4; 3 and 4 stay, and so do 0 and values outside the range.
  const int cases[][2] = {{0, 0}, {1, 3}, {2, 4}, {3, 3}, {4, 4}, {-1, -1}, {5, 5}};
  for (const auto& c : cases) EXPECT_EQ(screen::ConvertTitleReturn(c[0]), c[1]) << c[0];
}

}  // namespace
