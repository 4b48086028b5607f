// The glasses layer: a picture layer that moves and fades but draws nothing.
#include "talk/talk_cg_image_glasses.h"

#include <gtest/gtest.h>

#include "talk_cg_test_support.h"

namespace cg_test {
namespace {

using VeskGameSDK4th::GameLibrary::CTalkCgImageGlasses2;

class CgGlassesTest : public CgDeviceTest {};

TEST_F(CgGlassesTest, ReportsItsSizeButLeavesScreenAndThumbnailUnchanged) {
  WriteSolid("g.bmp", 12, 10, 0xFFFF0000u);
  ASSERT_TRUE(Manager().LoadGlasses2(3, "g.bmp"));
  ITalkCgImageTaskBase* layer = Manager().GetLayer(3);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetKind(), 17);
  // Ending the fade first makes sure that the empty screen below is not just a layer still faded
  // out.
  layer->FinishFadeIn();
  EXPECT_EQ(layer->GetSize().cx, 12);
  EXPECT_EQ(layer->GetSize().cy, 10);
  layer->SetPositionZ(40);
  // This layer does not keep a depth: 40 was set and 0 is read back.
  EXPECT_EQ(layer->GetPositionZ(), 0);
  InScene([&] {
    layer->Draw();
    EXPECT_FALSE(layer->DrawSmall());
  });
  EXPECT_EQ(LitBox().right, 0);

  vesk_test::TraceCapture trace;
  EXPECT_FALSE(Manager().LoadGlasses2(4, "none.bmp"));
  EXPECT_EQ(Manager().GetLayer(4), nullptr);
  EXPECT_TRUE(trace.Contains("画像ロード失敗:none.bmp"));
}

TEST_F(CgGlassesTest, MotionsFadesAndTheWaveAdvance) {
  WriteSolid("g.bmp", 12, 10, 0xFFFF0000u);
  // Built without the manager's load call, so the configuration and manager are handed over before
  // Load.
  CTalkCgImageGlasses2 layer;
  layer.SetConfig(&config_);
  layer.SetManager(&Manager());
  ASSERT_TRUE(layer.Load("g.bmp"));
  layer.SetWave(true);
  layer.SetWaveSpeed(3);
  layer.LoadMotion("pos_x 100 0 10\n");
  layer.PlayMotion(false);
  layer.PlayFadeIn();
  EXPECT_EQ(layer.GetFadeState(), 1);
  for (int i = 0; i < 5; ++i) layer.Update();
  // Five updates at speed 3 move the phase by 5 x 3 = 15.
  EXPECT_EQ(layer.GetWavePhase(), 15);
  // The fade state goes from 1 during the fade-in to 2 once it is done, and back to 0 after the
  // fade-out.
  EXPECT_EQ(layer.GetFadeState(), 2);
  EXPECT_EQ(layer.GetPosition().x, 40);
  layer.PlayFadeOut();
  layer.Update();
  EXPECT_EQ(layer.GetFadeState(), 0);
}

}  // namespace
}  // namespace cg_test
