// The configuration screen's geometry and derived values, without a screen.
#include "screens/config/config_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace config_layout;

// A digit of -1 is a place that is not drawn. Slider 1 with 10 gives -1, 1, 0, and with 0 it still
// shows its units digit.
TEST(ConfigLayout, ReadOutsShowTheirPlaces) {
  struct Case {
    int slider, value, hundreds, tens, units;
  } cases[] = {
      {1, 7, -1, -1, 7}, {1, 10, -1, 1, 0}, {0, 100, 1, 0, 0}, {1, 0, -1, -1, 0},
      // The wait speed always shows three places.
      {kWaitSpeedSlider, 7, 0, 0, 7}, {kWaitSpeedSlider, 200, 2, 0, 0}, {kWaitSpeedSlider, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const ReadOut r = SliderReadOut(c.slider, c.value);
    EXPECT_EQ(r.digits[0], c.hundreds) << c.slider << " " << c.value;
    EXPECT_EQ(r.digits[1], c.tens) << c.slider << " " << c.value;
    EXPECT_EQ(r.digits[2], c.units) << c.slider << " " << c.value;
  }
}

TEST(ConfigLayout, PagingAndDraggingStayInRange) {
  const SIZE scale{400, 12}, knob{12, 24};
  // Paging moves ten toward the pointer, clamped.
  const SliderRects at95 = SliderGeometry(1, 95, scale, knob, 1.0f);
  // A scale of 400 pixels over 100 values gives 4 pixels a value, and half the knob's width of 12
  // is taken off to centre it: 88 - 6 + 380 = 462.
  EXPECT_EQ(at95.knob.left, 88 - 6 + 95 * 4);
  // A pointer right of the knob's left edge pages up, and 95 + 10 is held at 100. A pointer
  // exactly on that edge pages down, as the next case shows: 5 - 10 is held at 0.
  EXPECT_EQ(PageValue(1, 95, at95.knob.left + 1, at95.knob.left), 100);
  const SliderRects at5 = SliderGeometry(1, 5, scale, knob, 1.0f);
  EXPECT_EQ(PageValue(1, 5, at5.knob.left, at5.knob.left), 0);
  // The wait speed runs to 200 where the other slider stops at 100, so 195 + 10 ends at 200.
  EXPECT_EQ(PageValue(kWaitSpeedSlider, 195, 9999, 0), 200);
  // The wait speed's knob moves two pixels a step; its drag reaches 200 at the right end and beyond.
  EXPECT_EQ(SliderGeometry(kWaitSpeedSlider, 100, scale, knob, 1.0f).knob.left, 88 - 6 + 200);
  const SliderRects wait = SliderGeometry(kWaitSpeedSlider, 0, scale, knob, 0.8f);
  EXPECT_EQ(wait.slider.left, static_cast<int>(88 * 0.8f));
  EXPECT_EQ(wait.slider.right - wait.slider.left, 320);
  EXPECT_EQ(DragValue(kWaitSpeedSlider, wait.slider.right, wait.slider.left, scale.cx, 0.8f), 200);
  EXPECT_EQ(DragValue(kWaitSpeedSlider, wait.slider.right + 300, wait.slider.left, scale.cx, 0.8f), 200);
  EXPECT_EQ(DragValue(1, wait.slider.left - 50, wait.slider.left, scale.cx, 0.8f), 0);
  // The scaled scale is 320 pixels wide, so 160 pixels from its left end is half of the range, 50.
  EXPECT_EQ(DragValue(1, wait.slider.left + 160, wait.slider.left, scale.cx, 0.8f), 50);
  // A scale that did not load gives no unit: no value at all rather than a division by zero.
  EXPECT_EQ(DragValue(1, 500, 88, 0, 1.0f), -1);
  EXPECT_FLOAT_EQ(KnobX(kWaitSpeedSlider, 200, 400, 12), 88 - 6 + 400);
}

TEST(ConfigLayout, HoverRectanglesScaleBothBoundsLowerIn) {
  // Each edge is scaled and then cut to a whole pixel: 50 * 0.625 = 31.25 gives 31, and 147 *
  // 0.625 = 91.875 gives 91. The left and top edges belong to the rectangle, the right and bottom
  // edges do not.
  const RECT r0 = HelpRect(0, 0.625f);
  EXPECT_EQ(r0.left, static_cast<int>(50 * 0.625f));
  EXPECT_EQ(r0.top, static_cast<int>(120 * 0.625f));
  EXPECT_EQ(r0.bottom, static_cast<int>(147 * 0.625f));
  EXPECT_TRUE(Inside(r0, r0.left, r0.top));
  EXPECT_FALSE(Inside(r0, r0.right, r0.top));
  EXPECT_FALSE(Inside(r0, r0.left, r0.bottom));
  // Entry 21 shares the last row's rectangle.
  const RECT r20 = HelpRect(20, 1.0f), r21 = HelpRect(21, 1.0f);
  EXPECT_EQ(r20.top, r21.top);
  EXPECT_EQ(r20.bottom, r21.bottom);
  EXPECT_EQ(r20.left, r21.left);
}

TEST(ConfigLayout, SharedVoicesNeedEveryMember) {
  std::vector<std::int32_t> config(1000, 100);
  DeriveSharedVoices(config);
  for (int v = 112; v <= 120; ++v) EXPECT_EQ(config[static_cast<std::size_t>(v)], 100) << v;
  struct Case {
    int off;
    std::vector<int> silenced;
  } cases[] = {
      {100, {112, 113, 115, 116, 117, 118}}, {101, {112, 114, 117, 118}}, {102, {113, 116, 117, 118}},
      {103, {113, 114, 115, 118}},           {104, {114, 115, 118}},      {105, {}},
      {106, {119}},                          {107, {119, 120}},           {109, {120}},
  };
  for (const Case& c : cases) {
    // The derivation writes into the same vector, so it is refilled for each case. Otherwise zeros
    // from the case before would stay among the inputs.
    std::fill(config.begin(), config.end(), 100);
    config[static_cast<std::size_t>(c.off)] = 0;
    DeriveSharedVoices(config);
    for (int v = 112; v <= 120; ++v) {
      // The voices not listed are checked as well: with 103 off, 113, 114, 115 and 118 fall to 0
      // while 112 has to stay at 100.
      const bool silenced = std::find(c.silenced.begin(), c.silenced.end(), v) != c.silenced.end();
      EXPECT_EQ(config[static_cast<std::size_t>(v)], silenced ? 0 : 100) << c.off << " " << v;
    }
  }
}

TEST(ConfigLayout, ScreenModesAndTheVoicePageDimmer) {
  // The sizes form two groups of three. Index 1 and index 4 have different modes but the same size
  // class, 1.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(SizeIndexOfMode(kModeOfSize[i]), i);
    EXPECT_EQ(SizeClassOfMode(kModeOfSize[i]), i % 3);
  }
  for (int bad : {-1, 3, 9, 13, 24}) EXPECT_FALSE(IsModeCode(bad)) << bad;
  // The dimmer fades from 128 to 0 as the value rises to 100. At 99 the exact result is 1.28,
  // which is cut to 1.
  EXPECT_EQ(PageDimmerAlpha(0), 128);
  EXPECT_EQ(PageDimmerAlpha(50), 64);
  EXPECT_EQ(PageDimmerAlpha(99), 1);
  EXPECT_EQ(PageDimmerAlpha(100), 0);
  // The characters' places on the page.
  EXPECT_EQ(CharacterPosition(0).x, 115);
  // Characters fill rows of four: 7 is in column 3 of its row, and 11 is in row 2, counted from 0.
  EXPECT_EQ(CharacterPosition(7).x, 115 + 235 * 3);
  EXPECT_EQ(CharacterPosition(11).y, 143 + 175 * 2);
}

}  // namespace
