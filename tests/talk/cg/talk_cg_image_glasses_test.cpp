// The glasses layer: a picture layer that moves and fades but draws nothing.
#include "talk/cg/talk_cg_image_glasses.h"

#include <gtest/gtest.h>

#include "talk_cg_test_support.h"

namespace cg_test {
namespace {

using VeskGameSDK4th::GameLibrary::CTalkCgImageGlasses2;

class CgGlassesTest : public CgDeviceTest {};

// Drawing is judged by its effect: LitBox().right stays 0 when no pixel of the back buffer was
// lit, and DrawSmall reports false for the thumbnail pass. The depth set with SetPositionZ is
// dropped, so 40 reads back as 0.
TEST_F(CgGlassesTest, ReportsItsSizeButLeavesScreenAndThumbnailUnchanged) {
  WriteSolid("g.bmp", 12, 10, 0xFFFF0000u);
  ASSERT_TRUE(Manager().LoadGlasses2(3, "g.bmp"));
  ITalkCgImageTaskBase* layer = Manager().GetLayer(3);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetKind(), 17);
  // Ends the fade first, so that a picture still faded out cannot explain the empty screen below.
  layer->FinishFadeIn();
  EXPECT_EQ(layer->GetSize().cx, 12);
  EXPECT_EQ(layer->GetSize().cy, 10);
  layer->SetPositionZ(40);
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

// Five updates at wave speed 3 give phase 15. The first update shows motion frame 0, so the fifth
// shows frame 4: 100 * 4 / 10 = 40. The fade state goes 1 while fading in, 2 once shown and 0
// after the fade-out.
TEST_F(CgGlassesTest, MotionsFadesAndTheWaveAdvance) {
  WriteSolid("g.bmp", 12, 10, 0xFFFF0000u);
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
  EXPECT_EQ(layer.GetWavePhase(), 15);
  EXPECT_EQ(layer.GetFadeState(), 2);
  EXPECT_EQ(layer.GetPosition().x, 40);
  layer.PlayFadeOut();
  layer.Update();
  EXPECT_EQ(layer.GetFadeState(), 0);
}

TEST_F(CgGlassesTest, SavedScenesBringBackTheEyeGlassesAndBodyLayersButNoSlash) {
  WriteSolid("g.bmp", 12, 10, 0xFFFF0000u);
  WriteSolid("sys_2/stand/c01_1_2_123.bmp", 8, 8, 0xFFFF0000u);
  WriteSolid("eye/base.bmp", 8, 8, 0xFF808080u);
  WriteSolid("eye/eye.bmp", 8, 8, 0xFF808080u);
  // The script needs a base line, an eye line and a non-empty sequence; without one of them there
  // would be no working eye layer to save.
  folder_.Write("eye/a.txt", "#eye_anime_sc\n#base eye\\base.bmp\n#eye eye\\eye.bmp 2 2 0 0\n#anime\n0 0 1\n");
  CTalkCgImageManager& m = Manager();
  ASSERT_TRUE(m.LoadEye(1, "eye\\a.txt"));
  ASSERT_TRUE(m.LoadGlasses2(2, "g.bmp"));
  ASSERT_TRUE(m.LoadBoobAnime(3, "sys_2\\stand\\c01_1_2_123.bmp"));
  ASSERT_TRUE(m.LoadZangeki(1, 0, 0));
  m.Update();
  // Proves that the slash layer exists when the scene is saved, so its absence after the restore
  // means something.
  ASSERT_NE(m.GetLayer(CTalkCgImageManager::kZangekiLayer), nullptr);
  TalkCgImageManagerData saved;
  m.GetSaveData(&saved);

  CTalkCgImageManager other(&config_, &pool_);
  other.RestoreSaveData(saved);
  const struct {
    int layer, kind;
  } cases[] = {{1, 16}, {2, 17}, {3, 17}};
  for (const auto& c : cases) {
    ASSERT_NE(other.GetLayer(c.layer), nullptr) << c.layer;
    EXPECT_EQ(other.GetLayer(c.layer)->GetKind(), c.kind);
  }
  EXPECT_EQ(other.GetLayer(CTalkCgImageManager::kZangekiLayer), nullptr);
}

}  // namespace
}  // namespace cg_test
