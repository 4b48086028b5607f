// The start-up screen, played by the program from a fresh user folder: the
// sizes and OK at their pixels, the window taking the chosen size and the
// question asked on it, keeping or declining, the do-not-show box, and the
// desktop miniature for a desktop the test sets.
#include "screens/start_up/start_up_scene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "base/file/archive.h"
#include "demogen/demo_palette.h"
#include "platform/win32/display_modes.h"
#include "screens/app_run_support.h"
#include "talk/config_slots.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
using enum VeskGameSDK4th::GameLibrary::GlobalSlot;

namespace screens_test {
namespace {

namespace pal = demo_palette;

// From 101 to 199 the values drop 125 every 49 steps. Carried back to 100, that line lies between
// 256 and 257, which truncates to 256 and leaves a low byte of 0. Clamping to 255 would fail the
// first row.
TEST(StartUpPulse, AlphaIsTheLowByteOfTheTruncatedFade) {
  const int cases[][2] = {{100, 0}, {101, 254}, {150, 129}, {199, 4}, {200, 1}};
  for (const auto& c : cases) EXPECT_EQ(CStartUpScene::PulseAlpha(c[0]), c[1]) << c[0];
}

// Plays the program against a desktop the test sets. A test lists its steps; each one checks what
// the step before it caused and then posts the next input, because a click or a resize shows up in
// later passes.
class StartUpRun : public DemoRun {
 protected:
  void SetUp() override {
    // Set ahead of the base SetUp. At 1920x1080 all six sizes fit, so no size button is disabled
    // unless a test sets a smaller desktop.
    SetDesktop(1920, 1080, {});
    // The device lists the desktop's modes (a device test may have left its own list).
    platform::InstallWindowBridge();
    DemoRun::SetUp();
  }
  void TearDown() override {
    // The override outlives the fixture unless cleared, and later tests would then measure the
    // wrong desktop.
    platform::SetDesktopForTest();
    DemoRun::TearDown();
  }
  // Can also be called from inside a step, to change the display while the screen is open.
  static void SetDesktop(int width, int height, std::vector<platform::DisplayMode> modes) {
    platform::SetDesktopForTest(platform::TestDesktop{SIZE{width, height}, std::move(modes)});
  }
  // The middle of size button i, of OK and of the box, in the 800 x 600 layout.
  static POINT SizeButton(int i) { return POINT{248 + 127 * (i % 3) + 60, 345 + 48 * (i / 3) + 20}; }
  // These points hold for the 800 x 600 window alone. Once the window has taken another size,
  // clicks have to be scaled as Answer does.
  static constexpr POINT kOk{328 + 72, 456 + 20};
  static constexpr POINT kBox{196 + 200, 501 + 16};
  // A point well inside a cell's top rows (its fill, above the label).
  static POINT CellFill(POINT middle) { return POINT{middle.x - 50, middle.y - 12}; }
  static void ClickAt(CApp* app, POINT p) { Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, p.x, p.y); }
  // Only posts the move. The hover and the miniature follow in later passes, so they are checked
  // in the next step.
  static void MoveTo(CApp* app, POINT p) {
    platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
  }
  // Answer 0 (keep) or 1 of the question at the window's scale.
  void Answer(CApp* app, int answer) const {
    // The question is laid out for a width of 1280. At 1024 the scale is 0.8, so keep is clicked
    // at (244 + 40, 249 + 15) = (284, 264). The step must wait until frameWidth_ has the new
    // width, or the click lands beside the button.
    const float s = static_cast<float>(frameWidth_) / 1280.0f;
    const int x = answer == 0 ? 306 : 650;
    ClickAt(app, POINT{static_cast<int>(static_cast<float>(x) * s) + 40, static_cast<int>(312.0f * s) + 15});
  }
  static bool Asking(CStartUpScene* scene) {
    // The scene's state alone is not enough: the answers are clicked once the confirmation window
    // itself is open.
    return scene->GetState() == CStartUpScene::kAsking &&
           scene->GetConfirmationWindow()->GetState() == CConfirmationWindow::kOpen;
  }
  // The configuration the run saved as it ended.
  void ReadSavedConfig(CConfigData& config) {
    // Call this after the run has ended. A failed ASSERT leaves just this helper, so the caller
    // goes on with a config that was never filled and its own checks fail as well.
    VeskGameSDK4th::Base::File::CArchive saved(false);
    ASSERT_TRUE(saved.Load(folder_.Path() + "/home/VeskDemo/save/cfg.sav"));
    config.Serialize(saved);
  }

