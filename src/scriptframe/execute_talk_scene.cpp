#include "scriptframe/execute_talk_scene.h"

#include "base/app_base.h"
#include "base/mouse.h"
#include "base/virtual_key.h"
#include "graphics/draw_frame.h"
#include "scriptframe/game_frame_with_script.h"
#include "talk/talk_manager.h"
#include "talk/talk_message_manager.h"

namespace VeskGameSDK4th::GameFrameWithScript {

using GameLibrary::CTalkManager;
using Button = GameLibrary::CTalkMessageManager::ButtonId;

namespace {
constexpr int kKeyDecide = 0;
constexpr int kKeyCancel = 1;
constexpr int kFarAway = -9999;
}  // namespace

CTalkManager* CExecuteTalkScene::_Talk() const { return m_owner ? m_owner->GetTalkManager(m_Replay) : nullptr; }

void CExecuteTalkScene::OnAdd() {
  if (m_owner) m_owner->UpdatePhaseWindow();
}

void CExecuteTalkScene::Update() {
  CTalkManager* talk = _Talk();
  if (talk == nullptr) return;
  CGameFrameWithScript& frame = *m_owner;
  const bool open = !frame.IsTransition();
  if (open && frame.m_pVirtualKey != nullptr) {
    int x = 0, y = 0;
    if (frame.m_pMouse) frame.m_pMouse->GetPos(&x, &y);
    talk->InputMouse(frame.m_pVirtualKey->IsTrigger(kKeyDecide), frame.m_pVirtualKey->IsTrigger(kKeyCancel), x, y);
  } else {
    talk->InputMouse(false, false, kFarAway, kFarAway);
  }
  talk->Update();
  talk->UpdateMsgWinButtons();

  if (talk->IsCheckOnNowMsgWinButton(Button::kSave)) {
    frame.CallScene(FrameSceneKind::kSave, 1, 20);
  } else if (talk->IsCheckOnNowMsgWinButton(Button::kLoad)) {
    frame.CallScene(FrameSceneKind::kLoad, 1, 20);
  } else if (talk->IsCheckOnNowMsgWinButton(Button::kConfig)) {
    frame.CallScene(FrameSceneKind::kConfig, 1, 20);
  } else if (talk->IsCheckOnNowMsgWinButton(Button::kTitle)) {
    frame.JumpClearTitleScene();
    talk->ResetCheckMsgWinButton(Button::kTitle);
    talk->ResetCheckMsgWinButton(Button::kExit);
  } else if (talk->IsCheckOnNowMsgWinButton(Button::kExit)) {
    talk->ResetCheckMsgWinButton(Button::kTitle);
    talk->ResetCheckMsgWinButton(Button::kExit);
    if (VeskGameSDK4th::Base::IAppBase* app = frame.GetApp()) app->ForceClose();
  }

  if (talk->IsScriptEnd() && !frame.IsTransition() && !m_Returned) {
    frame.ReturnScene(0, 0);
    m_Returned = true;
  }
}

void CExecuteTalkScene::_Clear() {
  if (m_owner && m_owner->m_pDrawFrame) m_owner->m_pDrawFrame->Clear(0xFF000000);
}

void CExecuteTalkScene::Draw() {
  _Clear();
  if (CTalkManager* talk = _Talk()) talk->Draw();
}

void CExecuteTalkScene::DrawCapture() {
  _Clear();
  if (CTalkManager* talk = _Talk()) talk->DrawCapture();
}

void CExecuteTalkScene::Restore() {
  if (CTalkManager* talk = _Talk()) talk->Restore();
}

void CExecuteTalkScene::Suspend() {
  if (CTalkManager* talk = _Talk()) talk->Suspend();
}

void CExecuteTalkScene::Resume() {
  if (CTalkManager* talk = _Talk()) talk->Resume();
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
