// The demo started by the script tool with a list of talk scripts: the list
// played in order, a load inside it, a missing script, errors, and the
// script frame's own screens reached from the message window (save and load,
// the question box, the settings screen, the music room).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file/archive.h"
#include "demogen/demo_palette.h"
#include "gamebase/scene_task_control.h"
#include "platform/win32/message_box.h"
#include "screens/app_run_support.h"
#include "scriptframe/execute_talk_scene.h"
#include "scriptframe/game_frame_with_script.h"
#include "scriptframe/menus/execute_data_scene.h"
#include "scriptframe/menus/execute_sound_view_scene.h"
#include "support/trace_capture.h"
#include "talk/config_data.h"
#include "talk/config_slots.h"
#include "talk/talk_manager.h"
#include "talk/talk_message_manager.h"
#include "talk/talk_msg_task.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace {

using namespace screens_test;
using VeskGameSDK4th::GameLibrary::CConfigData;

TEST_F(ToolRun, PlaysTheListedScriptsInOrderAndEndsByItself) {
  std::vector<std::string> seen, told;
  int clicked = -100;
  vesk_test::TraceCapture trace;
  Run(
      [&](int n, CApp* app) {
        audio_.Pump(735);
        // Each play is written to the tool's block as it starts.
        const std::string block = helper_.GetScriptName();
        if (!block.empty() && (told.empty() || told.back() != block)) told.push_back(block);
        const std::string waiting = WaitingScript(app);
        if (waiting.empty() || n < clicked + 3) return true;
        if (seen.empty() || seen.back() != waiting) {
          seen.push_back(waiting);
          const std::uint32_t want = seen.size() == 1 ? kTool1Colour : kTool2Colour;
          EXPECT_TRUE(Near(Pixel(12, 300), want)) << waiting << " " << std::hex << Pixel(12, 300);
          // A value of the frame's own record outlives the run.
          Frame(app)->m_ConfigData.m_GlobalValue[321] = 654;
        }
        Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 300);
        clicked = n;
        return true;
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\tool_01.txt", "scr\\tool_02.txt"});
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(exitCode_, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"scr\\tool_01.txt", "scr\\tool_02.txt"}));
  EXPECT_EQ(told, seen);
  EXPECT_TRUE(NoFailureTraced(trace));
  VeskGameSDK4th::Base::File::CArchive saved(false);
  ASSERT_TRUE(saved.Load(folder_.Path() + "/home/VeskDemo/save/cfg.sav"));
  CConfigData config;
  config.Serialize(saved);
  EXPECT_EQ(config.m_GlobalValue[321], 654);
}

