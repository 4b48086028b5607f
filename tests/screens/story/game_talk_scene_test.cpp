// The talk scene driven through the application's input: the message
// window's sixteen roles, the right click, the questions, the end of a
// script, replays and a screen-size change.
#include "screens/story/game_talk_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "base/app_initializer.h"
#include "base/string_util.h"
#include "platform/dsound/dsound_hooks.h"
#include "platform/win32/messages.h"
#include "screens/screens_test_support.h"
#include "screens/story/game_main_scene.h"
#include "screens/system/change_window_manager.h"
#include "sound/direct_sound.h"
#include "talk/talk_manager.h"
#include "talk/talk_message_manager.h"
#include "talk/talk_msg_task.h"
#include "talk/talk_msg_win_task.h"
#include "writers/audio_writer.h"

#include "talk/config_slots.h"
#include "talk_scene_fixture.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace screens_test {
namespace {

using VeskGameSDK4th::GameBase::SceneRequest;
using VeskGameSDK4th::GameLibrary::CTalkManager;

TEST_F(TalkSceneTest, AClickAdvancesTheStory) {
  StartStory();
  EXPECT_EQ(Text(), "first");
  ASSERT_TRUE(Advance());
  EXPECT_EQ(Text(), "second");
}

// Push buttons that call a screen over the main game, and roles this scene
// leaves alone.
TEST_F(TalkSceneTest, PushButtonsCallTheirScreensAndOtherRolesDoNothing) {
  StartStory();
  struct Case {
    int role;
    int called;  // -1: nothing asked of the application
  };
  const Case cases[] = {{kSave, SceneKind::kSave}, {kLoad, SceneKind::kLoad}, {kConfig, SceneKind::kConfig},
                        {kQuickSave, -1},          {kQuickLoad, -1},          {kVoice, -1},
                        {kGotoSystem, -1},         {kReturnSystem, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kRoleNames[c.role]);
    ClickRole(c.role);
    if (c.called < 0) {
      EXPECT_TRUE(Scenes().GetRequestQueue().empty());
    } else {
      EXPECT_EQ(LastAppRequest(), std::make_pair(int{SceneRequest::kCallFast}, c.called));
    }
    EXPECT_EQ(Scene()->GetConfirmationWindow()->GetState(), CConfirmationWindow::kClosed);
    Scenes().ClearRequestQueue();
    Frame();
  }
  EXPECT_EQ(Text(), "first");
}

TEST_F(TalkSceneTest, AutoSkipAndHideWinToggle) {
  StartStory();
  ClickRole(kAuto);
  EXPECT_TRUE(Talk().IsAutoMode());
  Frame();
  ClickRole(kAuto);
  EXPECT_FALSE(Talk().IsAutoMode());
  Frame();
  ClickRole(kSkip);
  EXPECT_TRUE(Talk().IsSkipMode());
  Frame();
  ClickRole(kSkip);
  EXPECT_FALSE(Talk().IsSkipMode());
  Frame();
  // "HideWin" checked keeps the window; unchecked, it hides it as the player
  // asked.
  ClickRole(kHideWin);
  EXPECT_TRUE(Talk().m_WindowShown);
  Frame();
  ClickRole(kHideWin);
  EXPECT_FALSE(Talk().m_WindowShown);
}

// A click on "Auto" stops auto in whichever frame of the cycle it comes: as
// the text is erased, as the next line opens, and in the very frame in which
// the next script's talk scene opens its first line. Afterwards the story
// stays on the line then shown, or the one already on its way.
TEST_F(TalkSceneTest, AutoStopsWhicheverFrameItsClickComesIn) {
  for (int k = 1; k <= 100; ++k) {
    SCOPED_TRACE(k);
    // A new game each time (the jump is carried out by the first frame).
    App().RequestJumpScene(SceneKind::kGameMain, 0, 0);
    Frame();
    ASSERT_LT(FrameUntil([&] { return Scene() && Waiting(); }), 300);
    ClickRole(kAuto);
    Frame();
    ASSERT_TRUE(Talk().IsAutoMode());
    for (int i = 0; i < k; ++i) Frame();
    const std::string before = Text();
    ClickRole(kAuto);
    EXPECT_FALSE(Talk().IsAutoMode());
    const std::string at = Text();
    FrameUntil([] { return false; }, 150);
    EXPECT_FALSE(Talk().IsAutoMode());
    EXPECT_FALSE(Talk().IsCheckMsgWinButton(kAuto));
    // A line that was being erased gives way to the next one, and no more.
    if (!before.empty() && at == before && Text() != at) {
      EXPECT_TRUE((before == "first" && Text() == "second") || (before == "second" && Text() == "next")) << Text();
    } else {
      EXPECT_TRUE(Text() == at || at.empty()) << at << " then " << Text();
    }
  }
}

// The window's buttons on the plate that fades in while the pointer is over
// it and takes clicks once it rests, as in the demo.
class PlateTalkSceneTest : public TalkSceneTest {
 protected:
  PlateTalkSceneTest() { plateButtons_ = true; }
};

// Parts of one line each, Auto on and the pointer resting on "Auto": a click
// on it, or a right click, stops auto in whichever frame of a change of parts
// it comes, from the old part's line still shown, through its erasing and the
// cut that brings in the next part's talk scene, to that scene's first frames.
// "Auto" goes dark at once, and the story stays on the line then shown, or on
// the next one when the old was already on its way out.
TEST_F(PlateTalkSceneTest, AutoStopsInEveryFrameOfAChangeOfParts) {
  WriteScript("scr\\ep_08_00_00.txt", "ShowMsg s0=\"n\" s1=\"first\"\n");
  WriteScript("scr\\ep_08_00_02.txt", "ShowMsg s0=\"n\" s1=\"third\"\n");
  const POINT button = RoleButton(kAuto);
  // A new game each time; the frames are counted from the click that turns
  // Auto on, once the plate rests under the pointer.
  auto startWithAuto = [&] {
    App().RequestJumpScene(SceneKind::kGameMain, 0, 0);
    Frame();
    MoveTo(button.x, button.y);
    const int waited = FrameUntil([&] {
      return Scene() && Waiting() && Win().GetPlateState() == CTalkMsgWinTask::kShown;
    });
    ClickRole(kAuto);
    Frame();
    return waited < 300 && Talk().IsAutoMode();
  };
  ASSERT_TRUE(startWithAuto());
  const int change = FrameUntil([&] { return Talk().GetScriptName() == "scr\\ep_08_00_01.txt"; });
  ASSERT_LT(change, 300);
  // Past the cut, until a plate sent away and back would rest again.
  const int last = change + 2 * CTalkMsgWinTask::kMotionFrames + 5;
  for (const bool right : {false, true}) {
    for (int k = std::max(0, change - 5); k <= last; ++k) {
      SCOPED_TRACE(testing::Message() << (right ? "right click" : "Auto") << " " << k - change
                                      << " frames from the end of the part");
      ASSERT_TRUE(startWithAuto());
      for (int i = 0; i < k; ++i) Frame();
      if (right)
        Click(600, 300, true);
      else
        Click(button.x, button.y);
      EXPECT_FALSE(Talk().IsAutoMode());
      FrameUntil([] { return false; }, 120);
      const std::string stopped = Text();
      EXPECT_TRUE(stopped == "first" || stopped == "next") << stopped;
      FrameUntil([] { return false; }, 120);
      EXPECT_EQ(Text(), stopped);
      EXPECT_FALSE(Talk().IsAutoMode());
      EXPECT_FALSE(Talk().IsCheckMsgWinButton(kAuto));
    }
  }
}

TEST_F(TalkSceneTest, BackTextOpensTheLog) {
  StartStory();
  auto& log = *Talk().GetMessageManager()->GetLogTask();
  VeskGameSDK4th::GameLibrary::MSG_INFO past;
  past.m_Text = "past";
  log.PushLog(past);
  ClickRole(CGameTalkScene::kBackText);
  ASSERT_TRUE(log.IsOpen());
  EXPECT_EQ(log.GetCurrent(), 0);
  // "NextText" is out of use while the log is closed.
  Talk().MessageLogPrev();
  ASSERT_FALSE(log.IsOpen());
  Frame();
  ClickRole(CGameTalkScene::kNextText);
  EXPECT_FALSE(log.IsOpen());
}

// With confirmations off a question is answered yes at once: the scene
// leaves on the next update.
TEST_F(TalkSceneTest, LeavingQuestionsJumpThroughTheirTasks) {
  StartStory();
  struct Case {
    int role;
    int jump;
    int leaving;  // config [25] afterwards
  };
  for (const Case& c : {Case{kTitle, SceneKind::kJumpToTitle, 1}, Case{kExit, SceneKind::kJumpToExit, 0}}) {
    SCOPED_TRACE(kRoleNames[c.role]);
    Config(kConfigLeaving) = 0;
    ClickRole(c.role);
    Frame();
    EXPECT_EQ(LastAppRequest(), std::make_pair(int{SceneRequest::kJump}, c.jump));
    EXPECT_EQ(Config(kConfigLeaving), c.leaving);
    Scenes().ClearRequestQueue();
    Scene()->GetConfirmationWindow()->Close();
    Frame();
  }
  // "BackSelection" waits for a choice snapshot.
  Config(kConfigLeaving) = 0;
  ClickRole(kBackSelection);
  Frame();
  EXPECT_TRUE(Scenes().GetRequestQueue().empty());
  EXPECT_TRUE(Talk().IsDisableMsgWinButton(kBackSelection));
  App().m_SelectionGameData.m_SystemValue[90] = 1;
  Frame();
  EXPECT_FALSE(Talk().IsDisableMsgWinButton(kBackSelection));
  ClickRole(kBackSelection);
  Frame();
  EXPECT_EQ(LastAppRequest(), std::make_pair(int{SceneRequest::kJump}, SceneKind::kJumpToGameMainRestoreSelection));
}

TEST_F(TalkSceneTest, AnOpenQuestionHoldsTheTalkAndNoOrCancelCloseIt) {
  WritePicture("obj/a003_000.bmp", 70, 10);
  WritePicture("obj/a003_001.bmp", 20, 10);
  WritePicture("obj/a003_002.bmp", 40, 50);
  StartStory();
  Config(kConfigConfirm) = 1;
  CConfirmationWindow& window = *Scene()->GetConfirmationWindow();
  for (bool byCancel : {false, true}) {
    SCOPED_TRACE(byCancel);
    ClickRole(kExit);
    ASSERT_EQ(window.GetState(), CConfirmationWindow::kOpening);
    EXPECT_EQ(window.GetQuestion(), CConfirmationWindow::kQuitGame);
    FrameUntil([&] { return window.GetState() == CConfirmationWindow::kOpen; });
    // Clicks meant for the talk do not reach it while the question is up.
    Click(600, 300);
    Frame();
    EXPECT_EQ(Text(), "first");
    if (byCancel) {
      Click(600, 300, true);
    } else {
      const POINT no = window.GetButton(1).GetPosition();
      Click(no.x + 2, no.y + 2);
      Frame();
    }
    EXPECT_EQ(window.GetState(), CConfirmationWindow::kClosing);
    EXPECT_TRUE(Scenes().GetRequestQueue().empty());
    FrameUntil([&] { return window.GetState() == CConfirmationWindow::kClosed; });
    EXPECT_FALSE(Talk().IsCheckMsgWinButton(kExit));
  }
  ASSERT_TRUE(Advance());
  EXPECT_EQ(Text(), "second");
}

TEST_F(TalkSceneTest, RightClickOpensOnlyTheScreenItIsSetTo) {
  StartStory();
  const std::pair<int, int> cases[] = {{0, -1}, {1, SceneKind::kConfig}, {2, -1},
                                       {3, SceneKind::kSave}, {4, SceneKind::kLoad}, {7, -1}};
  for (const auto& [setting, called] : cases) {
    SCOPED_TRACE(setting);
    Config(kConfigRightClick) = setting;
    Click(600, 300, true);
    if (called < 0) {
      EXPECT_TRUE(Scenes().GetRequestQueue().empty());
    } else {
      EXPECT_EQ(LastAppRequest(), std::make_pair(int{SceneRequest::kCallFast}, called));
    }
    Scenes().ClearRequestQueue();
    // Undo what the talk engine itself does with the right button (0 hides
    // the window, 2 skips).
    Talk().SetSkipMode(false);
    if (!Talk().m_WindowShown) Click(600, 300);
    Frame();
    FrameUntil([&] { return Waiting(); });
  }
}

TEST_F(TalkSceneTest, TheEndOfAScriptMovesTheStoryOnOnce) {
  StartStory();
  CGameTalkScene* first = Scene();
  ASSERT_TRUE(Advance());
  for (int i = 0; i < 5 && Scene() == first; ++i) {
    Click(600, 300);
    FrameUntil([&] { return Scene() != first; }, 100);
  }
  FrameUntil([&] { return Text() == "next" && Waiting(); });
  EXPECT_TRUE(first != Scene());
  EXPECT_EQ(Text(), "next");
  EXPECT_EQ(App().m_GameData.m_SystemValue[101], 2);

  // Leaving for the title: the end of the script does not move the story.
  Config(kConfigLeaving) = 1;
  CGameTalkScene* second = Scene();
  for (int i = 0; i < 5 && !Talk().IsScriptEnd(); ++i) {
    Click(600, 300);
    FrameUntil([&] { return Talk().IsScriptEnd(); }, 100);
  }
  ASSERT_TRUE(Talk().IsScriptEnd());
  Step(20);
  EXPECT_EQ(Scene(), second);
  EXPECT_FALSE(second->IsEnded());
  EXPECT_EQ(App().m_GameData.m_SystemValue[101], 2);
}

// An event listed for the next position comes up in place of its script.
TEST_F(TalkSceneTest, TheEndOfAScriptBringsUpTheEventListedNext) {
  folder_->Write("cfg/story_event.ini", "1 choice sheet.bmp 3 2 0 1\n");
  StartStory();
  ASSERT_TRUE(Advance());
  CGameTalkScene* talk = Scene();
  for (int i = 0; i < 5 && !talk->IsEnded(); ++i) {
    Click(600, 300);
    FrameUntil([&] { return talk->IsEnded(); }, 100);
  }
  ASSERT_TRUE(talk->IsEnded());
  EXPECT_EQ(App().m_GameData.m_SystemValue[100], 3);
  EXPECT_EQ(App().m_GameData.m_SystemValue[130], 3);
  EXPECT_EQ(App().m_GameData.m_SystemValue[140], 2);
  EXPECT_EQ(App().m_GameData.m_SystemValue[101], 1);
  EXPECT_NE(Talk().GetScriptName(), "scr\\ep_08_00_01.txt");
}

TEST_F(TalkSceneTest, ReplaysOfferNoWayOutButExitWhichEndsThemWithoutAQuestion) {
  StartReplay();
  EXPECT_EQ(Text(), "replay");
  for (int role : {kSave, kLoad, kBackSelection, kConfig, kTitle}) {
    SCOPED_TRACE(kRoleNames[role]);
    EXPECT_TRUE(Talk().IsDisableMsgWinButton(role));
    ClickRole(role);
    Frame();
    EXPECT_TRUE(Scenes().GetRequestQueue().empty());
  }
  Config(kConfigRightClick) = 1;
  Click(600, 300, true);
  EXPECT_TRUE(Scenes().GetRequestQueue().empty());

  Config(kConfigConfirm) = 1;
  ClickRole(kExit);
  EXPECT_TRUE(Scenes().GetRequestQueue().empty());
  Frame();
  EXPECT_EQ(LastAppRequest().first, int{SceneRequest::kReturn});
  EXPECT_EQ(Scene()->GetConfirmationWindow()->GetState(), CConfirmationWindow::kClosed);
  EXPECT_EQ(Config(kConfigLeaving), 0);
}

// A screen-size change takes the replay's talk engine away: the replay ends.
TEST_F(TalkSceneTest, AReplayWhoseTalkEngineIsGoneEnds) {
  StartReplay();
  CGameTalkScene* scene = Scene();
  CChangeWindowManager::GetInstance()->NotifyBeforeChangeWindow();
  delete App().m_pPlayViewTalkManager;
  App().m_pPlayViewTalkManager = nullptr;
  App().CreateTalkManager();
  CChangeWindowManager::GetInstance()->NotifyAfterChangeWindow();
  CChangeWindowManager::GetInstance()->NotifyAfterChangeWindowDone();
  scene->Update();
  scene->Draw();
  EXPECT_EQ(LastAppRequest().first, int{SceneRequest::kReturn});
  main_kind_ = SceneKind::kGameMain;
  Frame();
  FrameUntil([&] { return !Scenes().IsInTransition(); });
  Frame();
  EXPECT_EQ(Scenes().GetCurrentScene(), SceneKind::kTitle);
  EXPECT_EQ(App().m_PlayViewSceneCount, 0);
}

// A screen-size change: the story state is put aside and taken back into a
// fresh talk scene, the same message showing.
TEST_F(TalkSceneTest, AScreenSizeChangeKeepsTheStorysPlace) {
  StartStory();
  ASSERT_TRUE(Advance());
  App().m_SelectionGameData.m_SystemValue[90] = 1;
  const std::string folder = CGameMainScene::SaveFolder();
  auto exists = [&](const char* pattern) {
    VeskGameSDK4th::GameLibrary::CGameData probe;
    return probe.Load(VeskGameSDK4th::Base::FormatString(pattern, folder.c_str()));
  };
  CGameTalkScene* before = Scene();
  CChangeWindowManager::GetInstance()->NotifyBeforeChangeWindow();
  EXPECT_TRUE(exists(CGameTalkScene::kStateFile));
  EXPECT_TRUE(exists(CGameTalkScene::kSnapshotFile));
  App().CreateTalkManager();
  App().m_GameData.Clear();
  CChangeWindowManager::GetInstance()->NotifyAfterChangeWindow();
  CChangeWindowManager::GetInstance()->NotifyAfterChangeWindowDone();
  EXPECT_FALSE(exists(CGameTalkScene::kStateFile));
  EXPECT_FALSE(exists(CGameTalkScene::kSnapshotFile));
  EXPECT_EQ(App().m_GameData.m_SystemValue[101], 1);
  EXPECT_EQ(App().m_SelectionGameData.m_SystemValue[90], 1);
  FrameUntil([&] { return Scene() != before && Scene() && Waiting(); });
  EXPECT_NE(Scene(), before);
  EXPECT_EQ(Text(), "second");
}

// A window-change file that cannot be read leaves the live record alone.
TEST_F(TalkSceneTest, AnUnreadableWindowChangeFileKeepsTheLiveGame) {
  StartStory();
  CChangeWindowManager::GetInstance()->NotifyBeforeChangeWindow();
  ASSERT_TRUE(std::filesystem::exists(folder_->Native("home/Morvel/save/save00.sav")));
  folder_->Write("home/Morvel/save/save00.sav", "broken");
  App().m_GameData.m_SystemValue[101] = 7;
  App().CreateTalkManager();
  CChangeWindowManager::GetInstance()->NotifyAfterChangeWindow();
  EXPECT_EQ(App().m_GameData.m_SystemValue[101], 7);
}

TEST_F(TalkSceneTest, OpeningTheLogOverAHiddenWindowShowsItAtOnce) {
  StartStory();
  ASSERT_TRUE(Advance());
  // The window is down (as a script can put it).
  Win().HideNow();
  Talk().m_WindowShown = false;
  VeskGameSDK4th::GameLibrary::MSG_INFO past;
  past.m_Text = "past";
  Talk().GetMessageManager()->GetLogTask()->PushLog(past);
  Talk().MessageLogNext();
  ASSERT_TRUE(Talk().GetMessageManager()->GetLogTask()->IsOpen());
  Frame();
  EXPECT_TRUE(Talk().m_WindowShown);
  EXPECT_NE(Win().GetWindowState(), CTalkMsgWinTask::kHidden);
}

TEST_F(TalkSceneTest, LosingTheWindowPausesTheTalkSoundsUntilItComesBack) {
  // The window's sound device: the application's frame made it when the
  // program's sound hooks are in place, else the test makes it.
  const bool ownDevice = VeskGameSDK4th::Base::CDirectSoundManager::Initialize(Hwnd());
  folder_->WriteBytes("se/tone.wav",
                      vesk_test::WaveBytes({}, vesk_test::SampleBytes(vesk_test::Pattern16(2, 44100))));
  StartStory();
  CGameTalkScene& scene = *Scene();
  ASSERT_TRUE(Talk().LoadSound(1, 0, "se\\tone.wav"));
  FrameUntil([&] { return Talk().PlaySound(0, 0, 0, 0.0, 1); }, 50);
  ASSERT_TRUE(Talk().IsSoundPlaying(1, 0));
  // Messages are never reported handled.
  EXPECT_EQ(scene.OnWinMsg(Hwnd(), WM_ACTIVATE, WA_INACTIVE, 0), 0);
  EXPECT_FALSE(Talk().IsSoundPlaying(1, 0));
  EXPECT_EQ(scene.OnWinMsg(Hwnd(), WM_SIZE, SIZE_MINIMIZED, 0), 0);
  EXPECT_EQ(scene.OnWinMsg(Hwnd(), WM_ACTIVATE, 1, 0), 0);
  EXPECT_TRUE(Talk().IsSoundPlaying(1, 0));
  StopScenes();
  app_object_.reset();
  if (ownDevice) VeskGameSDK4th::Base::CDirectSoundManager::Release(Hwnd());
}

}  // namespace
}  // namespace screens_test
