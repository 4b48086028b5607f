// The configuration screen's options as a player clicks them in the demo:
// every group's values, the sliders, the sound tests, the commands and the
// window size, and the settings found on disk after the program ends.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/file/archive.h"
#include "demogen/demo_palette.h"
#include "platform/win32/window.h"
#include "screens/app_run_support.h"
#include "screens/config/config_layout.h"
#include "screens/config/config_scene.h"
#include "talk/config_slots.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
using enum VeskGameSDK4th::GameLibrary::GlobalSlot;

namespace screens_test {
namespace {

namespace pal = demo_palette;
namespace lay = config_layout;
using VeskGameSDK4th::GameBase::CButton;

// Plays the demo through a list of steps, each with a name, a condition to wait for and an action.
// Checks mostly sit in the action of the step after the click, so that the program has had passes
// in which to answer it.
class ConfigOptionsRun : public DemoRun {
 protected:
  using Step = WalkStep;

  void Play(const std::vector<Step>& steps) {
    // Each pass takes 735 samples, a sixtieth of a second at 44100 Hz, and replaces the mix before
    // it. Amplitude therefore hears only the latest pass.
    PlaySteps(steps, 3, [this](int, CApp*) { mix_ = audio_.Pump(735); });
  }

  // Null while there is no settled configuration screen. Steps that wait for Ready can use the
  // result in their action without a check.
  static CConfigScene* Config(CApp* app) { return SettledConfig(app); }
  static bool Ready(CApp* app) { return Config(app) != nullptr; }
  // The window's size relative to the 1280 wide design: 800 gives 0.625 and 1024 gives 0.8.
  static float Scale(CApp* app) { return static_cast<float>(Client(app).cx) / 1280.0f; }
  // Cuts to a whole pixel, as the expected positions in these tests do, so 580 at 0.625 becomes
  // 362.
  static int At(int design, float s) { return static_cast<int>(static_cast<float>(design) * s); }
  // A click inside a button, a little in from its top left corner.
  static void Press(CApp* app, const CButton& button) {
    // The position is read from the live button and is already scaled to the window, so the same
    // click works at every size.
    const POINT p = button.GetPosition();
    Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, p.x + 6, p.y + 6);
  }
  static void Key(CApp* app, WPARAM key) {
    platform::PostInputMessage(app->GetHWnd(), WM_KEYDOWN, key, 0);
    platform::PostInputMessage(app->GetHWnd(), WM_KEYUP, key, 0);
  }
  // A reference, so that steps can set a starting value directly as well as check one. A value set
  // this way does not pass through the screen's buttons, so none of their side effects happen.
  static int& Value(CApp* app, int i) { return app->m_ConfigData.m_Config[static_cast<std::size_t>(i)]; }
  // The amplitude of a frequency in the last pass's mix (left channel, 44100
  // Hz), windowed so that the title's music leaks little into it.
  double Amplitude(double hz) const { return ToneAmplitude(mix_, hz); }
  static void OpenConfig(CApp* app) {
    const float s = Scale(app);
    // The menu entry is found from the design: three rows of 46 below the first at 363, and 20
    // further in, is 521, which at 0.625 becomes 325.
    Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, At(580, s), At(363 + 46 * 3 + 20, s));
  }

  // The configuration the program saved as it ended.
  void ReadSavedConfig(CConfigData& config) {
    // Only useful once Play has returned, because the program writes the file as it ends. The
    // result goes out through a parameter since ASSERT_TRUE needs a function that returns void.
    VeskGameSDK4th::Base::File::CArchive saved(false);
    ASSERT_TRUE(saved.Load(folder_.Path() + "/home/VeskDemo/save/cfg.sav"));
    config.Serialize(saved);
  }

  std::vector<std::int16_t> mix_;
};

