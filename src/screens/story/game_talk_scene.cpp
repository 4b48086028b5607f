/*
 * Plays one script of the story through the talk engine, either the normal game's or, in a replay,
 * a separate one. Each Update settles an open question first, passes input to the engine, advances
 * it, and then acts on the message window's buttons; when the script has run out, _EndOfScript
 * hands over to the next part of the story. The kConfigLeaving slot is shared with other scenes
 * and holds that hand-over back while it is not zero. Around a change of screen size the game data
 * and the choice snapshot go through two files, with static helpers that CGameSelectionScene uses
 * as well.
 */
#include "screens/story/game_talk_scene.h"

#include "base/app_base.h"
#include "base/string_util.h"
#include "base/window.h"
#include "graphics/d3d_device.h"
#include "platform/win32/folders.h"
#include "platform/win32/messages.h"
#include "screens/app.h"
#include "screens/scene_factory.h"
#include "screens/story/game_main_scene.h"
#include "screens/story/story_input.h"
#include "screens/system/change_window_manager.h"
#include "talk/cg/talk_cg_image_manager.h"
#include "talk/talk_manager.h"
#include "talk/talk_message_manager.h"
#include "talk/talk_msg_task.h"
#include "talk/talk_msg_win_task.h"
#include "talk/talk_selection_manager.h"
#include "talk/talk_sound_manager.h"

using enum VeskGameSDK4th::Base::GameKey;
using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

using VeskGameSDK4th::GameBase::kPointerFarAway;
using VeskGameSDK4th::GameLibrary::CTalkManager;
using VeskGameSDK4th::GameLibrary::CTalkMessageManager;
using VeskGameSDK4th::GameLibrary::CTalkMsgWinTask;

namespace {


}  // namespace

// The mode is fixed for the scene's whole life, so _Talk() keeps choosing the replay's engine even
// after EndPlayView has been called.
CGameTalkScene::CGameTalkScene(bool playView) : m_bPlayView(playView) {}

CGameTalkScene::~CGameTalkScene() {
  CApp* app = _App();
  // Leaving a replay shows the normal game's message window again.
  if (app && app->m_pPlayViewTalkManager && app->m_pTalkManager) app->m_pTalkManager->ShowMsgWindow();
  m_pConfirmationWindow.reset();
  CChangeWindowManager::GetInstance()->Remove(this);
}

CApp* CGameTalkScene::_App() const { return m_owner ? m_owner->GetOwner() : nullptr; }

// Null without an owner or app, and also when the chosen engine does not exist, which in a replay
// is the sign that it must end.
CTalkManager* CGameTalkScene::_Talk() const {
  CApp* app = _App();
  if (app == nullptr) return nullptr;
  return m_bPlayView ? app->m_pPlayViewTalkManager : app->m_pTalkManager;
}

int& CGameTalkScene::_Config(int index) { return _App()->m_ConfigData.m_Config[static_cast<std::size_t>(index)]; }

bool CGameTalkScene::_IsIdle() { return !m_owner->IsSceneChangingFor(this); }

void CGameTalkScene::_StopVoices() { story_input::StopVoices(_Talk()); }

void CGameTalkScene::_ResetQuestionButtons() { story_input::ResetQuestionButtons(_Talk()); }

// AfterChangeWindow calls this too, to make the confirmation window again. It clears the
// end-of-replay flag, so that flag has to be set after this call.
void CGameTalkScene::OnAdd() {
  CChangeWindowManager::GetInstance()->Add(this);
  CApp* app = _App();
  m_pConfirmationWindow = std::make_unique<CConfirmationWindow>(app);
  if (CTalkManager* talk = _Talk()) {
    if (m_bPlayView) {
      // In a replay the exit button starts unchecked, so that the next press is seen as a change
      // to checked; _EndReplay leaves it checked.
      talk->ResetCheckMsgWinButton(kExit);
    } else {
      _ResetQuestionButtons();
    }
  }
  m_bEndReplay = false;
}

