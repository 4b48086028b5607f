// The configuration screen as a player reaches it in the demo: its layout at
// two window sizes, the settings it shows, the explanations, the voice page
// and a size change while it is open.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "demogen/demo_palette.h"
#include "screens/app_run_support.h"
#include "screens/config/config_layout.h"
#include "screens/config/config_scene.h"
#include "support/trace_capture.h"
#include "talk/config_slots.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
using enum VeskGameSDK4th::GameLibrary::GlobalSlot;

namespace screens_test {
namespace {

namespace pal = demo_palette;
namespace lay = config_layout;

// Counts the configuration's notifications, so a test can tell how many one action sends. Its
// address is handed to the app's configuration and has to be taken out again before the object
// goes away.
struct ProbeListener : VeskGameSDK4th::GameLibrary::INotifyUpdateConfig {
  int calls = 0;
  void OnUpdateConfig(const CConfigData&) override { ++calls; }
};

// Drives the running demo through a list of steps. Each step is polled through its condition and
// acts once that holds. Places are written in design pixels, 1280 across, and turned into window
// pixels with the current scale, so the same numbers serve at every window size.
class ConfigSceneRun : public DemoRun {
 protected:
  using Step = WalkStep;

  // Passes the logo and the title's key wait and plays the steps in order,
  // each at least three passes after the one before.
  void Play(const std::vector<Step>& steps) {
    // The callback keeps the audio going and then lets watch_ look at the pass, so a test sees the
    // passes between its steps too. The 3 is the least distance between two steps.
    PlaySteps(steps, 3, [this](int n, CApp* app) {
      audio_.Pump(735);
      if (watch_) watch_(n, app);
    });
  }

  // The screen once it is current, idle and its emblem has turned to face.
  static CConfigScene* Config(CApp* app) { return SettledConfig(app); }
  // Taken from the width alone: 800 gives 0.625 and 1024 gives 0.8. Read it again after a size
  // change.
  static float Scale(CApp* app) { return static_cast<float>(Client(app).cx) / 1280.0f; }
  // The cast drops the fraction: 430 at 0.625 is 268.75 and becomes 268. Rounding would put some
  // expected places one pixel off.
  static int At(int design, float s) { return static_cast<int>(static_cast<float>(design) * s); }
  static void ClickAt(CApp* app, int x, int y) { Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, x, y); }
  static void MoveTo(CApp* app, int x, int y) {
    platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  }
  static void RightClick(CApp* app) { Click(app, WM_RBUTTONDOWN, WM_RBUTTONUP, 5, 5); }
  // A button's look, read just inside its cell's top left corner.
  bool Looks(const VeskGameSDK4th::GameBase::CButton& button, int sheet, int column, int look) const {
    // The position is already in window pixels, so the offset of 3 is not scaled.
    const POINT p = button.GetPosition();
    return Near(Pixel(p.x + 3, p.y + 3), pal::ConfigCell(sheet, column, look));
  }
  // The colour at a design point. It differs from the other At only by its arguments: scale first
  // and two coordinates here, one coordinate and then the scale there. Sum the offsets before the
  // call, since each coordinate is truncated once.
  std::uint32_t At(float s, int x, int y) const { return Pixel(At(x, s), At(y, s)); }