TEST_F(ConfigOptionsRun, EveryOptionChangesItsValueAtOnce) {
  // The settings are stored before the program starts. With the start-up marked as done, the steps
  // can wait straight for the title's menu.
  SaveDemoConfig(
      [](CConfigData& config) {
        config.m_GlobalValue[kGlobalStartUpDone] = 1;
        config.m_Config[kConfigStartWithLogo] = 1;
        config.m_Config[kConfigAspect43] = 0;
      },
      0);
  using Get = std::function<CButton&(CConfigScene*)>;
  // One click and what it has to leave behind. The button is a function and not a reference,
  // because no configuration screen exists while the table is built. The values are pairs of slot
  // and expected content, and `after` is the wait that follows the click.
  struct Case {
    std::string name;
    Get button;
    std::vector<std::pair<int, int>> values;
    int after = 3;
  };
  auto display = [](int i) { return Get([i](CConfigScene* c) -> CButton& { return c->GetDisplayButton(i); }); };
  auto control = [](int i) { return Get([i](CConfigScene* c) -> CButton& { return c->GetControlButton(i); }); };
  auto voice = [](int i) { return Get([i](CConfigScene* c) -> CButton& { return c->GetVoiceButton(i); }); };
  // Expects the same value in every slot from the first to the last, both included.
  auto all = [](int from, int to, int v) {
    std::vector<std::pair<int, int>> out;
    for (int i = from; i <= to; ++i) out.emplace_back(i, v);
    return out;
  };
  // Puts the lists one after another, so that a preset's expectations can be written as a few
  // ranges and single slots.
  auto join = [](std::vector<std::vector<std::pair<int, int>>> parts) {
    std::vector<std::pair<int, int>> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // After a display click mouse and keyboard stay silent for 30 frames.
  constexpr int kGuarded = CConfigScene::kInputGuardFrames + 4;
  // The order of the cases matters, since each starts from what the one before left. The second
  // click falls into the silence, so slot 1 has to stay 0 until the third. Clicking a chosen
  // preset again brings all voices back. Preset 2 keeps 105 to 110 on, so the shared voices 119
  // and 120, which depend only on voices in that range, stay at 100 while 112 falls to 0.
  const std::vector<Case> cases = {
      {"effects off", display(11), {{1, 0}}},
      {"effects on inside the silence", display(10), {{1, 0}}, 8},
      {"effects on", display(10), {{1, 1}}, kGuarded},
      {"waits off", display(13), {{2, 0}}, kGuarded},
      {"confirmations off", display(15), {{14, 0}}, kGuarded},
      {"explanations off", display(17), {{13, 0}}, kGuarded},
      {"explanations on", display(16), {{13, 1}}, kGuarded},
      {"skip read only", control(0), {{7, 1}}, kGuarded},
      {"skip all", control(1), {{7, 0}}},
      {"right click 2", control(3), {{11, 2}}},
      {"right click 1", control(4), {{11, 1}}},
      {"right click 3", control(5), {{11, 3}}},
      {"right click 4", control(6), {{11, 4}}},
      {"right click 0", control(2), {{11, 0}}},
      {"stop voice on advance off", voice(3), {{24, 0}}},
      {"stop voice on advance on", voice(2), {{24, 1}}},
      {"preset 1", voice(4), join({{{200, 1}, {21, 0}}, all(100, 111, 0), all(150, 161, 0), all(112, 120, 0)})},
      {"preset 1 again: all voices", voice(4),
       join({{{200, 0}, {21, 1}}, all(100, 111, 100), all(150, 161, 100), all(112, 120, 100)})},
      {"preset 2", voice(5),
       join({{{200, 2}, {21, 0}}, all(100, 104, 0), all(105, 110, 100), {{111, 0}}, all(150, 154, 0),
             all(155, 160, 100), {{161, 0}}, {{112, 0}, {119, 100}, {120, 100}}})},
      {"preset 2 again", voice(5), join({{{200, 0}, {21, 1}}, all(100, 111, 100), all(150, 161, 100)})},
      {"preset 3", voice(6),
       join({{{200, 3}, {21, 1}}, all(100, 104, 100), all(105, 110, 0), {{111, 100}}, all(155, 160, 0),
             {{112, 100}, {118, 100}, {119, 0}}})},
      {"preset 3 again", voice(6), join({{{200, 0}, {21, 1}}, all(100, 111, 100), all(150, 161, 100)})},
      {"voices off", voice(1), join({{{21, 0}}, all(150, 155, 0), all(100, 105, 100), all(156, 161, 100)})},
      {"voices on", voice(0), join({{{21, 1}, {200, 0}}, all(100, 105, 100), all(150, 155, 100)})},
  };

  std::vector<Step> steps = {
      {"the title's configuration", [](CApp* app) { return TitleMenu(app) != nullptr; }, OpenConfig},
  };
  // Each case becomes two steps, the click and then the check, with the case's own wait between
  // them.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    steps.push_back({"click: " + c.name, Ready, [c](CApp* app) { Press(app, c.button(Config(app))); }, c.after});
    steps.push_back({"values: " + c.name, Ready, [c](CApp* app) {
                       for (auto [slot, value] : c.values) EXPECT_EQ(Value(app, slot), value) << slot;
                     }});
  }
  // The voice page's character switches.
  steps.push_back({"open the voice page", Ready, [](CApp* app) { Press(app, Config(app)->GetVoiceButton(7)); }});
  // Waits for the page to be fully open, not just for the screen, before it looks for a
  // character's button.
  steps.push_back({"character 3 off",
                   [](CApp* app) { return Config(app) && Config(app)->GetVoicePageState() == lay::kPageOpen; },
                   [](CApp* app) {
                     // Pretends that preset 2 is chosen, so the next step can see that switching a
                     // single character clears the choice back to 0.
                     Value(app, 200) = 2;
                     Press(app, Config(app)->GetCharacterButton(3));
                   }});
  // Character 3 owns slots 103 and 153. The shared voices that include it, 113, 114, 115 and 118,
  // go silent with it, while the others listed stay at 100. Slot 21 stays 1 because other voices
  // are still on.
  steps.push_back({"its values", Ready, [](CApp* app) {
                     for (auto [slot, value] : std::vector<std::pair<int, int>>{
                              {103, 0}, {153, 0}, {200, 0}, {21, 1}, {113, 0}, {114, 0}, {115, 0}, {118, 0},
                              {112, 100}, {116, 100}, {117, 100}, {119, 100}})
                       EXPECT_EQ(Value(app, slot), value) << slot;
                     EXPECT_FALSE(Config(app)->GetCharacterButton(3).IsCheck());
                     Press(app, Config(app)->GetCharacterButton(3));
                   }});
  // Switching the character on again also restores shared voice 118, since all its members are on
  // once more.
  steps.push_back({"on again; close", Ready, [](CApp* app) {
                     EXPECT_EQ(Value(app, 103), 100);
                     EXPECT_EQ(Value(app, 118), 100);
                     Press(app, Config(app)->GetVoicePageCloseButton());
                   }});
  // Sliders: paging at the ends, the step buttons at their ends, a drag.
  steps.push_back({"page up from 95",
                   [](CApp* app) { return Config(app) && Config(app)->GetVoicePageState() == lay::kPageClosed; },
                   [](CApp* app) {
                     Value(app, 4) = 95;
                     // At 95 the knob covers 462 to 474, so this click at 476 lands just to its
                     // right and pages up. The coordinates here are design pixels without scaling,
                     // so they hold only at the full 1280 wide size.
                     Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 88 - 6 + 95 * 4 + 14, 524);
                   }});
  steps.push_back({"page down from 5", Ready, [](CApp* app) {
                     EXPECT_EQ(Value(app, 4), 100);
                     // At 5 the knob starts at 88 - 6 + 20 = 102, so the click at 89 is left of it
                     // and pages down to 0.
                     Value(app, 4) = 5;
                     Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 89, 524);
                   }});
  steps.push_back({"minus at 0", Ready, [](CApp* app) {
                     EXPECT_EQ(Value(app, 4), 0);
                     // The value is already at its lowest, so the next step has to find 0 again
                     // and not -1.
                     Press(app, Config(app)->GetStepButton(2));
                   }});
  steps.push_back({"plus at the top", Ready, [](CApp* app) {
                     EXPECT_EQ(Value(app, 4), 0);
                     Value(app, 12) = 200;
                     // Step button 7 raises slot 12, which is already at its top of 200. The next
                     // step checks that it did not go beyond.
                     Press(app, Config(app)->GetStepButton(7));
                   }});
  steps.push_back({"minus below the top", Ready, [](CApp* app) {
                     EXPECT_EQ(Value(app, 12), 200);
                     // Away from the ends a step button moves the value by exactly one, from 200
                     // to 199.
                     Press(app, Config(app)->GetStepButton(6));
                   }});
  steps.push_back({"press the wait speed's knob", Ready, [](CApp* app) {
                     EXPECT_EQ(Value(app, 12), 199);
                     Value(app, 12) = 100;
                     // The wait speed has two pixels a value, so at 100 the knob starts at 282.
                     // Adding half its width puts the pointer on its middle, 288.
                     const int x = 88 - 6 + 100 * 2 + 6;
                     platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(x, 636));
                     platform::PostInputMessage(app->GetHWnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 636));
                   }});
  steps.push_back({"drag it past the right end", Ready, [](CApp* app) {
                     EXPECT_TRUE(Config(app)->IsDragging());
                     EXPECT_EQ(Config(app)->GetDragSlider(), lay::kWaitSpeedSlider);
                     // The pointer leaves the slider's row as well as its right end at 488. The
                     // drag has to go on regardless of the height and stop at 200.
                     platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(700, 400));
                   }});
  steps.push_back({"let go", Ready, [](CApp* app) {
                     EXPECT_EQ(Value(app, 12), 200);
                     // The button is released at the same point, so letting go adds no movement of
                     // its own to the value checked.
                     platform::PostInputMessage(app->GetHWnd(), WM_LBUTTONUP, 0, MAKELPARAM(700, 400));
                   }});
  // Ends the drag and reads the three digits of 200 from the picture itself, so the drawing is
  // checked and not only the stored value.
  steps.push_back({"reads 200", Ready, [this](CApp* app) {
                     EXPECT_FALSE(Config(app)->IsDragging());
                     EXPECT_TRUE(Near(Pixel(435 + 1, 603), pal::DataDigit(2)));
                     EXPECT_TRUE(Near(Pixel(459 + 1, 603), pal::DataDigit(0)));
                     EXPECT_TRUE(Near(Pixel(474 + 1, 603), pal::DataDigit(0)));
                     // The effect test's tone (1568 Hz) is not heard yet.
                     EXPECT_LT(Amplitude(1568.0), 30.0);
                     Press(app, Config(app)->GetTestButton(1));
                   }});
  // A sound's level is ten times its setting. The tone is also measured in the mix, where over 150
  // counts as playing and under 30 as silent, with a gap left for the music.
  steps.push_back({"the effect test plays at the effect volume", Ready, [this](CApp* app) {
                     CConfigScene* config = Config(app);
                     EXPECT_TRUE(config->GetTestButton(1).IsCheck());
                     EXPECT_TRUE(config->GetTestSound(1).IsPlay());
                     EXPECT_EQ(config->GetTestSound(1).GetVolumeLevel(), Value(app, 9) * 10);
                     EXPECT_GT(Amplitude(1568.0), 150.0);
                     // The slider moves it at once.
                     Press(app, config->GetStepButton(10));
                   }});
  steps.push_back({"silent at volume 0", Ready, [](CApp* app) {
                     EXPECT_EQ(Config(app)->GetTestSound(1).GetVolumeLevel(), Value(app, 9) * 10);
                     // The slot is set directly, so the volumes have to be applied by hand. The
                     // step button pressed before did that by itself, as the check above shows.
                     Value(app, 9) = 0;
                     app->ApplyConfigVolumes();
                   }});
  // The test sound is silent at volume 0 but has not stopped. The step after this one hears it
  // again without another press of its button.
  steps.push_back({"heard again at 60", Ready, [this](CApp* app) {
                     EXPECT_EQ(Config(app)->GetTestSound(1).GetVolumeLevel(), 0);
                     EXPECT_LT(Amplitude(1568.0), 30.0);
                     Value(app, 9) = 60;
                     app->ApplyConfigVolumes();
                   }});
  steps.push_back({"the voice test too", Ready, [this](CApp* app) {
                     CConfigScene* config = Config(app);
                     // 60 in the setting gives the level 600. The voice test starts while this one
                     // still plays, so both tones are in the mix together.
                     EXPECT_EQ(config->GetTestSound(1).GetVolumeLevel(), 600);
                     EXPECT_GT(Amplitude(1568.0), 150.0);
                     Press(app, config->GetTestButton(2));
                   }});
  steps.push_back({"unchecking stops one", Ready, [this](CApp* app) {
                     CConfigScene* config = Config(app);
                     EXPECT_TRUE(config->GetTestSound(2).IsPlay());
                     EXPECT_GT(Amplitude(587.0), 150.0);
                     // Pressing a checked test button stops its own sound only. The next step
                     // finds test 1 silent and test 2 still playing.
                     Press(app, config->GetTestButton(1));
                   }});
  steps.push_back({"back stops the rest", Ready, [this](CApp* app) {
                     CConfigScene* config = Config(app);
                     EXPECT_FALSE(config->GetTestSound(1).IsPlay());
                     EXPECT_LT(Amplitude(1568.0), 30.0);
                     EXPECT_TRUE(config->GetTestSound(2).IsPlay());
                     Press(app, config->GetCommandButton(lay::kBack));
                   }});
  steps.push_back({"leaving, silent",
                   [](CApp* app) {
                     CConfigScene* config = Current<CConfigScene>(app, SceneKind::kConfig);
                     // Catches the screen while it is on its way out, so the sounds are seen to
                     // stop at once and not only when the title has taken over.
                     return config && config->IsLeaving();
                   },
                   [](CApp* app) {
                     CConfigScene* config = Current<CConfigScene>(app, SceneKind::kConfig);
                     for (int i = 0; i < lay::kTestCount; ++i) {
                       EXPECT_FALSE(config->GetTestSound(i).IsPlay()) << i;
                       EXPECT_FALSE(config->GetTestButton(i).IsCheck()) << i;
                     }
                   },
                   1});
  steps.push_back({"the title", [](CApp* app) { return TitleMenu(app) != nullptr; }, [](CApp*) {}});
  passLimit_ = 8000;
  Play(steps);

  // Written by the program as it ended.
  CConfigData saved;
  // The file has to hold what the steps left last: 200 from the drag past the end, 0 from the last
  // right click case, and 1 from the case that turned the stopping of voices on again.
  ReadSavedConfig(saved);
  EXPECT_EQ(saved.m_Config[kConfigWaitSpeed], 200);
  EXPECT_EQ(saved.m_Config[kConfigRightClick], 0);
  EXPECT_EQ(saved.m_Config[kConfigStopVoiceOnErase], 1);
}

