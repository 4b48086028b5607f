// The picture and colour layers drawn on the software device.
#include "talk/cg/talk_cg_image.h"

#include <gtest/gtest.h>

#include <climits>

#include "talk_cg_test_support.h"

namespace cg_test {
namespace {

// Draws picture and solid-colour layers into a back buffer and judges them by what can be read
// back: a single pixel, or the box around the lit pixels. Picture() loads a file with the
// configuration and manager handed to the layer and ends the fade-in at once, so that Draw() shows
// it. The tests then use setters, call Update() where a fade, wave or motion has to advance, and
// draw again. Their comparisons need InScene() to start from black, since several tests draw more
// than once.
class CgImageTest : public CgDeviceTest {
 protected:
  // A shown picture layer of the manager (not in its container).
  std::unique_ptr<CTalkCgImage> Picture(const std::string& file) {
    auto layer = std::make_unique<CTalkCgImage>();
    layer->SetConfig(&config_);
    layer->SetManager(&Manager());
    EXPECT_TRUE(layer->Load(file));
    layer->FinishFadeIn();
    return layer;
  }
};

// White over black makes each colour channel equal to the alpha in use, so 255 * 128 / 255 = 128
// shows as 0x80 whichever of the two alphas is halved.
TEST_F(CgImageTest, SettersClampAndTheVertexAlphaIsBaseAlphaTimesAlpha) {
  WriteSolid("w.bmp", 8, 8, 0xFFFFFFFFu);
  auto layer = Picture("w.bmp");
  // 256 and -5 are stored as 255 and 0. The last row halves the base alpha and still expects 255
  // back, as GetAlpha() leaves the base alpha out.
  const struct {
    int alpha, baseAlpha, stored;
    std::uint32_t pixel;
  } cases[] = {
      {256, 255, 255, 0xFFFFFF},
      {-5, 255, 0, 0x000000},
      {128, 255, 128, 0x808080},
      {255, 128, 255, 0x808080},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alpha);
    layer->SetAlpha(c.alpha);
    layer->SetBaseAlpha(c.baseAlpha);
    EXPECT_EQ(layer->GetAlpha(), c.stored);
    InScene([&] { layer->Draw(); });
    EXPECT_TRUE(Near(BackPixel(3, 3), c.pixel, 1)) << std::hex << BackPixel(3, 3);
  }
  layer->SetBlur(300);
  EXPECT_EQ(layer->GetBlur(), 255);
}

// The factor at a configured width of 1024 is 0.8: position 100,50 lands on 80,40, and the 10
// pixel sides shrink to 8, ending at 88,48. Blur must neither shift nor widen that box.
TEST_F(CgImageTest, TheScreenScaleMovesAndSizesThePictureBlurredOrNot) {
  WriteSolid("r.bmp", 10, 10, 0xFFFF0000u);
  config_.m_ScreenWidth = 1024;
  auto layer = Picture("r.bmp");
  layer->SetPosition(100, 50);
  for (int blur : {0, 40}) {
    SCOPED_TRACE(blur);
    layer->SetBlur(blur);
    InScene([&] { layer->Draw(); });
    const RECT box = LitBox();
    EXPECT_EQ(box.left, 80);
    EXPECT_EQ(box.top, 40);
    EXPECT_EQ(box.right, 88);
    EXPECT_EQ(box.bottom, 48);
    EXPECT_TRUE(Near(BackPixel(84, 44), kRed, 8)) << std::hex << BackPixel(84, 44);
  }
}

// The blurred picture is made once and kept while the picture, its pixels
// and the strength stay the same; each change blurs again.
TEST_F(CgImageTest, ABlurredPictureIsBlurredAgainOnlyWhenSomethingChanged) {
  WriteSolid("r.bmp", 32, 32, 0xFFFF0000u);
  auto layer = Picture("r.bmp");
  layer->SetPosition(8, 8);
  // Draws one frame and returns its DrawPrimitive calls. The recording is emptied first, so
  // earlier frames do not count. The layer's final quad is not among them, as a kept picture
  // expects 0 while still being visible.
  auto frame = [&] {
    platform::D3DClearRecording();
    platform::D3DStartRecording();
    InScene([&] { layer->Draw(); });
    platform::D3DStopRecording();
    int passes = 0;  // the blur passes' quads
    for (const auto& c : platform::D3DRecordedCalls()) passes += c.call == "DrawPrimitive";
    return passes;
  };
  layer->SetBlur(60);
  EXPECT_GT(frame(), 0);
  const std::uint32_t red = BackPixel(24, 24);
  EXPECT_TRUE(Near(red, kRed, 8)) << std::hex << red;
  EXPECT_EQ(frame(), 0);
  EXPECT_EQ(frame(), 0);
  EXPECT_EQ(BackPixel(24, 24), red);
  layer->SetBlur(61);
  EXPECT_GT(frame(), 0);
  EXPECT_EQ(frame(), 0);
  // New pixels in the same picture.
  ASSERT_TRUE(layer->GetTexture()->Fill(0xFF0000FFu));
  EXPECT_GT(frame(), 0);
  EXPECT_TRUE(Near(BackPixel(24, 24), 0x0000FFu, 8)) << std::hex << BackPixel(24, 24);
  layer->SetBlur(0);
  EXPECT_EQ(frame(), 0);
  EXPECT_TRUE(Near(BackPixel(24, 24), 0x0000FFu, 0)) << std::hex << BackPixel(24, 24);
}

TEST_F(CgImageTest, TheShakeOffsetMovesThePictureOnlyWithEffectsOn) {
  WriteSolid("r.bmp", 10, 10, 0xFFFF0000u);
  auto layer = Picture("r.bmp");
  layer->SetPosition(20, 20);
  layer->SetShakeOffset(2, 0);
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(LitBox().left, 22);
  SetEffects(false);
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(LitBox().left, 20);
}

TEST_F(CgImageTest, FadeStatesFollowTheMotions) {
  WriteSolid("r.bmp", 10, 10, 0xFFFF0000u);
  auto layer = Picture("r.bmp");
  layer->FinishFadeOut();
  EXPECT_EQ(layer->GetFadeState(), CTalkCgImage::kHidden);
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(BackPixel(5, 5), 0u);

  // Fading out a hidden layer shows it first, then plays the motion back.
  layer->SetFadeOutMotion(1, 4);
  layer->PlayFadeOut();
  EXPECT_EQ(layer->GetFadeState(), CTalkCgImage::kFadingOut);
  int frames = 0;
  // The limit of 20 keeps a fade that does not end from hanging the test; the state check after
  // the loop then fails.
  while (layer->GetFadeState() == CTalkCgImage::kFadingOut && frames < 20) {
    layer->Update();
    ++frames;
  }
  EXPECT_EQ(layer->GetFadeState(), CTalkCgImage::kHidden);
  EXPECT_GE(frames, 4);

  layer->SetFadeInMotion(1, 4);
  layer->PlayFadeIn();
  EXPECT_EQ(layer->GetFadeState(), CTalkCgImage::kFadingIn);
  for (int i = 0; i < 20 && layer->GetFadeState() == CTalkCgImage::kFadingIn; ++i) layer->Update();
  EXPECT_EQ(layer->GetFadeState(), CTalkCgImage::kShown);
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(BackPixel(5, 5), kRed);
}

// The phase runs 0, 509, 512, then 515 - 512 = 3, then 3 - 10 + 512 = 505. 512 itself stays
// because the wrap applies above it.
TEST_F(CgImageTest, WavePhaseWrapsAboveButNotAt512AndShiftsRowPairs) {
  WriteSolid("r.bmp", 10, 10, 0xFFFF0000u);
  auto layer = Picture("r.bmp");
  layer->SetPosition(20, 20);
  layer->SetWave(true);
  layer->SetWaveSpeed(509);
  layer->Update();
  EXPECT_EQ(layer->GetWavePhase(), 509);
  layer->SetWaveSpeed(3);
  layer->Update();
  EXPECT_EQ(layer->GetWavePhase(), 512);
  layer->Update();
  EXPECT_EQ(layer->GetWavePhase(), 3);
  layer->SetWaveSpeed(-10);
  layer->Update();
  EXPECT_EQ(layer->GetWavePhase(), 505);
  // Speeds of more than a turn, up to the ends of int, wrap into a turn.
  for (const int speed : {INT_MAX, INT_MIN, 5000, -5000}) {
    SCOPED_TRACE(speed);
    layer->SetWaveSpeed(speed);
    for (int i = 0; i < 3; ++i) {
      layer->Update();
      EXPECT_GE(layer->GetWavePhase(), 0);
      EXPECT_LE(layer->GetWavePhase(), 512);
    }
  }
  layer->SetWaveSpeed(0);
  layer->SetWaveFrequency(INT_MAX);
  layer->SetWaveAmplitude(4);
  InScene([&] { layer->Draw(); });
  // Off and on again restarts the phase. The loop's speeds add up to -3 over their rounds, which
  // leaves 502, while the check below needs 0 + 128.
  layer->SetWave(false);
  layer->SetWave(true);
  layer->SetWaveFrequency(0);
  layer->SetWaveAmplitude(0);

  // Phase 128 with frequency 0: every row pair moves by the full amplitude.
  layer->SetWave(true);
  layer->SetWaveSpeed(128);
  layer->Update();
  layer->SetWaveSpeed(0);
  layer->SetWaveAmplitude(4);
  InScene([&] { layer->Draw(); });
  RECT box = LitBox();
  // 128 is a quarter of the 512 turn, where a sine peaks, so the box from 20 to 30 moves to 24 to
  // 34 and its rows stay put.
  EXPECT_EQ(box.left, 24);
  EXPECT_EQ(box.right, 34);
  EXPECT_EQ(box.top, 20);
  EXPECT_EQ(box.bottom, 30);
  // Even a hidden layer waves; with effects off it draws by its state.
  layer->FinishFadeOut();
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(LitBox().left, 24);
  SetEffects(false);
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(BackPixel(25, 25), 0u);
}

TEST_F(CgImageTest, ThumbnailsUseTheSmallPictureOverTheFullArea) {
  // A leading sys_1 folder stays in front of the inserted obj\small; a bare "sys_" with no folder
  // behind it is treated as an ordinary name.
  EXPECT_EQ(CTalkCgImage::SmallFileName("sys_1\\ev\\a.bmp"), "sys_1\\obj\\small\\ev\\a.bmp");
  EXPECT_EQ(CTalkCgImage::SmallFileName("ev\\a.bmp"), "obj\\small\\ev\\a.bmp");
  EXPECT_EQ(CTalkCgImage::SmallFileName("sys_"), "obj\\small\\sys_");

  WriteSolid("ev/a.bmp", 10, 10, 0xFFFF0000u);
  WriteSolid("obj/small/ev/a.bmp", 5, 5, 0xFF00FF00u);
  auto layer = Picture("ev\\a.bmp");
  layer->SetPosition(30, 30);
  // The 5 pixel green picture is stretched over the full picture's 10 pixels, so the box ends at
  // 40, and green proves which file was drawn.
  InScene([&] { EXPECT_TRUE(layer->DrawSmall()); });
  const RECT box = LitBox();
  EXPECT_EQ(box.left, 30);
  EXPECT_EQ(box.right, 40);
  EXPECT_EQ(BackPixel(35, 35), kGreen);

  // Without a small picture the full one stands in.
  WriteSolid("b.bmp", 10, 10, 0xFF0000FFu);
  auto other = Picture("b.bmp");
  InScene([&] { EXPECT_TRUE(other->DrawSmall()); });
  EXPECT_EQ(BackPixel(5, 5), kBlue);
}

TEST_F(CgImageTest, DrawModesPickTheBlendFamily) {
  WriteSolid("g.bmp", 10, 10, 0xFF204020u);
  auto layer = Picture("g.bmp");
  // Clears to dark grey itself rather than using InScene(), because on black a subtracting mode
  // could not show any darkening.
  auto drawn = [&](int mode) {
    layer->SetDrawMode(mode);
    EXPECT_TRUE(Device()->ClearTarget(0xFF101010));
    EXPECT_TRUE(Device()->BeginScene());
    layer->Draw();
    EXPECT_TRUE(Device()->EndScene());
    return BackPixel(5, 5);
  };
  EXPECT_EQ(drawn(0), 0x204020u);
  const std::uint32_t added = drawn(1), taken = drawn(2);
  for (int s = 0; s < 24; s += 8) {
    EXPECT_GT((added >> s) & 0xFF, 0x10u);
    EXPECT_LT((taken >> s) & 0xFF, 0x10u);
  }
  EXPECT_EQ(drawn(7), 0x101010u);  // no such family: nothing drawn
}

TEST_F(CgImageTest, ColourLayersFillScreenPixelsAndIgnoreShakeAndScale) {
  config_.m_ScreenWidth = 1024;
  CTalkCgImageColor layer;
  layer.SetConfig(&config_);
  EXPECT_FALSE(layer.IsCreated());
  ASSERT_TRUE(layer.Create(10, 6, 0xFF00FF00u));
  layer.SetPosition(20, 30);
  layer.SetShakeOffset(5, 5);
  // Neither alpha 0 nor the motion to x 100 has any effect: the box stays at 20,30 and measures
  // the created 10 by 6, unscaled.
  layer.SetAlpha(0);
  layer.LoadMotion("pos_x 100 0 1");
  layer.PlayMotion(false);
  layer.Update();
  InScene([&] { layer.Draw(); });
  const RECT box = LitBox();
  EXPECT_EQ(box.left, 20);
  EXPECT_EQ(box.top, 30);
  EXPECT_EQ(box.right, 30);
  EXPECT_EQ(box.bottom, 36);
  EXPECT_EQ(layer.GetKind(), 3);
  EXPECT_EQ(layer.GetSize().cx, 10);
  layer.Release();
  InScene([&] { layer.Draw(); });
  EXPECT_EQ(LitBox().right, 0);
}

}  // namespace
}  // namespace cg_test
