// The demo played through the program's own entry as a player plays it: the
// story clicked through to its end, the message window hidden and shown, the
// ways out (Exit, closing the window) and a change of screen size on the way.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/message_box.h"
#include "screens/app_run_support.h"
#include "support/trace_capture.h"
#include "talk/config_data.h"
#include "talk/config_slots.h"
#include "talk/talk_manager.h"
#include "talk/talk_message_manager.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace {

using namespace screens_test;
using VeskGameSDK4th::GameLibrary::CConfigData;

// The demo opens at 800 x 600 (4:3): the window's picture lies at y 500 to
// 606 scaled, its text line near y 550.
constexpr int kTextTop = 538, kTextBottom = 570;
constexpr std::uint32_t kWindowColour = 0x182028;

TEST_F(DemoRun, ClicksThroughTheStoryToItsEnd) {
  vesk_test::TraceCapture trace;
  std::vector<std::string> seen;
  int clicked = -100, hiddenAt = -1, shownAt = -1;
  enum { kPlaying, kHiding, kHidden, kShowing } step = kPlaying;
  bool checkedBackground = false, checkedGallery = false;
  Run([&](int n, CApp* app) {
    audio_.Pump(735);
    if (PassLogoAndTitle(app, n)) return true;
    if (PassStaffRoll(app)) return true;
    const std::string* waiting = WaitingMessage(app);
    if (waiting == nullptr || n < clicked + 3) return true;
    if (seen.empty() || seen.back() != *waiting) {
      seen.push_back(*waiting);
      // Typed out over the window, on the background.
      EXPECT_GT(WhiteInk(30, kTextTop, 700, kTextBottom), 20) << *waiting;
      EXPECT_TRUE(Near(Pixel(400, 590), kWindowColour)) << std::hex << Pixel(400, 590);
      if (!checkedBackground) {
        checkedBackground = true;
        // Left of the title, 400 rows down the 1280 x 960 design.
        EXPECT_TRUE(Near(Pixel(12, 250), 0x283C82)) << std::hex << Pixel(12, 250);
      }
    }
    if (seen.size() == 5 && !checkedGallery) {
      // The first part's backgrounds and its one CG unlock three of the
      // gallery's items (ids category * 1000 + running number).
      checkedGallery = true;
      const CConfigData& config = app->m_ConfigData;
      for (int id : {5000, 5002, 5004}) EXPECT_TRUE(config.IsCgViewSeen(id)) << id;
      for (int id : {5001, 5003, 5005}) EXPECT_FALSE(config.IsCgViewSeen(id)) << id;
    }
    if (seen.size() == 2 && step == kPlaying) {
      // A right click hides the window; the next click brings it back.
      Click(app, WM_RBUTTONDOWN, WM_RBUTTONUP, 400, 300);
      step = kHiding;
      hiddenAt = n;
      clicked = n;
      return true;
    }
    if (step == kHiding && n > hiddenAt + 40) {
      EXPECT_FALSE(Near(Pixel(400, 590), kWindowColour));
      EXPECT_EQ(WhiteInk(30, kTextTop, 700, kTextBottom), 0);
      Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 300);
      step = kShowing;
      shownAt = n;
      clicked = n;
      return true;
    }
    if (step == kShowing) {
      if (n < shownAt + 40) return true;
      EXPECT_EQ(*waiting, seen.back());  // not advanced
      EXPECT_TRUE(Near(Pixel(400, 590), kWindowColour));
      step = kPlaying;
    }
    if (step != kPlaying) return true;
    Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 300);
    clicked = n;
    return true;
  });
  EXPECT_FALSE(hitLimit_);
  EXPECT_GT(shownAt, hiddenAt);
  EXPECT_GT(hiddenAt, 0);
  EXPECT_TRUE(checkedGallery);
  ASSERT_EQ(seen.size(), 19u);  // five in the first part, two in part 01, one in each later part
  EXPECT_NE(seen.front().find("Welcome"), std::string::npos);
  EXPECT_NE(seen.back().find("end of the demo"), std::string::npos);
  EXPECT_TRUE(NoFailureTraced(trace));
}

