/*
 * Bridges two scenes with a black one that cleans up on entry and then asks for the real target.
 * OnAdd silences sounds and, for the full clean-up, empties the scene stack. Update then does
 * nothing until the owner reports that no scene change is running, after which _OnIdle requests
 * the next scene through _Jump or closes the application. Everything reaches the application
 * through m_owner, and without an owner these steps do nothing.
 */
#include "screens/story/scene_jump_tasks.h"

#include "gamebase/scene_task_control.h"
#include "screens/app.h"
#include "screens/scene_factory.h"
#include "talk/talk_manager.h"

using VeskGameSDK4th::GameLibrary::CTalkManager;

namespace {

constexpr int kFadeMilliseconds = 1000;

void StopSounds(CTalkManager* talk) {
  if (talk == nullptr) return;
  // Sound groups 0, 1 and 2 fade out over 1000 ms, while the two voice calls below are given no
  // fade time.
  for (int group = 0; group <= 2; ++group) talk->StopSoundGroup(group, kFadeMilliseconds);
  talk->StopMultiVoice();
  talk->StopMsgVoice();
}

}  // namespace

void CJumpSceneBase::Update() {
  if (m_owner == nullptr || m_owner->IsSceneChanging()) return;
  _OnIdle();
}

void CJumpSceneBase::Draw() {
  if (m_owner) m_owner->m_DrawFrame.Clear(0xFF000000);
}

void CJumpSceneBase::_FadeOutMusic() {
  if (m_owner) m_owner->m_BgmSound.FadeOut(kFadeMilliseconds);
}

void CJumpSceneBase::_StopTalkSounds(bool withPlayView) {
  if (m_owner == nullptr) return;
  StopSounds(m_owner->m_pTalkManager);
  if (withPlayView) StopSounds(m_owner->m_pPlayViewTalkManager);
}

void CJumpSceneBase::_ResetTalkManagers() {
  if (m_owner == nullptr) return;
  if (m_owner->m_pTalkManager) m_owner->m_pTalkManager->Reset();
  if (m_owner->m_pPlayViewTalkManager) m_owner->m_pPlayViewTalkManager->Reset();
}

// Queued on the scene control itself: the transition marks it busy, so the
// next update does not ask again.
void CJumpSceneBase::_Jump(int sceneKind, int transitionType, int frames) {
  VeskGameSDK4th::GameBase::CSceneTaskControl* control = m_owner ? m_owner->m_pSceneTaskControl : nullptr;
  // Without a control nothing is requested, and the next idle update simply tries again.
  if (control == nullptr) return;
  control->RequestJumpScene(sceneKind);
  control->RequestTransition(transitionType, frames);
}

void CJumpFullCleanScene::OnAdd() {
  if (m_owner && m_owner->m_pSceneTaskControl) m_owner->m_pSceneTaskControl->ClearSceneStack();
  _StopTalkSounds(true);
  _FadeOutMusic();
}

void CJumpToGameMainPlayViewScene::OnAdd() {
  _StopTalkSounds(false);
  _FadeOutMusic();
}

// Asked again on every update until the frame loop ends.
void CJumpToExitScene::_OnIdle() {
  if (m_owner) m_owner->ForceClose();
}

void CJumpToTitleScene::_OnIdle() {
  // The resets wait for the idle state, while the sounds were already stopped in OnAdd, so the
  // managers keep their state as long as the change into this scene runs.
  _ResetTalkManagers();
  _Jump(SceneKind::kTitle, 1, 60);
}

// These three jumps leave the talk managers as they are; only the title and the two restore jumps
// reset them.
void CJumpToGameMainScene::_OnIdle() { _Jump(SceneKind::kGameMain, 1, 30); }
void CJumpToGameMainPlayViewScene::_OnIdle() { _Jump(SceneKind::kGameMainPlayView, 1, 30); }
void CJumpToGameMainSkipTitleScene::_OnIdle() { _Jump(SceneKind::kGameMainSkipTitle, 1, 30); }

void CJumpToGameMainRestoreScene::_OnIdle() {
  _ResetTalkManagers();
  _Jump(SceneKind::kGameMainRestore, 1, 30);
}

void CJumpToGameMainRestoreSelectionScene::_OnIdle() {
  _ResetTalkManagers();
  _Jump(SceneKind::kGameMainRestoreSelection, 1, 30);
}

void CJumpToGameMainTrial::_OnIdle() { _Jump(SceneKind::kGameMainTrial, 1, 30); }