  // One step of a script: waits until `ready` holds, then acts once.
  struct Step {
    // Shown by SCOPED_TRACE with each failure inside the step's action.
    const char* name;
    // Asked again on each pass until it holds, so it should look at the state without changing it.
    std::function<bool(CApp*, CStartUpScene*)> ready;
    // Runs once. An ASSERT inside it leaves this function only, and the step still counts as done.
    std::function<void(CApp*, CStartUpScene*)> act;
  };
  // Plays the steps in order, each at least 3 passes after the one before;
  // stops once the logo is current. The number of steps done.
  std::size_t Play(const std::vector<Step>& steps) {
    std::size_t next = 0;
    // Far enough back that the gap of 3 passes does not hold up the first step.
    int last = -100;
    Run([&](int n, CApp* app) {
      // Sound has to move on with the passes, since one step of the box test waits for a sound to
      // end.
      audio_.Pump(735);
      // Tested before the steps, so reaching the logo early ends the run with steps left over,
      // which shows in the returned count.
      if (Current<CLogoScene>(app, SceneKind::kLogo)) {
        sawLogo_ = true;
        return false;
      }
      CStartUpScene* scene = Current<CStartUpScene>(app, SceneKind::kStartUp);
      // The test on next guards the index below. With all steps done the run goes on until the
      // logo comes or the application closes.
      if (scene == nullptr || app->IsSceneChanging() || next >= steps.size() || n < last + 3) return true;
      const Step& step = steps[next];
      if (!step.ready(app, scene)) return true;
      SCOPED_TRACE(step.name);
      step.act(app, scene);
      ++next;
      last = n;
      return true;
    });
    // A step whose condition never holds leaves the run to go on to its limit, which fails here.
    EXPECT_FALSE(hitLimit_);
    return next;
  }
  // The application is not used, so a condition may pass nullptr for it.
  static bool Choosing(CApp*, CStartUpScene* scene) { return scene->GetState() == CStartUpScene::kChoosing; }

