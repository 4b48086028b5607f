// The title, played by the program: the logo's wait, the menus and where
// each of their buttons leads.
#include "screens/title/title_scene.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <functional>
#include <string>
#include <vector>

#include "demogen/demo_palette.h"
#include "platform/win32/shell.h"
#include "screens/app_run_support.h"
#include "screens/config/config_scene.h"
#include "screens/data/data_scene.h"
#include "screens/gallery/cg_view_scene.h"
#include "screens/replay/play_view_scene.h"
#include "screens/sound_room/sound_view_scene.h"
#include "talk/config_slots.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
using enum VeskGameSDK4th::GameLibrary::GlobalSlot;

namespace screens_test {
namespace {

// Checks the rule for a configured web address: the value is a bare host with an optional port and
// path, and the program puts the scheme in front.
TEST(WebAddress, OnlyAHostAndPathArePrefixedAndOpened) {
  EXPECT_EQ(MakeWebAddress("www.example.com/game"), "http://www.example.com/game");
  struct Case {
    const char* value;
    bool opened;
  };
  const Case cases[] = {
      {"www.example.com", true},        {"example.com:8080/a?b=c#d", true}, {"", false},
      {"https://example.com", false},   {"javascript:alert(1)", false},     {"/etc/passwd", false},
      {"example.com/a b", false},       {"exa mple.com", false},            {"example.com:80x", false},
      {"example.com\n/x", false},       {"-option", true},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a reason left by the case before cannot hide a missing one.
    std::string why;
    EXPECT_EQ(IsWebAddressValue(c.value, &why), c.opened) << c.value;
    // A reason is given exactly when the value is refused.
    EXPECT_EQ(why.empty(), c.opened) << c.value;
  }
}

// The title from a saved configuration at 1280 x 720 (design pixels are
// screen pixels), after the logo.
class TitleRun : public DemoRun {
 protected:
  void SetUp() override {
    DemoRun::SetUp();
    SaveDemoConfig([](CConfigData& config) {
      config.m_GlobalValue[kGlobalStartUpDone] = 1;
      // The step that waits for kStartMenu after a click on button 0 depends on this.
      config.m_GlobalValue[kGlobalStartMenu] = 1;  // the start menu is offered
      config.m_Config[kConfigStartWithLogo] = 1;
      config.m_Config[kConfigAspect43] = 0;
    }, 0);  // 1280 x 720: design pixels are screen pixels
    // Records the command and reports success, so no browser is started during the test.
    platform::SetProcessLauncher([this](const std::vector<std::string>& argv) {
      launched_.push_back(argv);
      return true;
    });
  }
  void TearDown() override {
    // The launcher holds a pointer to this fixture, so it is removed before the fixture goes away.
    platform::SetProcessLauncher(nullptr);
    DemoRun::TearDown();
  }
  // Centre of a button: main menu at x 480, sub-menus at 514; 200 x 40 cells.
  static POINT MainButton(int i) { return POINT{580, 363 + 46 * i + 20}; }
  // Gives the y positions 383, 429, 475, 521 and 567 for buttons 0 to 4. The extra menu's gallery,
  // replay and sound room are 2, 3 and 4.
  static POINT SubButton(int i) { return POINT{614, (i < 2 ? 363 + 46 * i : 455 + 46 * (i - 2)) + 20}; }

