// The logo, played by the program from a saved configuration that skips the
// start-up screen.
#include "screens/title/logo_scene.h"

#include <gtest/gtest.h>

#include <map>

#include "demogen/demo_palette.h"
#include "screens/app_run_support.h"
#include "talk/config_slots.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
using enum VeskGameSDK4th::GameLibrary::GlobalSlot;

namespace screens_test {
namespace {

class LogoRun : public DemoRun {
 protected:
  void SetUp() override {
    DemoRun::SetUp();
    SaveDemoConfig([](CConfigData& config) {
      config.m_GlobalValue[kGlobalStartUpDone] = 1;
      config.m_Config[kConfigStartWithLogo] = 1;
      config.m_Config[kConfigAspect43] = 0;
    }, 0);  // 1280 x 720: design pixels are screen pixels
  }
};

TEST_F(LogoRun, HalvesSlideTogetherAndOnlyTheWaitsTakeAKey) {
  std::map<int, int> passesIn;  // state -> passes seen in it
  int titleRequests = 0, lastKey = -100;
  bool checkedApart = false, checkedJoined = false, sawTitle = false;
  vesk_test::TraceCapture trace;
  Run([&](int n, CApp* app) {
    audio_.Pump(735);
    for (int kind : Queued(app, SceneRequest::kJump)) titleRequests += kind == SceneKind::kTitle;
    if (Current<CTitleScene>(app, SceneKind::kTitle)) {
      sawTitle = true;
      return false;
    }
    CLogoScene* logo = Current<CLogoScene>(app, SceneKind::kLogo);
    if (logo == nullptr) return true;
    const int state = logo->GetState();
    ++passesIn[state];
    // The frame presented last pass shows the state of the update before it.
    if (state == CLogoScene::kHalvesIn && passesIn[state] == 45 && frameWidth_ == 1280) {
      checkedApart = true;
      // 35 design pixels toward each other: the upper half from 304, the lower
      // half (drawn over it) up to 486.
      EXPECT_TRUE(Near(Pixel(640, 300), demo_palette::kLogoBackground)) << std::hex << Pixel(640, 300);
      EXPECT_TRUE(Near(Pixel(530, 312), demo_palette::kLogoUpperHalf)) << std::hex << Pixel(530, 312);
      EXPECT_TRUE(Near(Pixel(530, 478), demo_palette::kLogoLowerHalf)) << std::hex << Pixel(530, 478);
      EXPECT_TRUE(Near(Pixel(640, 490), demo_palette::kLogoBackground)) << std::hex << Pixel(640, 490);
    }
    if (state == CLogoScene::kFirstWait && passesIn[state] == 3) {
      checkedJoined = true;
      EXPECT_TRUE(Near(Pixel(530, 275), demo_palette::kLogoUpperHalf)) << std::hex << Pixel(530, 275);
      EXPECT_TRUE(Near(Pixel(530, 389), demo_palette::kLogoUpperHalf)) << std::hex << Pixel(530, 389);
      EXPECT_TRUE(Near(Pixel(530, 401), demo_palette::kLogoLowerHalf)) << std::hex << Pixel(530, 401);
      EXPECT_TRUE(Near(Pixel(530, 515), demo_palette::kLogoLowerHalf)) << std::hex << Pixel(530, 515);
      EXPECT_TRUE(Near(Pixel(640, 263), demo_palette::kLogoBackground)) << std::hex << Pixel(640, 263);
      // The piece shows beside the joined halves.
      EXPECT_TRUE(Near(Pixel(505, 345), demo_palette::kLogoPiece)) << std::hex << Pixel(505, 345);
    }
    // A click every few passes: it cuts the two waits and nothing else.
    const bool wait = state == CLogoScene::kFirstWait || state == CLogoScene::kSecondWait;
    if (n >= lastKey + 3 && (!wait || passesIn[state] >= 5)) {
      Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 20, 20);
      lastKey = n;
    }
    return true;
  });
  EXPECT_TRUE(sawTitle);
  EXPECT_TRUE(checkedApart);
  EXPECT_TRUE(checkedJoined);
  EXPECT_EQ(titleRequests, 1);
  // Fades run their whole length whatever is pressed.
  EXPECT_NEAR(passesIn[CLogoScene::kHalvesIn], 60, 2);
  EXPECT_NEAR(passesIn[CLogoScene::kSlide], 74, 2);  // the piece fades in from the slide's 40th step
  EXPECT_NEAR(passesIn[CLogoScene::kCrossFade], 60, 2);
  EXPECT_NEAR(passesIn[CLogoScene::kFadeOut], 60, 2);
  // The waits end at the first key after the test lets them (5 passes in).
  EXPECT_LE(passesIn[CLogoScene::kFirstWait], 9);
  EXPECT_LE(passesIn[CLogoScene::kSecondWait], 9);
  EXPECT_TRUE(NoFailureTraced(trace));
}

}  // namespace
}  // namespace screens_test