// "HideWin" hides the window until the next click, whether the declaration
// makes it spring back (1) or toggle (2, the second click hides).
TEST_F(DemoRun, TheHideButtonHidesTheWindowUntilTheNextClick) {
  using VeskGameSDK4th::GameLibrary::CTalkMessageManager;
  const std::string declaration = folder_.Read("cfg/msg_button.txt");
  const std::string entry = "#under\tHideWin\nsys\\msg_button.bmp\n1\n";
  const std::size_t at = declaration.find(entry);
  ASSERT_NE(at, std::string::npos);
  for (const char behaviour : {'1', '2'}) {
    SCOPED_TRACE(behaviour);
    std::string changed = declaration;
    changed[at + entry.size() - 2] = behaviour;
    folder_.Write("cfg/msg_button.txt", changed);
    const int hideClicks = behaviour == '1' ? 1 : 2;
    storyStarted_ = false;
    titleClicked_ = -100;
    InstallPresentHook();  // a run takes it away as it ends
    // The pointer rests on the button until it reacts, then clicks it.
    const auto hideButton = [](CApp* app) -> const VeskGameSDK4th::GameBase::CButton& {
      auto* messages = app->m_pTalkManager->GetMessageManager();
      return messages->GetWinTask()->GetButton(messages->GetButtonSlot(CTalkMessageManager::kHideWin));
    };
    const auto middle = [&](CApp* app) {
      const RECT hit = hideButton(app).GetHitRect();
      return POINT{(hit.left + hit.right) / 2, (hit.top + hit.bottom) / 2};
    };
    const WalkStep hide = {"HideWin",
                           [&](CApp* app) {
                             const POINT p = middle(app);
                             platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
                             return PassesSinceStep() >= 10 && hideButton(app).IsMouseOver();
                           },
                           [&](CApp* app) {
                             const POINT p = middle(app);
                             Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, p.x, p.y);
                           }};
    std::vector<WalkStep> steps = {{"a message", [](CApp* app) { return WaitingMessage(app) != nullptr; },
                                    [](CApp*) {}}};
    for (int i = 0; i < hideClicks; ++i) steps.push_back(hide);
    steps.push_back({"hidden; a click", [](CApp*) { return true; },
                     [this](CApp* app) {
                       EXPECT_FALSE(app->m_pTalkManager->m_WindowShown);
                       EXPECT_FALSE(Near(Pixel(400, 590), kWindowColour)) << std::hex << Pixel(400, 590);
                       EXPECT_EQ(WhiteInk(30, kTextTop, 700, kTextBottom), 0);
                       Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 300);
                     },
                     40});
    steps.push_back({"shown again", [](CApp*) { return true; },
                     [this](CApp* app) {
                       EXPECT_TRUE(app->m_pTalkManager->m_WindowShown);
                       EXPECT_TRUE(Near(Pixel(400, 590), kWindowColour)) << std::hex << Pixel(400, 590);
                       EXPECT_GT(WhiteInk(30, kTextTop, 700, kTextBottom), 20);
                     },
                     40});
    EXPECT_TRUE(Walk(
        steps, 1,
        [this](int n, CApp* app) {
          audio_.Pump(735);
          return PassLogoAndTitle(app, n);
        },
        0));
  }
}