  // One entry per launch, with the program's name first and its arguments after it.
  std::vector<std::vector<std::string>> launched_;
};

// A script of steps: each acts once when the title is idle in the state it
// waits for, then the next waits.
struct Step {
  const char* name;
  int state;  // -1: any state, the title idle
  // Called with a title that is current, not changing scene and not flipping its buttons, so it
  // need not test for null.
  std::function<void(CApp*, CTitleScene*)> act;
};

TEST_F(TitleRun, MenusFlipInAndEveryButtonLeadsWhereItShould) {
  std::atomic<int> questions{0};
  // Counts the window's close question. The program is to end through the title's own question, so
  // this should not be called.
  platform::SetMessageBoxHandler([&](const platform::MessageBoxCall&) {
    ++questions;
    return IDYES;
  });
  auto click = [](POINT p) {
    // The point is captured by value because the returned function is called long after click has
    // returned.
    return [p](CApp* app, CTitleScene*) { Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, p.x, p.y); };
  };
  auto cancel = [](CApp* app, CTitleScene*) { Click(app, WM_RBUTTONDOWN, WM_RBUTTONUP, 20, 20); };
  std::vector<int> flipHalfWay;  // counter position of button i as button i + 1 starts
  // Both stay -1 until they are first seen; the difference between them is the number of passes up
  // to the logo's wait.
  int titleStartPass = -1, reachedLogoWait = -1;
  bool checkedCells = false, checkedExplanation = false;
  std::vector<int> statesSeen;
  // The script goes through each main menu button, both sub-menus and the way back to the logo. A
  // step that follows a visit to another screen first checks that the title has come back with its
  // button unchecked.
  const std::vector<Step> steps = {
      // The key is taken in state 4 only: clicks before it change nothing.
      {"click while the logo fades in", CTitleScene::kPauseWait, click(POINT{20, 20})},
      {"click again", CTitleScene::kLogoIn, click(POINT{20, 20})},
      {"split the logo", CTitleScene::kLogoWait, click(POINT{20, 20})},
      {"look at the main menu", CTitleScene::kMainMenu,
       [&](CApp*, CTitleScene*) {
         // Shows at the end that the step really ran, since a script that stopped early would skip
         // these checks without failing them.
         checkedCells = true;
         for (int i = 0; i < 6; ++i) {
           const POINT p{480 + 10, 363 + 46 * i + 8};
           EXPECT_TRUE(Near(Pixel(p.x, p.y), demo_palette::MainMenuCell(i, demo_palette::kNormal)))
               << i << " " << std::hex << Pixel(p.x, p.y);
         }
       }},
      {"point at the load button", CTitleScene::kMainMenu,
       [&](CApp* app, CTitleScene*) {
         const POINT p = MainButton(1);
         platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
       }},
      {"load", CTitleScene::kMainMenu,
       [&](CApp* app, CTitleScene* title) {
         // Pointer over: the cell's over look, and its explanation shown.
         EXPECT_TRUE(Near(Pixel(490, 363 + 46 + 8), demo_palette::MainMenuCell(1, demo_palette::kOver)))
             << std::hex << Pixel(490, 363 + 46 + 8);
         checkedExplanation = true;
         // Hovering must have moved the explanation of the same entry. The pointer was placed one
         // step earlier, so the frame read here already shows it.
         EXPECT_TRUE(title->GetList(CTitleScene::kMain).GetEntry(1).explanation->IsMoved());
         click(MainButton(1))(app, title);
       }},
      {"back from load, configuration", CTitleScene::kMainMenu,
       [&](CApp* app, CTitleScene* title) {
         EXPECT_FALSE(title->GetMainButton(1).IsCheck());
         EXPECT_EQ(app->m_ConfigData.m_Config[kConfigTitleReturn], 0);
         click(MainButton(3))(app, title);
       }},
      {"back from configuration, extra menu", CTitleScene::kMainMenu,
       [&](CApp* app, CTitleScene* title) {
         EXPECT_FALSE(title->GetMainButton(3).IsCheck());
         EXPECT_EQ(app->m_ConfigData.m_Config[kConfigTitleReturn], 0);
         click(MainButton(2))(app, title);
       }},
      {"gallery", CTitleScene::kExtraMenu, click(SubButton(2))},
      {"replay", CTitleScene::kExtraMenu,
       [&](CApp* app, CTitleScene* title) {
         // The step waits for kExtraMenu, so it also proves that leaving the gallery leads back to
         // the sub-menu and not to the main menu.
         EXPECT_FALSE(title->GetSubButton(2).IsCheck());
         EXPECT_EQ(app->m_ConfigData.m_Config[kConfigTitleReturn], 0);
         click(SubButton(3))(app, title);
       }},
      {"sound room", CTitleScene::kExtraMenu, click(SubButton(4))},
      {"cancel the extra menu", CTitleScene::kExtraMenu,
       [&](CApp* app, CTitleScene* title) {
         EXPECT_FALSE(title->GetSubButton(4).IsCheck());
         cancel(app, title);
       }},
      {"start menu", CTitleScene::kMainMenu, click(MainButton(0))},
      {"cancel the start menu", CTitleScene::kStartMenu, cancel},
      {"web page", CTitleScene::kMainMenu, click(MainButton(4))},
      {"cancel the main menu", CTitleScene::kMainMenu,
       [&](CApp* app, CTitleScene* title) {
         // The click was made by the step before. The size is checked first because launched_[0]
         // must exist.
         ASSERT_EQ(launched_.size(), 1u);
         EXPECT_EQ(launched_[0], (std::vector<std::string>{"xdg-open", "http://www.example.com/vesk-demo"}));
         cancel(app, title);
       }},
      {"the logo is back", CTitleScene::kLogoWait,
       [&](CApp* app, CTitleScene* title) {
         EXPECT_EQ(title->GetLogoAlpha(), 255);
         click(POINT{20, 20})(app, title);
       }},
      {"exit", CTitleScene::kMainMenu, click(MainButton(5))},
      {"yes", CTitleScene::kMainMenu,
       [&](CApp* app, CTitleScene* title) {
         // The question may still be opening. Returning without a click is allowed here, because
         // the loop below repeats this step until the window is open.
         if (title->GetConfirmationWindow()->GetState() != CConfirmationWindow::kOpen) return;
         click(POINT{376, 331})(app, title);
       }},
  };
  std::size_t next = 0;
  int lastAct = -100;
  int screensVisited = 0;
  Run([&](int n, CApp* app) {
    audio_.Pump(735);
    // The logo scene is left to the shared helper; from the title on, the steps do the clicking.
    if (Current<CLogoScene>(app, SceneKind::kLogo)) return PassLogoAndTitle(app, n);
    // The screens the title calls go back through their menu bar's back item.
    for (int kind : {SceneKind::kLoad, SceneKind::kCgView, SceneKind::kPlayView, SceneKind::kSoundView, SceneKind::kConfig}) {
      CMenuBar* bar = nullptr;
      int item = -1;
      bool leaving = false;
      // The chain relies on Current giving null for a scene of another class, so at most one
      // branch is taken for the kind being tried.
      if (CSoundViewScene* room = Current<CSoundViewScene>(app, kind)) {
        bar = &room->GetMenuBar();
        item = CMenuBar::kSoundView;
        leaving = room->IsLeaving();
      } else if (CCgViewScene* gallery = Current<CCgViewScene>(app, kind)) {
        bar = &gallery->GetMenuBar();
        item = CMenuBar::kCgView;
        leaving = gallery->IsLeaving();
      } else if (CConfigScene* config = Current<CConfigScene>(app, kind)) {
        bar = &config->GetMenuBar();
        item = CMenuBar::kConfig;
        leaving = config->IsLeaving();
      } else if (CPlayViewScene* list = Current<CPlayViewScene>(app, kind)) {
        bar = &list->GetMenuBar();
        item = CMenuBar::kPlayView;
        leaving = list->IsLeaving();
      } else if (CDataScene* data = Current<CDataScene>(app, kind)) {
        bar = &data->GetMenuBar();
        // One scene class serves both loading and saving, so its mode decides which item should be
        // checked.
        item = data->IsLoadMode() ? CMenuBar::kLoad : CMenuBar::kSave;
        leaving = data->IsLeaving();
      }
      // Leaving is tested so that a screen on its way out is not clicked and counted twice.
      // Setting lastAct after the click also blocks the remaining kinds in this pass.
      if (bar == nullptr || app->IsSceneChanging() || n < lastAct + 4 || leaving) continue;
      EXPECT_TRUE(bar->GetButton(item).IsCheck());
      const POINT back = CMenuBar::ItemPosition(CMenuBar::kBack);
      Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, back.x + 60, back.y + 20);
      ++screensVisited;
      lastAct = n;
    }
    CTitleScene* title = Current<CTitleScene>(app, SceneKind::kTitle);
    if (title == nullptr) return true;
    if (titleStartPass < 0) titleStartPass = n;
    // State 0 lasts no pass: the title's first update leaves it.
    if (title->GetState() != CTitleScene::kPause && (statesSeen.empty() || statesSeen.back() != title->GetState()))
      statesSeen.push_back(title->GetState());
    // Stored once, as a distance from the title's first pass, so that the second logo wait later
    // in the script does not replace it.
    if (title->GetState() == CTitleScene::kLogoWait && reachedLogoWait < 0) reachedLogoWait = n - titleStartPass;
    // Each button of the incoming menu starts when the one above is half way.
    if (title->GetFlipState() == 20 && flipHalfWay.size() < 5 && title->GetState() == CTitleScene::kMainMenu &&
        next <= 3) {
      // The number of values stored so far is the button to look at next. With none stored, the
      // position of button 0 is taken on the pass where button 1 is first seen started; five
      // values cover the six buttons. The limit on next keeps later flips out.
      const std::size_t i = flipHalfWay.size();
      if (title->IsFlipStarted(static_cast<int>(i) + 1))
        flipHalfWay.push_back(title->GetFlipCounter(static_cast<int>(i)).GetPosition());
    }
    // Passes go on after the last step, so that the program ends through the answer and not
    // through this function.
    if (next == steps.size() || n < lastAct + 4) return true;
    // A flip state other than -1 means that buttons are still turning.
    if (app->IsSceneChanging() || title->GetFlipState() != -1) return true;
    const Step& step = steps[next];
    if (step.state >= 0 && title->GetState() != step.state) return true;
    SCOPED_TRACE(step.name);
    step.act(app, title);
    // The yes step is finished only if the question was open when it acted; otherwise it is tried
    // again at least four passes later. It is found by its name, so changing that text in the list
    // has to be matched here.
    if (std::string(step.name) != "yes" || title->GetConfirmationWindow()->GetState() == CConfirmationWindow::kOpen)
      ++next;
    lastAct = n;
    return true;
  });
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(next, steps.size());
  EXPECT_TRUE(checkedCells);
  EXPECT_TRUE(checkedExplanation);
  EXPECT_EQ(screensVisited, 5);  // load, configuration, gallery, replay, sound room
  EXPECT_EQ(questions.load(), 0);  // ended by the title's own question
  // Fade and pause (30 + 30 updates) before the logo waits, clicks or not.
  EXPECT_NEAR(reachedLogoWait, 62, 3);
  EXPECT_EQ(flipHalfWay, (std::vector<int>{5, 5, 5, 5, 5}));
  // The states in order, with the menu delays of the sub-menus.
  const std::vector<int> expectedStart = {1, 2, 4, 5, 11, 30, 35, 11, 20, 25, 11, 15, 16, 4, 5, 11};
  // Only the beginning is compared. The min keeps the range inside a shorter list, which then
  // fails the comparison. Visits to other screens add no entries, because the title returns in the
  // state it left and equal neighbours are stored once.
  EXPECT_EQ(std::vector<int>(statesSeen.begin(), statesSeen.begin() + std::min(statesSeen.size(), expectedStart.size())),
            expectedStart);
}

