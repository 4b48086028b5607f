// What a game's maker meets when a scene script or a game file goes wrong,
// played through the whole program: one line on stderr that says what and
// where, and a game that goes on rather than a black window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/debug_window.h"
#include "gamebase/scene_task_control.h"
#include "screens/app_run_support.h"
#include "scriptframe/game_frame_with_script.h"
#include "support/talk_script_file.h"
#include "talk/config_slots.h"
#include "talk/game_data.h"
#include "talk/talk_message_manager.h"
#include "writers/bmp_writer.h"
#include "writers/talk_script_writer.h"

namespace {

using namespace screens_test;
using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
namespace Kind = VeskGameSDK4th::GameFrameWithScript::FrameSceneKind;
using VeskGameSDK4th::GameFrameWithScript::CGameFrameWithScript;

// The frame's scene of a kind, current with no transition running.
bool Settled(CGameFrameWithScript* frame, int kind) {
  return frame != nullptr && !frame->IsTransition() && frame->GetSceneTaskControl()->HasCurrentScene() &&
         frame->GetSceneTaskControl()->GetCurrentScene() == kind;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The title scene script, with nothing that called it, returns: it says so at
// its line and stays, still running.
TEST_F(ToolRun, AReturnWithNoCallingSceneIsOneLineAndTheSceneStays) {
  folder_.Write("scene/title.txt",
                "function scene() {\n  Suspend();\n  ReturnScene(\"Trans_Fade\", 20);\n"
                "  while (true) {\n    SetLocalSenarioData(7, GetLocalSenarioData(7) + 1);\n    Suspend();\n  }\n}\n");
  int runningAt = 0;
  const std::string err = RunTitleScriptCapturingStderr([&](int pass, CGameFrameWithScript* frame) {
    if (pass < 300) return true;
    EXPECT_TRUE(Settled(frame, Kind::kNormal));
    runningAt = frame->GetLocalSenarioData(7);
    return false;
  });
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(exitCode_, 0);
  EXPECT_GT(runningAt, 100);
  EXPECT_EQ(Count(err, "vesk: scene\\title.txt:3: ReturnScene: no scene called this one; the scene stays\n"), 1u)
      << err;
}

// A settings layout holding no entry at all: one line naming the file and
// the line, and the screen leaves on the right click at once.
TEST_F(ToolRun, AGarbageLayoutFileIsNamedAndItsScreenLeavesOnCancel) {
  folder_.Write("cfg/ConfigScene.ini", "garbage here\n");
  int settingsAt = -1, backAt = -1;
  const std::vector<WalkStep> steps = {
      {"the first message; a right click", [](CApp* app) { return !WaitingScript(app).empty(); },
       [](CApp* app) {
         Frame(app)->m_ConfigData.m_Config[kConfigRightClick] = 1;
         Click(app, WM_RBUTTONDOWN, WM_RBUTTONUP, 400, 300);
       }},
      {"the settings screen; its right click", [](CApp* app) { return Settled(Frame(app), Kind::kConfig); },
       [&](CApp* app) {
         settingsAt = WalkPass();
         Click(app, WM_RBUTTONDOWN, WM_RBUTTONUP, 400, 300);
       },
       1, 120},
      {"the message again", [](CApp* app) { return Settled(Frame(app), Kind::kTalk) && !WaitingScript(app).empty(); },
       [&](CApp*) { backAt = WalkPass(); }, 1, 120},
  };
  bool played = false;
  const std::string err = CapturingStderr(
      [&] { played = PlayToolSteps(steps, {"scr\\tool_01.txt"}, [this](int, CApp*) { audio_.Pump(735); }); });
  EXPECT_TRUE(played);
  EXPECT_LT(backAt - settingsAt, 60);
  EXPECT_EQ(Count(err, "vesk: cfg\\ConfigScene.ini:1: cannot read \"garbage\": no key of this layout file (keys "
                       "begin with #); nothing of it is used\n"),
            1u)
      << err;
}

// Story parts that do not load, each named with the reason, while the story
// goes on with the next part: a text source copied in place of its compiled
// script, a missing part and a damaged one.
TEST_F(ToolRun, AStoryPartThatDoesNotLoadIsNamedWithItsReason) {
  folder_.Write("scr/ep_08_00_00.txt", "ShowMsg speaker=\"A\" text=\"the source, not compiled\"\n");
  std::filesystem::remove(folder_.Path() + "/scr/ep_08_00_01.txt");
  std::string compiled = folder_.Read("scr/ep_08_00_02.txt");
  ASSERT_GT(compiled.size(), 200u);
  folder_.Write("scr/ep_08_00_02.txt", compiled.substr(0, compiled.size() - 100));
  bool waited = false;
  const std::string err = CapturingStderr([&] {
    Run([&](int n, CApp* app) {
      audio_.Pump(735);
      if (PassLogoAndTitle(app, n)) return true;
      waited = WaitingMessage(app) != nullptr;
      return !waited;
    });
  });
  EXPECT_FALSE(hitLimit_);
  EXPECT_TRUE(waited);
  const char* lines[] = {
      ("vesk: the story part scr\\ep_08_00_00.txt does not play: it is not a compiled talk script (a text source is "
       "compiled with talkc); the story goes on with the next part\n"),
      "vesk: the story part scr\\ep_08_00_01.txt does not play: it is missing; the story goes on with the next part\n",
      "vesk: the story part scr\\ep_08_00_02.txt does not play: it is damaged (",
  };
  for (const char* line : lines) EXPECT_EQ(Count(err, line), 1u) << line << "\n" << err;
}

// What a talk script asks for at run time and cannot have: each one line
// with the script, the command's place (as `talkc --dump` counts them, the
// compiler's opening comment first) and name, and the file (with the archive
// that holds it); the script plays on.
TEST_F(ToolRun, TalkScriptMistakesAreOneLineAtTheirCommand) {
  const std::string ogg = folder_.Read("se/demo_se.ogg");
  ASSERT_GT(ogg.size(), 1000u);
  folder_.Write("se/cut.ogg", ogg.substr(0, ogg.size() - 300));
  const std::string music = folder_.Read("bgm/track2.ogg");
  ASSERT_GT(music.size(), 3000u);
  folder_.Write("bgm/cut.ogg", music.substr(0, music.size() - 300));
  folder_.Write("ev.pak", "not an archive at all");
  // Pictures of kinds the reader does not take: 16 bits a pixel, and 32 with
  // bit fields.
  std::vector<std::uint8_t> deep = vesk_test::MakeBmp(8, 8, 24, std::vector<std::uint32_t>(64, 0x808080));
  deep[28] = 16;
  folder_.WriteBytes("bg/deep.bmp", deep);
  std::vector<std::uint8_t> fields = vesk_test::MakeBmp(8, 8, 32, std::vector<std::uint32_t>(64, 0x808080));
  fields[30] = 3;
  folder_.WriteBytes("bg/fields.bmp", fields);
  std::string longText;
  for (int i = 0; i < 80; ++i) longText += "many words ";
  vesk_test::WriteCompiledTalkScript(folder_, "scr\\bad_01.txt",
                                     "PlayBGM channel=0 file=\"bgm\\\\none.ogg\" volume=80\n"
                                     "PlaySE channel=0 file=\"se\\\\cut.ogg\" volume=80\n"
                                     "PlayBGM channel=1 file=\"bgm\\\\cut.ogg\" volume=80\n"
                                     "LoadBg file=\"bg\\\\none.bmp\"\n"
                                     "LoadBg file=\"ev\\\\in_pack.bmp\"\n"
                                     "LoadBg file=\"bg\\\\deep.bmp\"\n"
                                     "LoadBg file=\"bg\\\\fields.bmp\"\n"
                                     "UpdateCg kind=2 time=0 rule=\"rule\\\\norule0001.bmp\"\n"
                                     "ShowMsg speaker=\"Tool\" text=\"" + longText + "\" voice=\"none\"\n");
  const std::vector<WalkStep> steps = {
      {"the message", [](CApp* app) { return WaitingScript(app) == "scr\\bad_01.txt"; }, [](CApp*) {}},
  };
  bool played = false;
  const std::string err = CapturingStderr(
      [&] { played = PlayToolSteps(steps, {"scr\\bad_01.txt"}, [this](int, CApp*) { audio_.Pump(735); }); });
  EXPECT_TRUE(played);
  const std::string at = "vesk: scr\\bad_01.txt, command ";
  const std::string lines[] = {
      at + "2 (PlayBGM): cannot play the music bgm\\none.ogg: it is missing\n",
      at + "3 (PlaySE): cannot play the sound effect se\\cut.ogg: it is cut short (",
      at + "4 (PlayBGM): cannot play the music bgm\\cut.ogg: it is cut short (",
      at + "5 (LoadBg): cannot load the picture bg\\none.bmp: it is missing\n",
      at + "6 (LoadBg): cannot load the picture ev\\in_pack.bmp: its archive ev.pak is damaged",
      at + "7 (LoadBg): cannot load the picture bg\\deep.bmp: it is a 16-bit BMP (8, 24 and 32-bit BMPs load)\n",
      at + "8 (LoadBg): cannot load the picture bg\\fields.bmp: it is compressed (bit fields; only uncompressed BMPs "
           "load)\n",
      // The window is 800 wide: the rule's form for it.
      at + "9 (UpdateCg): cannot load the picture rule\\norule0001_c.bmp: it is missing (the form of "
           "rule\\norule0001.bmp for a screen 800 wide); the change fades without its rule\n",
      at + "10 (ShowMsg): cannot play the voice voice\\none.ogg: it is missing",
      at + "10 (ShowMsg): the message is longer than the window's ",
  };
  for (const std::string& line : lines) EXPECT_EQ(Count(err, line), 1u) << line << "\n" << err;
}

// Damaged files of the user folder met by the script frame: the read marks at
// start, a saved game and a thumbnail on the load screen; each one line,
// named by its place in the user folder.
TEST_F(ToolRun, DamagedUserFilesAreNamedOnceEach) {
  using VeskGameSDK4th::GameLibrary::CTalkMessageManager;
  const std::string save = folder_.Path() + "/home/VeskDemo/save/";
  std::filesystem::create_directories(save);
  folder_.Write("home/VeskDemo/save/read.sav", "not read marks");
  folder_.Write("home/VeskDemo/save/save001.sav", "not a saved game");
  VeskGameSDK4th::GameLibrary::CGameData record;
  record.Clear();
  ASSERT_TRUE(record.Save(save + "save002.sav", true));
  folder_.Write("home/VeskDemo/save/save002.bmp", "not a picture");
  const std::vector<WalkStep> steps = {
      {"the first message", [](CApp* app) { return !WaitingScript(app).empty(); }, [](CApp*) {}, 3},
      PressWindowButton("Load on the message window", CTalkMessageManager::kLoad, 200),
      {"the load screen", [](CApp* app) { return Settled(Frame(app), Kind::kLoad); }, [](CApp*) {}, 5, 200},
  };
  bool played = false;
  const std::string err = CapturingStderr(
      [&] { played = PlayToolSteps(steps, {"scr\\tool_01.txt"}, [this](int, CApp*) { audio_.Pump(735); }); });
  EXPECT_TRUE(played);
  const std::string warning = "vesk: warning: the ";
  for (const std::string& line :
       {warning + "read-marks file save/read.sav in the user folder is damaged; the marks start over",
        warning + "saved game save/save001.sav in the user folder is damaged; it cannot be loaded\n",
        warning + "thumbnail save/save002.bmp in the user folder is damaged; its slot shows without a picture\n"})
    EXPECT_EQ(Count(err, line), 1u) << line << "\n" << err;
  // No path of this machine, no engine's backslashes.
  EXPECT_EQ(err.find(folder_.Path()), std::string::npos) << err;
  EXPECT_EQ(err.find("save\\"), std::string::npos) << err;
}

// A title script that calls itself (a fast call of its own kind is made as a
// plain call, and the new title starts again) with a wrong kind, a count and
// a native in a script thread: each line once on stderr and in log.txt for
// the whole run, and the thread's call gives null.
TEST_F(ToolRun, ATitleScriptThatCallsItselfSaysEachLineOnceForTheRun) {
  folder_.Write("scene/title.txt",
                "function scene() {\n  SetSpritePos(1, \"100\", 200);\n  GetSin();\n"
                "  local t = newthread(function(a) {\n    return GetSin(a);\n  });\n"
                "  SetLocalSenarioData(8, t.call(90) == null ? 1 : 2);\n"
                "  SetLocalSenarioData(7, GetLocalSenarioData(7) + 1);\n  Suspend();\n"
                "  CallFastScene(\"scene\\\\title.txt\", \"\", 0);\n}\n");
  // The process's log stays with the user folder of the run that opened it:
  // closed, this run opens its own.
  VeskGameSDK4th::Base::Auxiliary::CDebugWindow::GetInstance().CloseLog();
  int starts = 0, thread = 0;
  const std::string err = RunTitleScriptCapturingStderr([&](int pass, CGameFrameWithScript* frame) {
    if (pass < 200) return true;
    starts = frame->GetLocalSenarioData(7);
    thread = frame->GetLocalSenarioData(8);
    return false;
  });
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(exitCode_, 0);
  EXPECT_GT(starts, 50);
  EXPECT_EQ(thread, 1);
  const std::string log = folder_.Read("home/VeskDemo/log.txt");
  const std::string lines[] = {
      "vesk: scene\\title.txt:2: SetSpritePos argument 2 takes an int, given a string (\"100\"); it reads as 0\n",
      "vesk: scene\\title.txt:3: GetSin takes 1 argument, given 0\n",
      "vesk: scene\\title.txt:5: GetSin cannot be called from a script thread (newthread): natives run on the "
      "scene's own machine only; the call gives null\n",
      "vesk: scene\\title.txt:10: a fast call of a scene of the caller's own kind cannot keep the caller; it is "
      "called plainly, and the caller starts again when it returns\n",
  };
  for (const std::string& line : lines) {
    EXPECT_EQ(Count(err, line), 1u) << line << err;
    EXPECT_EQ(Count(log, line.substr(0, line.size() - 1) + "\r\n"), 1u) << line;
  }
  EXPECT_EQ(Count(err, "\n"), 4u) << err;
}

}  // namespace