// A replay also ends when a screen-size change has taken its talk engine.
void CGameTalkScene::_EndReplay() {
  m_owner->EndPlayView();
  _StopVoices();
  _Config(kConfigLeaving) = 0;
  // The engine may already be gone, since its absence is one of the reasons for ending a replay.
  if (CTalkManager* talk = _Talk()) talk->SetCheckMsgWinButton(kExit);
  m_bEndReplay = false;
}

// Yes requests the jump and leaves the window open, which makes Update hold the engine still. No
// closes the window, and cancel does the same with a sound of its own.
void CGameTalkScene::_AnswerQuestion() {
  CApp* app = _App();
  CConfirmationWindow& window = *m_pConfirmationWindow;
  if (window.GetAnswer() == CConfirmationWindow::kYes) {
    switch (window.GetQuestion()) {
      case CConfirmationWindow::kBackToTitle:
        // While this is 1, Update does not run _EndOfScript, so the story cannot move on while the
        // jump to the title is under way.
        _Config(kConfigLeaving) = 1;
        app->RequestJumpScene(SceneKind::kJumpToTitle, 1, 60);
        break;
      case CConfirmationWindow::kQuitGame:
        app->RequestJumpScene(SceneKind::kJumpToExit, 1, 60);
        break;
      case CConfirmationWindow::kBackToChoice:
        app->RequestJumpScene(SceneKind::kJumpToGameMainRestoreSelection, 1, 30);
        break;
      default:
        break;
    }
    _ResetQuestionButtons();
  } else if (window.GetAnswer() == CConfirmationWindow::kNo) {
    window.Close();
    _ResetQuestionButtons();
  }
  if (app->m_VirtualKey.IsTrigger(kKeyCancel)) {
    app->PlaySystemSound2();
    window.Close();
    _ResetQuestionButtons();
  }
}

void CGameTalkScene::Update() {
  CApp* app = _App();
  if (app == nullptr) return;
  CTalkManager* talk = _Talk();
  // Done on each update of a replay, before anything can return. Skip, auto, the log, the voice
  // and exit stay usable.
  if (m_bPlayView && talk)
    for (int role : {kSave, kLoad, kBackSelection, kConfig, kTitle}) talk->SetDisableMsgWinButton(role);
  if (m_bEndReplay || (m_bPlayView && talk == nullptr)) {
    _EndReplay();
    return;
  }
  // Going out, this scene leaves the talk engine to the one coming in: held
  // input from here (the pointer far away) would send the button plate away
  // from under the player's pointer, and a click on it would be lost.
  if (!m_owner->IsCurrentSubScene(this)) return;
  if (talk == nullptr || !m_pConfirmationWindow) return;
  CConfirmationWindow& window = *m_pConfirmationWindow;

  const bool idle = _IsIdle();
  const bool decide = app->m_VirtualKey.IsTrigger(kKeyDecide);
  const bool cancel = app->m_VirtualKey.IsTrigger(kKeyCancel);
  POINT pointer{};
  app->m_Mouse.GetPos(&pointer);
  story_input::FeedQuestion(window, *talk, idle, decide, pointer);

  // Answers are taken only from a fully open window and while no scene change is running, so a
  // jump already under way is not asked for again from here.
  if (window.GetState() == CConfirmationWindow::kOpen && idle) _AnswerQuestion();
  const bool answeredYes =
      window.GetState() != CConfirmationWindow::kClosed && window.GetAnswer() == CConfirmationWindow::kYes;


  // Without a free pointer the engine still gets its call, but with no clicks and a position far
  // away. The result tells whether it used the input, which keeps a cancel it has used from
  // opening the right-click scene below.
  const bool took = window.GetState() == CConfirmationWindow::kClosed && idle
                        ? talk->InputMouse(decide, cancel, pointer.x, pointer.y)
                        : talk->InputMouse(false, false, kPointerFarAway, kPointerFarAway);

  // Opening the log over a hidden window brings the window back at once.
  CTalkMessageManager& messages = *talk->GetMessageManager();
  const int request = messages.GetWindowRequest();
  // A window request from 1 to 3 is left to run its course; with 0 or 4, for example, a hidden
  // window is brought back.
  if (messages.GetWinTask()->GetWindowState() == CTalkMsgWinTask::kHidden && (request < 1 || request > 3) &&
      messages.GetLogTask()->IsOpen()) {
    messages.ShowWindowNow();
    talk->m_WindowShown = true;
  }

  // After a Yes the engine stands still, so the text does not run on behind the jump.
  if (!answeredYes) {
    talk->Update();
    talk->UpdateMsgWinButtons();
  }
  // Read after the engine's update and after the window may have been brought back, so it gives
  // the state as it is now.
  const bool windowActive = messages.IsWindowActive();

  if (!took && idle && windowActive && window.GetState() == CConfirmationWindow::kClosed && !window.IsAnimating() &&
      cancel && !m_bPlayView) {
    story_input::CallRightClickScene(*app, talk);
  }

  if (!m_bPlayView) {
    story_input::OfferBackToChoice(*app, *talk);
  }

  for (int role = 0; role < kRoleCount; ++role)
    if (talk->IsMouseEnterMsgWinButton(role)) app->PlaySystemSound3();

  // False means that a question was just opened or a replay is about to end; stopping here keeps
  // the script's end from being acted on in the same update.
  if (!_FirstButtonChain()) return;
  _SecondButtonChain();

  // Idle and the window's state are asked for again instead of reusing the earlier values, because
  // the button chains may have requested a scene or opened a question in between. m_bEnded keeps
  // the hand-over from running twice.
  if (talk->IsScriptEnd() && _IsIdle() && !m_bEnded && !answeredYes &&
      window.GetState() == CConfirmationWindow::kClosed && _Config(kConfigLeaving) == 0)
    _EndOfScript();
}