// A change of screen size throws the title's state away and starts it over,
// music and all.
TEST_F(TitleRun, ASizeChangeStartsOverWithTheMusic) {
  // Stays -1 while the title is being brought to its main menu; afterwards it is the pass on which
  // the new size was asked for.
  int requestedAt = -1;
  bool checked = false;
  Run([&](int n, CApp* app) {
    audio_.Pump(735);
    if (Current<CLogoScene>(app, SceneKind::kLogo)) return PassLogoAndTitle(app, n);
    CTitleScene* title = Current<CTitleScene>(app, SceneKind::kTitle);
    if (title == nullptr) return true;
    if (requestedAt < 0) {
      if (title->GetState() != CTitleScene::kMainMenu || title->GetFlipState() != -1) {
        if (title->GetState() == CTitleScene::kLogoWait) Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 20, 20);
        return true;
      }
      app->m_RequestedScreenMode = 1;  // 1024 x 576
      requestedAt = n;
      return true;
    }
    // Checked exactly two passes after the request, when the new title is still in its first
    // states. A later look could find it past kPauseWait.
    if (n == requestedAt + 2) {
      checked = true;
      EXPECT_EQ(Client(app).cx, 1024);
      EXPECT_LE(title->GetState(), CTitleScene::kPauseWait);
      EXPECT_TRUE(title->IsFading());
      EXPECT_TRUE(app->m_BgmSound.IsPlay());
      // The scale is 1024 / 1280 = 0.8, so 409 becomes 327.2 and is cut to 327.
      EXPECT_EQ(title->GetMainButton(1).GetPosition().y, static_cast<int>((363 + 46) * 0.8f));
      return false;
    }
    return true;
  });
  // Fails if the run ended before the pass with the checks was reached.
  EXPECT_TRUE(checked);
}

