#include "scriptframe/script_tool_scene.h"

#include <cstdio>

#include "base/app_base.h"
#include "base/debug_trace.h"
#include "platform/win32/shift_jis.h"
#include "scriptframe/game_frame_with_script.h"
#include "talk/script_tool_helper.h"
#include "talk/talk_manager.h"

namespace VeskGameSDK4th::GameFrameWithScript {

using VeskGameSDK4th::GameLibrary::CScriptToolHelper;

void CExecuteScriptToolScene::OnAdd() {
  if (m_owner == nullptr || !CScriptToolHelper::GetInstance()->IsAttached()) return;
  // A load rebuilds this scene under the loaded talk scene; it is added again
  // once that script has ended. The run goes on from there instead of
  // starting its list (or the tool's one script) over.
  const bool resumed = m_owner->m_ScriptToolNextIndex >= 0;
  if (CScriptToolHelper::HasCommandLineScripts()) {
    m_ListMode = true;
    m_NextIndex = resumed ? _IndexAfterLoadedScript() : 0;
    if (!_PlayNextListed()) _End();
    return;
  }
  m_ListMode = false;
  if (resumed) return;  // the update ends the run
  m_owner->m_ScriptToolNextIndex = 0;
  const std::string file = CScriptToolHelper::GetInstance()->GetScriptFileName();
  DebugTrace("%s", file.c_str());
  _Play(file);
}

void CExecuteScriptToolScene::Update() {
  if (m_owner == nullptr || m_Ended || !CScriptToolHelper::GetInstance()->IsAttached()) return;
  GameLibrary::CTalkManager* talk = m_owner->GetTalkManager(false);
  if (talk != nullptr && !talk->IsScriptEnd()) return;
  if (!m_ListMode || !_PlayNextListed()) _End();
}

void CExecuteScriptToolScene::Draw() {
  if (m_owner == nullptr) return;
  if (GameLibrary::CTalkManager* talk = m_owner->GetTalkManager(false)) talk->Draw();
}

// The scripts run from argument 2 to the first empty one. A script that
// cannot be played is reported and the next one tried.
bool CExecuteScriptToolScene::_PlayNextListed() {
  for (;;) {
    const std::string file = CScriptToolHelper::GetCommandLineScript(m_NextIndex);
    if (file.empty()) return false;
    ++m_NextIndex;
    m_owner->m_ScriptToolNextIndex = m_NextIndex;
    if (_Play(file)) return true;
  }
}

// The script that has just ended is the one the load brought back: the list
// goes on after it. One the list does not name keeps the list's place.
std::int32_t CExecuteScriptToolScene::_IndexAfterLoadedScript() const {
  const GameLibrary::CTalkManager* talk = m_owner->GetTalkManager(false);
  if (talk != nullptr)
    for (std::int32_t i = 0;; ++i) {
      const std::string file = CScriptToolHelper::GetCommandLineScript(i);
      if (file.empty()) break;
      if (file == talk->GetScriptName()) return i + 1;
    }
  return m_owner->m_ScriptToolNextIndex;
}

bool CExecuteScriptToolScene::_Play(const std::string& file) {
  const bool started = m_owner->CallFastTalkScene(file, false, 0, 0);
  GameLibrary::NotifyScriptToolPlayScript(file);
  if (!started) {
    const GameLibrary::CTalkManager* talk = m_owner->GetTalkManager(false);
    const std::string why = talk != nullptr ? talk->GetLoadError() : std::string();
    MakerTrace("vesk: script tool: cannot play %s: %s; going on with the next", file.c_str(),
               why.empty() ? "it does not load" : why.c_str());
  }
  return started;
}

void CExecuteScriptToolScene::_End() {
  m_Ended = true;
  if (VeskGameSDK4th::Base::IAppBase* app = m_owner->GetApp()) app->ForceClose();
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