// Handles the buttons that leave the scene or change the engine's mode, at most one per update.
// The others sit in a chain of their own, so one from each can be handled in the same update.
bool CGameTalkScene::_FirstButtonChain() {
  CApp* app = _App();
  CTalkManager* talk = _Talk();
  CConfirmationWindow& window = *m_pConfirmationWindow;
  if (talk->IsCheckOnNowMsgWinButton(kSave)) {
    app->PlaySystemSound1();
    _StopVoices();
    app->RequestCallScene(SceneKind::kSave, 30);
  } else if (talk->IsCheckOnNowMsgWinButton(kLoad)) {
    app->PlaySystemSound1();
    _StopVoices();
    app->RequestCallScene(SceneKind::kLoad, 30);
  } else if (talk->IsCheckOnNowMsgWinButton(kBackSelection)) {
    app->PlaySystemSound1();
    _StopVoices();
    window.Open(CConfirmationWindow::kBackToChoice);
  } else if (talk->IsCheckOnNowMsgWinButton(kSkip)) {
    app->PlaySystemSound1();
    talk->SetSkipMode(true);
  } else if (talk->IsCheckOffNowMsgWinButton(kSkip)) {
    app->PlaySystemSound2();
    talk->SetSkipMode(false);
  } else if (talk->IsCheckOnNowMsgWinButton(kAuto)) {
    app->PlaySystemSound1();
    talk->SetAutoMode(true);
  } else if (talk->IsCheckOffNowMsgWinButton(kAuto)) {
    app->PlaySystemSound2();
    talk->SetAutoMode(false);
  } else if (talk->IsCheckOnNowMsgWinButton(kConfig)) {
    app->PlaySystemSound1();
    _StopVoices();
    app->RequestCallScene(SceneKind::kConfig, 30);
  } else if (talk->IsCheckOnNowMsgWinButton(kTitle)) {
    app->PlaySystemSound1();
    _StopVoices();
    window.Open(CConfirmationWindow::kBackToTitle);
    return false;
  } else if (talk->IsCheckOnNowMsgWinButton(kExit)) {
    app->PlaySystemSound1();
    if (m_bPlayView) {
      // Only sets the flag. The next Update ends the replay before it touches the engine, so
      // nothing still running in this one loses it.
      m_bEndReplay = true;
    } else {
      _StopVoices();
      window.Open(CConfirmationWindow::kQuitGame);
    }
    return false;
  }
  return true;
}

