#include "scriptframe/execute_script_scene.h"

#include "base/debug_trace.h"
#include "graphics/draw_frame.h"
#include "scriptframe/game_frame_with_script.h"
#include "sound/sound_group.h"
#include "talk/config_slots.h"
#include "squirrel/sqstdaux.h"

namespace VeskGameSDK4th::GameFrameWithScript {

namespace {

CExecuteScriptScene* SceneOf(HSQUIRRELVM vm) { return static_cast<CExecuteScriptScene*>(sq_getforeignptr(vm)); }

}  // namespace

void CExecuteScriptScene::OnAdd() {
  CGameFrameWithScript* frame = m_owner;
  if (frame != nullptr) {
    m_Script.m_pKeyboard = frame->m_pKeyboard;
    m_Script.m_pMouse = frame->m_pMouse;
    m_Script.m_pVirtualKey = frame->m_pVirtualKey;
    m_Script.m_pTexturePool = &frame->m_TexturePool;
    m_Script.m_pConfigData = &frame->m_ConfigData;
  }
  m_Script.m_ScriptFile = m_ScriptFile;
  _Open();
  m_Script._RegisterNatives();
  if (frame != nullptr) frame->_RegisterNatives(&m_Script.m_Squirrel);
  HSQUIRRELVM vm = m_Script.m_Squirrel.GetVM();
  if (vm != nullptr) sq_setsteplimit(vm, CGameScript::kStepLimit);
  m_Script.m_bLoading = true;
  const int errorsBefore = m_Errors;
  bool loaded = m_Script.m_Squirrel.LoadScript(m_ScriptFile);
  if (!loaded && m_Errors == errorsBefore && vm != nullptr) {
    // Not a compile error (that was reported): the file or an include of it
    // could not be read.
    const std::string& why = GameBase::LastScriptReadError();
    ReportLine(why.empty() ? m_ScriptFile + ": cannot be read" : why);
  }
  if (m_Errors != errorsBefore) loaded = false;
  m_Script.m_bLoading = false;
  _CallEntry(loaded);
  if (frame != nullptr) {
    frame->AddNotifyUpdateConfig(this);
    // The sounds the script made so far must not play at full volume until
    // the configuration next changes.
    OnUpdateConfig(frame->m_ConfigData);
  }
}

void CExecuteScriptScene::_Open() {
  GameBase::CSquirrel& host = m_Script.m_Squirrel;
  host.Close();
  host.Close();
  HSQUIRRELVM vm = sq_open(kInitialStack);
  if (vm == nullptr) return;
  host.SetVM(vm);
  sq_setforeignptr(vm, this);
  sqstd_seterrorhandlers(vm);
  sq_setprintfunc(vm, &GameBase::CSquirrel::_Print);
  // Ours on top of the standard ones: one line for the maker, and the
  // call stack and locals still printed for the debug window.
  sq_setcompilererrorhandler(vm, &CExecuteScriptScene::_CompileError);
  sq_newclosure(vm, &CExecuteScriptScene::_RuntimeError, 0);
  sq_seterrorhandler(vm);
}

void CExecuteScriptScene::_CallEntry(bool loaded) {
  HSQUIRRELVM vm = m_Script.m_Squirrel.GetVM();
  if (vm == nullptr) return;
  const SQInteger top = sq_gettop(vm);
  m_Script.m_IdleTop = top;
  sq_pushroottable(vm);
  sq_pushstring(vm, m_Label.c_str(), -1);
  if (SQ_FAILED(sq_get(vm, -2))) {
    sq_settop(vm, top);
    // A script that did not load was reported already; one that loaded
    // without its entry would otherwise leave a black screen and no word.
    if (loaded) ReportLine(m_ScriptFile + ": no function '" + m_Label + "'");
    return;
  }
  sq_pushroottable(vm);
  sq_setsteplimit(vm, CGameScript::kStepLimit);
  sq_call(vm, 1, SQFalse, SQTrue);
  // A suspended call keeps its frame for the wake-up.
  if (!m_Script.m_Squirrel.IsSuspended()) sq_settop(vm, top);
}

void CExecuteScriptScene::Draw() {
  if (m_owner && m_owner->m_pDrawFrame) m_owner->m_pDrawFrame->Clear(0xFF000000);
  m_Script.Draw();
}

void CExecuteScriptScene::OnRemove() {
  m_Script.m_Squirrel.Close();
  if (m_owner != nullptr) m_owner->RemoveNotifyUpdateConfig(this);
}

void CExecuteScriptScene::OnUpdateConfig(const GameLibrary::CConfigData& config) {
  auto value = [&](std::size_t i) { return i < config.m_Config.size() ? config.m_Config[i] : 100; };
  m_Script.SetMusicVolume(Base::VolumeLevel(value(GameLibrary::kConfigMusicVolume)));
  m_Script.SetEffectVolume(Base::VolumeLevel(value(GameLibrary::kConfigEffectVolume)));
  m_Script.SetVoiceVolume(Base::VolumeLevel(value(GameLibrary::kConfigVoiceVolume)));
}

void CExecuteScriptScene::_ReportError(const std::string& source, int line, int column,
                                       const std::string& message, bool encoding) {
  GameBase::ScriptLineMap::Origin origin;
  if (!m_Script.m_Squirrel.FindOrigin(source, line, column, &origin)) {
    origin.key = source.empty() ? m_ScriptFile : source;
    origin.line = line;
  }
  const std::string hint = encoding ? GameBase::ScriptEncodingHint(origin.key) : "";
  ReportLine(origin.key + ":" + std::to_string(origin.line) + ": " + message + (hint.empty() ? "" : " " + hint));
}

void CExecuteScriptScene::ReportLine(const std::string& text) {
  ++m_Errors;
  // A scene that starts again every frame (it calls itself) would say its
  // error every frame: each is said once in a run.
  if (FirstReportOf("script error\n" + text)) MakerTrace("vesk: script error: %s", text.c_str());
}

void CExecuteScriptScene::_CompileError(HSQUIRRELVM vm, const SQChar* desc, const SQChar* source, SQInteger line,
                                        SQInteger column) {
  // The one line names it; the debug window shows that line too.
  if (CExecuteScriptScene* scene = SceneOf(vm))
    scene->_ReportError(source ? source : "", static_cast<int>(line), column > 0 ? static_cast<int>(column) : 1,
                        desc ? desc : "", true);
}

SQInteger CExecuteScriptScene::_RuntimeError(HSQUIRRELVM vm) {
  const SQChar* text = nullptr;
  std::string message = "unknown";
  if (sq_gettop(vm) >= 2 && sq_gettype(vm, 2) == OT_STRING && SQ_SUCCEEDED(sq_getstring(vm, 2, &text)) && text)
    message = text;
  // The innermost script function: natives and the handler itself have no line.
  std::string source;
  int line = 0;
  SQStackInfos info{};
  for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(vm, level, &info)); ++level) {
    if (info.line > 0) {
      source = info.source ? info.source : "";
      line = static_cast<int>(info.line);
      break;
    }
  }
  CExecuteScriptScene* scene = SceneOf(vm);
  if (scene) scene->_ReportError(source, line, 0, message);
  // The error itself is that one line; the debug window adds where it came
  // from, each frame at its file and line as written.
  sqstd_printcallstackmapped(vm, &GameBase::CSquirrel::MapLine, scene ? &scene->m_Script.m_Squirrel : nullptr);
  return 0;
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
