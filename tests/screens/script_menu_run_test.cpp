// The demo's title menu drawn by its scene script, reached in tool mode:
// its pictures, looks and music, START through a talk call and a jump, CONFIG
// and back, and Title on the message window leading to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "demogen/demo_palette.h"
#include "gamebase/scene_task_control.h"
#include "screens/app_run_support.h"
#include "scriptframe/execute_script_scene.h"
#include "scriptframe/game_frame_with_script.h"
#include "scriptframe/game_script.h"
#include "talk/config_slots.h"
#include "talk/talk_manager.h"
#include "talk/talk_message_manager.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace {

using namespace screens_test;

// The demo's title menu, drawn by its scene script: the script scene while
// it is current, its script task and the places of its pictures.
class ScriptMenuRun : public ToolRun {
 protected:
  using CGameScript = VeskGameSDK4th::GameFrameWithScript::CGameScript;
  static constexpr int kStart = 0, kConfig = 1;
  static constexpr int kFirstButton = 10, kCells = 20;

  // The title script's task once its menu is loaded and no scene change runs.
  static CGameScript* Menu(CApp* app) {
    namespace Kind = VeskGameSDK4th::GameFrameWithScript::FrameSceneKind;
    CGameFrameWithScript* frame = Frame(app);
    if (frame == nullptr || frame->IsTransition()) return nullptr;
    auto* control = frame->GetSceneTaskControl();
    if (!control->HasCurrentScene() || control->GetCurrentScene() != Kind::kNormal) return nullptr;
    auto* scene = dynamic_cast<VeskGameSDK4th::GameFrameWithScript::CExecuteScriptScene*>(
        control->GetTaskControl().GetTask(Kind::kNormal));
    if (scene == nullptr || scene->GetScript().m_ButtonSpritePool.Find(kFirstButton + 6) == nullptr) return nullptr;
    return &scene->GetScript();
  }
  // The middle of menu button i, and a point of its upper part, where the
  // look's fill shows without the label.
  static POINT ButtonMiddle(int i) { return POINT{400, 180 + 56 * i}; }
  static POINT ButtonFill(int i) { return POINT{330, 165 + 56 * i}; }
  bool ButtonLooks(int i, int look) const {
    const POINT fill = ButtonFill(i);
    return Near(Pixel(fill.x, fill.y), demo_palette::ScriptTitleButton(i, look));
  }
  // How many of nine points show the labelled background (the particles may
  // cross a few of them).
  int BackgroundPoints() const {
    int n = 0;
    for (int y : {120, 300, 560})
      for (int x : {20, 200, 560}) n += Near(Pixel(x, y), demo_palette::kScriptTitleBackground);
    return n;
  }
  static void PointAt(CApp* app, POINT p) {
    platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
  }
  static void ClickAt(CApp* app, POINT p) { Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, p.x, p.y); }
  // START, pointed at a few passes before: true when it shows its pointed
  // look; then the click on it.
  bool ClickStartOnceOver(CApp* app) {
    const bool over = ButtonLooks(kStart, demo_palette::kOver);
    ClickAt(app, ButtonMiddle(kStart));
    return over;
  }
  // "TOOL 2", which START calls: true when its background shows; a click
  // clear of the menu ends its message.
  bool EndToolTwo(CApp* app) {
    const bool shown = Near(Pixel(12, 300), kTool2Colour);
    Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 20, 580);
    return shown;
  }
  // The first step of a walk to the menu: once the tool's first script
  // waits, `before` runs and the title script starts.
  WalkStep EnterTitle(std::function<void(CApp*)> before = nullptr) {
    return {"the first script waits; the title", [](CApp* app) { return !WaitingScript(app).empty(); },
            [this, before](CApp* app) {
              if (before) before(app);
              titleAt_ = WalkPass();
              // The pointer starts clear of the menu, wherever an earlier run left it.
              platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(20, 580));
              Frame(app)->JumpClearTitleScene();
            }};
  }
  int titleAt_ = -1;
};

