#include "scriptframe/execute_script_scene.h"

#include "graphics/draw_frame.h"
#include "scriptframe/game_frame_with_script.h"

namespace VeskGameSDK4th::GameFrameWithScript {

void CExecuteScriptScene::Draw() {
  if (m_owner && m_owner->m_pDrawFrame) m_owner->m_pDrawFrame->Clear(0xFF000000);
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
