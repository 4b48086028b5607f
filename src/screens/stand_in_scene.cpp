/*
 * Waits in black until the change into the screen is over, then calls _OnIdle on each update until
 * one of the jump helpers sets m_bDone.
 */
#include "screens/stand_in_scene.h"

#include "screens/app.h"
#include "screens/scene_factory.h"
#include "screens/screen_common.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

void CStandInScene::Update() {
  if (m_owner == nullptr || m_bDone || m_owner->IsSceneChanging()) return;
  _OnIdle();
}

void CStandInScene::Draw() {
  if (m_owner) m_owner->m_DrawFrame.Clear(0xFF000000);
}

void CStandInScene::_ClearLeavingFlag() {
  if (m_owner) m_owner->m_ConfigData.m_Config[kConfigLeaving] = 0;
}

// The jump helpers use m_owner unchecked, relying on the check Update makes before _OnIdle.
void CStandInScene::_JumpToLogo() {
  m_bDone = true;
  m_owner->RequestJumpScene(SceneKind::kLogo, 0, 0);
}

void CStandInScene::_JumpToStory() {
  m_bDone = true;
  m_owner->RequestJumpScene(SceneKind::kJumpToGameMain, 0, 0);
}

void CStandInScene::_ReturnToCaller() {
  m_bDone = true;
  m_owner->RequestReturnScene();
  screen::ConvertTitleReturn(m_owner);
}
