/*
 * Drives one talk manager from the frame's Update and Draw. An Update reads the input, feeds the
 * question box, steps the exit fade, gives the talk manager what the box does not hold back, and
 * then acts on the box's answers and the message window's buttons. Input counts only while no
 * transition runs and the exit has not begun. The helpers work on the owner frame and the talk
 * manager without testing them, so they rely on the test at the top of Update.
 */
#include "scriptframe/execute_talk_scene.h"

#include "base/app_base.h"
#include "base/debug_trace.h"
#include "base/mouse.h"
#include "base/virtual_key.h"
#include "gamebase/scene_task_control.h"
#include "graphics/d3d_device.h"
#include "graphics/draw_frame.h"
#include "graphics/texture_draw.h"
#include "scriptframe/game_frame_with_script.h"
#include "talk/config_slots.h"
#include "talk/talk_manager.h"
#include "talk/talk_message_manager.h"
#include "talk/talk_msg_win_task.h"

namespace VeskGameSDK4th::GameFrameWithScript {

using GameLibrary::CTalkManager;
using Button = GameLibrary::CTalkMessageManager::ButtonId;

namespace {
// Update polls roles 0 to 15 for the pointer entering a message window button.
constexpr int kRoleCount = 16;
constexpr int kBoxYes = 0;
constexpr int kBoxNo = 1;
}  // namespace

// Looked up at each use and not kept, because the frame deletes and rebuilds its talk managers
// when its mouse or virtual key is set. Null without an owner or before the frame has both
// devices.
CTalkManager* CExecuteTalkScene::_Talk() const { return m_owner ? m_owner->GetTalkManager(m_Replay) : nullptr; }

CExecuteTalkScene::~CExecuteTalkScene() = default;

// The phase window is brought up to date here, as the system value that selects it may have
// changed since the last talk scene. The listener added here is taken off again in OnRemove, which
// keeps the frame from holding a pointer to a removed scene.
void CExecuteTalkScene::OnAdd() {
  if (m_owner == nullptr) return;
  m_owner->UpdatePhaseWindow();
  m_owner->AddNotifyUpdateConfig(this);
  m_pMessageBox = std::make_unique<CGameScript_MessageBoxTask>(
      &m_owner->m_TexturePool, m_owner->m_ConfigData.m_ScreenWidth, m_owner->m_ConfigData.m_ScreenHeight);
  if (CTalkManager* talk = _Talk()) talk->GetMessageManager()->GetWinTask()->SetPlateSet(0);
}

void CExecuteTalkScene::OnRemove() {
  m_pMessageBox.reset();
  if (m_owner) m_owner->RemoveNotifyUpdateConfig(this);
}

// Stops the message voice and the multi voice together, so that neither goes on under a called
// screen or a replayed line.
void CExecuteTalkScene::_StopVoices() {
  CTalkManager* talk = _Talk();
  talk->StopMsgVoice();
  talk->StopMultiVoice();
}

// Resets the check state of both buttons that can ask a question, whichever of them asked. It
// follows a refusal as well as a title jump or the start of the exit.
void CExecuteTalkScene::_ReleaseAskers() {
  CTalkManager* talk = _Talk();
  talk->ResetCheckMsgWinButton(Button::kTitle);
  talk->ResetCheckMsgWinButton(Button::kExit);
}

void CExecuteTalkScene::_GoToTitle() {
  m_owner->JumpClearTitleScene();
  _ReleaseAskers();
}

// Only starts the exit: Update steps the level from 0 to 255 and closes the program at its end.
// The sounds of the story's and the replay's manager both fade, since either may be playing. From
// here on m_Exiting shuts out the player's input.
void CExecuteTalkScene::_StartExit() {
  m_FadeLevel.Set(0, 255, kExitFadeSteps);
  m_Exiting = true;
  for (bool replay : {false, true})
    if (CTalkManager* talk = m_owner->GetTalkManager(replay)) talk->FadeOutAllSound(kSoundFadeMilliseconds);
  _ReleaseAskers();
}

void CExecuteTalkScene::_Ask(int kind) {
  // With the confirm setting at 0 the action is taken at once, as if the player had said yes, and
  // the box is never opened.
  if (m_owner->m_ConfigData.m_Config[GameLibrary::kConfigConfirm] == 0) {
    if (kind == CGameScript_MessageBoxTask::kKindExit) {
      _StartExit();
    } else {
      _GoToTitle();
    }
    return;
  }
  m_pMessageBox->Open(kind);
  m_pMessageBox->Show();
  if (!m_pMessageBox->IsShow()) {
    // Its pictures did not load (named already): the question is asked in
    // the system's box, so that Title and Exit still work.
    if (!CGameScript_MessageBoxTask::AskPlainly(kind)) {
      _ReleaseAskers();
    } else if (kind == CGameScript_MessageBoxTask::kKindExit) {
      _StartExit();
    } else {
      _GoToTitle();
    }
  }
}

// Maps the right-click setting to a screen: 1 opens the configuration, 3 save and 4 load. Other
// values return before the voices are stopped.
void CExecuteTalkScene::_RightClick(int action) {
  int kind = -1;
  switch (action) {
    case 1: kind = FrameSceneKind::kConfig; break;
    case 3: kind = FrameSceneKind::kSave; break;
    case 4: kind = FrameSceneKind::kLoad; break;
    default: return;  // 0 hides the window and 2 skips: the talk manager's own
  }
  _StopVoices();
  m_owner->CallScene(kind, kCallTransition, kCallFrames);
}

// The four conditions hold together only when the script is over, no return was accepted, no
// window offers its buttons and the scene stack has nothing to go back to.
bool CExecuteTalkScene::_IsDeadEnd() {
  CTalkManager* talk = _Talk();
  return talk->IsScriptEnd() && !m_Returned && !talk->GetMessageManager()->IsWindowActive() &&
         !m_owner->GetSceneTaskControl()->CanReturn();
}

// Runs after the box's answers were read, so a question opened here gets its first input on the
// next Update. The on and off tests are separate, because a check button such as Skip acts on both
// changes, with a different sound for each.
void CExecuteTalkScene::_MessageWindowButtons() {
  CGameFrameWithScript& frame = *m_owner;
  CTalkManager* talk = _Talk();
  const auto on = [&](int role) { return talk->IsCheckOnNowMsgWinButton(role); };
  const auto off = [&](int role) { return talk->IsCheckOffNowMsgWinButton(role); };
  const auto call = [&](int kind) {
    frame.PlaySystemSound2();
    _StopVoices();
    frame.CallScene(kind, kCallTransition, kCallFrames);
  };

  // The system button shows plate set 1 and its return button plate set 0, the set OnAdd starts
  // with.
  for (int role : {Button::kGotoSystem, Button::kReturnSystem}) {
    if (!on(role)) continue;
    frame.PlaySystemSound2();
    _StopVoices();
    talk->GetMessageManager()->GetWinTask()->SetPlateSet(role == Button::kGotoSystem ? 1 : 0);
  }
  if (on(Button::kSave)) call(FrameSceneKind::kSave);
  if (on(Button::kLoad)) call(FrameSceneKind::kLoad);
  if (on(Button::kBackSelection)) {
    frame.PlaySystemSound2();
    _StopVoices();
  }
  if (on(Button::kSkip)) {
    frame.PlaySystemSound2();
    talk->SetSkipMode(true);
  } else if (off(Button::kSkip)) {
    frame.PlaySystemSound3();
    talk->SetSkipMode(false);
  }
  if (on(Button::kAuto)) {
    frame.PlaySystemSound2();
    talk->SetAutoMode(true);
  } else if (off(Button::kAuto)) {
    frame.PlaySystemSound3();
    talk->SetAutoMode(false);
  }
  if (on(Button::kHideWin)) {
    frame.PlaySystemSound2();
  } else if (off(Button::kHideWin)) {
    talk->m_WindowShown = true;
    talk->CheckHideFlag();
  }
  if (on(Button::kConfig)) call(FrameSceneKind::kConfig);
  if (on(Button::kTitle)) {
    frame.PlaySystemSound2();
    _Ask(CGameScript_MessageBoxTask::kKindGotoTitle);
  }
  if (on(Button::kExit)) {
    frame.PlaySystemSound2();
    _Ask(CGameScript_MessageBoxTask::kKindExit);
  }
  // The log counts the other way from the text: going back in the text is Next in the log, and
  // going forward is Prev.
  if (on(Button::kBackText)) {
    frame.PlaySystemSound2();
    _StopVoices();
    talk->MessageLogNext();
  }
  if (on(Button::kNextText)) {
    frame.PlaySystemSound2();
    _StopVoices();
    talk->MessageLogPrev();
  }
  if (on(Button::kVoice)) {
    // The running voice stops first, so that the replay does not sound over it.
    _StopVoices();
    talk->ReplayVoice();
  }
}

void CExecuteTalkScene::Update() {
  CTalkManager* talk = _Talk();
  // This test also covers the owner, as _Talk gives null without one.
  if (talk == nullptr || !m_pMessageBox) return;
  CGameFrameWithScript& frame = *m_owner;
  CGameScript_MessageBoxTask& box = *m_pMessageBox;
  Base::CVirtualKey* keys = frame.m_pVirtualKey;
  const bool open = !frame.IsTransition() && !m_Exiting;
  const bool decide = open && keys != nullptr && keys->IsTrigger(Base::kKeyDecide);
  const bool cancel = open && keys != nullptr && keys->IsTrigger(Base::kKeyCancel);
  // The pointer stays far away unless input is open, so that no button lies under it during a
  // transition or the exit.
  int x = GameBase::kPointerFarAway, y = GameBase::kPointerFarAway;
  if (open && frame.m_pMouse != nullptr) frame.m_pMouse->GetPos(&x, &y);

  box.UpdateInput(decide, x, y);
  box.Update();

  // The counter takes one step an Update and the close is asked for inside this test, so it is
  // asked for once, on the step that ends the fade.
  if (m_Exiting && !m_FadeLevel.IsEnd()) {
    m_FadeLevel.Next();
    // Closing without the question: the player has answered it already.
    if (m_FadeLevel.IsEnd())
      if (Base::IAppBase* app = frame.GetApp()) app->ForceClose();
  }

  // Taken before the cancel key can hide the box. Otherwise the press that closes a question could
  // go on to the dead-end test below and ask it again.
  const bool boxWasUp = box.IsShow() || box.IsMove();
  if (cancel && box.IsShow() && !box.IsMove()) {
    frame.PlaySystemSound3();
    box.Hide();
    _ReleaseAskers();
  }

  const bool boxHolds = box.IsShow() || box.IsMove();
  // While the box is up or moving the manager is still called, but with no keys and a far pointer,
  // so a click on Yes does not also advance the text.
  const bool used = open && !boxHolds ? talk->InputMouse(decide, cancel, x, y)
                                      : talk->InputMouse(false, false, GameBase::kPointerFarAway, GameBase::kPointerFarAway);

  talk->Update();
  talk->UpdateMsgWinButtons();

  // Needs an active message window, while _IsDeadEnd needs an inactive one, which keeps the two
  // uses of the cancel key apart.
  if (!used && open && talk->GetMessageManager()->IsWindowActive() && !box.IsShow() && !box.IsMove() && cancel)
    _RightClick(frame.m_ConfigData.m_Config[GameLibrary::kConfigRightClick]);

  // Nothing here takes the player anywhere: the cancel key asks the title
  // question, as the window's Title button would.
  if (!used && open && cancel && !boxWasUp && _IsDeadEnd()) {
    frame.PlaySystemSound2();
    _Ask(CGameScript_MessageBoxTask::kKindGotoTitle);
  }

  if (box.IsButtonEnter(kBoxYes) || box.IsButtonEnter(kBoxNo)) frame.PlaySystemSound1();
  if (box.IsButtonPush(kBoxYes)) {
    frame.PlaySystemSound2();
    if (box.GetCurrentKind() == CGameScript_MessageBoxTask::kKindExit) {
      _StartExit();
    } else if (box.GetCurrentKind() == CGameScript_MessageBoxTask::kKindGotoTitle) {
      _GoToTitle();
    }
  } else if (box.IsButtonPush(kBoxNo)) {
    frame.PlaySystemSound2();
    box.Hide();
    _ReleaseAskers();
  }

  for (int role = 0; role < kRoleCount; ++role)
    if (talk->IsMouseEnterMsgWinButton(role)) frame.PlaySystemSound1();

  _MessageWindowButtons();

  // A talk scene reached by a jump has no scene to go back to: it stays, with
  // its Title and Exit buttons, rather than leave no scene at all.
  if (talk->IsScriptEnd() && !frame.IsTransition() && !m_Returned) m_Returned = frame.ReturnFromScreen(0, 0);
}

void CExecuteTalkScene::_Clear() {
  if (m_owner && m_owner->m_pDrawFrame) m_owner->m_pDrawFrame->Clear(0xFF000000);
}

// The order is the layering: talk, then question box, then the exit fade over both. The fade level
// becomes the alpha of a black fill: level 128 gives 0x80000000, half covered, and 255 gives
// 0xFF000000, fully black.
void CExecuteTalkScene::Draw() {
  _Clear();
  if (CTalkManager* talk = _Talk()) talk->Draw();
  if (m_pMessageBox) m_pMessageBox->Draw();
  if (!m_Exiting || m_owner == nullptr || m_owner->m_pDrawFrame == nullptr) return;
  if (Base::Graphics::CD3DDevice* device = m_owner->m_pDrawFrame->GetDevice()) {
    const D3DCOLOR color = static_cast<D3DCOLOR>(m_FadeLevel.GetValue() & 0xFF) << 24;
    Base::Graphics::DrawFillRect(device, color, 0.0f, 0.0f, static_cast<float>(m_owner->m_ConfigData.m_ScreenWidth),
                                 static_cast<float>(m_owner->m_ConfigData.m_ScreenHeight));
  }
}

// Leaves out the question box and the fade, so that a captured picture shows only the talk itself.
void CExecuteTalkScene::DrawCapture() {
  _Clear();
  if (CTalkManager* talk = _Talk()) talk->DrawCapture();
}

void CExecuteTalkScene::Restore() {
  if (m_pMessageBox) m_pMessageBox->Restore();
  if (CTalkManager* talk = _Talk()) talk->Restore();
}

void CExecuteTalkScene::Suspend() {
  if (m_pMessageBox) m_pMessageBox->Suspend();
  if (CTalkManager* talk = _Talk()) talk->Suspend();
}

void CExecuteTalkScene::Resume() {
  if (m_pMessageBox) m_pMessageBox->Resume();
  if (CTalkManager* talk = _Talk()) talk->Resume();
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