  bool sawLogo_ = false;
};

// Uses its own loop instead of Play because it also records the pass at which the scene starts
// leaving and the pass at which the logo is requested.
TEST_F(StartUpRun, PickKeepAndTheLogoFollowsAtTheNewSize) {
  // -1 means not seen yet; each is set once, at the first pass that shows it.
  int keptAt = -1, logoAt = -1;
  const std::vector<Step> steps = {
      {"look at the screen", [](CApp*, CStartUpScene* s) { return s->GetState() == CStartUpScene::kChoosing; },
       [&](CApp* app, CStartUpScene* scene) {
         EXPECT_EQ(Client(app).cx, 800);
         EXPECT_EQ(Client(app).cy, 600);
         ASSERT_EQ(frameWidth_, 800);
         EXPECT_TRUE(Near(Pixel(20, 300), pal::kStartUpBackground)) << std::hex << Pixel(20, 300);
         EXPECT_TRUE(Near(Pixel(107, 40), pal::kStartUpHeading)) << std::hex << Pixel(107, 40);
         for (int i = 0; i < 6; ++i) {
           const POINT p = CellFill(SizeButton(i));
           EXPECT_TRUE(Near(Pixel(p.x, p.y), pal::StartUpSizeCell(i, pal::kNormal))) << i << std::hex << " " << Pixel(p.x, p.y);
         }
         // OK waits for a size.
         EXPECT_TRUE(scene->GetOkButton().IsDisable());
         // 10 right and 8 down from OK's corner at (328, 456), which is fill above the label.
         EXPECT_TRUE(Near(Pixel(338, 464), pal::StartUpOkCell(pal::kDisabled))) << std::hex << Pixel(338, 464);
         EXPECT_TRUE(Near(Pixel(206, 507), pal::StartUpBoxCell(pal::kNormal))) << std::hex << Pixel(206, 507);
         ClickAt(app, kOk);
       }},
      {"a size", Choosing,
       [&](CApp* app, CStartUpScene* scene) {
         EXPECT_EQ(scene->GetState(), CStartUpScene::kChoosing);  // the disabled OK did nothing
         ClickAt(app, SizeButton(4));
       }},
      {"another size", Choosing,
       [&](CApp* app, CStartUpScene* scene) {
         EXPECT_EQ(scene->GetSelectedSize(), 4);
         EXPECT_FALSE(scene->GetOkButton().IsDisable());
         ClickAt(app, SizeButton(1));
       }},
      {"OK", Choosing,
       [&](CApp* app, CStartUpScene* scene) {
         EXPECT_EQ(scene->GetSelectedSize(), 1);
         // The choice is stored as soon as the size is clicked, before OK.
         EXPECT_EQ(app->m_ConfigData.m_GlobalValue[kGlobalStartUpSize], 1);
         // The six buttons exclude each other: picking 1 must release 4.
         for (int i = 0; i < 6; ++i) EXPECT_EQ(scene->GetSizeButton(i).IsCheck(), i == 1) << i;
         // The picked cell shows its checked look; the one before is back to normal.
         const POINT one = CellFill(SizeButton(1)), four = CellFill(SizeButton(4));
         EXPECT_TRUE(Near(Pixel(one.x, one.y), pal::StartUpSizeCell(1, pal::kChecked))) << std::hex << Pixel(one.x, one.y);
         EXPECT_TRUE(Near(Pixel(four.x, four.y), pal::StartUpSizeCell(4, pal::kNormal))) << std::hex << Pixel(four.x, four.y);
         ClickAt(app, kOk);
       }},
      {"the question on the resized window", [this](CApp*, CStartUpScene* s) { return Asking(s) && frameWidth_ == 1024; },
       [&](CApp* app, CStartUpScene* scene) {
         EXPECT_EQ(Client(app).cx, 1024);
         EXPECT_EQ(Client(app).cy, 576);
         EXPECT_EQ(scene->GetConfirmationWindow()->GetQuestion(), CConfirmationWindow::kKeepScreenSize);
         const auto& config = app->m_ConfigData.m_Config;
         // For 1024x576 these four slots hold 1, 1, 0, 1. The declining test finds 12, 12, 1, 2 in
         // them once the window is back at 800x600.
         EXPECT_EQ(config[50], 1);
         EXPECT_EQ(config[51], 1);
         EXPECT_EQ(config[52], 0);
         EXPECT_EQ(config[53], 1);
         EXPECT_EQ(config[0], 0);
         // The rebuilt screen keeps the choice.
         EXPECT_EQ(scene->GetSelectedSize(), 1);
         EXPECT_TRUE(scene->GetSizeButton(1).IsCheck());
         // Accepting the size is what marks the start-up as done, so a resize with the question
         // still open leaves this at 0.
         EXPECT_EQ(app->m_ConfigData.m_GlobalValue[kGlobalStartUpDone], 0);
         Answer(app, 0);
       }},
  };
  std::size_t done = 0;
  {
    std::size_t next = 0;
    int last = -100;
    Run([&](int n, CApp* app) {
      audio_.Pump(735);
      // The jump is caught while still queued, before the logo is current, so logoAt does not
      // include the time the scene change takes.
      for (int kind : Queued(app, SceneRequest::kJump))
        if (kind == SceneKind::kLogo && logoAt < 0) {
          logoAt = n;
          EXPECT_EQ(app->m_ConfigData.m_GlobalValue[kGlobalStartUpDone], 1);
        }
      if (Current<CLogoScene>(app, SceneKind::kLogo)) {
        sawLogo_ = true;
        EXPECT_EQ(frameWidth_, 1024);
        return false;
      }
      CStartUpScene* scene = Current<CStartUpScene>(app, SceneKind::kStartUp);
      if (scene == nullptr || app->IsSceneChanging()) return true;
      // Must come before the return for finished steps: keep is the last step, so a line placed
      // after it would not be reached once the scene is leaving.
      if (keptAt < 0 && scene->GetState() == CStartUpScene::kLeaving) keptAt = n;
      if (next >= steps.size() || n < last + 3) return true;
      if (!steps[next].ready(app, scene)) return true;
      SCOPED_TRACE(steps[next].name);
      steps[next].act(app, scene);
      ++next;
      last = n;
      return true;
    });
    done = next;
  }
  EXPECT_FALSE(hitLimit_);
  ASSERT_EQ(done, steps.size());
  EXPECT_TRUE(sawLogo_);
  // Fatal, because a keptAt of -1 would make the difference below meaningless.
  ASSERT_GT(keptAt, 0);
  // The leave wait is 30 frames.
  EXPECT_GE(logoAt - keptAt, 30);
  // Leaves up to 3 passes for the request to show up in the queue.
  EXPECT_LE(logoAt - keptAt, 33);
  CConfigData saved;
  // Reads the file back, so the choice is shown to survive the run and not just to stand in
  // memory.
  ReadSavedConfig(saved);
  EXPECT_EQ(saved.m_Config[kConfigStartWithLogo], 1);
  EXPECT_EQ(saved.m_Config[kConfigScreenMode], 1);
  EXPECT_EQ(saved.m_Config[kConfigChosenScreenMode], 1);
  EXPECT_EQ(saved.m_Config[kConfigAspect43], 0);
  EXPECT_EQ(saved.m_Config[kConfigSizeClass], 1);
  EXPECT_EQ(saved.m_GlobalValue[kGlobalStartUpDone], 1);
  EXPECT_EQ(saved.m_GlobalValue[kGlobalStartUpSize], 1);
}

TEST_F(StartUpRun, DecliningGoesBackTo800By600WithTheSizeStillPicked) {
  const std::vector<Step> steps = {
      {"a size", Choosing, [](CApp* app, CStartUpScene*) { ClickAt(app, SizeButton(1)); }},
      {"OK", Choosing, [](CApp* app, CStartUpScene*) { ClickAt(app, kOk); }},
      {"no", [this](CApp*, CStartUpScene* s) { return Asking(s) && frameWidth_ == 1024; },
       [this](CApp* app, CStartUpScene*) { Answer(app, 1); }},
      {"back at 800 x 600", [this](CApp*, CStartUpScene* s) { return Choosing(nullptr, s) && frameWidth_ == 800; },
       [](CApp* app, CStartUpScene* scene) {
         EXPECT_EQ(Client(app).cx, 800);
         EXPECT_EQ(Client(app).cy, 600);
         const auto& config = app->m_ConfigData.m_Config;
         EXPECT_EQ(config[50], 12);
         EXPECT_EQ(config[51], 12);
         EXPECT_EQ(config[52], 1);
         EXPECT_EQ(config[53], 2);
         EXPECT_EQ(config[0], 0);
         // Declining resets the window and its configuration but not the pick, so OK can be
         // clicked again without choosing a size.
         EXPECT_EQ(scene->GetSelectedSize(), 1);
         EXPECT_TRUE(scene->GetSizeButton(1).IsCheck());
         EXPECT_FALSE(scene->GetOkButton().IsDisable());
         ClickAt(app, kOk);
       }},
      {"asked again, keep", [this](CApp*, CStartUpScene* s) { return Asking(s) && frameWidth_ == 1024; },
       [this](CApp* app, CStartUpScene*) { Answer(app, 0); }},
  };
  EXPECT_EQ(Play(steps), steps.size());
  EXPECT_TRUE(sawLogo_);
  CConfigData saved;
  ReadSavedConfig(saved);
  // The second round, answered with keep, has replaced the 12 that declining left.
  EXPECT_EQ(saved.m_Config[kConfigScreenMode], 1);
}

TEST_F(StartUpRun, TheBoxWritesWhetherTheScreenOpensAgain) {
  auto playing = [](CApp* app, int sound) { return app->m_SystemSound[sound].IsPlay(); };
  // Counts the steps that check the sounds, one for ticking and one for unticking.
  int checks = 0;
  const std::vector<Step> steps = {
      {"tick the box", Choosing,
       [](CApp* app, CStartUpScene* scene) {
         EXPECT_FALSE(scene->GetBoxButton().IsCheck());
         ClickAt(app, kBox);
       }},
      {"ticked", [](CApp* app, CStartUpScene*) { return app->m_ConfigData.m_Config[kConfigStartWithLogo] == 0; },
       [&](CApp* app, CStartUpScene* scene) {
         ++checks;
         EXPECT_TRUE(scene->GetBoxButton().IsCheck());
         // Ticking plays sound 0 and unticking plays sound 1.
         EXPECT_TRUE(playing(app, 0));
         EXPECT_FALSE(playing(app, 1));
       }},
      {"untick it", [](CApp* app, CStartUpScene*) { return !app->m_SystemSound[0].IsPlay(); },
       [](CApp* app, CStartUpScene*) { ClickAt(app, kBox); }},
      {"unticked", [](CApp* app, CStartUpScene*) { return app->m_ConfigData.m_Config[kConfigStartWithLogo] == 1; },
       [&](CApp* app, CStartUpScene* scene) {
         ++checks;
         EXPECT_FALSE(scene->GetBoxButton().IsCheck());
         EXPECT_TRUE(playing(app, 1));
         // Holds because the untick step waited for sound 0 to end; without that wait the first
         // tick could still be heard here.
         EXPECT_FALSE(playing(app, 0));
         // A third click leaves the box ticked, so the saved 0 differs from the 1 that an
         // untouched box saves.
         ClickAt(app, kBox);
       }},
      {"ticked again, leave",
       [](CApp* app, CStartUpScene*) { return app->m_ConfigData.m_Config[kConfigStartWithLogo] == 0; },
       [](CApp* app, CStartUpScene*) { ClickAt(app, SizeButton(5)); }},
      {"OK", Choosing, [](CApp* app, CStartUpScene*) { ClickAt(app, kOk); }},
      {"keep", [](CApp*, CStartUpScene* s) { return Asking(s); }, [this](CApp* app, CStartUpScene*) { Answer(app, 0); }},
  };
  EXPECT_EQ(Play(steps), steps.size());
  EXPECT_EQ(checks, 2);
  // The box stays ticked: the screen opens at the next start.
  CConfigData saved;
  ReadSavedConfig(saved);
  EXPECT_EQ(saved.m_Config[kConfigStartWithLogo], 0);
}

// Channels within 4 of each other.
bool Close(std::uint32_t a, std::uint32_t b) {
  // Blue, green and red, leaving out the top byte. The channels are turned into int before
  // subtracting, as an unsigned difference would wrap when the second is larger.
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 4) return false;
  return true;
}

