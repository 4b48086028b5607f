// The button manager routes the pointer to the first button under it and
// plays and takes back the buttons' explanations as the pointer moves.
#include "screens/system/button_manager.h"

#include <gtest/gtest.h>

#include <string>

#include "screens/screens_test_support.h"
#include "support/recording_texture.h"
#include "talk/config_slots.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace screens_test {
namespace {

using VeskGameSDK4th::GameBase::CButton;
using VeskGameSDK4th::GameBase::CMotionTextureBase;
using vesk_test::RecordingTexture;

// An explanation that counts what the manager asks of it.
class Explanation : public CMotionTextureBase {
 public:
  void Play() override {
    ++plays;
    moved = true;
  }
  void PlayReverse() override {
    ++reverses;
    moved = false;
  }
  bool IsMoved() override { return moved; }
  void Update() override { ++updates; }
  void Draw() override { ++draws; }
  void Clear() { plays = reverses = updates = draws = 0; }
  bool moved = false;
  int plays = 0, reverses = 0, updates = 0, draws = 0;
};

class ButtonManagerTest : public AppTest {
 protected:
  // Buttons of 20 x 20 at the given left edges on row 0; hit rectangles
  // 30 wide, so neighbours 20 apart overlap by 10.
  void MakeButtons(std::initializer_list<int> lefts) {
    int i = 0;
    for (int left : lefts) {
      CButton& b = buttons_[i++];
      ASSERT_TRUE(b.Create(&texture_, 5, 1, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0));
      b.SetPosition(left, 0);
      b.SetHitRect(left, 0, left + 30, 20);
    }
  }
  // One frame of the owner's calling order.
  void Frame(int x, int y, bool click = false) {
    manager_.SetInput(click, x, y);
    manager_.Update();
  }
  RecordingTexture texture_{100, 20};
  CButton buttons_[3];
  Explanation explanations_[2];
  CButtonManager manager_;
};

TEST_F(ButtonManagerTest, OnlyTheFirstButtonUnderThePointerReacts) {
  MakeButtons({0, 20});
  manager_.Add(&buttons_[0], nullptr);
  manager_.Add(&buttons_[1], nullptr);
  manager_.m_Mode = CButtonManager::kModeActive;
  Frame(25, 5, true);  // inside both hit rectangles
  EXPECT_TRUE(manager_.IsCheckOnNow(0));
  EXPECT_FALSE(manager_.IsCheckOnNow(1));
  EXPECT_FALSE(buttons_[1].IsMouseOver());
  // Beyond the first button the second takes the pointer.
  Frame(40, 5, true);
  EXPECT_TRUE(manager_.IsCheckOnNow(1));
  EXPECT_FALSE(buttons_[0].IsMouseOver());
}

TEST_F(ButtonManagerTest, InactiveManagerKeepsButtonsAwayButStepsAndDrawsExplanations) {
  MakeButtons({0});
  manager_.SetOwner(&App());
  Config(kConfigShowHelp) = 1;
  manager_.Add(&buttons_[0], &explanations_[0]);
  Frame(5, 5, true);
  EXPECT_FALSE(buttons_[0].IsCheck());
  EXPECT_FALSE(buttons_[0].IsMouseOver());
  EXPECT_EQ(explanations_[0].updates, 1);
  manager_.Draw();
  EXPECT_TRUE(texture_.Calls().empty());
  EXPECT_EQ(explanations_[0].draws, 1);
  EXPECT_FALSE(manager_.IsShowing());

  // Active: the button is drawn in its entry's alpha.
  manager_.m_Mode = CButtonManager::kModeActive;
  manager_.GetEntry(0).alpha = 80;
  manager_.Draw();
  ASSERT_FALSE(texture_.Calls().empty());
  EXPECT_EQ(texture_.Calls().back().color, 0x50FFFFFFu);

  // Explanations off: not drawn, still stepped.
  Config(kConfigShowHelp) = 0;
  explanations_[0].Clear();
  manager_.Draw();
  Frame(-1, -1);
  EXPECT_EQ(explanations_[0].draws, 0);
  EXPECT_EQ(explanations_[0].updates, 1);
}

TEST_F(ButtonManagerTest, ExplanationsFollowThePointer) {
  MakeButtons({0, 40, 80});
  for (CButton& b : buttons_) b.SetHitRect(b.GetPosition().x, 0, b.GetPosition().x + 20, 20);
  // Buttons 0 and 1 share explanation 0; button 2 has none.
  manager_.Add(&buttons_[0], &explanations_[0]);
  manager_.Add(&buttons_[1], &explanations_[0]);
  manager_.Add(&buttons_[2], nullptr);
  manager_.m_Mode = CButtonManager::kModeActive;
  Frame(5, 5);
  EXPECT_EQ(explanations_[0].plays, 1);
  EXPECT_TRUE(explanations_[0].moved);
  // Onto the button sharing the explanation: played again, never taken back.
  Frame(45, 5);
  EXPECT_EQ(explanations_[0].plays, 2);
  EXPECT_EQ(explanations_[0].reverses, 0);
  // Onto a button without one: the shown explanation stays up.
  Frame(85, 5);
  EXPECT_TRUE(explanations_[0].moved);
  // Over no button: it goes back.
  Frame(200, 5);
  EXPECT_FALSE(explanations_[0].moved);
  EXPECT_EQ(explanations_[0].updates, 4);  // stepped once per frame although shared
}

TEST_F(ButtonManagerTest, MovingBetweenButtonsSwapsTheirExplanationsInOneFrame) {
  MakeButtons({0, 40});
  for (CButton& b : buttons_) b.SetHitRect(b.GetPosition().x, 0, b.GetPosition().x + 20, 20);
  manager_.Add(&buttons_[0], &explanations_[0]);
  manager_.Add(&buttons_[1], &explanations_[1]);
  manager_.m_Mode = CButtonManager::kModeActive;
  Frame(5, 5);
  Frame(45, 5);
  EXPECT_FALSE(explanations_[0].moved);
  EXPECT_TRUE(explanations_[1].moved);
  EXPECT_EQ(explanations_[0].reverses, 1);
}

}  // namespace
}  // namespace screens_test