void CGameTalkScene::_SecondButtonChain() {
  CApp* app = _App();
  CTalkManager* talk = _Talk();
  if (talk->IsCheckOnNowMsgWinButton(kHideWin)) {
    // The change to checked only makes a sound here; the change back is what shows the window
    // again.
    app->PlaySystemSound1();
  } else if (talk->IsCheckOffNowMsgWinButton(kHideWin)) {
    talk->m_WindowShown = true;
    talk->CheckHideFlag();
  } else if (talk->IsCheckOnNowMsgWinButton(kBackText)) {
    app->PlaySystemSound1();
    _StopVoices();
    // Back steps with MessageLogNext and forward with MessageLogPrev, the same crossing of names
    // as in CGameSelectionScene.
    talk->MessageLogNext();
  } else if (talk->IsCheckOnNowMsgWinButton(kNextText)) {
    app->PlaySystemSound1();
    _StopVoices();
    talk->MessageLogPrev();
  } else if (talk->IsCheckOnNowMsgWinButton(kVoice)) {
    // Silence first, then the replay; reversed, the voice just started would be stopped.
    _StopVoices();
    talk->ReplayVoice();
  }
}

// Runs once per talk scene: the next script comes in a new one.
void CGameTalkScene::_EndOfScript() {
  CTalkManager* talk = _Talk();
  talk->GetCgImageManager()->FinishMotionBlur(30);
  // Comes before the story looks for its next event, so that step already works with the committed
  // values.
  m_owner->CommitPendingValues();
  // A choice or the staff roll listed for the next position comes first; it
  // moves the story on itself when it is over.
  if (m_bPlayView || !m_owner->StartStoryEvent()) m_owner->NextStory();
  // Update calls this only while the slot is 0, so another value here was set by one of the calls
  // above. It is put back to 0 once the voices are stopped.
  if (_Config(kConfigLeaving) != 0) {
    _StopVoices();
    _Config(kConfigLeaving) = 0;
  }
  m_bEnded = true;
}

void CGameTalkScene::Draw() {
  CApp* app = _App();
  if (app == nullptr) return;
  app->m_DrawFrame.Clear(0xFF000000);
  if (VeskGameSDK4th::Base::Graphics::CD3DDevice* device = app->m_DrawFrame.GetDevice())
    device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  if (CTalkManager* talk = _Talk()) {
    // A replay's engine paints itself whole. The normal game is painted layer by layer, so that
    // hiding the window drops the selection plate and the text but keeps the pictures and the
    // square.
    if (m_bPlayView) {
      talk->Draw();
    } else {
      talk->GetCgImageManager()->Draw();
      talk->GetMessageManager()->GetWinTask()->DrawSquare();
      if (talk->m_WindowShown) {
        talk->GetSelectionManager()->Draw();
        talk->GetMessageManager()->Draw();
      }
    }
  }
  if (m_pConfirmationWindow) m_pConfirmationWindow->Draw();
}

// Does not ask m_WindowShown, so a capture holds the plate and the message even while the player
// has them hidden. The question window is left out.
void CGameTalkScene::DrawCapture() {
  CApp* app = _App();
  if (app == nullptr) return;
  app->m_DrawFrame.Clear(0xFF000000);
  CTalkManager* talk = _Talk();
  if (talk == nullptr) return;
  talk->GetCgImageManager()->DrawLayersForCapture();
  talk->GetSelectionManager()->Draw();
  talk->GetMessageManager()->Draw();
}

void CGameTalkScene::Restore() {
  if (CTalkManager* talk = _Talk()) talk->Restore();
  if (m_pConfirmationWindow) m_pConfirmationWindow->Restore();
}

void CGameTalkScene::Suspend() {
  if (CTalkManager* talk = _Talk()) talk->Suspend();
  if (m_pConfirmationWindow) m_pConfirmationWindow->Suspend();
}

void CGameTalkScene::Resume() {
  if (CTalkManager* talk = _Talk()) talk->Resume();
  if (m_pConfirmationWindow) m_pConfirmationWindow->Resume();
}

