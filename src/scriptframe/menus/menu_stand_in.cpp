/*
 * Clears the frame to opaque black and asks its owner once to return.
 */
#include "scriptframe/menus/menu_stand_in.h"

#include "graphics/draw_frame.h"
#include "scriptframe/game_frame_with_script.h"

namespace VeskGameSDK4th::GameFrameWithScript {

void CExecuteMenuStandIn::Update() {
  if (m_owner == nullptr || m_Returned || m_owner->IsTransition()) return;
  // Set before the call, so later updates cannot ask again.
  m_Returned = true;
  m_owner->ReturnScene(0, 0);
}

void CExecuteMenuStandIn::Draw() {
  if (m_owner && m_owner->m_pDrawFrame) m_owner->m_pDrawFrame->Clear(0xFF000000);
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
