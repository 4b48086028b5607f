// Mosaic: which picture is shrunk by how much at each level, the copy back
// into it, and a target that cannot be wrapped.
#include <gtest/gtest.h>

#include <array>

#include "support/recording_texture.h"
#include "support/transition_driver.h"
#include "transitions/trans3d_mosaic.h"

namespace transition_test {
namespace {

using vesk_test::RecordingTexture;

using MosaicTest = TransitionTest;

// The expected divisor is level / 8 on the old picture below 512 and (1024 - level) / 8 on the new
// one from there, never under 1. So 511 gives 63, 512 gives 64, 1016 gives 1, and 7 gives 0, which
// counts as 1.
TEST_F(MosaicTest, BlockSizeAndPictureFollowTheLevel) {
  MakeDevice();
  CTrans3DMosaic1 across;
  CTrans3DMosaic2 down;
  CTrans3DMosaic3 square;
  const struct {
    ITrans3DBase* trans;
    int level;
    bool onNew;
    // The table divides integers before converting to float: 640 / 63 is 10 and 480 / 64 is 7,
    // matching whole pixels.
    float sw, sh;  // the shrunk size
  } cases[] = {
      {&across, 511, false, 640 / 63, 480}, {&across, 512, true, 640 / 64, 480}, {&across, 8, false, 640, 480},
      {&square, 7, false, 640, 480},        {&across, 1016, true, 640, 480},     {&down, 511, false, 640, 480 / 63},
      {&square, 512, true, 10, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    RecordingTexture o(640, 480), n(640, 480);
    EXPECT_TRUE(c.trans->DrawBoth(Device(), &o, &n, c.level));
    const RecordingTexture& used = c.onNew ? n : o;
    const RecordingTexture& unused = c.onNew ? o : n;
    EXPECT_TRUE(unused.Calls().empty());
    const auto& calls = used.Calls();
    // The order matters: the picture is drawn small, that corner of the target is copied back into
    // the picture, and the copy is stretched to full size. Stretching before the copy would show
    // the unshrunk picture.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].form, "DrawStretch");
    EXPECT_EQ(*calls[0].dst, (std::array<float, 4>{0, 0, c.sw, c.sh}));
    EXPECT_EQ(*calls[0].src, (std::array<float, 4>{0, 0, 640, 480}));
    EXPECT_EQ(calls[1].form, "CopyFromD3DSurface");
    EXPECT_EQ(*calls[1].copy,
              (std::array<int, 6>{0, 0, 0, 0, static_cast<int>(c.sw), static_cast<int>(c.sh)}));
    EXPECT_EQ(calls[2].form, "DrawStretch");
    EXPECT_EQ(*calls[2].dst, (std::array<float, 4>{0, 0, 640, 480}));
    EXPECT_EQ(*calls[2].src, (std::array<float, 4>{0, 0, c.sw, c.sh}));
    EXPECT_EQ(calls[2].color, 0xFFFFFFFFu);
  }
}

TEST_F(MosaicTest, FadeShowsTheNewPictureWholeAtTheEnd) {
  MakeDevice();
  CTrans3DMosaicFade1 fade;
  RecordingTexture o(640, 480), n(640, 480);
  // At 1009 the new picture has divisor 15 / 8 = 1 and alpha 1009 >> 2 = 252, or 0xFC. The old one
  // stays at 63, although 1009 / 8 would be 126, and is drawn opaque.
  EXPECT_TRUE(fade.DrawBoth(Device(), &o, &n, 1009));
  const auto nd = n.Calls("DrawStretch");
  ASSERT_EQ(nd.size(), 2u);
  EXPECT_EQ(*nd[0].dst, (std::array<float, 4>{0, 0, 640, 480}));  // n = 1
  EXPECT_EQ(nd[1].color, 0xFCFFFFFFu);
  const auto od = o.Calls("DrawStretch");
  ASSERT_EQ(od.size(), 2u);
  EXPECT_EQ(*od[0].dst, (std::array<float, 4>{0, 0, 640 / 63, 480}));
  EXPECT_EQ(od[1].color, 0xFFFFFFFFu);
}

TEST_F(MosaicTest, ATargetThatCannotBeWrappedDrawsNothing) {
  MakeDevice();
  CTrans3DMosaic3 mosaic;
  RecordingTexture o(640, 480), n(640, 480);
  // Set after MakeDevice so that the failure hits the transition's own call. Both pictures must
  // stay without calls, so the target is fetched before the first shrinking draw.
  platform::D3DFailNextCalls("GetRenderTarget", D3DERR_INVALIDCALL);
  EXPECT_FALSE(mosaic.DrawBoth(Device(), &o, &n, 300));
  // The injected failure is global state and would otherwise reach later tests.
  platform::D3DClearInjectedFailures();
  EXPECT_TRUE(o.Calls().empty());
  EXPECT_TRUE(n.Calls().empty());
}

}  // namespace
}  // namespace transition_test