TEST_F(StartUpRun, ASmallDesktopDisablesSizesAndTheMiniatureWarns) {
  // Replaces the larger desktop from SetUp before the run starts. Both 1280 wide sizes, 0 and 3,
  // are now too wide.
  SetDesktop(1024, 768, {{1024, 768, 32, 60}, {800, 600, 32, 60}});
  // The window picture alone under the half-transparent red desktop.
  auto tinted = [](std::uint32_t desktop, std::uint32_t window) {
    std::uint32_t out = 0;
    const std::uint32_t tint[3] = {0x80, 0x80, 0xFF};  // blue, green, red
    for (int c = 0; c < 3; ++c) {
      // The picture is multiplied by the tint channel by channel, so red keeps its value and blue
      // and green fall to about half.
      const int d = static_cast<int>((desktop >> (8 * c) & 0xFF) * tint[c] / 255);
      const int w = static_cast<int>(window >> (8 * c) & 0xFF);
      // The tint's alpha is 255 / 2 = 127, which leaves 128 of 255 for the window below it.
      out |= static_cast<std::uint32_t>((d * 127 + w * 128) / 255) << (8 * c);
    }
    return out;
  };
  // At full alpha the background no longer shows through, so pixels can be compared with the plain
  // palette colours.
  auto faded = [](CApp*, CStartUpScene* s) { return s->GetPreviewAlpha() == 255; };
  const std::vector<Step> steps = {
      {"the flags and the disabled sizes", Choosing,
       [](CApp* app, CStartUpScene* scene) {
         const auto& global = app->m_ConfigData.m_GlobalValue;
         for (int i = 0; i < 6; ++i) {
           // Slots 20 to 25 mark the sizes too large for the desktop, and the buttons are disabled
           // to match.
           EXPECT_EQ(global[20 + i], (i == 0 || i == 3) ? 1 : 0) << i;
           // Slots 30 to 35 mark sizes found in the mode list, here 1024x768 and 800x600. Sizes 1
           // and 2 fit the desktop but are not listed, so they stay 0 and their buttons stay
           // usable.
           EXPECT_EQ(global[30 + i], (i == 4 || i == 5) ? 1 : 0) << i;
           EXPECT_EQ(scene->GetSizeButton(i).IsDisable(), i == 0 || i == 3) << i;
         }
         MoveTo(app, SizeButton(3));
       }},
      {"no miniature over a disabled size", Choosing,
       [this](CApp* app, CStartUpScene* scene) {
         EXPECT_EQ(scene->GetPreviewAlpha(), 0);
         const POINT p = CellFill(SizeButton(3));
         EXPECT_TRUE(Near(Pixel(p.x, p.y), pal::StartUpSizeCell(3, pal::kDisabled))) << std::hex << Pixel(p.x, p.y);
         ClickAt(app, SizeButton(3));
       }},
      {"the disabled size took no click", Choosing,
       [](CApp* app, CStartUpScene* scene) {
         // -1 means that no size is picked.
         EXPECT_EQ(scene->GetSelectedSize(), -1);
         MoveTo(app, SizeButton(2));
       }},
      {"800 x 450 fits", faded,
       [this](CApp* app, CStartUpScene* scene) {
         EXPECT_FALSE(scene->GetPreview().IsWindowLarger());
         // Desktop 204.8 x 153.6 from (297.6, 120); the window 160 x 90 in its middle.
         EXPECT_TRUE(Near(Pixel(305, 128), pal::kPreviewDesktop)) << std::hex << Pixel(305, 128);
         // The window spans x 320 to 480 and y 151.8 to 241.8, so this point is inside it while
         // (305, 128) shows bare desktop.
         EXPECT_TRUE(Near(Pixel(330, 160), pal::kPreviewWindow)) << std::hex << Pixel(330, 160);
         MoveTo(app, SizeButton(4));
       }},
      {"1024 x 768 covers the desktop", [](CApp* app, CStartUpScene* s) {
         // The index is checked as well, because the alpha may still be 255 from the miniature of
         // size 2.
         return s->GetPreview().GetSizeIndex() == 4 && s->GetPreviewAlpha() == 255 && app != nullptr; },
       [this](CApp*, CStartUpScene* scene) {
         EXPECT_FALSE(scene->GetPreview().IsWindowLarger());
         // The point that showed desktop a step ago now shows the window, which at exactly the
         // desktop's size covers it all.
         EXPECT_TRUE(Near(Pixel(305, 128), pal::kPreviewWindow)) << std::hex << Pixel(305, 128);
         // The display changes while the screen is open: the next aim sees it.
         SetDesktop(800, 600, {});
       }},
      {"1024 x 768 no longer fits", [](CApp*, CStartUpScene* s) { return s->GetPreview().IsWindowLarger(); },
       [&](CApp* app, CStartUpScene*) {
         // Desktop 160 x 120 from (320, 120), tinted over the window.
         const std::uint32_t want = tinted(pal::kPreviewDesktop, pal::kPreviewWindow);
         // The window now reaches from x 297.6 and y 103.2, past the desktop's edges, so this
         // point has the window beneath and the tint on top.
         EXPECT_TRUE(Close(Pixel(325, 128), want)) << std::hex << Pixel(325, 128) << " " << want;
         // No size is confirmed in this test, so the logo never comes and the run has to be ended
         // here.
         app->ForceClose();
       }},
  };
  EXPECT_EQ(Play(steps), steps.size());
}

}  // namespace
}  // namespace screens_test
