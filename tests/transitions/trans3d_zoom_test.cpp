// Zoom and rotate-zoom: where the matrices put the picture's corners, the
// colours, and the filter state left behind.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "graphics/texture_draw.h"
#include "support/recording_texture.h"
#include "support/transition_driver.h"
#include "transitions/trans3d_zoom.h"

namespace transition_test {
namespace {

using vesk_test::RecordingTexture;

// Where the matrix takes the picture corner (x, y).
std::array<float, 2> Corner(const D3DMATRIX& m, float x, float y) {
  float v[3] = {x, y, 0.0f};
  float out[3];
  // The picture is drawn flat, so z goes in as 0 and only the transformed x and y, in screen
  // pixels, are kept.
  TransformVector3(v, out, m);
  return {out[0], out[1]};
}

// The last magnification and minification filter set on stage 0.
std::array<DWORD, 2> LastStage0Filters() {
  // Both start at 0, which differs from D3DTEXF_POINT, so a transition that sets no filter at all
  // fails the comparison.
  std::array<DWORD, 2> f{0, 0};
  for (const auto& c : platform::D3DRecordedCalls())
    if (c.call == "SetTextureStageState" && c.args[0] == 0) {
      // Later calls overwrite earlier ones, so a filter changed for the draw and then put back
      // shows its final value.
      if (c.args[1] == 16) f[0] = c.args[2];
      if (c.args[1] == 17) f[1] = c.args[2];
    }
  return f;
}

using ZoomTest = TransitionTest;

TEST_F(ZoomTest, CornersFollowTheScaleAndTheSpin) {
  MakeDevice();
  const float w = 640.0f, h = 480.0f;
  // A full turn is 512 steps, so 724 steps end where 212 do, at about 149 degrees. Keeping 724
  // lets the formula below stand without reducing it.
  const double turn724 = 724.0 * 2.0 * std::numbers::pi / 512.0;
  struct Case {
    const char* name;
    ITrans3DBase* trans;
    int level;
    // The top-left corner, expected.
    float x, y;
    D3DCOLOR color;
  };
  CTrans3DZoom1 zoom1;
  CTrans3DZoomFade2 zoomFade2;
  CTrans3DRotateZoom1 rotate1;
  CTrans3DRotateZoomFade1 rotateFade1;
  // The scale follows a quarter sine wave of 128 steps. Step 127 gives about 0.99992, which puts
  // the top-left corner only 0.024 pixels in from the left edge.
  const float s1022 = static_cast<float>(std::sin(127.0 * 2.0 * std::numbers::pi / 512.0));
  // Top-left corner (-w/2, -h/2) turned by 724 steps and halved.
  const float rx = static_cast<float>((-w / 2 * std::cos(turn724) + h / 2 * std::sin(turn724)) * 0.5 + w / 2);
  // With a cosine of about -0.858 and a sine of about 0.514, the corner lands near (518.9, 260.7),
  // past the centre on both axes because the turn exceeds a right angle.
  const float ry = static_cast<float>((-w / 2 * std::sin(turn724) - h / 2 * std::cos(turn724)) * 0.5 + h / 2);
  // The levels are chosen so that alpha is easy to check: RotateZoomFade1 at 512 gives 512 / 4 =
  // 128, which is 0x80 in the top byte.
  const Case cases[] = {
      {"Zoom1 at 1 collapses to the centre", &zoom1, 1, w / 2, h / 2, 0xFFFFFFFFu},
      {"Zoom1 at 1022 nearly whole", &zoom1, 1022, w / 2 - w / 2 * s1022, h / 2 - h / 2 * s1022, 0xFFFFFFFFu},
      {"ZoomFade2 at 2 nearly whole, old fading", &zoomFade2, 2, w / 2 - w / 2 * s1022, h / 2 - h / 2 * s1022,
       0xFFFFFFFFu},
      {"RotateZoom1 at 512", &rotate1, 512, rx, ry, 0xFFFFFFFFu},
      {"RotateZoomFade1 at 512", &rotateFade1, 512, rx, ry, 0x80FFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingTexture picture(640, 480);
    platform::D3DStartRecording();
    // The recording is shared by the whole process, so it is emptied for each case; otherwise the
    // filters of the case before could satisfy this one.
    platform::D3DClearRecording();
    // The kind decides which draw method applies, as a transition works on either the new picture
    // or the old one.
    const bool ok = c.trans->GetKind() == kTrans3DKindNew ? c.trans->DrawNew(Device(), &picture, c.level)
                                                          : c.trans->DrawOld(Device(), &picture, c.level);
    platform::D3DStopRecording();
    EXPECT_TRUE(ok);
    const auto calls = picture.Calls("DrawTransform");
    ASSERT_EQ(calls.size(), 1u);
    const auto corner = Corner(*calls[0].matrix, 0.0f, 0.0f);
    EXPECT_NEAR(corner[0], c.x, 0.05f);
    EXPECT_NEAR(corner[1], c.y, 0.05f);
    // Scale and spin are both about the middle of the picture, so the centre must stay put at
    // every level.
    const auto centre = Corner(*calls[0].matrix, w / 2, h / 2);
    EXPECT_NEAR(centre[0], w / 2, 0.01f);
    EXPECT_NEAR(centre[1], h / 2, 0.01f);
    // The fading old picture has alpha 255 minus level / 4; at level 2 the quotient is 0, so it is
    // still opaque.
    if (c.trans != &zoomFade2) EXPECT_EQ(calls[0].color, c.color);
    else EXPECT_EQ(calls[0].color, ((255u - 0u) << 24) | 0xFFFFFFu);
    EXPECT_EQ(LastStage0Filters(), (std::array<DWORD, 2>{D3DTEXF_POINT, D3DTEXF_POINT}));
  }
}

TEST_F(ZoomTest, Zoom3SwellsTheOldPictureAndSettlesTheNewOne) {
  MakeDevice();
  CTrans3DZoom3 zoom3;
  RecordingTexture oldPicture(640, 480), newPicture(640, 480);
  platform::D3DStartRecording();
  platform::D3DClearRecording();
  EXPECT_TRUE(zoom3.DrawBoth(Device(), &oldPicture, &newPicture, 1022));
  platform::D3DStopRecording();
  const auto o = oldPicture.Calls("DrawTransform");
  const auto n = newPicture.Calls("DrawTransform");
  ASSERT_EQ(o.size(), 1u);
  ASSERT_EQ(n.size(), 1u);
  // Near the end the old picture is 1.5 times its size about the centre, so its right edge sits at
  // 320 + 480 = 800, outside the 640-pixel screen.
  EXPECT_NEAR(Corner(*o[0].matrix, 640.0f, 480.0f)[0], 320.0f + 320.0f * 1.5f, 0.1f);
  EXPECT_NEAR(Corner(*n[0].matrix, 640.0f, 480.0f)[0], 640.0f, 0.01f);
  EXPECT_EQ(o[0].color, 0xFFFFFFFFu);
  EXPECT_EQ(n[0].color, 0xFFFFFFFFu);  // alpha 1022 >> 2 = 255
  EXPECT_EQ(LastStage0Filters(), (std::array<DWORD, 2>{D3DTEXF_POINT, D3DTEXF_POINT}));
}

TEST_F(ZoomTest, EdgesDrawThePictureWholeOrNothing) {
  MakeDevice();
  CTrans3DZoom1 inNew;
  CTrans3DRotateZoom4 outOld;
  CTrans3DZoom3 both;
  RecordingTexture a(640, 480), b(640, 480);
  EXPECT_TRUE(inNew.DrawNew(Device(), &a, 0));
  EXPECT_TRUE(outOld.DrawOld(Device(), &a, 1023));
  // This has to come before the draws below, since the recording texture adds up its calls over
  // the whole test.
  EXPECT_TRUE(a.Calls().empty());
  EXPECT_TRUE(inNew.DrawNew(Device(), &a, 1023));
  EXPECT_TRUE(outOld.DrawOld(Device(), &a, 0));
  EXPECT_TRUE(both.DrawBoth(Device(), &a, &b, 0));
  // One draw each comes from inNew at 1023, outOld at 0 and both at 0, where the old picture is
  // the one shown.
  EXPECT_EQ(a.Calls("Draw").size(), 3u);
  EXPECT_TRUE(both.DrawBoth(Device(), &a, &b, 1023));
  EXPECT_EQ(b.Calls("Draw").size(), 1u);
}

// The tumbling variants leave culling counter-clockwise.
TEST_F(ZoomTest, TumblingLeavesCullingCounterClockwise) {
  MakeDevice();
  CTrans3DRotateZoomFade3 tumble;
  RecordingTexture picture(640, 480);
  platform::D3DStartRecording();
  platform::D3DClearRecording();
  EXPECT_TRUE(tumble.DrawNew(Device(), &picture, 300));
  platform::D3DStopRecording();
  // 0 is no valid cull mode, so the test also fails if the mode is never set.
  DWORD cull = 0;
  for (const auto& c : platform::D3DRecordedCalls())
    if (c.call == "SetRenderState" && c.args[0] == D3DRS_CULLMODE) cull = c.args[1];
  EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_CCW));
  EXPECT_EQ(picture.Calls("DrawTransform").size(), 1u);
  // Alpha is level / 4, here 300 / 4 = 75, over white.
  EXPECT_EQ(picture.Calls("DrawTransform")[0].color, (75u << 24) | 0xFFFFFFu);
}

}  // namespace
}  // namespace transition_test