TEST_F(DemoRun, ExitAsksInTheGameAndItsYesEndsWithoutTheCloseQuestion) {
  std::atomic<int> questions{0};
  platform::SetMessageBoxHandler([&](const platform::MessageBoxCall&) {
    ++questions;
    return IDNO;
  });
  int at = -1, lastPass = 0;
  Run([&](int n, CApp* app) {
    audio_.Pump(735);
    if (PassLogoAndTitle(app, n)) return true;
    if (at < 0) {
      if (WaitingMessage(app) == nullptr) return true;
      at = n;
    }
    // The pointer over the window brings the button plate; then "Exit".
    if (n == at) platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(600, 540));
    if (n == at + 60) Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 736, 509);
    if (n == at + 160) {
      // The screen is dimmed under the question's panel and the answers.
      const std::uint32_t dimmed = Pixel(12, 250);
      EXPECT_LT(dimmed >> 16 & 0xFF, 30u) << std::hex << dimmed;
      EXPECT_LT(dimmed & 0xFF, 30u) << std::hex << dimmed;
      EXPECT_TRUE(Near(Pixel(252, 52), 0x203050)) << std::hex << Pixel(252, 52);
      EXPECT_TRUE(Near(Pixel(200, 200), 0x304060) || Near(Pixel(200, 200), 0x5070B0)) << std::hex << Pixel(200, 200);
      Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 235, 207);  // yes
    }
    lastPass = n;
    return n < at + 1000;
  });
  EXPECT_FALSE(hitLimit_);
  EXPECT_GT(at, 0);
  EXPECT_LT(lastPass, at + 400);  // ended by the answer, not by the test
  EXPECT_EQ(questions.load(), 0);
}

TEST_F(DemoRun, ClosingTheWindowAsksNoPlaysOnYesEnds) {
  std::atomic<int> questions{0};
  platform::SetMessageBoxHandler([&](const platform::MessageBoxCall&) { return ++questions == 1 ? IDNO : IDYES; });
  int at = -1, lastPass = 0;
  Run([&](int n, CApp* app) {
    audio_.Pump(735);
    if (PassLogoAndTitle(app, n)) return true;
    lastPass = n;
    if (at < 0) {
      if (WaitingMessage(app) == nullptr) return true;
      at = n;
      PostMessageA(app->GetHWnd(), WM_CLOSE, 0, 0);
    }
    if (n == at + 30) {
      EXPECT_EQ(questions.load(), 1);
      EXPECT_NE(WaitingMessage(app), nullptr);  // plays on
      PostMessageA(app->GetHWnd(), WM_CLOSE, 0, 0);
    }
    return n < at + 1000;
  });
  EXPECT_EQ(questions.load(), 2);
  EXPECT_LT(lastPass, at + 100);
}

TEST_F(DemoRun, AScreenSizeChangeKeepsTheWaitingMessage) {
  std::string before;
  int changedAt = -1, clicked = -100;
  std::vector<std::string> seen;
  Run([&](int n, CApp* app) {
    audio_.Pump(735);
    if (PassLogoAndTitle(app, n)) return true;
    if (PassStaffRoll(app)) return true;
    const std::string* waiting = WaitingMessage(app);
    if (waiting == nullptr || n < clicked + 3) return true;
    if (changedAt < 0) {
      // As the configuration screen would: 1280 x 720, 16:9, size class 0.
      before = *waiting;
      app->m_ConfigData.m_Config[kConfigAspect43] = 0;
      app->m_ConfigData.m_Config[kConfigSizeClass] = 0;
      app->m_RequestedScreenMode = 0;
      changedAt = n;
      return true;
    }
    if (seen.empty()) {
      if (n < changedAt + 30) return true;
      const SIZE client = Client(app);
      EXPECT_EQ(client.cx, 1280);
      EXPECT_EQ(client.cy, 720);
      EXPECT_EQ(frameWidth_, 1280);
      EXPECT_EQ(*waiting, before);
      EXPECT_GT(WhiteInk(50, 625, 1200, 665), 20);
      const std::string save = folder_.Path() + "/home/VeskDemo/save/";
      EXPECT_TRUE(std::filesystem::is_directory(save));
      EXPECT_FALSE(std::filesystem::exists(save + "save00.sav"));
      EXPECT_FALSE(std::filesystem::exists(save + "save00s.sav"));
    }
    if (seen.empty() || seen.back() != *waiting) seen.push_back(*waiting);
    Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 640, 360);
    clicked = n;
    return true;
  });
  EXPECT_FALSE(hitLimit_);
  ASSERT_FALSE(seen.empty());
  EXPECT_NE(seen.back().find("end of the demo"), std::string::npos);
}
}  // namespace
