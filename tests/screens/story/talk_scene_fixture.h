// The talk engine, a main game and its talk scene on a 1280 x 720 window
// with a message window of sixteen role buttons, driven through the
// application's input: for the story's sub-scenes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/app_initializer.h"
#include "platform/dsound/dsound_hooks.h"
#include "platform/win32/messages.h"
#include "screens/screens_test_support.h"
#include "screens/story/game_main_scene.h"
#include "screens/story/game_talk_scene.h"
#include "talk/config_slots.h"
#include "talk/talk_manager.h"
#include "talk/talk_message_manager.h"
#include "talk/talk_msg_task.h"
#include "talk/talk_msg_win_task.h"

namespace screens_test {

using VeskGameSDK4th::GameBase::SceneRequest;
using VeskGameSDK4th::GameLibrary::CTalkManager;
using VeskGameSDK4th::GameLibrary::CTalkMsgWinTask;
constexpr int kSave = CGameTalkScene::kSave, kLoad = CGameTalkScene::kLoad, kQuickSave = CGameTalkScene::kQuickSave,
              kQuickLoad = CGameTalkScene::kQuickLoad, kBackSelection = CGameTalkScene::kBackSelection,
              kAuto = CGameTalkScene::kAuto, kSkip = CGameTalkScene::kSkip, kHideWin = CGameTalkScene::kHideWin,
              kConfig = CGameTalkScene::kConfig, kTitle = CGameTalkScene::kTitle, kExit = CGameTalkScene::kExit,
              kVoice = CGameTalkScene::kVoice, kGotoSystem = CGameTalkScene::kGotoSystem,
              kReturnSystem = CGameTalkScene::kReturnSystem;

inline const char* const kRoleNames[16] = {"Save",  "Load",  "QuickSave", "QuickLoad", "BackSelection", "Auto",
                                    "Skip",  "HideWin", "Config",  "Title",     "Exit",          "BackText",
                                    "NextText", "Voice", "GotoSystem", "ReturnSystem"};

// Where role r's button sits: a row of 40 x 20 buttons above the window.
inline POINT RoleButton(int role) { return POINT{10 + role * 50 + 5, 505}; }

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
    // A plate of buttons lies under the whole row and fades in while the
    // pointer is over it; otherwise a small plate lies in the corner.
    WritePicture("plate.bmp", plateButtons_ ? 820 : 40, plateButtons_ ? 60 : 40, 0xFF404040u);
    const std::string plateAt = plateButtons_ ? "MsgWinButtonPlatePosX 0\nMsgWinButtonPlatePosY 480\nMsgWinButtonShowType 1\n"
                                              : "MsgWinButtonPlatePosX 1240\nMsgWinButtonPlatePosY 0\n";
    std::string decl;
    for (int role = 0; role < 16; ++role) {
      // Auto, Skip and HideWin toggle; the rest are push buttons.
      const int behaviour = role == 5 || role == 6 || role == 7 ? 2 : 0;
      decl += std::string(plateButtons_ ? "#under " : "#inner ") + kRoleNames[role] + "\nbtn.bmp\n" +
              std::to_string(behaviour) + "\n" + std::to_string(10 + role * 50) +
              " 500\n2 1\n0 0\n1 0\n1 0\n1 0\n0 0\n##\n";
    }
    folder_->Write("btn.txt", decl);
    folder_->Write("cfg/init.ini",
                   "MsgWinFilename win.bmp\nMsgWinPosX 40\nMsgWinPosY 520\nMsgFontSize 16\nMsgMaxCharNum 40\n"
                   "MsgMaxLineNum 3\nMsgStringPosX 60\nMsgStringPosY 540\nMsgButtonDeclFilename btn.txt\n"
                   "MsgWinButtonPlateFilename plate.bmp\n" + plateAt +
                       "MsgWinButtonPlatePlayViewFilename plate.bmp\nMsgWinButtonPlatePlayViewPosX 1240\n"
                       "MsgWinButtonPlatePlayViewPosY 0\nMsgButtonPlayViewDeclFilename btn.txt\n");
    VeskGameSDK4th::Base::CAppInitializer::SetProcessCommandLine("game.exe");
    init_ = std::make_unique<VeskGameSDK4th::Base::CAppInitializer>(nullptr, nullptr, "", 1);
    WriteScript("scr\\ep_08_00_00.txt", "ShowMsg s0=\"n\" s1=\"first\"\nShowMsg s0=\"n\" s1=\"second\"\n");
    WriteScript("scr\\ep_08_00_01.txt", "ShowMsg s0=\"n\" s1=\"next\"\n");
    WriteScript("scr\\ep_08_00_06.txt", "ShowMsg s0=\"n\" s1=\"replay\"\n");
    App().m_ConfigData.m_ScreenWidth = 1280;
    App().m_ConfigData.m_ScreenHeight = 720;
    using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
    Config(kConfigEffects) = 0;      // the window appears at once
    Config(kConfigTextSpeed) = 100;  // whole texts
    Config(kConfigConfirm) = 0;      // questions answer yes at once unless a test turns them on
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
    App().m_ConfigData.m_GlobalValue[VeskGameSDK4th::GameLibrary::kGlobalReplayStart] = 60000;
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
  // The buttons lie on the plate ("#under") rather than on the window.
  bool plateButtons_ = false;
};

}  // namespace screens_test
