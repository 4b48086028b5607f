#include "scriptframe/execute_talk_scene.h"

#include "base/app_base.h"
#include "base/mouse.h"
#include "base/virtual_key.h"
#include "graphics/draw_frame.h"
#include "scriptframe/game_frame_with_script.h"
#include "talk/config_slots.h"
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

CExecuteTalkScene::~CExecuteTalkScene() = default;

void CExecuteTalkScene::OnAdd() {
  if (m_owner == nullptr) return;
  m_owner->UpdatePhaseWindow();
  m_pMessageBox = std::make_unique<CGameScript_MessageBoxTask>(
      &m_owner->m_TexturePool, m_owner->m_ConfigData.m_ScreenWidth, m_owner->m_ConfigData.m_ScreenHeight);
}

void CExecuteTalkScene::OnRemove() { m_pMessageBox.reset(); }

bool CExecuteTalkScene::_UpdateMessageBox(bool open) {
  CGameScript_MessageBoxTask* box = m_pMessageBox.get();
  if (box == nullptr) return false;
  CGameFrameWithScript& frame = *m_owner;
  Base::CVirtualKey* keys = frame.m_pVirtualKey;
  int x = kFarAway, y = kFarAway;
  if (open && frame.m_pMouse) frame.m_pMouse->GetPos(&x, &y);
  box->UpdateInput(open && keys != nullptr && keys->IsTrigger(kKeyDecide), x, y);
  box->Update();
  if (open && keys != nullptr && keys->IsTrigger(kKeyCancel) && box->IsShow() && !box->IsMove()) {
    frame.PlaySystemSound3();
    box->Hide();
  }
  if (box->IsButtonEnter(0) || box->IsButtonEnter(1)) frame.PlaySystemSound1();
  if (box->IsButtonPush(0)) {
    frame.PlaySystemSound2();
    if (Base::IAppBase* app = frame.GetApp()) app->ForceClose();
  } else if (box->IsButtonPush(1)) {
    frame.PlaySystemSound2();
    box->Hide();
  }
  return box->IsShow() || box->IsMove();
}

void CExecuteTalkScene::_AskExit() {
  CGameFrameWithScript& frame = *m_owner;
  frame.PlaySystemSound2();
  if (m_pMessageBox && frame.m_ConfigData.m_Config[GameLibrary::kConfigConfirm] != 0) {
    // A box that does not show has been traced; the button is released
    // and the scene plays on.
    m_pMessageBox->Open(CGameScript_MessageBoxTask::kKindExit);
    m_pMessageBox->Show();
    return;
  }
  if (Base::IAppBase* app = frame.GetApp()) app->ForceClose();
}

void CExecuteTalkScene::Update() {
  CTalkManager* talk = _Talk();
  if (talk == nullptr) return;
  CGameFrameWithScript& frame = *m_owner;
  const bool open = !frame.IsTransition();
  const bool boxHolds = _UpdateMessageBox(open);
  if (open && !boxHolds && frame.m_pVirtualKey != nullptr) {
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
    _AskExit();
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
  if (m_pMessageBox) m_pMessageBox->Draw();
}

void CExecuteTalkScene::DrawCapture() {
  _Clear();
  if (CTalkManager* talk = _Talk()) talk->DrawCapture();
  if (m_pMessageBox) m_pMessageBox->DrawCapture();
}

void CExecuteTalkScene::Restore() {
  if (m_pMessageBox) m_pMessageBox->Restore();
  if (CTalkManager* talk = _Talk()) talk->Restore();
}

void CExecuteTalkScene::Suspend() {
  if (CTalkManager* talk = _Talk()) talk->Suspend();
}

void CExecuteTalkScene::Resume() {
  if (CTalkManager* talk = _Talk()) talk->Resume();
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