// Silences the engine while the window is minimized or inactive, and resumes when it is activated
// again. A WM_SIZE that restores the window resumes nothing by itself.
LRESULT CGameTalkScene::OnWinMsg(HWND, UINT message, WPARAM wparam, LPARAM) {
  CTalkManager* talk = _Talk();
  if (talk == nullptr) return 0;
  const bool minimized = message == WM_SIZE && wparam == SIZE_MINIMIZED;
  // The low word alone tells the activation; the high word of WM_ACTIVATE's wParam carries the
  // minimized state and would spoil the comparison.
  const bool inactive = message == WM_ACTIVATE && LOWORD(wparam) == WA_INACTIVE;
  if (minimized || inactive) {
    // Minimizing can bring both messages, and the flag makes the second one do nothing.
    if (!m_bSoundPaused) talk->GetSoundManager()->PauseAll();
    m_bSoundPaused = true;
  } else if (message == WM_ACTIVATE) {
    CApp* app = _App();
    VeskGameSDK4th::Base::IAppBase* base = app ? app->GetApp() : nullptr;
    VeskGameSDK4th::Base::IWindow* window = base ? base->GetWindow() : nullptr;
    // A window can be activated while still an icon; the sound then stays paused until an
    // activation finds it open.
    if (window == nullptr || !window->IsIconic()) {
      if (m_bSoundPaused) talk->GetSoundManager()->ResumeAll();
      m_bSoundPaused = false;
    }
  }
  return 0;
}

// Also called by CGameSelectionScene. The snapshot is written in any case, the running game only
// when there is a main scene to store it.
void CGameTalkScene::SaveWindowChangeState(CApp* app) {
  const std::string folder = CGameMainScene::SaveFolder();
  if (app->m_pGameMainScene) {
    // Brings the engine's current state into m_GameData first; without it the file would hold an
    // older point of the story.
    app->m_pGameMainScene->StoreTalkData();
    app->m_GameData.m_Name.clear();
    app->m_GameData.Save(VeskGameSDK4th::Base::FormatString(kStateFile, folder.c_str()), true);
  }
  app->m_SelectionGameData.Save(VeskGameSDK4th::Base::FormatString(kSnapshotFile, folder.c_str()), true);
}

// A replay keeps nothing aside: its talk engine is not made again, and the
// next update ends the replay, which brings back the game saved before it.
void CGameTalkScene::BeforeChangeWindow() {
  if (!m_bPlayView) SaveWindowChangeState(_App());
  // OnAdd makes it again from AfterChangeWindow; until then Update returns early.
  m_pConfirmationWindow.reset();
}

void CGameTalkScene::LoadWindowChangeState(CApp* app, VeskGameSDK4th::GameLibrary::CGameData& buffer1,
                                           VeskGameSDK4th::GameLibrary::CGameData& buffer2) {
  const std::string folder = CGameMainScene::SaveFolder();
  const std::string state = VeskGameSDK4th::Base::FormatString(kStateFile, folder.c_str());
  const std::string snapshot = VeskGameSDK4th::Base::FormatString(kSnapshotFile, folder.c_str());
  // Emptied so that nothing from an earlier size change stays in them. The two files are read and
  // applied independently, so one that fails does not hold back the other, and both are deleted
  // afterwards either way, so no later change can pick up old ones.
  buffer1.Clear();
  buffer2.Clear();
  const bool stateLoaded = buffer1.Load(state);
  const bool snapshotLoaded = buffer2.Load(snapshot);
  // A file that could not be read leaves the live record as it is.
  if (stateLoaded) app->m_GameData.Copy(buffer1);
  if (snapshotLoaded) app->m_SelectionGameData.Copy(buffer2);
  ::DeleteFileA(state.c_str());
  ::DeleteFileA(snapshot.c_str());
}

void CGameTalkScene::AfterChangeWindow() {
  // Has to come first, since it clears m_bEndReplay, which a replay sets just below.
  OnAdd();
  if (m_bPlayView) {
    m_bEndReplay = true;
    return;
  }
  CApp* app = _App();
  // The record is read back before RestoreGame, so that the game is rebuilt from the state saved
  // ahead of the size change. A replay has returned by now, as it saved no files.
  LoadWindowChangeState(app, m_Buffer1, m_Buffer2);
  if (app->m_pGameMainScene) app->m_pGameMainScene->RestoreGame();
}
