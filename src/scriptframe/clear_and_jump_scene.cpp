/*
 * Counts updates while the screen stays black, then clears the game's state in a single update and
 * lets the subclass choose the script to start. Without an owner, nothing happens.
 */
#include "scriptframe/clear_and_jump_scene.h"

#include "graphics/draw_frame.h"
#include "scriptframe/game_frame_with_script.h"
#include "talk/talk_manager.h"

namespace VeskGameSDK4th::GameFrameWithScript {

void CExecuteClearAndJumpScene::OnAdd() {
  if (m_owner) m_owner->StopTalkSound();
}

void CExecuteClearAndJumpScene::Update() {
  if (m_owner == nullptr || m_Frame >= kJumpFrame) return;
  // Updates 1 to 69 only count; the 70th goes on to the jump, and the guard above then keeps it
  // from running twice.
  if (++m_Frame < kJumpFrame) return;
  // Either manager may be null and is then skipped.
  for (bool replay : {false, true})
    if (GameLibrary::CTalkManager* talk = m_owner->GetTalkManager(replay)) talk->Reset();
  m_owner->ClearSceneHistory();
  m_owner->m_GameData.Clear();
  _Jump();
}

void CExecuteClearAndJumpScene::Draw() {
  if (m_owner && m_owner->m_pDrawFrame) m_owner->m_pDrawFrame->Clear(0xFF000000);
}

void CExecuteClearAndJumpInitScene::_Jump() {
  m_owner->JumpScriptScene(m_owner->GetEntryPointScriptFilename(), m_owner->GetEntryPointScriptLabel(), 1, 20);
}

void CExecuteClearAndJumpTitleScene::_Jump() {
  m_owner->JumpScriptScene(m_owner->GetTitleSceneScriptFilename(), m_owner->GetTitleSceneScriptLabel(), 1, 20);
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