// At 800 x 600: a size click rebuilds the window at once, undo brings the
// size of the entry back, default asks for the start-up size even when it is
// the current one; the key layout swaps decide and cancel.
// A size chosen in full screen keeps full screen at the new size, both ways,
// though the desktop, answering the window's own hide and show, reports the
// focus lost and, a little later, back. The buttons then follow the
// full-screen list: sizes it lacks stay off. A loss the desktop does not take
// back still leaves full screen, and the game stays inactive until the
// desktop gives it the focus back.
TEST_F(ConfigOptionsRun, ASizeChosenInFullScreenStaysFullScreen) {
  // Starts in a window with mode 12, the 800 x 600 size, so the first change under test is the one
  // to full screen.
  SaveDemoConfig(
      [](CConfigData& config) {
        config.m_GlobalValue[kGlobalStartUpDone] = 1;
        config.m_Config[kConfigStartWithLogo] = 1;
        config.m_Config[kConfigChosenScreenMode] = 12;
        config.m_Config[kConfigAspect43] = 1;
        config.m_Config[kConfigSizeClass] = 2;
      },
      12);
  constexpr int kGuarded = CConfigScene::kInputGuardFrames + 4;
  // Full screen at 32 bits with `mode`, only the sizes of the full-screen
  // list (1024 x 768 and 800 x 600, buttons 8 and 9) open, the current checked.
  auto fullScreenAt = [](CApp* app, int mode, int checked) {
    // In full screen slot 0 holds 32, while the chosen size stays separately in slot 50. Buttons 4
    // to 9 stand for sizes 0 to 5, so 4 to 7 have to be disabled and exactly one of 8 and 9
    // checked.
    CConfigScene* config = Config(app);
    EXPECT_TRUE(app->IsFullScreen());
    EXPECT_EQ(app->GetScreenMode(), 32);
    EXPECT_EQ(Value(app, 0), 32);
    EXPECT_EQ(Value(app, 50), mode);
    EXPECT_TRUE(config->GetDisplayButton(1).IsCheck());
    EXPECT_FALSE(config->GetDisplayButton(0).IsCheck());
    for (int b = 4; b <= 9; ++b) {
      SCOPED_TRACE(b);
      EXPECT_EQ(config->GetDisplayButton(b).IsDisable(), b < 8);
      if (b >= 8) {
        EXPECT_EQ(config->GetDisplayButton(b).IsCheck(), b == checked);
      }
    }
  };
  auto loseFocus = [](CApp* app) { platform::SimulateDesktopFocus(app->GetHWnd(), false); };
  auto regainFocus = [](CApp* app) { platform::SimulateDesktopFocus(app->GetHWnd(), true); };
  // Waits for the new width, a settled screen and an active window together. The width alone could
  // be right while the focus is still lost.
  auto settled = [](int width) {
    return [width](CApp* app) { return Client(app).cx == width && Ready(app) && GetActiveWindow() == app->GetHWnd(); };
  };
  const std::vector<Step> steps = {
      {"the title's configuration", [](CApp* app) { return TitleMenu(app) != nullptr; },
       [](CApp* app) {
         // A display whose full-screen list holds 1024 x 768 and 800 x 600 only.
         for (int i = 0; i < 6; ++i) {
           app->m_ConfigData.m_GlobalValue[static_cast<std::size_t>(20 + i)] = 0;
           // Only sizes 4 and 5 are opened, the ones behind buttons 8 and 9. The slots are set
           // before the configuration screen is opened.
           app->m_ConfigData.m_GlobalValue[static_cast<std::size_t>(30 + i)] = i >= 4 ? 1 : 0;
         }
         OpenConfig(app);
       }},
      {"full screen", Ready, [](CApp* app) { Press(app, Config(app)->GetDisplayButton(1)); }},
      {"1024 x 768", [](CApp* app) { return Ready(app) && app->IsFullScreen(); },
       [&](CApp* app) {
         // Full screen was entered without a change of size, so the mode is still 12 and button 9
         // is the checked one.
         fullScreenAt(app, 12, 9);
         Press(app, Config(app)->GetDisplayButton(8));
       },
       kGuarded},
      {"the desktop's late loss", [](CApp* app) { return Client(app).cx == 1024; }, loseFocus, 1},
      {"and its gain", [](CApp*) { return true; }, regainFocus, 5},
      {"still full screen; 800 x 600", settled(1024),
       [&](CApp* app) {
         // Mode 11 is 1024 x 768. That full screen still holds here, after the loss and the gain,
         // is the point of the test.
         fullScreenAt(app, 11, 8);
         Press(app, Config(app)->GetDisplayButton(9));
       },
       40},
      {"the desktop's late loss", [](CApp* app) { return Client(app).cx == 800; }, loseFocus, 1},
      {"and its gain", [](CApp*) { return true; }, regainFocus, 5},
      {"still full screen; a loss for good", settled(800),
       [&](CApp* app) {
         fullScreenAt(app, 12, 9);
         // This time no gain follows, so the next steps expect a window with slot 0 back at 0 and
         // no active window until the focus is given back.
         loseFocus(app);
       },
       40},
      {"windowed", [](CApp* app) { return !app->IsFullScreen() && Value(app, 0) == 0; }, [](CApp*) {}, 1, 10},
      {"held until the desktop gives the focus back", [](CApp*) { return GetActiveWindow() == nullptr; },
       regainFocus, 30},
      {"active again, windowed", [](CApp* app) { return GetActiveWindow() == app->GetHWnd(); },
       [](CApp* app) { EXPECT_FALSE(app->IsFullScreen()); }, 1, 10},
  };
  passLimit_ = 6000;
  Play(steps);
}

