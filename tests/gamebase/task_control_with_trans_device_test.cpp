// The transition container on the software device: a fade from a red scene
// to a blue one on both ways of capturing, and the blur by caps profile.
#include <gtest/gtest.h>


#include "gamebase/scene_task_control.h"
#include "graphics/texture_draw.h"
#include "support/d3d_test_support.h"
#include "transitions/trans3d_factory.h"

namespace {

using namespace VeskGameSDK4th::GameBase;
using VeskGameSDK4th::Base::Graphics::CD3DDeviceReference;
using VeskGameSDK4th::Base::Graphics::DrawFillRect;
using VeskGameSDK4th::Base::Graphics::Graphics3D::CTrans3DFactory;

// A scene that fills the target with its colour.
class FillScene : public ITask {
 public:
  explicit FillScene(D3DCOLOR color) : m_Color(color) {}
  void OnAdd() override {}
  void Update() override {}
  // Asks for the size at each draw, so the fill covers the whole back buffer whatever size the
  // frame was made with.
  void Draw() override {
    auto* device = CD3DDeviceReference::GetDevice();
    int w = 0, h = 0;
    device->GetBackBufferSize(&w, &h);
    DrawFillRect(device, m_Color, 0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
  }
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

 private:
  D3DCOLOR m_Color;
};

// Kind 1 is red, kind 2 blue.
class FillFactory : public ITaskFactory {
 public:
  ITask* Create(int kind) override { return new FillScene(kind == 1 ? 0xFFFF0000u : 0xFF0000FFu); }
  // Deleting through ITask works because its destructor is virtual.
  void Destroy(ITask* task) override { delete task; }
};

class TransDeviceTest : public d3d_test::DeviceTest {
 protected:
  void Build(const platform::D3DCapsProfile& profile) {
    // The profile must be in place before the frame is made, so that the device starts with these
    // limits.
    platform::InstallCapsProfile(profile);
    ASSERT_TRUE(MakeFrame());
  }
  static platform::D3DCapsProfile MaxTexture(DWORD size) {
    platform::D3DCapsProfile p = platform::DefaultCapsProfile();
    p.max_texture_width = p.max_texture_height = size;
    return p;
  }
  std::uint32_t RunFrame(CSceneTaskControl* sc) {
    EXPECT_TRUE(Device()->BeginScene());
    sc->Update();
    sc->Draw();
    Device()->EndScene();
    // The scenes are one flat colour, so the middle pixel speaks for the whole picture. It comes
    // back without alpha: a fill of 0xFFFF0000 reads as 0xFF0000.
    return BackPixel(width_ / 2, height_ / 2);
  }
};

TEST_F(TransDeviceTest, FourFrameFadeFromRedToBlueOnBothRunners) {
  for (DWORD size : {512u, 2048u}) {
    SCOPED_TRACE(size);
    Build(MaxTexture(size));
    FillFactory scenes;
    CTrans3DFactory transitions;
    {
      // Lives in its own block, after both factories: it must go before them and before the frame
      // is reset below.
      CSceneTaskControl sc;
      sc.SetSceneFactory(&scenes);
      sc.GetTaskControl().SetTransFactory(&transitions);
      sc.RequestJumpScene(1);
      // With a length of 0 there is no fade, and the very first frame is plain red.
      sc.RequestTransition(0, 0);
      EXPECT_EQ(RunFrame(&sc), 0xFF0000u);
      sc.RequestJumpScene(2);
      sc.RequestTransition(1, 4);
      // Four frames split 1024 into steps of 256, and the first update already takes one step.
      for (int level : {256, 512, 768}) {
        SCOPED_TRACE(level);
        const std::uint32_t px = RunFrame(&sc);
        const int red = static_cast<int>(px >> 16 & 0xFF);
        const int blue = static_cast<int>(px & 0xFF);
        // At level 256 red is 255 * 768 / 1024 = 191 and blue 255 * 256 / 1024 = 63; the 2 allows
        // for rounding in the blend.
        EXPECT_NEAR(red, 255 * (1024 - level) / 1024, 2);
        EXPECT_NEAR(blue, 255 * level / 1024, 2);
        EXPECT_EQ(px >> 8 & 0xFF, 0u);
      }
      // The fourth step reaches 1024, which ends the transition: pure blue, with no tolerance.
      EXPECT_EQ(RunFrame(&sc), 0x0000FFu);
      EXPECT_FALSE(sc.IsInTransition());
    }
    frame_.reset();
    platform::ResetCapsProfile();
  }
}

TEST_F(TransDeviceTest, MotionBlurOnlyWithEnoughTextureMemory) {
  // The limit itself, 40 * 1024 * 1024, is still too little; one more is enough.
  struct Case {
    std::uint32_t memory;
    bool on;
  } cases[] = {{41943040u, false}, {41943041u, true}, {256u * 1024u * 1024u, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memory);
    platform::D3DCapsProfile p = platform::DefaultCapsProfile();
    p.texture_memory = c.memory;
    Build(p);
    {
      CTaskControlWithTrans tc;
      // Returns true even when the blur stays off, so only IsMotionBlur tells whether it runs.
      EXPECT_TRUE(tc.StartMotionBlur(200));
      EXPECT_EQ(tc.IsMotionBlur(), c.on);
      if (c.on) {
        // Finishing over 2 updates lowers the strength to 0 and clears it.
        tc.FinishMotionBlur(2);
        tc.Update();
        // A strength of 200 over 2 updates loses 100 each time: 100 here, 0 after the next update.
        EXPECT_EQ(tc.GetMotionBlur().GetStrength(), 100);
        EXPECT_TRUE(Device()->BeginScene());
        tc.Draw();
        Device()->EndScene();
        tc.Update();
        EXPECT_FALSE(tc.IsMotionBlur());
        EXPECT_TRUE(tc.StartMotionBlur(100));
        // Unlike finishing, stopping takes effect at once, without an update.
        tc.StopMotionBlur();
        EXPECT_FALSE(tc.IsMotionBlur());
      }
    }
    frame_.reset();
    platform::ResetCapsProfile();
  }
}

}  // namespace