// A load rebuilds the frame's scenes: the list goes on after the script the
// load brought back, neither from its start nor past it. Saved in the first
// script, loaded as the second waits: the first resumes, then the second
// plays again, then the run ends.
TEST_F(ToolRun, ALoadGoesOnAfterTheLoadedScript) {
  int clicked = -100;
  bool saved = false, loaded = false;
  const std::string record = VeskGameSDK4th::GameFrameWithScript::CExecuteDataScene::RecordFile(1);
  vesk_test::TraceCapture trace;
  Run(
      [&](int n, CApp* app) {
        audio_.Pump(735);
        const std::string waiting = WaitingScript(app);
        if (waiting.empty() || n < clicked + 3) return true;
        clicked = n;
        if (!saved) {
          EXPECT_EQ(waiting, "scr\\tool_01.txt");
          EXPECT_TRUE(Frame(app)->SaveGameData(record));
          saved = true;
        } else if (!loaded && waiting == "scr\\tool_02.txt") {
          EXPECT_TRUE(Frame(app)->LoadGameData(record));
          loaded = true;
          return true;
        }
        Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 300);
        return n < 5000;
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\tool_01.txt", "scr\\tool_02.txt"});
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(exitCode_, 0);
  EXPECT_TRUE(loaded);
  // Every script the talk engine starts, the load's resumption included.
  std::vector<std::string> plays;
  for (const std::string& line : trace.Lines())
    for (const char* name : {"tool_01", "tool_02"})
      if (line.find("\xe5\x86\x8d\xe7\x94\x9f") != std::string::npos && line.find(name) != std::string::npos)
        plays.push_back(name);
  EXPECT_EQ(plays, (std::vector<std::string>{"tool_01", "tool_02", "tool_01", "tool_02"}));
}

TEST_F(ToolRun, AMissingScriptIsReportedAndTheNextPlays) {
  std::vector<std::string> seen;
  int clicked = -100;
  const std::string err = RunCapturingStderr(
      [&](int n, CApp* app) {
        audio_.Pump(735);
        const std::string waiting = WaitingScript(app);
        if (waiting.empty() || n < clicked + 3) return true;
        if (seen.empty() || seen.back() != waiting) seen.push_back(waiting);
        Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 300);
        clicked = n;
        return true;
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\none.txt", "scr\\tool_02.txt"});
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(seen, std::vector<std::string>{"scr\\tool_02.txt"});
  EXPECT_NE(err.find("vesk: script tool: cannot play scr\\none.txt: it is missing; going on with the next\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("tool_02"), std::string::npos) << err;
}

// Back to the title from a talk scene: black while the talk sounds fade,
// for 70 updates, then the title script starts.
TEST_F(ToolRun, TheTitleRequestGivesSeventyBlackFrames) {
  int at = -1, inClearScene = 0;
  bool sawBlack = false;
  Run(
      [&](int n, CApp* app) {
        audio_.Pump(735);
        CGameFrameWithScript* frame = Frame(app);
        if (at < 0) {
          if (WaitingScript(app).empty()) return true;
          at = n;
          frame->JumpClearTitleScene();
          return true;
        }
        const int current = frame->GetSceneTaskControl()->GetCurrentScene();
        if (current == VeskGameSDK4th::GameFrameWithScript::FrameSceneKind::kClearJumpTitle) ++inClearScene;
        if (n == at + 66) sawBlack = Pixel(12, 300) == 0 && Pixel(400, 590) == 0;
        return n < at + 90;
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\tool_01.txt"});
  EXPECT_GT(at, 0);
  EXPECT_TRUE(sawBlack);
  EXPECT_GE(inClearScene, 69);
  EXPECT_LE(inClearScene, 71);
}

// The frame's save and load screens on the demo's layout: Save on the
// message window, a click on slot 1 writes "save001.sav" and its 160 x 120
// thumbnail into the user folder's "save", the slot then shows the thumbnail
// and, pointed, its number "001"; the cancel key returns to the same
// message. After the next script's message, Load and slot 1 bring the first
// message back once the fade is over.
TEST_F(ToolRun, SaveOnTheMessageWindowAndLoadItBack) {
  namespace pal = demo_palette;
  namespace Kind = VeskGameSDK4th::GameFrameWithScript::FrameSceneKind;
  using VeskGameSDK4th::GameLibrary::CTalkMessageManager;
  int loadClicked = 0, backAt = 0;
  std::string first, second, afterCancel, afterLoad;
  const std::string saveFolder = folder_.Path() + "/home/VeskDemo/save/";
  const auto message = [](CApp* app) {
    return Frame(app)->GetTalkManager(false)->GetMessageManager()->GetMsgTask()->GetMessage().m_Text;
  };
  const auto current = [](CApp* app) {
    CGameFrameWithScript* frame = Frame(app);
    return frame->IsTransition() ? -1 : frame->GetSceneTaskControl()->GetCurrentScene();
  };
  const auto waiting = [](CApp* app) { return !WaitingScript(app).empty(); };
  // Slot 1's plate lies at (16, 60), 176 x 136; its number's digits at 36,
  // 50 and 64 on line 508 (hundreds first).
  const auto glyphAt = [&](int x) {
    for (int g = 0; g < pal::kScriptDataGlyphs; ++g)
      if (Near(Pixel(x + 1, 509), pal::ScriptDataGlyph(g))) return g;
    return -1;
  };
  std::vector<int> number;
  bool thumbnailShown = false, sawBlack = false;
  vesk_test::TraceCapture trace;
  passLimit_ = 4000;
  const std::vector<WalkStep> steps = {
      {"the first message", waiting, [&](CApp* app) { first = message(app); }, 3},
      PressWindowButton("Save on the message window", CTalkMessageManager::kSave, 200),
      {"the save screen; slot 1", [&](CApp* app) { return current(app) == Kind::kSave; },
       [&](CApp* app) {
         Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 104, 150);
         loadClicked = WalkPass();
       },
       5, 200},
      {"saved; cancel", [](CApp*) { return true; },
       [&](CApp* app) {
         thumbnailShown = Near(Pixel(100, 100), kTool1Colour);
         number = {glyphAt(36), glyphAt(50), glyphAt(64)};
         Click(app, WM_RBUTTONDOWN, WM_RBUTTONUP, 104, 150);
       },
       5},
      {"the same message; on", waiting,
       [&](CApp* app) {
         afterCancel = message(app);
         Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 200);
       },
       3, 200},
      {"the next message", waiting, [&](CApp* app) { second = message(app); }, 3},
      PressWindowButton("Load on the message window", CTalkMessageManager::kLoad, 200),
      {"the load screen; slot 1", [&](CApp* app) { return current(app) == Kind::kLoad; },
       [&](CApp* app) {
         Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 104, 150);
         loadClicked = WalkPass();
       },
       5, 200},
      {"the first message back",
       [&](CApp* app) {
         // The fade ends in black before the saved game comes back.
         const int n = WalkPass();
         if (n >= loadClicked + 50 && n < loadClicked + 70 && Pixel(400, 300) == 0) sawBlack = true;
         return WaitingScript(app) == "scr\\tool_01.txt";
       },
       [&](CApp* app) {
         backAt = WalkPass();
         afterLoad = message(app);
       },
       1, 400},
  };
  EXPECT_TRUE(PlayToolSteps(steps, {"scr\\tool_01.txt", "scr\\tool_02.txt"}, [this](int, CApp*) { audio_.Pump(735); }));
  ASSERT_TRUE(std::filesystem::exists(saveFolder + "save001.sav"));
  const std::string bmp = folder_.Read("home/VeskDemo/save/save001.bmp");
  ASSERT_GE(bmp.size(), 26u);
  const auto le32 = [&](std::size_t at) {
    return static_cast<int>(static_cast<unsigned char>(bmp[at]) | static_cast<unsigned char>(bmp[at + 1]) << 8 |
                            static_cast<unsigned char>(bmp[at + 2]) << 16 | static_cast<unsigned char>(bmp[at + 3]) << 24);
  };
  EXPECT_EQ(le32(18), 160);
  EXPECT_EQ(std::abs(le32(22)), 120);
  EXPECT_TRUE(thumbnailShown);
  EXPECT_EQ(number, (std::vector<int>{0, 0, 1}));
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(afterCancel, first);
  EXPECT_NE(second, first);
  EXPECT_TRUE(sawBlack);
  EXPECT_GE(backAt - loadClicked, 60);
  EXPECT_EQ(afterLoad, first);
  // The demo's layout has only keys of the screen, and all its pictures load.
  for (const std::string& line : trace.Lines()) EXPECT_EQ(line.find("DataScene.ini"), std::string::npos) << line;
}

// A title script with a run-time error in an included file: one line names
// the file and line, and the game goes on presenting frames until asked to end.
TEST_F(ToolRun, AScriptErrorIsOneLineAndTheGameGoesOn) {
  folder_.Write("scene/title.txt", "#include \"bad.txt\"\nfunction scene() {\n  Suspend();\n  Broken();\n}\n");
  folder_.Write("scene/bad.txt", "// a helper\nfunction Broken() {\n  return null.x;\n}\n");
  int last = 0;
  const std::string err = RunTitleScriptCapturingStderr([&](int pass, CGameFrameWithScript*) {
    last = pass;
    return pass < 200;
  });
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(exitCode_, 0);
  EXPECT_EQ(last, 200);
  EXPECT_NE(err.find("vesk: script error: scene\\bad.txt:3: "), std::string::npos) << err;
  EXPECT_EQ(err.find("vesk: script error"), err.rfind("vesk: script error")) << err;
}

// The demo's title script with values a native does not read as given:
// each said once, at its line, while the menu goes on frame by frame.
TEST_F(ToolRun, ValuesOfTheWrongKindInTheTitleScriptAreNamedAtTheirLines) {
  folder_.Write("scene/title.txt",
                "function scene() {\n  LoadSprite(2, {}, true);\n  while (true) {\n    SetSpritePos(1, \"100\", 200);\n"
                "    PlaySound(77, 0, 0.0);\n    MessageBox(1, 2, 3, 4);\n    Suspend();\n  }\n}\n");
  int last = 0;
  const std::string err = RunTitleScriptCapturingStderr([&](int pass, CGameFrameWithScript*) {
    last = pass;
    return pass < 200;
  });
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(exitCode_, 0);
  EXPECT_EQ(last, 200);
  for (const char* line : {
           "vesk: scene\\title.txt:2: LoadSprite argument 2 takes a string, given a table; it reads as \"\"\n",
           "vesk: scene\\title.txt:4: SetSpritePos argument 2 takes an int, given a string (\"100\"); it reads as 0\n",
           "vesk: scene\\title.txt:5: PlaySound: sound 77 was never loaded (LoadSound); the call does nothing\n",
           "vesk: scene\\title.txt:6: MessageBox argument 1 takes a string, given an int (1); it reads as \"\"\n",
           "vesk: scene\\title.txt:6: MessageBox argument 2 takes a string, given an int (2); it reads as \"\"\n",
       }) {
    const std::size_t found = err.find(line);
    EXPECT_NE(found, std::string::npos) << line << err;
    EXPECT_EQ(found, err.rfind(line)) << line << err;
  }
}

// A question box whose pictures do not load is named by its files, and Exit
// on the message window still asks (in the system's box) and ends the game.
TEST_F(ToolRun, ExitStillAsksWhenTheQuestionBoxHasNoPictures) {
  using VeskGameSDK4th::GameLibrary::CTalkMessageManager;
  std::filesystem::remove(folder_.Path() + "/sys/msgbox.bmp");
  std::vector<std::string> questions;
  // No the first time, yes the second.
  platform::SetMessageBoxHandler([&](const platform::MessageBoxCall& call) {
    questions.push_back(call.text);
    return questions.size() == 1 ? IDNO : IDYES;
  });
  const std::vector<WalkStep> steps = {
      {"the first message", [](CApp* app) { return !WaitingScript(app).empty(); }, [](CApp*) {}},
      PressWindowButton("Exit on the message window", CTalkMessageManager::kExit),
      {"asked once", [&](CApp*) { return questions.size() == 1; }, [](CApp*) {}, 1, 200},
      PressWindowButton("Exit again", CTalkMessageManager::kExit),
  };
  bool played = false;
  const std::string err = CapturingStderr([&] {
    // The yes fades out and ends the program by itself.
    played = PlayToolSteps(steps, {"scr\\tool_01.txt"}, [this](int, CApp*) { audio_.Pump(735); }, 1, 200);
  });
  platform::SetMessageBoxHandler(nullptr);
  EXPECT_TRUE(played);
  EXPECT_EQ(questions, (std::vector<std::string>{"Quit the game?", "Quit the game?"}));
  // Named once, not at every ask.
  for (const char* line : {"vesk: cannot load the picture sys\\msgbox.bmp: it is missing\n",
                                 "vesk: the question box #msgbox_exit of cfg\\MessageBox.ini cannot show: its picture "
                                 "sys\\msgbox.bmp does not load\n"}) {
    const std::size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << line << err;
    EXPECT_EQ(err.find(line, at + 1), std::string::npos) << line << err;
  }
  EXPECT_EQ(err.find("kind"), std::string::npos) << err;
}

// Exit on the message window asks in the frame's own question box: no plays
// on; yes darkens the screen over 60 frames, then ends the program without
// the window's close question.
TEST_F(ToolRun, ExitAsksInTheQuestionBox) {
  using VeskGameSDK4th::GameFrameWithScript::CExecuteTalkScene;
  using VeskGameSDK4th::GameLibrary::CTalkMessageManager;
  std::atomic<int> questions{0};
  platform::SetMessageBoxHandler([&](const platform::MessageBoxCall&) {
    ++questions;
    return IDNO;
  });
  const auto talkScene = [](CApp* app) -> CExecuteTalkScene* {
    CGameFrameWithScript* frame = Frame(app);
    if (frame == nullptr || frame->GetSceneTaskControl() == nullptr) return nullptr;
    auto& tasks = frame->GetSceneTaskControl()->GetTaskControl();
    for (int i = 0; i < tasks.GetTaskCount(); ++i)
      if (auto* scene = dynamic_cast<CExecuteTalkScene*>(tasks.GetTask(tasks.GetTaskIdAt(i)))) return scene;
    return nullptr;
  };
  int asked = 0, lastPass = 0, yesAt = -1;
  std::uint32_t midFade = 0;
  std::vector<std::string> scripts;
  const auto box = [&](CApp* app) {
    CExecuteTalkScene* scene = talkScene(app);
    return scene ? scene->GetMessageBox() : nullptr;
  };
  const WalkStep message = {"a message", [](CApp* app) { return !WaitingScript(app).empty(); },
                            [&](CApp* app) { scripts.push_back(WaitingScript(app)); }, 3};
  // The question once it has opened; then `no` or yes.
  const auto question = [&](bool no) -> WalkStep {
    return {no ? "asked; no" : "asked; yes",
            [&](CApp* app) { return box(app) != nullptr && box(app)->IsShow() && !box(app)->IsMove(); },
            [&, no](CApp* app) {
              ++asked;
              // The dimmed tool background, the exit question's plate cell.
              EXPECT_TRUE(Near(Pixel(12, 300), (kTool1Colour >> 16 & 0xFF) * 155 / 255 << 16 |
                                                   (kTool1Colour >> 8 & 0xFF) * 155 / 255 << 8 |
                                                   (kTool1Colour & 0xFF) * 155 / 255) ||
                          scripts.size() > 1)
                  << std::hex << Pixel(12, 300);
              EXPECT_TRUE(Near(Pixel(210, 212), demo_palette::kFrameMsgBoxPlate[0])) << std::hex << Pixel(210, 212);
              EXPECT_TRUE(Near(Pixel(240, 318), demo_palette::FrameMsgBoxAnswer(demo_palette::kNormal)))
                  << std::hex << Pixel(240, 318);
              if (no) {
                Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 500, 328);
              } else {
                Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 300, 328);
                yesAt = WalkPass();
              }
            },
            1, 60};
  };
  const std::vector<WalkStep> steps = {
      message,
      PressWindowButton("Exit on the message window", CTalkMessageManager::kExit),
      question(true),
      {"the box hidden; the message still advances", [](CApp*) { return true; },
       [&](CApp* app) {
         ASSERT_NE(box(app), nullptr);
         EXPECT_FALSE(box(app)->IsShow());
         EXPECT_FALSE(box(app)->IsMove());
         EXPECT_TRUE(Near(Pixel(12, 300), kTool1Colour)) << std::hex << Pixel(12, 300);
         Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 300);
       },
       30},
      message,
      PressWindowButton("Exit again", CTalkMessageManager::kExit),
      question(false),
  };
  // After yes the program ends by itself.
  EXPECT_TRUE(PlayToolSteps(
      steps, {"scr\\tool_01.txt", "scr\\tool_02.txt"},
      [&](int n, CApp*) {
        audio_.Pump(735);
        lastPass = n;
        if (yesAt >= 0 && n == yesAt + 32) midFade = Pixel(12, 300);
      },
      1, 120));
  EXPECT_GE(lastPass, yesAt + 59);
  EXPECT_LT(lastPass, yesAt + 75);
  // Half way through the fade the dimmed background is about half as bright.
  const std::uint32_t dimmedBlue = (kTool2Colour & 0xFF) * 155 / 255;
  EXPECT_GT(midFade & 0xFF, dimmedBlue / 4) << std::hex << midFade;
  EXPECT_LT(midFade & 0xFF, dimmedBlue * 3 / 4) << std::hex << midFade;
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(scripts, (std::vector<std::string>{"scr\\tool_01.txt", "scr\\tool_02.txt"}));
  EXPECT_EQ(questions.load(), 0);
  EXPECT_EQ(exitCode_, 0);
}

