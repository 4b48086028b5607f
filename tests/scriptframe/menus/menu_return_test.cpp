// Leaving a menu screen with its cancel key: back to the scene that called
// it, and for a screen reached by a jump, which has none, a refusal said once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scriptframe/scriptframe_test_support.h"

namespace {

using namespace VeskGameSDK4th::GameFrameWithScript;

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class MenuReturnTest : public scriptframe_test::MenuScreenTest<> {
 protected:
  // A title script that asks for the screen as it first starts and then idles.
  void StartTitle(const std::string& native, const std::string& screen) {
    folder_.Write("title.nut", "function scene() {\n  SetLocalSenarioData(0, GetLocalSenarioData(0) + 1);\n"
                               "  if (GetLocalSenarioData(0) == 1) " + native + "(\"" + screen +
                                   "\", \"\", 0);\n  while (true) Suspend();\n}\n");
    MakeFrame();
    AttachInput();
    F().JumpScriptScene("title.nut", "scene", 0, 0);
    Updates(3);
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

// A talk scene whose script ends goes back to its caller; one reached by a
// jump has none, and stays on its last message with its buttons.
TEST_F(MenuReturnTest, ATalkSceneReachedByAJumpStaysAtItsEndAndSaysSoOnce) {
  const std::string line = "vesk: the talk scene was reached by a jump, so no scene called it and the end of its "
                           "talk script has none to go back to; it stays";
  testing::internal::CaptureStderr();
  StartTitle("JumpScene", "Talk");
  for (int i = 0; i < 3; ++i) {
    Step(100, 100, true);
    Updates(30);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(err, line), 1) << err;
  EXPECT_EQ(Control().GetCurrentScene(), FrameSceneKind::kTalk);
  EXPECT_TRUE(Control().GetTaskControl().IsExistTaskById(FrameSceneKind::kTalk));
  EXPECT_TRUE(Control().GetRequestQueue().empty());
  frame_.reset();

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
