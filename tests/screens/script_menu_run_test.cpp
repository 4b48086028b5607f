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
#include "talk/talk_manager.h"
#include "talk/talk_message_manager.h"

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
  // Starts the title script once the tool's first script waits; true while
  // that is not done yet (the pass is handled).
  bool EnterTitle(int n, CApp* app) {
    if (titleAt_ >= 0) return false;
    if (WaitingScript(app).empty()) return true;
    titleAt_ = n;
    // The pointer starts clear of the menu, wherever an earlier run left it.
    platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(20, 580));
    Frame(app)->JumpClearTitleScene();
    return true;
  }
  int titleAt_ = -1;
};

// The first START plays "TOOL 2" through a talk call; when that ends the
// script starts again, and the second START jumps, through the clearing
// scene, to the entry script, which plays its episode.
TEST_F(ScriptMenuRun, StartCallsTheSecondToolScriptThenJumpsToTheEntryScript) {
  passLimit_ = 5000;
  int stage = 0, clicked = -100, menuAt = -1;
  bool sawTool2 = false;
  std::string entry;
  Run(
      [&](int n, CApp* app) {
        audio_.Pump(735);
        CGameFrameWithScript* frame = Frame(app);
        if (frame == nullptr || EnterTitle(n, app)) return true;
        if (n < clicked + 3 || frame->IsTransition()) return n < titleAt_ + 3000;
        const POINT start = ButtonMiddle(kStart);
        if ((stage == 0 || stage == 2) && Menu(app) != nullptr) {
          if (stage == 0) menuAt = n;
          Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, start.x, start.y);
          clicked = n;
          ++stage;
        } else if (stage == 1 && WaitingScript(app) == "scr\\tool_02.txt") {
          sawTool2 = EndToolTwo(app);
          clicked = n;
          stage = 2;
        } else if (stage == 3 && WaitingScript(app) == "scr\\ep_08_00_13.txt") {
          entry = frame->GetScriptFilename();
          return false;
        }
        return n < titleAt_ + 3000;
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\tool_01.txt"});
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(exitCode_, 0);
  EXPECT_GE(menuAt - titleAt_, 70);
  EXPECT_TRUE(sawTool2);
  EXPECT_EQ(stage, 3);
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
  enum Step { kMenu, kCellTwo, kOver, kTool2, kBack, kConfigOpened, kReturned, kDone };
  Step step = kMenu;
  int since = 0, background = 0, loudest = 0, cellChanged = 0;
  std::vector<int> cells;
  bool cellsDrawn = true, startNormal = false, startOver = false, musicPlays = false;
  int musicLevel = -1, musicConfig = -1;
  std::uint32_t startPixel = 0;
  Run(
      [&](int n, CApp* app) {
        const std::vector<std::int16_t> mixed = audio_.Pump(735);
        CGameFrameWithScript* frame = Frame(app);
        if (frame == nullptr) return true;
        if (titleAt_ < 0) {
          if (WaitingScript(app).empty()) return true;
          // A music volume of its own, so that the level shows it.
          frame->m_ConfigData.m_Config[8] = 60;
          frame->ApplyConfig();
        }
        if (EnterTitle(n, app)) return true;
        CGameScript* menu = Menu(app);
        if (menu != nullptr) {
          auto* cell = menu->m_DivideSpritePool.Find(kCells);
          if (cell != nullptr && (cells.empty() || cells.back() != cell->m_NumX)) {
            cells.push_back(cell->m_NumX);
            cellChanged = n;
          }
          // The frame on screen shows the cell of the pass before.
          if (cell != nullptr && n > cellChanged + 1 && n > since + 2)
            cellsDrawn = cellsDrawn && Near(Pixel(720, 30), pal::kScriptTitleCells[cell->m_NumX & 3]);
        }
        if (n > titleAt_ + 5000) return false;
        switch (step) {
          case kMenu:
            if (menu == nullptr) return true;
            since = n;
            step = kCellTwo;
            return true;
          case kCellTwo: {
            if (n < since + 3) return true;
            if (n == since + 3) {
              background += BackgroundPoints();
              const POINT fill = ButtonFill(kStart);
              startPixel = Pixel(fill.x, fill.y);
              startNormal = Near(startPixel, pal::ScriptTitleButton(kStart, pal::kNormal));
              auto* music = menu->m_SoundPool.Find(CGameScript::SoundKey(0));
              musicPlays = music != nullptr && music->m_Sound.IsPlay() && music->m_Sound.IsLoop();
              musicLevel = music ? music->m_Sound.GetVolumeLevel() : -1;
              musicConfig = frame->m_ConfigData.m_Config[8];
            }
            for (std::int16_t sample : mixed) loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
            if (cells.size() < 2) return n < since + 60;
            PointAt(app, ButtonMiddle(kStart));
            since = n;
            step = kOver;
            return true;
          }
          case kOver:
            if (n < since + 3) return true;
            startOver = ClickStartOnceOver(app);
            since = n;
            step = kTool2;
            return true;
          case kTool2: {
            if (WaitingScript(app) != "scr\\tool_02.txt") return n < since + 300;
            const std::uint32_t shown = Pixel(12, 300);
            EXPECT_TRUE(EndToolTwo(app)) << std::hex << shown;
            since = n;
            step = kBack;
            return true;
          }
          case kBack: {
            if (menu == nullptr || n < since + 3) return n < since + 300;
            const POINT fill = ButtonFill(kConfig);
            EXPECT_TRUE(ButtonLooks(kConfig, pal::kNormal)) << std::hex << Pixel(fill.x, fill.y);
            ClickAt(app, ButtonMiddle(kConfig));
            since = n;
            step = kConfigOpened;
            return true;
          }
          case kConfigOpened:
            if (frame->IsTransition() || frame->GetSceneTaskControl()->GetCurrentScene() != Kind::kConfig ||
                n < since + 5)
              return n < since + 300;
            Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 726, 561);  // OK
            since = n;
            step = kReturned;
            return true;
          case kReturned:
            if (menu == nullptr) return n < since + 300;
            step = kDone;
            return false;
          case kDone:
            return false;
        }
        return false;
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\tool_01.txt"});
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(step, kDone);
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
  enum Step { kWait, kPointTitle, kAsked, kBlack, kMenu, kOver, kTool2, kBack };
  Step step = kWait;
  int since = 0, yesAt = -1, inClearScene = 0, menuAt = -1, background = 0;
  bool sawPlate = false, sawBlack = false, cellDrawn = false, startNormal = false, startOver = false, sawTool2 = false;
  bool backOnMenu = false;
  Run(
      [&](int n, CApp* app) {
        audio_.Pump(735);
        CGameFrameWithScript* frame = Frame(app);
        if (frame == nullptr) return true;
        if (n > 4000) return false;
        switch (step) {
          case kWait:
            if (WaitingScript(app).empty()) return true;
            since = n;
            step = kPointTitle;
            return true;
          case kPointTitle: {
            auto* messages = frame->GetTalkManager(false)->GetMessageManager();
            const auto& button =
                messages->GetWinTask()->GetButton(messages->GetButtonSlot(CTalkMessageManager::kTitle));
            const RECT hit = button.GetHitRect();
            const int x = (hit.left + hit.right) / 2, y = (hit.top + hit.bottom) / 2;
            platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
            if (n < since + 10 || !button.IsMouseOver()) return n < since + 120;
            Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, x, y);
            since = n;
            step = kAsked;
            return true;
          }
          case kAsked:
            if (n < since + 30) return true;
            // The title question's plate row, then yes.
            sawPlate = Near(Pixel(210, 212), pal::kFrameMsgBoxPlate[1]);
            Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 300, 328);
            yesAt = n;
            step = kBlack;
            return true;
          case kBlack:
            // The pointer rests clear of the menu.
            if (n == yesAt + 5) platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(20, 580));
            if (Menu(app) == nullptr) {
              if (frame->GetSceneTaskControl()->GetCurrentScene() == Kind::kClearJumpTitle && ++inClearScene == 60)
                sawBlack = Pixel(12, 300) == 0 && Pixel(400, 590) == 0;
              return n < yesAt + 300;
            }
            menuAt = n;
            since = n;
            step = kMenu;
            return true;
          case kMenu: {
            if (n < since + 3) return true;
            background += BackgroundPoints();
            auto* cell = Menu(app)->m_DivideSpritePool.Find(kCells);
            cellDrawn = cell != nullptr && Near(Pixel(720, 30), pal::kScriptTitleCells[cell->m_NumX & 3]);
            startNormal = ButtonLooks(kStart, pal::kNormal);
            PointAt(app, ButtonMiddle(kStart));
            since = n;
            step = kOver;
            return true;
          }
          case kOver:
            if (n < since + 3) return true;
            startOver = ClickStartOnceOver(app);
            since = n;
            step = kTool2;
            return true;
          case kTool2:
            if (WaitingScript(app) != "scr\\tool_02.txt") return n < since + 300;
            sawTool2 = EndToolTwo(app);
            since = n;
            step = kBack;
            return true;
          case kBack:
            // The talk scene's end brings the menu back.
            if (Menu(app) == nullptr) return n < since + 300;
            backOnMenu = true;
            return false;
        }
        return false;
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\tool_01.txt"});
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(step, kBack);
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