// Config on the message window opens the frame's settings screen: its
// edits take effect, OK returns to the same message, and they are saved.
TEST_F(ToolRun, TheSettingsScreenEditsAndReturns) {
  namespace pal = demo_palette;
  namespace FrameSceneKind = VeskGameSDK4th::GameFrameWithScript::FrameSceneKind;
  using VeskGameSDK4th::GameLibrary::CTalkMessageManager;
  std::vector<std::uint32_t> readOutBefore;
  const auto readOut = [&] {
    std::vector<std::uint32_t> pixels;
    for (int y = 374; y < 390; ++y)
      for (int x = 424; x < 448; ++x) pixels.push_back(Pixel(x, y));
    return pixels;
  };
  const auto inSettings = [](CApp* app) {
    CGameFrameWithScript* frame = Frame(app);
    return frame != nullptr && !frame->IsTransition() &&
           frame->GetSceneTaskControl()->GetCurrentScene() == FrameSceneKind::kConfig;
  };
  const auto now = [](CApp*) { return true; };
  std::vector<std::string> scripts;
  int clickedOn = -1;  // once the last step has played, the walk clicks through to the end of the list
  const std::vector<WalkStep> steps = {
      {"the first message", [](CApp* app) { return !WaitingScript(app).empty(); },
       [&](CApp* app) { scripts.push_back(WaitingScript(app)); }, 3},
      PressWindowButton("Config on the message window", CTalkMessageManager::kConfig),
      {"the settings screen", inSettings,
       [&](CApp* app) {
         // The screen's own navigation button is checked; windowed and
         // effects on are the checked options.
         EXPECT_TRUE(Near(Pixel(478, 16), pal::FrameMenuNav(pal::kChecked))) << std::hex << Pixel(478, 16);
         EXPECT_TRUE(Near(Pixel(28, 62), pal::FrameConfigOption(pal::kChecked))) << std::hex << Pixel(28, 62);
         EXPECT_TRUE(Near(Pixel(124, 96), pal::FrameConfigOption(pal::kNormal))) << std::hex << Pixel(124, 96);
         readOutBefore = readOut();
         platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(160, 102));
       },
       5, 120},
      {"effects off", now, [](CApp* app) { Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 160, 102); }, 3},
      // Hold the key on the music slider and move right.
      {"hold the music slider", now,
       [](CApp* app) {
         EXPECT_EQ(Frame(app)->m_ConfigData.m_Config[kConfigEffects], 0);
         platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(190, 383));
         platform::PostInputMessage(app->GetHWnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(190, 383));
       },
       3},
      {"move right", now,
       [](CApp* app) { platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(230, 383)); },
       3},
      {"let go", now,
       [](CApp* app) { platform::PostInputMessage(app->GetHWnd(), WM_LBUTTONUP, 0, MAKELPARAM(230, 383)); }, 3},
      {"dragged; OK", now,
       [&](CApp* app) {
         EXPECT_EQ(Frame(app)->m_ConfigData.m_Config[kConfigMusicVolume], 25);
         EXPECT_TRUE(Near(Pixel(229, 385), pal::kFrameSliderKnob)) << std::hex << Pixel(229, 385);
         EXPECT_NE(readOut(), readOutBefore);
         Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 726, 561);
       },
       3},
      {"the same message; click through to the end of the list", [](CApp* app) { return !WaitingScript(app).empty(); },
       [&](CApp* app) {
         scripts.push_back(WaitingScript(app));
         clickedOn = WalkPass();
       },
       3, 120},
  };
  EXPECT_TRUE(PlayToolSteps(
      steps, {"scr\\tool_01.txt"},
      [&](int n, CApp* app) {
        audio_.Pump(735);
        if (clickedOn >= 0 && n > clickedOn + 5) {
          Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 200);
          clickedOn = n;
        }
      },
      1, -1));
  EXPECT_EQ(scripts, (std::vector<std::string>{"scr\\tool_01.txt", "scr\\tool_01.txt"}));
  EXPECT_EQ(exitCode_, 0);
  VeskGameSDK4th::Base::File::CArchive saved(false);
  ASSERT_TRUE(saved.Load(folder_.Path() + "/home/VeskDemo/save/cfg.sav"));
  CConfigData config;
  config.Serialize(saved);
  EXPECT_EQ(config.m_Config[kConfigEffects], 0);
  EXPECT_EQ(config.m_Config[kConfigMusicVolume], 25);
}