TEST_F(ConfigOptionsRun, SizesUndoDefaultAndTheKeyLayout) {
  SaveDemoConfig(
      [](CConfigData& config) {
        config.m_GlobalValue[kGlobalStartUpDone] = 1;
        // Size 5 is mode 12, the size the program also starts with. The default command therefore
        // asks for the size already in use.
        config.m_GlobalValue[kGlobalStartUpSize] = 5;
        config.m_Config[kConfigStartWithLogo] = 1;
        config.m_Config[kConfigChosenScreenMode] = 12;
        config.m_Config[kConfigAspect43] = 1;
        config.m_Config[kConfigSizeClass] = 2;
        config.m_Config[kConfigTextSpeed] = 33;
      },
      12);
  // Remembers how often the screen had loaded before the default command. The width stays 800, so
  // only a higher count shows that the screen was built anew.
  int loadsBefore = 0;
  // Clicks wait out the silence after a size or command click.
  constexpr int kGuarded = CConfigScene::kInputGuardFrames + 4;
  const std::vector<Step> steps = {
      {"the title's configuration", [](CApp* app) { return TitleMenu(app) != nullptr; }, OpenConfig},
      {"1024 x 576", Ready,
       [](CApp* app) {
         EXPECT_FLOAT_EQ(Scale(app), 0.625f);
         // Clears the mark for size 1, so that button 5 is open whatever display the test runs on.
         app->m_ConfigData.m_GlobalValue[kGlobalTooLarge + 1] = 0;
         Press(app, Config(app)->GetDisplayButton(5));
       }},
      {"rebuilt at s = 0.8; undo", [](CApp* app) { return Client(app).cx == 1024 && Ready(app); },
       [](CApp* app) {
         CConfigScene* config = Config(app);
         EXPECT_EQ(Client(app).cy, 576);
         // Slot 50 now holds mode 1 in place of 12. These are the values that undo has to take
         // back along with the window's size.
         EXPECT_EQ(Value(app, 50), 1);
         EXPECT_EQ(Value(app, 51), 1);
         EXPECT_EQ(Value(app, 52), 0);
         EXPECT_EQ(Value(app, 53), 1);
         // The button has moved with the new scale: 323 * 0.8 = 258.4, cut to 258.
         EXPECT_EQ(config->GetDisplayButton(5).GetPosition().x, static_cast<int>(323 * 0.8f));
         EXPECT_TRUE(config->GetDisplayButton(5).IsCheck());
         // Changed so that undo has an ordinary setting to restore too. The next step expects 33,
         // the text speed saved before the start.
         Value(app, 4) = 80;
         Press(app, config->GetCommandButton(lay::kUndo));
       },
       kGuarded},
      {"800 x 600 again; default", [](CApp* app) { return Client(app).cx == 800 && Ready(app); },
       [&](CApp* app) {
         CConfigScene* config = Config(app);
         // Undo has brought back both the size and the setting as they were when the screen was
         // opened.
         EXPECT_EQ(Value(app, 50), 12);
         EXPECT_EQ(Value(app, 4), 33);
         EXPECT_TRUE(config->GetDisplayButton(9).IsCheck());
         // Set to 80 again so that default has something to change. It has to give 50, not the 33
         // that undo gave.
         Value(app, 4) = 80;
         // Has to be read before the press, or the rebuild could already be counted and the next
         // step would wait in vain.
         loadsBefore = config->GetLoadCount();
         Press(app, config->GetCommandButton(lay::kDefault));
       },
       kGuarded},
      {"the same size, built anew; key layout 1",
       [&](CApp* app) { return Ready(app) && Config(app)->GetLoadCount() > loadsBefore; },
       [](CApp* app) {
         EXPECT_EQ(Client(app).cx, 800);
         EXPECT_EQ(Value(app, 50), 12);
         EXPECT_EQ(Value(app, 4), 50);
         EXPECT_EQ(Value(app, 0), 0);
         Press(app, Config(app)->GetControlButton(8));
       },
       kGuarded},
      {"return decides", Ready,
       [](CApp* app) {
         EXPECT_EQ(Value(app, 20), 1);
         // Slot 7 has to be 0 here, so that the 1 found in the next step can only come from the
         // return key.
         EXPECT_EQ(Value(app, 7), 0);
         const POINT p = Config(app)->GetControlButton(0).GetPosition();
         // The pointer is put over the first control button beforehand, because the key decides on
         // what lies under it.
         platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x + 6, p.y + 6));
         Key(app, 0x0D);
       }},
      {"space cancels", Ready,
       [](CApp* app) {
         EXPECT_EQ(Value(app, 7), 1);
         // Space now cancels, which leaves the configuration. The last step sees it by the title's
         // menu coming back.
         Key(app, 0x20);
       }},
      {"left for the title", [](CApp* app) { return TitleMenu(app) != nullptr; }, [](CApp*) {}},
  };
  passLimit_ = 6000;
  Play(steps);
  CConfigData saved;
  ReadSavedConfig(saved);
  // The swapped keys and the mode reached the file, so the choice made after the default command
  // was kept.
  EXPECT_EQ(saved.m_Config[kConfigSwapDecideKeys], 1);
  EXPECT_EQ(saved.m_Config[kConfigScreenMode], 12);
}

}  // namespace
}  // namespace screens_test