// The first START plays "TOOL 2" through a talk call; when that ends the
// script starts again, and the second START jumps, through the clearing
// scene, to the entry script, which plays its episode.
TEST_F(ScriptMenuRun, StartCallsTheSecondToolScriptThenJumpsToTheEntryScript) {
  passLimit_ = 5000;
  int menuAt = -1;
  bool sawTool2 = false;
  std::string entry;
  const auto onMenu = [](CApp* app) { return !Frame(app)->IsTransition() && Menu(app) != nullptr; };
  const auto waitingOn = [](const char* script) {
    return [script](CApp* app) { return !Frame(app)->IsTransition() && WaitingScript(app) == script; };
  };
  const auto clickStart = [](CApp* app) { ClickAt(app, ButtonMiddle(kStart)); };
  const std::vector<WalkStep> steps = {
      EnterTitle(),
      {"the menu; START", onMenu,
       [&](CApp* app) {
         menuAt = WalkPass();
         clickStart(app);
       }},
      {"TOOL 2; its end", waitingOn("scr\\tool_02.txt"), [&](CApp* app) { sawTool2 = EndToolTwo(app); }},
      {"the menu again; START", onMenu, clickStart},
      {"the entry script", waitingOn("scr\\ep_08_00_13.txt"),
       [&](CApp* app) { entry = Frame(app)->GetScriptFilename(); }},
  };
  EXPECT_TRUE(PlayToolSteps(steps, {"scr\\tool_01.txt"}, [this](int, CApp*) { audio_.Pump(735); }, 3));
  EXPECT_EQ(exitCode_, 0);
  EXPECT_GE(menuAt - titleAt_, 70);
  EXPECT_TRUE(sawTool2);
  EXPECT_EQ(entry, "scene\\start.txt");
}

// The menu as a player meets it: the labelled background, cell "1" then "2"
// of the stepping picture, START in its normal look and in its pointer-over
// look, the music looping at the configuration's music volume (heard on the
// pumped audio); START shows "TOOL 2" and the menu comes back after it;
// CONFIG opens the configuration screen, whose OK comes back to the menu.
TEST_F(ScriptMenuRun, TheMenuIsDrawnPlaysItsMusicAndReachesItsScreens) {
  namespace pal = demo_palette;
  namespace Kind = VeskGameSDK4th::GameFrameWithScript::FrameSceneKind;
  int background = 0, loudest = 0, cellChanged = 0;
  std::vector<int> cells;
  bool cellsDrawn = true, startNormal = false, startOver = false, musicPlays = false;
  int musicLevel = -1, musicConfig = -1;
  std::uint32_t startPixel = 0;
  std::vector<std::int16_t> mixed;
  const auto onMenu = [](CApp* app) { return Menu(app) != nullptr; };
  const auto now = [](CApp*) { return true; };
  const std::vector<WalkStep> steps = {
      EnterTitle([](CApp* app) {
        // A music volume of its own, so that the level shows it.
        Frame(app)->m_ConfigData.m_Config[kConfigMusicVolume] = 60;
        Frame(app)->ApplyConfig();
      }),
      {"the menu", onMenu, [](CApp*) {}},
      {"its first look and music; cell 2; point at START",
       [&](CApp* app) {
         if (PassesSinceStep() == 3) {
           background += BackgroundPoints();
           const POINT fill = ButtonFill(kStart);
           startPixel = Pixel(fill.x, fill.y);
           startNormal = Near(startPixel, pal::ScriptTitleButton(kStart, pal::kNormal));
           auto* music = Menu(app)->m_SoundPool.Find(CGameScript::SoundKey(0));
           musicPlays = music != nullptr && music->m_Sound.IsPlay() && music->m_Sound.IsLoop();
           musicLevel = music ? music->m_Sound.GetVolumeLevel() : -1;
           musicConfig = Frame(app)->m_ConfigData.m_Config[kConfigMusicVolume];
         }
         for (std::int16_t sample : mixed) loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
         return cells.size() >= 2;
       },
       [](CApp* app) { PointAt(app, ButtonMiddle(kStart)); }, 3, 60},
      {"START once over", now, [&](CApp* app) { startOver = ClickStartOnceOver(app); }, 3},
      {"TOOL 2; its end", [](CApp* app) { return WaitingScript(app) == "scr\\tool_02.txt"; },
       [&](CApp* app) {
         const std::uint32_t shown = Pixel(12, 300);
         EXPECT_TRUE(EndToolTwo(app)) << std::hex << shown;
       },
       1, 300},
      {"the menu again; CONFIG", onMenu,
       [&](CApp* app) {
         const POINT fill = ButtonFill(kConfig);
         EXPECT_TRUE(ButtonLooks(kConfig, pal::kNormal)) << std::hex << Pixel(fill.x, fill.y);
         ClickAt(app, ButtonMiddle(kConfig));
       },
       3, 300},
      {"the configuration screen; OK",
       [](CApp* app) {
         return !Frame(app)->IsTransition() && Frame(app)->GetSceneTaskControl()->GetCurrentScene() == Kind::kConfig;
       },
       [](CApp* app) { Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 726, 561); }, 5, 300},
      {"the menu again", onMenu, [](CApp*) {}, 1, 300},
  };
  EXPECT_TRUE(PlayToolSteps(steps, {"scr\\tool_01.txt"}, [&](int n, CApp* app) {
    mixed = audio_.Pump(735);
    CGameScript* menu = Menu(app);
    if (menu == nullptr) return;
    auto* cell = menu->m_DivideSpritePool.Find(kCells);
    if (cell != nullptr && (cells.empty() || cells.back() != cell->m_NumX)) {
      cells.push_back(cell->m_NumX);
      cellChanged = n;
    }
    // The frame on screen shows the cell of the pass before.
    if (cell != nullptr && n > cellChanged + 1 && PassesSinceStep() > 2)
      cellsDrawn = cellsDrawn && Near(Pixel(720, 30), pal::kScriptTitleCells[cell->m_NumX & 3]);
  }));
  EXPECT_GE(background, 6);
  ASSERT_GE(cells.size(), 2u);
  EXPECT_EQ(cells[0], 0);
  EXPECT_EQ(cells[1], 1);
  EXPECT_TRUE(cellsDrawn);
  EXPECT_TRUE(startNormal) << std::hex << startPixel;
  EXPECT_TRUE(startOver);
  EXPECT_TRUE(musicPlays);
  EXPECT_EQ(musicConfig, 60);
  EXPECT_EQ(musicLevel, 600);
  EXPECT_GT(loudest, 500);
}