// A right click whose action is the settings screen (configuration value
// 11 = 1) opens the frame's settings screen over the waiting message; the
// screen's own right click comes back to the same message.
TEST_F(ToolRun, TheRightClickOpensTheSettingsScreenAndComesBack) {
  namespace pal = demo_palette;
  namespace Kind = VeskGameSDK4th::GameFrameWithScript::FrameSceneKind;
  bool sawSettings = false;
  std::string before, after;
  const auto text = [](CApp* app) {
    return Frame(app)->GetTalkManager(false)->GetMessageManager()->GetMsgTask()->GetMessage().m_Text;
  };
  // The frame's scene of a kind, current with no transition running.
  const auto settled = [](CApp* app, int kind) {
    return !Frame(app)->IsTransition() && Frame(app)->GetSceneTaskControl()->GetCurrentScene() == kind;
  };
  const std::vector<WalkStep> steps = {
      {"the first message; a right click", [](CApp* app) { return !WaitingScript(app).empty(); },
       [&](CApp* app) {
         before = text(app);
         Frame(app)->m_ConfigData.m_Config[kConfigRightClick] = 1;
         Click(app, WM_RBUTTONDOWN, WM_RBUTTONUP, 400, 300);
       }},
      {"the settings screen; its right click", [&](CApp* app) { return settled(app, Kind::kConfig); },
       [&](CApp* app) {
         // The settings screen with its own navigation button checked.
         sawSettings = Near(Pixel(478, 16), pal::FrameMenuNav(pal::kChecked));
         Click(app, WM_RBUTTONDOWN, WM_RBUTTONUP, 400, 300);
       },
       5, 120},
      {"the same message",
       [&](CApp* app) { return settled(app, Kind::kTalk) && !WaitingScript(app).empty(); },
       [&](CApp* app) { after = text(app); }, 5, 120},
  };
  EXPECT_TRUE(PlayToolSteps(steps, {"scr\\tool_01.txt"}, [this](int, CApp*) { audio_.Pump(735); }));
  EXPECT_TRUE(sawSettings);
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(after, before);
  EXPECT_EQ(exitCode_, 0);
}

