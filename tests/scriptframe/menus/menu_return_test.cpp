// Leaving a menu screen with its cancel key: back to the scene that called
// it, and for a screen reached by a jump, which has none, a refusal said once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scriptframe/scriptframe_test_support.h"
#include "talk/talk_manager.h"
#include "talk/talk_message_manager.h"

namespace {

using namespace VeskGameSDK4th::GameFrameWithScript;

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class MenuReturnTest : public scriptframe_test::MenuScreenTest<> {
 protected:
  // A title script that counts its starts in scenario value 0, does `steps`
  // and then idles.
  void StartTitleScript(const std::string& steps) {
    folder_.Write("title.nut", "function scene() {\n  SetLocalSenarioData(0, GetLocalSenarioData(0) + 1);\n" + steps +
                                   "  while (true) Suspend();\n}\n");
    MakeFrame();
    AttachInput();
    F().JumpScriptScene("title.nut", "scene", 0, 0);
    Updates(3);
  }
  // A title script that asks for the screen as it first starts.
  void StartTitle(const std::string& native, const std::string& screen) {
    StartTitleScript("  if (GetLocalSenarioData(0) == 1) " + native + "(\"" + screen + "\", \"\", 0);\n");
  }
  void Cancel() {
    Step(-50, -50, false, true);
    Updates(30);
  }
};

// Without a scene to go back to, the return would leave no scene at all: a
// black window that takes no input.
TEST_F(MenuReturnTest, AScreenReachedByAJumpStaysAndSaysSoOnceAndACalledOneReturns) {
  const char* screens[] = {"Config", "Save", "Load", "CgView", "PlayView", "SoundView", "CgView_Inner"};
  for (const char* screen : screens) {
    SCOPED_TRACE(screen);
    int kind = -1;
    ASSERT_TRUE(CGameFrameWithScript::FindSceneKind(screen, &kind));
    const std::string line = std::string("vesk: the ") + screen +
                             " screen was reached by a jump, so no scene called it and its return has none to go "
                             "back to; the screen stays";

    testing::internal::CaptureStderr();
    StartTitle("JumpScene", screen);
    ASSERT_EQ(Control().GetCurrentScene(), kind);
    for (int i = 0; i < 3; ++i) Cancel();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(err, line), 1) << err;
    EXPECT_EQ(Control().GetCurrentScene(), kind);
    EXPECT_TRUE(Control().GetTaskControl().IsExistTaskById(kind));
    EXPECT_FALSE(Control().GetTaskControl().IsSuspendTaskById(kind));
    EXPECT_TRUE(Control().GetRequestQueue().empty());
    // Its input stays open.
    EXPECT_FALSE(F().IsTransition());
    frame_.reset();

    testing::internal::CaptureStderr();
    StartTitle("CallScene", screen);
    ASSERT_EQ(Control().GetCurrentScene(), kind);
    Cancel();
    EXPECT_EQ(Count(testing::internal::GetCapturedStderr(), "reached by a jump"), 0);
    EXPECT_EQ(Control().GetCurrentScene(), FrameSceneKind::kNormal);
    EXPECT_TRUE(Control().GetTaskControl().IsExistTaskById(FrameSceneKind::kNormal));
    EXPECT_EQ(History(), std::vector<int>{FrameSceneKind::kNormal});
    EXPECT_EQ(F().m_GameData.m_SenarioValue[0], 2);  // started again
    frame_.reset();
  }
}

// A talk scene whose script ends goes back to its caller. One reached by a
// jump has none: after a talk script has played it stays where that script
// ended, its window and buttons up; with no talk script started it has
// nothing to show, and says that rather than speak of a window it never had.
TEST_F(MenuReturnTest, ATalkSceneReachedByAJumpStaysAtItsEndAndSaysSoOnce) {
  WriteScript("scr\\t.txt", "ShowMsg s0=\"n\" s1=\"last\"\n");
  const std::string ended = "vesk: the talk scene was reached by a jump, so no scene called it and the end of its "
                            "talk script has none to go back to; it stays where its script ended, its message "
                            "window's Title and Exit buttons working";
  const std::string none = "vesk: the talk scene was reached by a jump, and no talk script was started on its talk "
                           "manager (or the title cleared it): it has nothing to play and no scene to go back to, so "
                           "it stays black, without a message window, and the cancel key asks to go back to the "
                           "title (a talk scene is opened with CallTalkScene";
  struct Case {
    const char* steps;
    const std::string& line;
    const std::string& notLine;
    bool window;  // the message window, with its buttons
  };
  const Case cases[] = {
      {"  if (GetLocalSenarioData(0) == 1) JumpScene(\"Talk\", \"\", 0);\n", none, ended, false},
      // The talk scene called plays its script and returns; the title, made
      // again, jumps to the talk scene.
      {"  if (GetLocalSenarioData(0) == 1) CallTalkScene(\"scr\\\\t.txt\", false, \"\", 0);\n"
       "  if (GetLocalSenarioData(0) == 2) JumpScene(\"Talk\", \"\", 0);\n",
       ended, none, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    testing::internal::CaptureStderr();
    StartTitleScript(c.steps);
    // Clicks away from the window's place, which advance the talk script.
    for (int i = 0; i < 6; ++i) {
      Step(-50, -50, true);
      Updates(30);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(err, c.line), 1) << err;
    EXPECT_EQ(Count(err, c.notLine), 0) << err;
    EXPECT_EQ(Control().GetCurrentScene(), FrameSceneKind::kTalk);
    EXPECT_TRUE(Control().GetTaskControl().IsExistTaskById(FrameSceneKind::kTalk));
    EXPECT_TRUE(Control().GetRequestQueue().empty());
    EXPECT_EQ(F().GetTalkManager(false)->GetMessageManager()->IsWindowActive(), c.window);
    frame_.reset();
  }

  testing::internal::CaptureStderr();
  StartTitle("CallScene", "Talk");
  for (int i = 0; i < 3; ++i) {
    Step(100, 100, true);
    Updates(30);
  }
  EXPECT_EQ(Count(testing::internal::GetCapturedStderr(), "reached by a jump"), 0);
  EXPECT_EQ(Control().GetCurrentScene(), FrameSceneKind::kNormal);
  EXPECT_TRUE(Control().GetTaskControl().IsExistTaskById(FrameSceneKind::kNormal));
}

}  // namespace
