// The talk scene driven through the application's input: the message
// window's sixteen roles, the right click, the questions, the end of a
// script, replays and a screen-size change.
#include "screens/game_talk_scene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/app_initializer.h"
#include "base/string_util.h"
#include "platform/dsound/dsound_hooks.h"
#include "sound/direct_sound.h"
#include "writers/audio_writer.h"
#include "platform/win32/messages.h"
#include "screens/change_window_manager.h"
#include "screens/game_main_scene.h"
#include "screens_test_support.h"
#include "talk/talk_manager.h"
#include "talk/talk_message_manager.h"
#include "talk/talk_msg_task.h"
#include "talk/talk_msg_win_task.h"

namespace screens_test {
namespace {

using VeskGameSDK4th::GameBase::SceneRequest;
using VeskGameSDK4th::GameLibrary::CTalkManager;
using VeskGameSDK4th::GameLibrary::CTalkMsgWinTask;
constexpr int kSave = CGameTalkScene::kSave, kLoad = CGameTalkScene::kLoad, kQuickSave = CGameTalkScene::kQuickSave,
              kQuickLoad = CGameTalkScene::kQuickLoad, kBackSelection = CGameTalkScene::kBackSelection,
              kAuto = CGameTalkScene::kAuto, kSkip = CGameTalkScene::kSkip, kHideWin = CGameTalkScene::kHideWin,
              kConfig = CGameTalkScene::kConfig, kTitle = CGameTalkScene::kTitle, kExit = CGameTalkScene::kExit,
              kVoice = CGameTalkScene::kVoice, kGotoSystem = CGameTalkScene::kGotoSystem,
              kReturnSystem = CGameTalkScene::kReturnSystem;

const char* const kRoleNames[16] = {"Save",  "Load",  "QuickSave", "QuickLoad", "BackSelection", "Auto",
                                    "Skip",  "HideWin", "Config",  "Title",     "Exit",          "BackText",
                                    "NextText", "Voice", "GotoSystem", "ReturnSystem"};

// Where role r's button sits: a row of 40 x 20 buttons above the window.
POINT RoleButton(int role) { return POINT{10 + role * 50 + 5, 505}; }

class TalkSceneTest : public AppTest {
 protected:
  TalkSceneTest() {
    width_ = 1280;
    height_ = 720;
  }
  void SetUp() override {
    AppTest::SetUp();
    WritePicture("win.bmp", 1200, 200, 0xFF808080u);
    WritePicture("btn.bmp", 80, 20, 0xFFFF0000u);
    WritePicture("plate.bmp", 40, 40, 0xFF404040u);
    std::string decl;
    for (int role = 0; role < 16; ++role) {
      // Auto, Skip and HideWin toggle; the rest are push buttons.
      const int behaviour = role == 5 || role == 6 || role == 7 ? 2 : 0;
      decl += std::string("#inner ") + kRoleNames[role] + "\nbtn.bmp\n" + std::to_string(behaviour) + "\n" +
              std::to_string(10 + role * 50) + " 500\n2 1\n0 0\n1 0\n1 0\n1 0\n0 0\n##\n";
    }
    folder_->Write("btn.txt", decl);
    folder_->Write("cfg/init.ini",
                   "MsgWinFilename win.bmp\nMsgWinPosX 40\nMsgWinPosY 520\nMsgFontSize 16\nMsgMaxCharNum 40\n"
                   "MsgMaxLineNum 3\nMsgStringPosX 60\nMsgStringPosY 540\nMsgButtonDeclFilename btn.txt\n"
                   "MsgWinButtonPlateFilename plate.bmp\nMsgWinButtonPlatePosX 1240\nMsgWinButtonPlatePosY 0\n"
                   "MsgWinButtonPlatePlayViewFilename plate.bmp\nMsgWinButtonPlatePlayViewPosX 1240\n"
                   "MsgWinButtonPlatePlayViewPosY 0\nMsgButtonPlayViewDeclFilename btn.txt\n");
    VeskGameSDK4th::Base::CAppInitializer::SetProcessCommandLine("game.exe");
    init_ = std::make_unique<VeskGameSDK4th::Base::CAppInitializer>(nullptr, nullptr, "", 1);
    WriteScript("scr\\ep_08_00_00.txt", "ShowMsg s0=\"n\" s1=\"first\"\nShowMsg s0=\"n\" s1=\"second\"\n");
    WriteScript("scr\\ep_08_00_01.txt", "ShowMsg s0=\"n\" s1=\"next\"\n");
    WriteScript("scr\\ep_08_00_06.txt", "ShowMsg s0=\"n\" s1=\"replay\"\n");
    App().m_ConfigData.m_ScreenWidth = 1280;
    App().m_ConfigData.m_ScreenHeight = 720;
    Config(1) = 0;    // the window appears at once
    Config(4) = 100;  // whole texts
    Config(14) = 0;   // questions answer yes at once unless a test turns them on
    App().CreateTalkManager();
    Scenes();
  }
  void TearDown() override {
    AppTest::TearDown();
    init_.reset();
  }