// The music room, reached from the script menu's MUSIC: the tool's first
// script has played track 1, which waits on the second sub page (the first
// holds the story's tracks) with gaps where the unheard tracks stand.
TEST_F(ToolRun, TheMusicRoomPlaysAHeardTrackAndReturns) {
  namespace pal = demo_palette;
  namespace FrameSceneKind = VeskGameSDK4th::GameFrameWithScript::FrameSceneKind;
  using VeskGameSDK4th::GameFrameWithScript::CExecuteSoundViewScene;
  const auto room = [](CApp* app) -> CExecuteSoundViewScene* {
    CGameFrameWithScript* frame = Frame(app);
    if (frame == nullptr || frame->IsTransition()) return nullptr;
    auto& tasks = frame->GetSceneTaskControl()->GetTaskControl();
    for (int i = 0; i < tasks.GetTaskCount(); ++i)
      if (auto* s = dynamic_cast<CExecuteSoundViewScene*>(tasks.GetTask(tasks.GetTaskIdAt(i)))) return s;
    return nullptr;
  };
  // The script menu while it is current and settled.
  const auto onMenu = [](CApp* app) {
    CGameFrameWithScript* frame = Frame(app);
    return frame != nullptr && !frame->IsTransition() &&
           frame->GetSceneTaskControl()->GetCurrentScene() == FrameSceneKind::kNormal;
  };
  const auto now = [](CApp*) { return true; };
  bool faded = false;
  const std::vector<WalkStep> steps = {
      // Title: the script menu, whose MUSIC opens the room.
      {"the first message; the title", [](CApp* app) { return !WaitingScript(app).empty(); },
       [](CApp* app) { Frame(app)->JumpClearTitleScene(); }, 3},
      {"the script menu", onMenu, [](CApp*) {}, 1, 300},
      {"MUSIC", now, [](CApp* app) { Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 180 + 56 * 6); }, 10},
      {"the room; sub page 2", [&](CApp* app) { return room(app) != nullptr; },
       [&](CApp* app) {
         EXPECT_TRUE(Frame(app)->m_ConfigData.IsSoundViewPlayed(6));  // track 1
         EXPECT_FALSE(Frame(app)->m_ConfigData.IsSoundViewPlayed(8));
         EXPECT_EQ(room(app)->ShownState(), -1);
         Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 112, 214);
       },
       5, 120},
      {"the page; track 1", now,
       [&](CApp* app) {
         // "TRACK 1" at place 0; gaps where tracks 2 and 3 (not heard yet) stand.
         EXPECT_TRUE(Near(Pixel(46, 86), pal::FrameSoundTrack(0, pal::kNormal))) << std::hex << Pixel(46, 86);
         EXPECT_TRUE(Near(Pixel(46, 146), pal::kFrameSoundBackground)) << std::hex << Pixel(46, 146);
         EXPECT_TRUE(Near(Pixel(246, 86), pal::kFrameSoundBackground)) << std::hex << Pixel(246, 86);
         Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 130, 104);
       },
       3},
      {"playing; pause", now,
       [&](CApp* app) {
         CExecuteSoundViewScene* scene = room(app);
         ASSERT_NE(scene, nullptr);
         EXPECT_EQ(scene->GetCurrentTrack(), 6);
         EXPECT_TRUE(scene->GetMusic().IsPlay());
         EXPECT_EQ(scene->GetMusic().GetVolumeLevel(), Frame(app)->m_ConfigData.m_Config[kConfigMusicVolume] * 10);
         EXPECT_TRUE(Near(Pixel(486, 266), pal::kFrameSoundStates[0])) << std::hex << Pixel(486, 266);
         EXPECT_TRUE(Near(Pixel(46, 246), pal::FrameSoundPicture(0))) << std::hex << Pixel(46, 246);
         Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 198, 498);
       },
       5},
      {"paused; return", now,
       [&](CApp* app) {
         EXPECT_TRUE(Near(Pixel(486, 266), pal::kFrameSoundStates[1])) << std::hex << Pixel(486, 266);
         Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 738, 571);
       },
       3},
      {"the music faded; the menu again",
       [&](CApp* app) {
         if (CExecuteSoundViewScene* scene = room(app)) faded = faded || scene->IsMusicFaded();
         if (Frame(app) != nullptr && Frame(app)->IsTransition()) faded = true;
         return PassesSinceStep() >= 3 && onMenu(app);
       },
       [](CApp*) {}, 1, 120},
  };
  EXPECT_TRUE(PlayToolSteps(steps, {"scr\\tool_01.txt"}, [this](int, CApp*) { audio_.Pump(735); }));
  EXPECT_TRUE(faded);
}
}  // namespace