// With no program to open a link, a click on the web button says so in one
// line on stderr.
TEST_F(TitleRun, AWebPageThatCannotOpenIsOneLineOnStderr) {
  // Replaces the launcher from SetUp. Returning false stands for a program that could not be
  // started.
  platform::SetProcessLauncher([](const std::vector<std::string>&) { return false; });
  const std::string path = folder_.Path() + "/stderr.txt";
  // Flushed first, so that text written earlier does not end up in the file.
  std::fflush(stderr);
  // Keeps a second handle on the real stderr, since descriptor 2 is about to point at the file.
  const int saved = ::dup(2);
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  ::dup2(::fileno(file), 2);
  int clickedAt = -1;
  Run([&](int n, CApp* app) {
    audio_.Pump(735);
    if (Current<CLogoScene>(app, SceneKind::kLogo)) return PassLogoAndTitle(app, n);
    CTitleScene* title = Current<CTitleScene>(app, SceneKind::kTitle);
    if (title == nullptr) return true;
    if (clickedAt < 0) {
      // Clicks on every fourth pass while the logo waits, until the main menu comes.
      if (title->GetState() == CTitleScene::kLogoWait && n % 4 == 0) Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 20, 20);
      if (title->GetState() != CTitleScene::kMainMenu || title->GetFlipState() != -1 || app->IsSceneChanging())
        return true;
      const POINT web = MainButton(4);
      Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, web.x, web.y);
      clickedAt = n;
      return true;
    }
    // Ten more passes after the click give the message time to be written.
    return n < clickedAt + 10;
  });
  // Flushed while descriptor 2 still points at the file; afterwards the text would go to the real
  // stderr.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::fclose(file);
  // Asserted after stderr has been put back, so that a return from here cannot leave it
  // redirected.
  ASSERT_GT(clickedAt, 0);
  const std::string err = folder_.Read("stderr.txt");
  const std::string line = "vesk: the web page http://www.example.com/vesk-demo could not be opened";
  const std::size_t at = err.find(line);
  ASSERT_NE(at, std::string::npos) << err;
  // Searching again from just behind the first match shows that the message was written once and
  // not on every pass.
  EXPECT_EQ(err.find(line, at + 1), std::string::npos) << err;
}

}  // namespace
}  // namespace screens_test
