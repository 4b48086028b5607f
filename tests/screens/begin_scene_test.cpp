// The application scenes that hold the script frame.
#include "screens/begin_scene.h"

#include <gtest/gtest.h>

#include "platform/dsound/dsound_hooks.h"
#include "screens_test_support.h"
#include "scriptframe/game_frame_with_script.h"
#include "sound/direct_sound.h"
#include "writers/audio_writer.h"
#include "talk/fake_script_tool.h"

namespace screens_test {
namespace {

using VeskGameSDK4th::GameBase::SceneRequest;
namespace FrameSceneKind = VeskGameSDK4th::GameFrameWithScript::FrameSceneKind;

// The tests enter a begin scene through the application's own scene control, then compare what its
// script frame has queued and recorded with what is expected.
class BeginSceneTest : public AppTest {
 protected:
  // The begin scene of the kind, entered as the application's first scene.
  CBeginSceneBase& Enter(int kind) {
    // The jump is only requested here. The step that follows carries it out, so the task lookup
    // has to come after it.
    Scenes().RequestJumpScene(kind);
    Step();
    auto* scene = dynamic_cast<CBeginSceneBase*>(Scenes().GetTaskControl().GetTask(kind));
    EXPECT_NE(scene, nullptr);
    return *scene;
  }
  // Flattens the waiting requests of one kind into a list: a transition adds its type and then its
  // frame count, any other kind adds its scene kinds. The queue is only read, so a test can call
  // this once for each kind. A second transition would add two more numbers, so a comparison with
  // {0, 0} also proves that there is just one.
  static std::vector<int> Queued(CBeginSceneBase& scene, int requestKind) {
    std::vector<int> out;
    for (const SceneRequest& r : scene.GetFrame().GetSceneTaskControl()->GetRequestQueue()) {
      if (r.kind != requestKind) continue;
      if (requestKind == SceneRequest::kBeginTransition) {
        out.push_back(r.transitionType);
        out.push_back(r.frames);
      } else {
        out.insert(out.end(), r.sceneKinds.begin(), r.sceneKinds.end());
      }
    }
    return out;
  }
};

TEST_F(BeginSceneTest, UnderTheScriptToolTheFrameOpensTheToolSceneWithoutTransition) {
  // The command line and the tool have to be in place before the scene is entered. As locals they
  // also outlive StopScenes at the end.
  talk_test::CommandLine line("game.exe SCRIPT_TOOL_EXECUTE");
  talk_test::InstalledScriptTool tool;
  ASSERT_TRUE(tool.Attach());
  CBeginSceneBase& scene = Enter(SceneKind::kBeginScript);
  EXPECT_EQ(Queued(scene, SceneRequest::kJump), std::vector<int>{FrameSceneKind::kScriptTool});
  EXPECT_EQ(Queued(scene, SceneRequest::kBeginTransition), (std::vector<int>{0, 0}));
  const auto& history = scene.GetFrame().m_GameData.m_SceneStack;
  // An assertion that ends the test, because history[0] below needs an entry to read.
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].kind, 10);
  EXPECT_EQ(history[0].script, "");
  StopScenes();
}

TEST_F(BeginSceneTest, OwnerHandsOverItsDevicesAndTheKindsDifferOnlyInTheFirstScript) {
  platform::dsound::AudioManualPumpScope pump;
  ASSERT_TRUE(VeskGameSDK4th::Base::CDirectSoundManager::Initialize(Hwnd()));
  // Written before any scene is entered, since the frame's three system sounds are expected to
  // carry these names, there with a backslash.
  for (const char* name : {"sys/004.ogg", "sys/001.ogg", "sys/002.ogg"})
    folder_->WriteBytes(name, vesk_test::OggVorbisBytes(1, 22050, vesk_test::Pattern16(1, 2205)));
  struct Case {
    int kind;
    const char* script;
    const char* label;
  };
  // Both kinds run through the same checks. Each pass ends with StopScenes, so the second kind is
  // again entered as a first scene.
  for (const Case& c : {Case{SceneKind::kBegin, "pg\\main.txt", "scene"},
                        Case{SceneKind::kBeginScript, "scene\\main.txt", "main"}}) {
    SCOPED_TRACE(c.kind);
    CBeginSceneBase& scene = Enter(c.kind);
    auto& frame = scene.GetFrame();
    EXPECT_EQ(frame.GetApp(), App().GetApp());
    // Addresses are compared, so the frame has to use the application's own devices and not copies
    // of them.
    EXPECT_EQ(frame.m_pDrawFrame, &App().m_DrawFrame);
    EXPECT_EQ(frame.m_pKeyboard, &App().m_Keyboard);
    EXPECT_EQ(frame.m_pMouse, &App().m_Mouse);
    EXPECT_EQ(frame.m_ConfigData.m_ScreenWidth, width_);
    EXPECT_EQ(frame.m_ConfigData.m_ScreenHeight, height_);
    EXPECT_NE(frame.GetTalkManager(false), nullptr);
    EXPECT_EQ(frame.m_SystemSound1.GetFileName(), "sys\\004.ogg");
    EXPECT_EQ(frame.m_SystemSound2.GetFileName(), "sys\\001.ogg");
    EXPECT_EQ(frame.m_SystemSound3.GetFileName(), "sys\\002.ogg");
    EXPECT_EQ(Queued(scene, SceneRequest::kJump), std::vector<int>{FrameSceneKind::kNormal});
    EXPECT_EQ(Queued(scene, SceneRequest::kBeginTransition), (std::vector<int>{0, 0}));
    ASSERT_EQ(frame.m_GameData.m_SceneStack.size(), 1u);
    EXPECT_EQ(frame.m_GameData.m_SceneStack[0].script, c.script);
    EXPECT_EQ(frame.m_GameData.m_SceneStack[0].label, c.label);
    EXPECT_EQ(frame.GetScriptFilename(), c.script);
    StopScenes();
  }
  VeskGameSDK4th::Base::CDirectSoundManager::Release(Hwnd());
}

// The application writes its configuration after the frame: the frame's
// settings reach it first.
TEST_F(BeginSceneTest, LeavingHandsTheFramesSettingsToTheApplication) {
  CBeginSceneBase& scene = Enter(SceneKind::kBeginScript);
  scene.GetFrame().m_ConfigData.m_GlobalValue[123] = 77;
  scene.GetFrame().m_ConfigData.m_ReadChecker.Mark("scr\\x.txt", 5);
  // Stopping the scenes is what copies the values over, so the application's settings are read
  // only afterwards. Note the argument order: Mark takes the file name first, IsRead takes it
  // last.
  StopScenes();
  EXPECT_EQ(App().m_ConfigData.m_GlobalValue[123], 77);
  EXPECT_TRUE(App().m_ConfigData.m_ReadChecker.IsRead(5, "scr\\x.txt"));
}

}  // namespace
}  // namespace screens_test
