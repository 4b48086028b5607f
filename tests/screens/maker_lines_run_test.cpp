// What a game's maker meets when a scene script or a game file goes wrong,
// played through the whole program: one line on stderr that says what and
// where, and a game that goes on rather than a black window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gamebase/scene_task_control.h"
#include "screens/app_run_support.h"
#include "scriptframe/game_frame_with_script.h"

namespace {

using namespace screens_test;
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
  int at = -1, runningAt = 0;
  const std::string err = RunCapturingStderr(
      [&](int n, CApp* app) {
        audio_.Pump(735);
        CGameFrameWithScript* frame = Frame(app);
        if (frame == nullptr) return true;
        if (at < 0) {
          if (WaitingScript(app).empty()) return true;
          at = n;
          frame->JumpClearTitleScene();
          return true;
        }
        if (n < at + 300) return true;
        EXPECT_TRUE(Settled(frame, Kind::kNormal));
        runningAt = frame->GetLocalSenarioData(7);
        return false;
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\tool_01.txt"});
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
         Frame(app)->m_ConfigData.m_Config[11] = 1;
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

}  // namespace