// Title on the message window asks in the question box; yes clears the game:
// 70 black frames, then the title script draws its menu (background, the
// stepping picture's cell, START), the pointer over START changes its look,
// a click plays "TOOL 2" in the talk scene, and its end returns to the menu.
TEST_F(ScriptMenuRun, TitleAndYesOnTheMessageWindowLeadToTheScriptMenu) {
  namespace pal = demo_palette;
  namespace Kind = VeskGameSDK4th::GameFrameWithScript::FrameSceneKind;
  using VeskGameSDK4th::GameLibrary::CTalkMessageManager;
  int yesAt = -1, inClearScene = 0, menuAt = -1, background = 0;
  bool sawPlate = false, sawBlack = false, cellDrawn = false, startNormal = false, startOver = false, sawTool2 = false;
  bool backOnMenu = false;
  const auto now = [](CApp*) { return true; };
  passLimit_ = 4000;
  const std::vector<WalkStep> steps = {
      {"the first message", [](CApp* app) { return !WaitingScript(app).empty(); }, [](CApp*) {}},
      PressWindowButton("Title on the message window", CTalkMessageManager::kTitle, 120),
      {"asked; yes", now,
       [&](CApp* app) {
         // The title question's plate row, then yes.
         sawPlate = Near(Pixel(210, 212), pal::kFrameMsgBoxPlate[1]);
         Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 300, 328);
         yesAt = WalkPass();
       },
       30},
      {"black; the menu",
       [&](CApp* app) {
         // The pointer rests clear of the menu.
         if (WalkPass() == yesAt + 5) platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(20, 580));
         if (Menu(app) != nullptr) return true;
         if (Frame(app)->GetSceneTaskControl()->GetCurrentScene() == Kind::kClearJumpTitle && ++inClearScene == 60)
           sawBlack = Pixel(12, 300) == 0 && Pixel(400, 590) == 0;
         return false;
       },
       [&](CApp*) { menuAt = WalkPass(); }, 1, 300},
      {"its look; point at START", now,
       [&](CApp* app) {
         background += BackgroundPoints();
         auto* cell = Menu(app)->m_DivideSpritePool.Find(kCells);
         cellDrawn = cell != nullptr && Near(Pixel(720, 30), pal::kScriptTitleCells[cell->m_NumX & 3]);
         startNormal = ButtonLooks(kStart, pal::kNormal);
         PointAt(app, ButtonMiddle(kStart));
       },
       3},
      {"START once over", now, [&](CApp* app) { startOver = ClickStartOnceOver(app); }, 3},
      {"TOOL 2; its end", [](CApp* app) { return WaitingScript(app) == "scr\\tool_02.txt"; },
       [&](CApp* app) { sawTool2 = EndToolTwo(app); }, 1, 300},
      // The talk scene's end brings the menu back.
      {"the menu again", [](CApp* app) { return Menu(app) != nullptr; }, [&](CApp*) { backOnMenu = true; }, 1, 300},
  };
  EXPECT_TRUE(PlayToolSteps(steps, {"scr\\tool_01.txt"}, [this](int, CApp*) { audio_.Pump(735); }));
  EXPECT_TRUE(backOnMenu);
  EXPECT_TRUE(sawPlate);
  EXPECT_TRUE(sawBlack);
  EXPECT_GE(inClearScene, 69);
  EXPECT_LE(inClearScene, 71);
  EXPECT_GE(menuAt - yesAt, 70);
  EXPECT_GE(background, 6);
  EXPECT_TRUE(cellDrawn);
  EXPECT_TRUE(startNormal);
  EXPECT_TRUE(startOver);
  EXPECT_TRUE(sawTool2);
  EXPECT_EQ(exitCode_, 0);
}
}  // namespace