  // Optional, and set before Play. The test's observer holds references to the test's locals, so
  // it may run only while the test body is active.
  std::function<void(int, CApp*)> watch_;
};

// Saved at 800 x 600 with settings to show; 1280 x 720 does not fit the
// desktop; no full-screen mode is offered.
TEST_F(ConfigSceneRun, ShowsTheSettingsFollowsTheVoicePageAndASizeChange) {
  // Written before the run, so the app starts with these values. The 12 after the lambda is the
  // screen mode, which the entry copy is compared with near the end.
  SaveDemoConfig(
      [](CConfigData& config) {
        config.m_GlobalValue[kGlobalStartUpDone] = 1;
        config.m_Config[kConfigStartWithLogo] = 1;
        config.m_Config[kConfigChosenScreenMode] = 12;
        config.m_Config[kConfigAspect43] = 1;
        // With the aspect flag at 1 this expects display button 9 checked; flag 0 with class 1
        // later expects button 5. Both fit 4 + 3 * flag + class.
        config.m_Config[kConfigSizeClass] = 2;
        // Zero checks the second button of the pair: 11 is expected checked and 10 normal.
        config.m_Config[kConfigEffects] = 0;
        config.m_Config[kConfigSkipReadOnly] = 1;
        config.m_Config[kConfigRightClick] = 2;
        config.m_Config[kConfigSwapDecideKeys] = 1;
        config.m_Config[kConfigVoicePreset] = 2;
        config.m_Config[kConfigTextSpeed] = 7;
        config.m_Config[kConfigWindowAlpha] = 100;
        config.m_Config[kConfigWaitSpeed] = 7;
      },
      12);
  vesk_test::TraceCapture trace;
  ProbeListener probe;
  // Pass numbers, with -1 for not seen yet. Only the first pass in each state is kept, so their
  // difference is the length of the slide.
  int opening = -1, open = -1;
  bool lockedWhileMoving = true;
  watch_ = [&](int n, CApp* app) {
    // Current is used instead of Config because Config gives null until the screen has settled,
    // and the observer should not miss those passes.
    CConfigScene* config = Current<CConfigScene>(app, SceneKind::kConfig);
    if (config == nullptr) return;
    const int state = config->GetVoicePageState();
    if (state == lay::kPageOpening && opening < 0) opening = n;
    if (state == lay::kPageOpen && open < 0) open = n;
    // Checked in both directions of the slide. One unlocked pass clears the flag for good, and it
    // is read after the page has closed.
    if ((state == lay::kPageOpening || state == lay::kPageClosing) && !config->GetMenuBar().m_Locked)
      lockedWhileMoving = false;
  };
  const std::vector<Step> steps = {
      {"the title's configuration", [](CApp* app) { return TitleMenu(app) != nullptr; },
       [](CApp* app) {
         // Set while the title still shows, so the values are in place when the configuration
         // screen sets up its buttons. Index 5 is the size of button 9, the current one, which is
         // why the screen mode buttons 1 and 3 are expected disabled.
         app->m_ConfigData.m_GlobalValue[kGlobalTooLarge] = 1;
         app->m_ConfigData.m_GlobalValue[kGlobalFullScreenSize + 5] = 0;
         const float s = Scale(app);
         // The fourth title entry: the rows are 46 apart from 363, and 20 more lands inside the
         // button. It is button 3 in the check after the return.
         ClickAt(app, At(580, s), At(363 + 46 * 3 + 20, s));
       }},
      {"the settings shown at 800 x 600", [](CApp* app) { return Config(app) != nullptr; },
       [&](CApp* app) {
         CConfigScene* config = Config(app);
         const float s = Scale(app);
         ASSERT_FLOAT_EQ(s, 0.625f);
         // The design's 720 rows take 450 of the 600 at this scale, which leaves 150 over. The
         // same question is answered no after the change to the other aspect.
         EXPECT_TRUE(config->GetParts().HasBand());
         // Places truncated from design pixels; hit rectangles the cell times s.
         const VeskGameSDK4th::GameBase::CButton& size = config->GetDisplayButton(9);
         EXPECT_EQ(size.GetPosition().x, At(430, s));
         EXPECT_EQ(size.GetPosition().y, At(208, s));
         EXPECT_EQ(size.GetHitRect().right - size.GetHitRect().left, At(104, s));
         EXPECT_EQ(config->GetStepButton(15).GetPosition().x, At(1052, s));
         // Checked looks from the configuration.
         struct Look {
           // Refers to the screen's own button, so the table is good only within this step. Sheet
           // and column need not follow the button's index: display buttons 10 and 11 are columns
           // 0 and 1 of the switch sheet.
           const VeskGameSDK4th::GameBase::CButton& button;
           int sheet, column, look;
         } looks[] = {
             {config->GetDisplayButton(0), pal::kConfigDisplay, 0, pal::kChecked},
             {config->GetDisplayButton(9), pal::kConfigDisplay, 9, pal::kChecked},
             {config->GetDisplayButton(8), pal::kConfigDisplay, 8, pal::kNormal},
             {config->GetDisplayButton(10), pal::kConfigSwitch, 0, pal::kNormal},
             {config->GetDisplayButton(11), pal::kConfigSwitch, 1, pal::kChecked},
             {config->GetControlButton(0), pal::kConfigControl, 0, pal::kChecked},
             {config->GetControlButton(1), pal::kConfigControl, 1, pal::kNormal},
             {config->GetControlButton(3), pal::kConfigControl, 3, pal::kChecked},
             {config->GetControlButton(8), pal::kConfigControl, 8, pal::kChecked},
             {config->GetVoiceButton(5), pal::kConfigPreset, 1, pal::kChecked},
             {config->GetVoiceButton(4), pal::kConfigPreset, 0, pal::kNormal},
             // Too large for the desktop; no full screen at this size.
             {config->GetDisplayButton(4), pal::kConfigDisplay, 4, pal::kDisabled},
             {config->GetDisplayButton(1), pal::kConfigDisplay, 1, pal::kDisabled},
             {config->GetDisplayButton(3), pal::kConfigDisplay, 3, pal::kDisabled},
         };
         for (const Look& l : looks)
           EXPECT_TRUE(Looks(l.button, l.sheet, l.column, l.look))
               << l.sheet << " " << l.column << " " << std::hex << Pixel(l.button.GetPosition().x + 3,
                                                                        l.button.GetPosition().y + 3);
         // The title's music plays: no music test over it.
         EXPECT_TRUE(app->m_BgmSound.IsPlay());
         EXPECT_TRUE(config->GetTestButton(0).IsDisable());
         EXPECT_FALSE(config->GetTestButton(1).IsDisable());
         // Knobs: text speed 7 and brightness 100; read-outs "7", "100" and the wait speed's "007".
         EXPECT_TRUE(Near(At(s, 88 - 6 + 28 + 6, 512 + 12), pal::kConfigKnob)) << std::hex << At(s, 116, 524);
         // The knob moves 4 design pixels for each unit here: 100 gives the 400 in the sum, as
         // text speed 7 gives 28 in the line before.
         EXPECT_TRUE(Near(At(s, 88 - 6 + 400 + 6, 315 + 12), pal::kConfigKnob));
         // Each digit cell has a colour of its own.
         auto digitAt = [&](int x, int y, int d) { return Near(At(s, x + 1, y + 1), pal::DataDigit(d)); };
         EXPECT_TRUE(digitAt(473, 490, 7));
         // No digit of any value may stand in the tens place, so this read-out has no leading
         // zeros, unlike the wait speed's below.
         for (int d = 0; d < 10; ++d) EXPECT_FALSE(digitAt(458, 490, d)) << d;
         EXPECT_TRUE(digitAt(443, 293, 1));
         EXPECT_TRUE(digitAt(435, 602, 0));
         EXPECT_TRUE(digitAt(459, 602, 0));
         EXPECT_TRUE(digitAt(474, 602, 7));
         // The pointer onto the last sound row.
         MoveTo(app, At(700, s), At(600, s));
       }},
      {"its explanation plays", [](CApp* app) { return Config(app) != nullptr; },
       [&](CApp* app) {
         CConfigScene* config = Config(app);
         // One row starts two images, 20 and 21. IsMoved still holds some passes after the state
         // has reached kEnd, so it tells that an image was started, not that it is in motion.
         EXPECT_TRUE(config->GetHelpImage(20).IsMoved());
         EXPECT_TRUE(config->GetHelpImage(21).IsMoved());
         EXPECT_FALSE(config->GetHelpImage(19).IsMoved());
         EXPECT_FALSE(config->GetHelpImage(0).IsMoved());
         // Changed in the live data, not through the screen. A later step expects the read-out
         // "200" and the knob at 400, 2 design pixels a unit.
         app->m_ConfigData.m_Config[kConfigWaitSpeed] = 200;
       }},
      {"shown, then switched off",
       [](CApp* app) {
         return Config(app) &&
                Config(app)->GetHelpImage(20).GetState() == VeskGameSDK4th::GameBase::CMotionTextureBase::kEnd;
       },
       [&](CApp* app) {
         const float s = Scale(app);
         EXPECT_TRUE(Near(At(s, 555 + 8, 407 + 2), pal::ConfigHelp(20))) << std::hex << At(s, 563, 409);
         EXPECT_TRUE(Near(At(s, 435 + 1, 603), pal::DataDigit(2)));
         EXPECT_TRUE(Near(At(s, 459 + 1, 603), pal::DataDigit(0)));
         EXPECT_TRUE(Near(At(s, 474 + 1, 603), pal::DataDigit(0)));
         EXPECT_TRUE(Near(At(s, 88 - 6 + 400 + 6, 624 + 12), pal::kConfigKnob));
         app->m_ConfigData.m_Config[kConfigShowHelp] = 0;
       }},
      {"not drawn while it still runs", [](CApp* app) { return Config(app) != nullptr; },
       [&](CApp* app) {
         CConfigScene* config = Config(app);
         const float s = Scale(app);
         // Switching the help off hides the image without resetting it, so both this and the
         // missing colour are needed to tell the two apart.
         EXPECT_TRUE(config->GetHelpImage(20).IsMoved());
         EXPECT_FALSE(Near(At(s, 555 + 8, 407 + 2), pal::ConfigHelp(20)));
         app->m_ConfigData.m_Config[kConfigShowHelp] = 1;
         config->OpenVoicePage();
       }},
      {"a right click while the page slides in", [](CApp* app) { return Config(app) != nullptr; },
       [&](CApp* app) {
         // This click has to be ignored: the next steps find the page fully open and the screen
         // not leaving.
         EXPECT_EQ(Config(app)->GetVoicePageState(), lay::kPageOpening);
         RightClick(app);
       }},
      {"the page open; a right click closes it",
       [](CApp* app) { return Config(app) && Config(app)->GetVoicePageState() == lay::kPageOpen; },
       [&](CApp* app) {
         CConfigScene* config = Config(app);
         EXPECT_EQ(open - opening, lay::kPageFrames);
         EXPECT_TRUE(config->GetMenuBar().m_Locked);
         EXPECT_FALSE(config->IsLeaving());
         // The characters' voices are on: their buttons checked and bright.
         const float s = Scale(app);
         const POINT c0 = lay::CharacterPosition(0);
         EXPECT_TRUE(Near(At(s, c0.x + 5, c0.y + 5), pal::ConfigCell(pal::kConfigCharacter, 0, pal::kChecked)))
             << std::hex << At(s, c0.x + 5, c0.y + 5);
         // The same click now closes only the page. It leaves the screen once the page is closed,
         // as the last click of this run does.
         RightClick(app);
       }},
      {"closed; a smaller window while the screen is open",
       [](CApp* app) { return Config(app) && Config(app)->GetVoicePageState() == lay::kPageClosed; },
       [&](CApp* app) {
         CConfigScene* config = Config(app);
         EXPECT_FALSE(config->GetMenuBar().m_Locked);
         EXPECT_FALSE(config->IsLeaving());
         EXPECT_TRUE(lockedWhileMoving);
         // Added before the size change, to show that a listener survives it.
         app->m_ConfigData.AddNotifyUpdateConfig(&probe);
         // Moves the live value away from the 7 of the entry copy; otherwise the later check could
         // not tell whether the copy was taken again.
         app->m_ConfigData.m_Config[kConfigTextSpeed] = 30;
         app->m_ConfigData.m_Config[kConfigAspect43] = 0;
         app->m_ConfigData.m_Config[kConfigSizeClass] = 1;
         app->m_RequestedScreenMode = 1;
       }},
      {"everything at s = 0.8", [](CApp* app) { return Client(app).cx == 1024 && Config(app) != nullptr; },
       [&](CApp* app) {
         CConfigScene* config = Config(app);
         const VeskGameSDK4th::GameBase::CButton& command = config->GetCommandButton(0);
         EXPECT_EQ(command.GetPosition().x, 588);
         EXPECT_EQ(command.GetPosition().y, 24);
         // Position plus truncated size: 588 + 88 is 676 for the right edge, and 24 + 38 (from
         // 38.4) is 62 for the bottom.
         EXPECT_EQ(command.GetHitRect().right, 588 + static_cast<int>(110 * 0.8f));
         EXPECT_EQ(command.GetHitRect().bottom, 24 + static_cast<int>(48 * 0.8f));
         EXPECT_TRUE(Looks(command, pal::kConfigCommand, 0, pal::kNormal));
         EXPECT_EQ(config->GetDisplayButton(5).GetPosition().x, static_cast<int>(323 * 0.8f));
         EXPECT_TRUE(Looks(config->GetDisplayButton(5), pal::kConfigDisplay, 5, pal::kChecked));
         EXPECT_FALSE(config->GetParts().HasBand());
         // The entry copy stays the one taken on entry; the screen and the probe still listen.
         EXPECT_EQ(config->GetConfigOnEntry().m_Config[kConfigTextSpeed], 7);
         EXPECT_EQ(config->GetConfigOnEntry().m_Config[kConfigScreenMode], 12);
         EXPECT_EQ(config->GetUndoScreenIndex(), -1);
         // Compared with a count taken just before, since the size change may have notified
         // already. Exactly one more also shows that the probe is registered once.
         const int before = probe.calls;
         app->ApplyConfigVolumes();
         EXPECT_EQ(probe.calls, before + 1);
         app->m_ConfigData.RemoveNotifyUpdateConfig(&probe);
         RightClick(app);
       }},
      {"back on the title with its buttons unchecked", [](CApp* app) { return TitleMenu(app) != nullptr; },
       [&](CApp* app) {
         CTitleScene* title = TitleMenu(app);
         EXPECT_FALSE(title->GetMainButton(3).IsCheck());
         EXPECT_EQ(app->m_ConfigData.m_Config[kConfigTitleReturn], 0);
       }},
  };
  // Has to be set before Play, which runs the whole walk.
  passLimit_ = 4000;
  Play(steps);
  NoFailureTraced(trace);
}

// In full screen every size the adapter does not offer is disabled, except
// the current one.
TEST_F(ConfigSceneRun, FullScreenDisablesTheSizesWithoutAMode) {
  // Mode 0 gives a client as wide as the design, so the click below needs no scaling.
  SaveDemoConfig(
      [](CConfigData& config) {
        config.m_GlobalValue[kGlobalStartUpDone] = 1;
        config.m_Config[kConfigStartWithLogo] = 1;
        config.m_Config[kConfigAspect43] = 0;
      },
      0);
  const std::vector<Step> steps = {
      {"the title's configuration", [](CApp* app) { return TitleMenu(app) != nullptr; },
       [](CApp* app) { ClickAt(app, 580, 363 + 46 * 3 + 20); }},
      {"reloaded as if at 32 bits", [](CApp* app) { return Config(app) != nullptr; },
       [&](CApp* app) {
         CConfigScene* config = Config(app);
         CConfigData& data = app->m_ConfigData;
         for (int i = 0; i < 6; ++i) {
           data.m_GlobalValue[static_cast<std::size_t>(20 + i)] = 0;
           // Odd sizes get a mode and even ones none, so buttons 5, 7 and 9 should be enabled and
           // 6 and 8 disabled. Size 0 has none either, but it is the current one and stays
           // enabled.
           data.m_GlobalValue[static_cast<std::size_t>(30 + i)] = i % 2;
         }
         data.m_GlobalValue[kGlobalFullScreenSize] = 0;
         // Holds only for the two calls below, which make the screen read its data again without a
         // real window change. It goes back to 0 at once, and the buttons keep the state set
         // during the reload.
         data.m_Config[kConfigDisplayMode] = 32;
         config->BeforeChangeWindow();
         config->AfterChangeWindowDone();
         data.m_Config[kConfigDisplayMode] = 0;
         EXPECT_FALSE(config->GetDisplayButton(4).IsDisable());  // the current size
         for (int i = 1; i < 6; ++i) EXPECT_EQ(config->GetDisplayButton(4 + i).IsDisable(), i % 2 == 0) << i;
         // The screen mode buttons stay enabled although the current size has no mode, unlike in
         // the windowed run above, where 1 and 3 are disabled.
         for (int b = 1; b <= 3; ++b) EXPECT_FALSE(config->GetDisplayButton(b).IsDisable()) << b;
       }},
  };
  Play(steps);
}

}  // namespace
}  // namespace screens_test
