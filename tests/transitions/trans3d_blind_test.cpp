// Blinds: which rectangles of the new picture each level uncovers.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "support/recording_texture.h"
#include "support/transition_driver.h"
#include "transitions/trans3d_blind.h"

namespace transition_test {
namespace {

using vesk_test::RecordingTexture;
using Rects = std::vector<std::array<float, 4>>;

// Holds DrawNew's return value with the source rectangles and colours of its DrawRect calls. Both
// lists keep the call order, so the same index in each belongs to one draw.
struct Drawn {
  bool result;
  Rects rects;
  std::vector<D3DCOLOR> colors;
};

// Each call records into a fresh texture, so the result holds one level's draws and nothing from
// an earlier call.
Drawn DrawBlind(CD3DDevice* device, ITrans3DBase& blind, int width, int height, int level) {
  RecordingTexture picture(width, height);
  Drawn d{blind.DrawNew(device, &picture, level), {}, {}};
  for (const auto& c : picture.Calls("DrawRect")) {
    // Target and source must share their top left corner: a piece of the picture appears at its
    // own place on the screen. That is why keeping the source rectangle alone is enough.
    EXPECT_EQ((*c.at)[0], (*c.src)[0]);
    EXPECT_EQ((*c.at)[1], (*c.src)[1]);
    d.rects.push_back(*c.src);
    d.colors.push_back(c.color);
  }
  return d;
}

using BlindTest = TransitionTest;

TEST_F(BlindTest, SlatsOpenFromTheirTopEdge) {
  MakeDevice();
  CTrans3DBlind1 blind;
  const struct {
    int level;
    float rows;
  } cases[] = {{31, 0}, {32, 1}, {1022, 31}};
  // The open part is level * 32 / 1024 rounded down: 31 gives 0, 32 gives 1 and 1022 gives 31. At
  // 0 the four slats are still drawn, as empty rectangles, and the last slat may reach past the
  // picture, to 127 of 100 rows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    const Drawn d = DrawBlind(Device(), blind, 640, 100, c.level);
    EXPECT_TRUE(d.result);
    ASSERT_EQ(d.rects.size(), 4u);  // slats at 0, 32, 64, 96
    for (std::size_t i = 0; i < d.rects.size(); ++i)
      EXPECT_EQ(d.rects[i], (std::array<float, 4>{0, 32.0f * i, 640, 32.0f * i + c.rows}));
  }
  CTrans3DBlind2 columns;
  const Drawn d = DrawBlind(Device(), columns, 64, 10, 512);
  // 512 * 32 / 1024 opens 16 columns of each 32-wide slat.
  EXPECT_EQ(d.rects, (Rects{{0, 0, 16, 10}, {32, 0, 48, 10}}));
}

TEST_F(BlindTest, CascadesOpenBandAfterBand) {
  MakeDevice();
  CTrans3DBlind3 top;
  CTrans3DBlind5 bottom;
  // Too short for bands: nothing, false.
  Drawn d = DrawBlind(Device(), top, 640, 15, 512);
  EXPECT_FALSE(d.result);
  EXPECT_TRUE(d.rects.empty());
  // 16 rows: bands of 1; d = 1022 * 65 / 1024 = 64, so all 16 are open.
  d = DrawBlind(Device(), top, 640, 16, 1022);
  EXPECT_TRUE(d.result);
  ASSERT_EQ(d.rects.size(), 16u);
  EXPECT_EQ(d.rects[15], (std::array<float, 4>{0, 15, 640, 16}));
  // 600 rows: bands 37 thick, d = 100 at 1022: all 17 open, the last by 36.
  d = DrawBlind(Device(), top, 640, 600, 1022);
  EXPECT_TRUE(d.result);
  ASSERT_EQ(d.rects.size(), 17u);
  EXPECT_EQ(d.rects[0], (std::array<float, 4>{0, 0, 640, 37}));
  // Each band trails the one before by 4, so band 16 opens 100 - 16 * 4 = 36 rows, from 592 to
  // 628, beyond the picture's 600.
  EXPECT_EQ(d.rects[16], (std::array<float, 4>{0, 592, 640, 628}));
  // Halfway (d = 50): bands 0..12 open, the 13th still closed.
  d = DrawBlind(Device(), top, 640, 600, 512);
  // False here does not mean an empty frame: 13 bands are drawn.
  EXPECT_FALSE(d.result);
  ASSERT_EQ(d.rects.size(), 13u);
  // Band 12 starts at 12 * 37 = 444 and has opened 50 - 48 = 2 rows.
  EXPECT_EQ(d.rects[12], (std::array<float, 4>{0, 444, 640, 446}));
  d = DrawBlind(Device(), bottom, 640, 600, 512);
  EXPECT_FALSE(d.result);
  ASSERT_EQ(d.rects.size(), 13u);
  EXPECT_EQ(d.rects[0], (std::array<float, 4>{0, 563, 640, 600}));
  // The mirrored band ends at 600 - 444 = 156 and grows upwards, so its 2 rows start at 154.
  EXPECT_EQ(d.rects[12], (std::array<float, 4>{0, 154, 640, 156}));
}

TEST_F(BlindTest, FadeTwinsDrawTheSameRectanglesWithAlpha) {
  MakeDevice();
  std::unique_ptr<ITrans3DBase> plain[] = {
      std::make_unique<CTrans3DBlind1>(), std::make_unique<CTrans3DBlind2>(), std::make_unique<CTrans3DBlind3>(),
      std::make_unique<CTrans3DBlind4>(), std::make_unique<CTrans3DBlind5>(), std::make_unique<CTrans3DBlind6>()};
  // Must keep the order of the plain array, since the loop pairs the two by index.
  std::unique_ptr<ITrans3DBase> fade[] = {
      std::make_unique<CTrans3DBlindFade1>(), std::make_unique<CTrans3DBlindFade2>(),
      std::make_unique<CTrans3DBlindFade3>(), std::make_unique<CTrans3DBlindFade4>(),
      std::make_unique<CTrans3DBlindFade5>(), std::make_unique<CTrans3DBlindFade6>()};
  for (int i = 0; i < 6; ++i)
    for (int level : {100, 600}) {
      SCOPED_TRACE(testing::Message() << "variant " << i + 1 << " level " << level);
      const Drawn a = DrawBlind(Device(), *plain[i], 640, 480, level);
      const Drawn b = DrawBlind(Device(), *fade[i], 640, 480, level);
      EXPECT_EQ(a.result, b.result);
      EXPECT_EQ(a.rects, b.rects);
      // Without this, two variants that drew nothing would pass as equal.
      EXPECT_FALSE(a.rects.empty());
      // The alpha is level / 4 over white: level 600 gives 150, so 0x96FFFFFF.
      for (D3DCOLOR c : b.colors) EXPECT_EQ(c, ((static_cast<DWORD>(level) >> 2) << 24) | 0xFFFFFFu);
    }
}

}  // namespace
}  // namespace transition_test
