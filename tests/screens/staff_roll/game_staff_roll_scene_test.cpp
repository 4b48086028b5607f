// The staff roll driven directly inside a main-game scene: its whole course
// with the panel, the phases and the end; skips; what it draws; and the
// flames' heights in every screen size.
#include "screens/staff_roll/game_staff_roll_scene.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#if defined(VESK_ASAN)
// The address checker's own count (its runtime has it under either compiler;
// gcc ships no header that declares it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "graphics/d3d_device.h"
#include "graphics/texture_text_pool.h"
#include "platform/win32/messages.h"
#include "screens/screens_test_support.h"
#include "screens/system/screen_common.h"
#include "screens/staff_roll/staff_roll_pages.h"
#include "screens/story/game_main_scene.h"
#include "talk/config_slots.h"
#include "talk/game_data.h"

namespace screens_test {
namespace {

using enum VeskGameSDK4th::GameLibrary::GlobalSlot;
using enum VeskGameSDK4th::GameLibrary::SystemSlot;

constexpr std::uint32_t kLogoColour = 0xFFC03020u;

// Bytes the heap has handed out and not taken back.
std::size_t HeapInUse() {
#if defined(VESK_ASAN)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}
std::uint32_t PanelColour(int i) { return 0xFF004080u | static_cast<std::uint32_t>(0x20 + 0x10 * i) << 16; }

class StaffRollTest : public AppTest {
 protected:
  explicit StaffRollTest(int width = 1280) {
    width_ = width;
    height_ = width * 9 / 16;
  }
  void SetUp() override {
    AppTest::SetUp();
    folder_->Write("cfg/sound_view.ini", "bgm\\bgm09.ogg\nbgm\\bgm29.ogg\n");
    WritePicture("obj/d000_003.bmp", 578, 150, kLogoColour);
    // Page 2's text: eight rows of 40 pixels, white.
    WritePicture("obj/n001_042.bmp", 400, 8 * 40);
    for (int i = 0; i < 8; ++i) WritePicture("obj/n002_00" + std::to_string(i) + ".bmp", 64, 64, PanelColour(i));
    WritePicture("effect/_fireS.bmp", 16, 16, 0xFF806040u);
    WritePicture("effect/_fireL.bmp", 32, 32, 0xFF806040u);
    Scenes();
    main_ = std::make_unique<CGameMainScene>(CGameMainScene::kNewGame);
    main_->SetOwner(&App());
    // The next story step plays an episode: the main game's own control
    // then changes scene, which ends the roll's updates.
    App().m_GameData.m_SystemValue[kSystemStoryPosition] = 1;
    roll_ = std::make_unique<CGameStaffRollScene>();
    roll_->SetOwner(main_.get());
  }
  void TearDown() override {
    roll_.reset();
    main_.reset();
    AppTest::TearDown();
  }
  int& Seen() { return App().m_ConfigData.m_GlobalValue[kGlobalStaffRollSeen]; }
  // One update; with a click, virtual key 0 is triggered in it.
  void Update(bool click = false) {
    if (click) platform::PostInputMessage(Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    Pump();
    App().m_Mouse.Update();
    App().m_Keyboard.Update();
    roll_->Update();
    if (click) platform::PostInputMessage(Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  }
  void Draw() {
    DrawFrame(0xFF000000u, [&] { roll_->Draw(); });
  }
  bool Ended() { return main_->IsSceneChanging(); }

  std::unique_ptr<CGameMainScene> main_;
  std::unique_ptr<CGameStaffRollScene> roll_;
};

TEST_F(StaffRollTest, TheFirstViewingRunsItsWholeCourseAndCannotBeSkipped) {
  roll_->OnAdd();
  EXPECT_TRUE(App().m_ConfigData.IsSoundViewPlayed(1));  // the ending theme is heard
  EXPECT_EQ(roll_->GetFadeState(), CGameStaffRollScene::kFadingIn);
  EXPECT_EQ(roll_->GetSizeClass(), 0);

  std::vector<int> phases{0}, panelChanges;
  int firstPage = 0, finished = 0, fadeOut = 0, logoShown = 0, sawLine254 = 0, sawOpeningFlame = 0;
  while (!Ended() && roll_->GetFrameCount() < 9000) {
    const int panel = roll_->GetPanelIndex();
    // A click now and then: the first viewing ignores it.
    Update(roll_->GetFrameCount() % 400 == 200);
    const int f = roll_->GetFrameCount();
    if (roll_->GetPhase() != phases.back()) phases.push_back(roll_->GetPhase());
    if (roll_->GetPhase() == 1 && firstPage == 0) firstPage = f;
    if (roll_->GetPhase() == CGameStaffRollScene::kFinished && finished == 0) finished = f;
    if (roll_->GetPanelIndex() != panel) {
      EXPECT_TRUE(roll_->IsCrossFading());
      panelChanges.push_back(f);
    }
    if (roll_->GetFadeState() == CGameStaffRollScene::kFadingOut && fadeOut == 0) fadeOut = f;

    // The opening: the logo shown in full over the black backdrop, its flame burning under it.
    if (roll_->GetPhase() == 0 && roll_->GetSubmode() == 1 && roll_->GetLogoAlpha() == 255 &&
        roll_->GetLineStep(0) == 6 && logoShown == 0) {
      logoShown = f;
      Draw();
      const int x = roll_->GetLogoX() + 289;
      EXPECT_EQ(AppPixel(x, 110 + 40), kLogoColour & 0xFFFFFFu);
      EXPECT_EQ(AppPixel(640, 10), 0u);  // the backdrop hides the panel
      const CFireEmitter& middle = roll_->GetFlameLine(0).GetEmitter(10);
      for (int i = 0; i < middle.GetCount(); ++i) {
        const FIRE_PARTICLE& p = middle.GetParticle(i);
        if (!p.active || p.opacity < 0.5f || p.y < 280.0f) continue;
        sawOpeningFlame += AppPixel(static_cast<int>(p.x) + 16, static_cast<int>(p.y) + 16) != 0u;
      }
    }
    // Page 2 with every flame out: the text rows at alpha 100 draw 254.
    if (roll_->GetPhase() == 2 && roll_->GetSubmode() == 1 && roll_->GetLineStep(0) == 7 && sawLine254 == 0) {
      sawLine254 = f;
      for (int i = 0; i < roll_->GetLineCount(); ++i) EXPECT_FALSE(roll_->GetFlameLine(i).IsRunning());
      EXPECT_EQ(roll_->GetCreditLine(0).alpha.GetValue(), 100);
      EXPECT_EQ(CGameStaffRollScene::TextAlpha(100), 254);
      Draw();
      // White text, colour and alpha 254, on black: 254 x 254 / 255 (255 would leave it white).
      EXPECT_EQ(AppPixel(140, 170), 0xFDFDFDu);
      EXPECT_EQ(AppPixel(140, 163 + 45 * 7 + 5), 0xFDFDFDu);
      EXPECT_EQ(AppPixel(120, 170), 0u);
      if (!roll_->IsCrossFading()) {
        EXPECT_EQ(AppPixel(640, 10), PanelColour(roll_->GetPanelIndex()) & 0xFFFFFFu);
      }
    }
  }
  EXPECT_EQ(phases, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_GT(logoShown, 0);
  EXPECT_GT(sawOpeningFlame, 0);
  EXPECT_GT(sawLine254, 0);
  // The panel changes 751, 1501, ... 5251 frames after the first page began.
  std::vector<int> expected;
  // (The first page sets up in the update after the opening's last step.)
  for (int k = 1; k <= 7; ++k) expected.push_back(firstPage + 1 + 750 * k + 1);
  EXPECT_EQ(panelChanges, expected);
  // The end comes after the last page and not before frame 7500.
  ASSERT_GT(finished, 0);
  EXPECT_EQ(fadeOut, std::max(finished + 1, CGameStaffRollScene::kEndFrame));
  // 120 frames of white, then the story step in the next update.
  EXPECT_EQ(roll_->GetFrameCount(), fadeOut + 120);
  EXPECT_EQ(Seen(), 1);
}

TEST_F(StaffRollTest, ALaterViewingSkipsOnAKeyAndEndsInWhite) {
  Seen() = 1;
  roll_->OnAdd();
  for (int i = 0; i < 300; ++i) Update();
  ASSERT_EQ(roll_->GetFadeState(), CGameStaffRollScene::kShown);
  Update(true);
  EXPECT_EQ(roll_->GetFadeState(), CGameStaffRollScene::kFadingOut);
  const int skipped = roll_->GetFrameCount();
  while (!Ended() && roll_->GetFrameCount() < skipped + 200) Update();
  EXPECT_EQ(roll_->GetFrameCount(), skipped + 120);
}

TEST_F(StaffRollTest, ASkipDuringTheFadeInLetsTheWhiteClearFirst) {
  Seen() = 1;
  roll_->OnAdd();
  for (int i = 0; i < 30; ++i) Update();
  const int white = roll_->GetFadeValue();
  Update(true);
  EXPECT_EQ(roll_->GetFadeState(), CGameStaffRollScene::kFadingOut);
  EXPECT_LT(roll_->GetFadeValue(), white);  // still clearing towards 0
  int updates = 1;
  while (roll_->GetFadeState() != CGameStaffRollScene::kEnded && updates < 200) {
    Update();
    ++updates;
  }
  EXPECT_EQ(updates, 120 - 30);
  EXPECT_EQ(roll_->GetFadeValue(), 0);
  // Ended: opaque white whatever the counter holds.
  Draw();
  EXPECT_EQ(AppPixel(5, 5), 0xFFFFFFu);
  EXPECT_EQ(AppPixel(900, 500), 0xFFFFFFu);
}

// What the roll's flames grew (the device's memory for repeated frames, which
// fits the busiest frame drawn) goes with the roll: afterwards the heap and
// the pools hold what they held before it.
TEST_F(StaffRollTest, AfterTheRollThePoolsHoldWhatTheyHeldBefore) {
  using VeskGameSDK4th::Base::Graphics::CTextureTextPool;
  auto plainFrame = [&] { DrawFrame(0xFF000000u, [] {}); };
  // What the process makes once (the table of sounds, the drawing threads'
  // own memory) is made before the count: by a roll's first updates and a
  // picture drawn enlarged.
  roll_->OnAdd();
  for (int i = 0; i < 10; ++i) Update();
  roll_ = std::make_unique<CGameStaffRollScene>();
  roll_->SetOwner(main_.get());
  {
    VeskGameSDK4th::Base::Graphics::CTextureMulti picture;
    ASSERT_TRUE(picture.CreateFromFile("effect\\_fireL.bmp", D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
    for (int i = 0; i < 3; ++i)
      DrawFrame(0xFF000000u, [&] { picture.DrawTransform(screen::ScaleMatrix(8.0f), 0.0f, 0.0f, 0xFFFFFFFFu); });
  }
  plainFrame();
  plainFrame();
  auto& targets = App().m_DrawFrame.GetDevice()->GetTexturePool();
  const std::size_t heapBefore = HeapInUse();
  const int targetsBefore = targets.GetTextureCount();
  const DWORD targetBytesBefore = targets.GetUsedBytes();
  const int picturesBefore = App().m_TexturePool.GetEntryCount();
  const long long textBefore = CTextureTextPool::GetInstance()->GetTotalSize();

  roll_->OnAdd();
  // The opening's flame and page 1's, drawn every other frame.
  while (roll_->GetPhase() < 2 && roll_->GetFrameCount() < 4000) {
    Update();
    if (roll_->GetFrameCount() % 2 == 0) Draw();
  }
  ASSERT_EQ(roll_->GetPhase(), 2);
  const std::size_t heapDuring = HeapInUse();
  roll_.reset();
  plainFrame();
  plainFrame();
  EXPECT_GT(heapDuring, heapBefore + (1u << 20));  // the flames did grow it
  // (Kept, it stays about 4 MiB above; given back, within one.)
  EXPECT_LT(HeapInUse(), heapBefore + (2u << 20)) << heapBefore << " " << heapDuring;
  EXPECT_EQ(targets.GetTextureCount(), targetsBefore);
  EXPECT_EQ(targets.GetUsedBytes(), targetBytesBefore);
  EXPECT_EQ(App().m_TexturePool.GetEntryCount(), picturesBefore);
  EXPECT_EQ(CTextureTextPool::GetInstance()->GetTotalSize(), textBefore);
}

class StaffRollSizeTest : public StaffRollTest, public testing::WithParamInterface<int> {
 protected:
  StaffRollSizeTest() : StaffRollTest(GetParam()) {}
};

TEST_P(StaffRollSizeTest, PageTwosFirstFlameStaysAt163WhileTheOthersRiseWithTheSizeClass) {
  const int sizeClass = GetParam() == 1280 ? 0 : GetParam() == 1024 ? 1 : 2;
  const float s = static_cast<float>(GetParam()) / 1280.0f;
  roll_->OnAdd();
  EXPECT_EQ(roll_->GetSizeClass(), sizeClass);
  while (!(roll_->GetPhase() == 2 && roll_->GetSubmode() == 1) && roll_->GetFrameCount() < 4000) Update();
  ASSERT_EQ(roll_->GetLineCount(), 8);
  EXPECT_FLOAT_EQ(roll_->GetFlameLine(0).GetEmitter(0).GetStartY(), 163.0f * s);
  for (int row = 1; row < 8; ++row)
    EXPECT_FLOAT_EQ(roll_->GetFlameLine(row).GetEmitter(0).GetStartY(),
                    static_cast<float>(160 + 45 * row - 5 * sizeClass) * s);
  EXPECT_FLOAT_EQ(roll_->GetCreditLine(3).y, 163.0f + 45.0f * 3);
}

INSTANTIATE_TEST_SUITE_P(Widths, StaffRollSizeTest, testing::Values(1280, 1024, 800));

}  // namespace
}  // namespace screens_test