  // Starts a new game and waits until the first message waits.
  void StartStory() {
    App().RequestJumpScene(SceneKind::kGameMain, 0, 0);
    ASSERT_LT(FrameUntil([&] { return Scene() && Waiting(); }), 300);
  }
  // A message is typed out and waits for the player.
  bool Waiting() {
    auto& messages = *Talk().GetMessageManager();
    return messages.IsTextBusy() && !messages.IsTextShowing() && !messages.IsTextErasing() &&
           Win().GetWindowState() == CTalkMsgWinTask::kShown;
  }
  // A replay of the episode at 60000, called over the title as the replay
  // screen does.
  void StartReplay() {
    App().CreatePlayViewTalkManager();
    App().m_ConfigData.m_GlobalValue[202] = 60000;
    App().RequestJumpScene(SceneKind::kTitle, 0, 0);
    Frame();
    App().RequestCallScene(SceneKind::kGameMainPlayView, 0);
    main_kind_ = SceneKind::kGameMainPlayView;
    ASSERT_LT(FrameUntil([&] { return Scene() && Waiting(); }), 300);
    ASSERT_TRUE(Scene()->IsPlayView());
  }
  CGameMainScene* Main() {
    return static_cast<CGameMainScene*>(Scenes().GetTaskControl().GetTask(main_kind_));
  }
  CGameTalkScene* Scene() {
    CGameMainScene* main = Main();
    if (main == nullptr || !main->GetInnerControl()->HasCurrentScene()) return nullptr;
    const int kind = main->GetInnerControl()->GetCurrentScene();
    return dynamic_cast<CGameTalkScene*>(main->GetInnerControl()->GetTaskControl().GetTask(kind));
  }
  CTalkManager& Talk() {
    return main_kind_ == SceneKind::kGameMainPlayView ? *App().m_pPlayViewTalkManager : *App().m_pTalkManager;
  }
  std::string Text() { return Talk().GetMessageManager()->GetMsgTask()->GetMessage().m_Text; }
  CTalkMsgWinTask& Win() { return *Talk().GetMessageManager()->GetWinTask(); }

  // One pass: input read, scenes updated.
  void Frame() {
    Pump();
    App().m_Mouse.Update();
    App().m_Keyboard.Update();
    Scenes().Update();
  }
  template <class Pred>
  int FrameUntil(Pred&& done, int limit = 300) {
    int n = 0;
    while (!done() && n < limit) {
      Frame();
      ++n;
    }
    return n;
  }
  void MoveTo(int x, int y) { platform::PostInputMessage(Hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }
  // A click (left or right) at the point: pressed for one pass, then let go.
  void Click(int x, int y, bool right = false) {
    MoveTo(x, y);
    platform::PostInputMessage(Hwnd(), right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON,
                               MAKELPARAM(x, y));
    Frame();
    platform::PostInputMessage(Hwnd(), right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  // Clicks until the next message waits (a click may first cut a wait).
  bool Advance() {
    const std::string before = Text();
    for (int i = 0; i < 5; ++i) {
      Click(600, 300);
      FrameUntil([&] { return Text() != before && Waiting(); }, 100);
      if (Text() != before) return true;
    }
    return false;
  }
  void ClickRole(int role) {
    const POINT p = RoleButton(role);
    Click(p.x, p.y);
  }
  // The last scene request queued on the application: kind and scene kind.
  std::pair<int, int> LastAppRequest() {
    const auto& queue = Scenes().GetRequestQueue();
    for (auto it = queue.rbegin(); it != queue.rend(); ++it)
      if (it->kind != SceneRequest::kBeginTransition)
        return {it->kind, it->sceneKinds.empty() ? -1 : it->sceneKinds.front()};
    return {-1, -1};
  }

  platform::dsound::AudioManualPumpScope pump_;
  std::unique_ptr<VeskGameSDK4th::Base::CAppInitializer> init_;
  int main_kind_ = SceneKind::kGameMain;
};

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
    Config(25) = 0;
    ClickRole(c.role);
    Frame();
    EXPECT_EQ(LastAppRequest(), std::make_pair(int{SceneRequest::kJump}, c.jump));
    EXPECT_EQ(Config(25), c.leaving);
    Scenes().ClearRequestQueue();
    Scene()->GetConfirmationWindow()->Close();
    Frame();
  }
  // "BackSelection" waits for a choice snapshot.
  Config(25) = 0;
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
  Config(14) = 1;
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
    Config(11) = setting;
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
  Config(25) = 1;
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
  Config(11) = 1;
  Click(600, 300, true);
  EXPECT_TRUE(Scenes().GetRequestQueue().empty());

  Config(14) = 1;
  ClickRole(kExit);
  EXPECT_TRUE(Scenes().GetRequestQueue().empty());
  Frame();
  EXPECT_EQ(LastAppRequest().first, int{SceneRequest::kReturn});
  EXPECT_EQ(Scene()->GetConfirmationWindow()->GetState(), CConfirmationWindow::kClosed);
  EXPECT_EQ(Config(25), 0);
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
