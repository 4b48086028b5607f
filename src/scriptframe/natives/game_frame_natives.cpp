// The frame's natives of scene scripts: scene changes by name and the saved
// values of the configuration and the game data.
#include <cstddef>
#include <iterator>
#include <vector>

#include "base/file/file.h"
#include "gamebase/scene_task_control.h"
#include "gamebase/squirrel_host.h"
#include "scriptframe/game_frame_with_script.h"
#include "talk/config_slots.h"
#include "talk/talk_manager.h"

namespace VeskGameSDK4th::GameFrameWithScript {

namespace {

struct Named {
  int kind;
  const char* name;
};

// Names are matched exactly, capitals included. The natives try this table before they try a file,
// so a script file called Save could not be started through them.
constexpr Named kSceneNames[] = {
    {FrameSceneKind::kNormal, "Normal"},
    {FrameSceneKind::kTalk, "Talk"},
    {FrameSceneKind::kTalkPlayView, "Talk_PlayView"},
    {FrameSceneKind::kConfig, "Config"},
    {FrameSceneKind::kCgView, "CgView"},
    {FrameSceneKind::kPlayView, "PlayView"},
    {FrameSceneKind::kSoundView, "SoundView"},
    {FrameSceneKind::kSave, "Save"},
    {FrameSceneKind::kLoad, "Load"},
    {FrameSceneKind::kCgViewInner, "CgView_Inner"},
    {FrameSceneKind::kScriptTool, "ScriptTool"},
    {FrameSceneKind::kClearJumpInit, "Clear_JumpInitScene"},
    {FrameSceneKind::kClearJumpTitle, "Clear_JumpTitleScene"},
};

// The numbers are handed on to the scene change as they stand. Trans_Flush is -1 and Trans_None is
// 0, so neither value is free to mean an unknown name; a search that must tell the difference has
// to return the row and not the number.
constexpr Named kTransitionNames[] = {
    {0, "Trans_None"},
    {1, "Trans_Fade"},
    {2, "Trans_BitmapFade"},
    {3, "Trans_Bit1"},
    {4, "Trans_Bit2"},
    {5, "Trans_Bit3"},
    {6, "Trans_Mosaic1"},
    {7, "Trans_MosaicFade1"},
    {8, "Trans_Mosaic2"},
    {9, "Trans_MosaicFade2"},
    {10, "Trans_Mosaic3"},
    {11, "Trans_MosaicFade3"},
    {12, "Trans_Wave1"},
    {13, "Trans_Wave2"},
    {14, "Trans_Wave3"},
    {15, "Trans_Wave4"},
    {16, "Trans_Wave5"},
    {17, "Trans_Wave6"},
    {18, "Trans_Zoom1"},
    {19, "Trans_ZoomFade1"},
    {20, "Trans_Zoom2"},
    {21, "Trans_ZoomFade2"},
    {22, "Trans_RotateZoom1"},
    {23, "Trans_RotateZoomFade1"},
    {24, "Trans_RotateZoom2"},
    {25, "Trans_RotateZoomFade2"},
    {26, "Trans_RotateZoom3"},
    {27, "Trans_RotateZoomFade3"},
    {28, "Trans_RotateZoom4"},
    {29, "Trans_RotateZoomFade4"},
    {30, "Trans_TriangleBreak1"},
    {31, "Trans_TriangleBreakFade1"},
    {32, "Trans_TriangleBreak2"},
    {33, "Trans_TriangleBreakFade2"},
    {34, "Trans_TriangleBreak3"},
    {35, "Trans_TriangleBreakFade3"},
    {36, "Trans_TriangleBreak4"},
    {37, "Trans_TriangleBreakFade4"},
    {38, "Trans_Blur1"},
    {39, "Trans_Blur2"},
    {40, "Trans_Blur3"},
    {41, "Trans_Blind1"},
    {42, "Trans_BlindFade1"},
    {43, "Trans_Blind2"},
    {44, "Trans_BlindFade2"},
    {45, "Trans_Blind3"},
    {46, "Trans_BlindFade3"},
    {47, "Trans_Blind4"},
    {48, "Trans_BlindFade4"},
    {49, "Trans_Blind5"},
    {50, "Trans_BlindFade5"},
    {51, "Trans_Blind6"},
    {52, "Trans_BlindFade6"},
    {53, "Trans_Zoom3"},
    {54, "Trans_ZyamiZyami1"},
    {55, "Trans_ZyamiZyami2"},
    {-1, "Trans_Flush"},
};
// Kinds 0 to 55 and Trans_Flush make 57 rows. Only the number of rows is checked, not whether a
// name stands beside the right kind, and a new row needs the count raised.
static_assert(std::size(kSceneNames) == 13 && std::size(kTransitionNames) == 57);

// A misspelt name would change the scene without its transition and without
// a word; an empty name asks for none.
const Named* FindTransitionRow(const std::string& name) {
  for (const Named& row : kTransitionNames)
    if (name == row.name) return &row;
  return nullptr;
}

// Trans_Wave3 gives 14; Trans_Wav3 is reported and gives 0; an empty name gives 0 without a
// report. The native's name is passed only to head the message.
int TransitionOf(const char* native, const std::string& name) {
  if (const Named* row = FindTransitionRow(name)) return row->kind;
  if (!name.empty())
    GameBase::ReportAtScript(std::string(native) + ": no transition '" + name + "'; the scene changes without one");
  return 0;
}

// A text that names no scene is a script file; one that cannot be opened is
// a misspelt scene name far more often than a missing file, and a scene
// made of it would stay black for ever: the caller goes on instead.
bool ScriptFileOpens(const char* native, const std::string& name) {
  VeskGameSDK4th::Base::File::CFile file;
  // An empty name never reaches the file, yet is reported like a missing one. The file is loaded
  // only as a test: the object goes away on return, and the callers pass on the name alone.
  if (!name.empty() && file.Load(name) == 1) return true;
  GameBase::ReportAtScript(std::string(native) + ": '" + name +
                           "' is no scene name and no script file that opens; the scene stays");
  return false;
}

// The script's numbers index the records: only indexes inside a table count.
template <class T>
T* At(std::vector<T>& table, int index) {
  // The sign is tested before the cast, since -1 as a size_t would be a huge number. With 100
  // records, 0 to 99 give a pointer and -1 or 100 give null. The pointer holds only as long as the
  // table is not resized.
  if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return nullptr;
  return &table[static_cast<std::size_t>(index)];
}

// An index outside the table drops the value without a report; the table is not grown to fit it.
template <class T>
void Write(std::vector<T>& table, int index, const T& value) {
  if (T* slot = At(table, index)) *slot = value;
}

// An index outside the table reads as 0 or as an empty text, which a script cannot tell from a
// stored 0 or empty text.
template <class T>
T Read(std::vector<T>& table, int index) {
  const T* slot = At(table, index);
  return slot ? *slot : T{};
}

}  // namespace

bool CGameFrameWithScript::FindSceneKind(const std::string& name, int* kind) {
  for (const Named& row : kSceneNames) {
    if (name == row.name) {
      *kind = row.kind;
      return true;
    }
  }
  return false;
}

// The reverse search, giving null for a number without a row. The text is a literal of the table,
// so the caller may keep it and must not free it.
const char* CGameFrameWithScript::FindSceneName(int kind) {
  for (const Named& row : kSceneNames)
    if (row.kind == kind) return row.name;
  return nullptr;
}

// Unlike TransitionOf, an unknown name gives 0 here without a report, the same as Trans_None, so a
// caller cannot tell the two apart.
int CGameFrameWithScript::FindTransition(const std::string& name) {
  const Named* row = FindTransitionRow(name);
  return row ? row->kind : 0;
}

// Binds the natives to this frame, which must therefore outlive the host's calls to them.
void CGameFrameWithScript::_RegisterNatives(GameBase::CSquirrel* host) {
  if (host == nullptr) return;
  RegisterNatives(host, this);
}

// Without a frame (nullptr) the host's table still learns every native, for
// the tools that list them; such a host has no machine to call them.
void CGameFrameWithScript::RegisterNatives(GameBase::CSquirrel* host, CGameFrameWithScript* frame) {
  if (host == nullptr) return;
  // The quoted names are what scripts call, so changing one breaks the scripts that use it, the
  // spelling Senario included. The scene natives repeat their names in their reports, so the two
  // must be changed together.
  host->RegisterNative<&CGameFrameWithScript::ScriptJumpScene>("JumpScene", frame);
  host->RegisterNative<&CGameFrameWithScript::ScriptJumpUserScene>("JumpUserScene", frame);
  host->RegisterNative<&CGameFrameWithScript::ScriptCallScene>("CallScene", frame);
  host->RegisterNative<&CGameFrameWithScript::ScriptCallUserScene>("CallUserScene", frame);
  host->RegisterNative<&CGameFrameWithScript::ScriptCallTalkScene>("CallTalkScene", frame);
  host->RegisterNative<&CGameFrameWithScript::ScriptCallFastScene>("CallFastScene", frame);
  host->RegisterNative<&CGameFrameWithScript::ScriptCallFastUserScene>("CallFastUserScene", frame);
  host->RegisterNative<&CGameFrameWithScript::ScriptCallFastTalkScene>("CallFastTalkScene", frame);
  host->RegisterNative<&CGameFrameWithScript::ScriptReturnScene>("ReturnScene", frame);
  host->RegisterNative<&CGameFrameWithScript::ScriptIsTransition>("IsTransition", frame);
  host->RegisterNative<&CGameFrameWithScript::SetGlobalData>("SetGlobalData", frame);
  host->RegisterNative<&CGameFrameWithScript::GetGlobalData>("GetGlobalData", frame);
  host->RegisterNative<&CGameFrameWithScript::SetGlobalString>("SetGlobalString", frame);
  host->RegisterNative<&CGameFrameWithScript::GetGlobalString>("GetGlobalString", frame);
  host->RegisterNative<&CGameFrameWithScript::SetConfigData>("SetConfigData", frame);
  host->RegisterNative<&CGameFrameWithScript::GetConfigData>("GetConfigData", frame);
  host->RegisterNative<&CGameFrameWithScript::SetLocalSystemData>("SetLocalSystemData", frame);
  host->RegisterNative<&CGameFrameWithScript::GetLocalSystemData>("GetLocalSystemData", frame);
  host->RegisterNative<&CGameFrameWithScript::SetLocalSenarioData>("SetLocalSenarioData", frame);
  host->RegisterNative<&CGameFrameWithScript::GetLocalSenarioData>("GetLocalSenarioData", frame);
  host->RegisterNative<&CGameFrameWithScript::SetLocalSystemString>("SetLocalSystemString", frame);
  host->RegisterNative<&CGameFrameWithScript::GetLocalSystemString>("GetLocalSystemString", frame);
  host->RegisterNative<&CGameFrameWithScript::SetLocalSenarioString>("SetLocalSenarioString", frame);
  host->RegisterNative<&CGameFrameWithScript::GetLocalSenarioString>("GetLocalSenarioString", frame);
}

// The transition is looked up first, so a misspelt one is reported even when the scene name then
// fails as well. Config as the scene asks for the built-in scene; a text outside the table must
// open as a script file, or nothing is requested and the present scene runs on.
void CGameFrameWithScript::ScriptJumpScene(const std::string& scene, const std::string& transition, int frames) {
  const int trans = TransitionOf("JumpScene", transition);
  int kind = 0;
  if (FindSceneKind(scene, &kind)) {
    JumpScene(kind, trans, frames);
  } else if (ScriptFileOpens("JumpScene", scene)) {
    JumpScriptScene(scene, "scene", trans, frames);
  }
}

// Looks the scene up in the same order as ScriptJumpScene, but asks for a call, which leaves a
// scene for ScriptReturnScene to go back to.
void CGameFrameWithScript::ScriptCallScene(const std::string& scene, const std::string& transition, int frames) {
  const int trans = TransitionOf("CallScene", transition);
  int kind = 0;
  if (FindSceneKind(scene, &kind)) {
    CallScene(kind, trans, frames);
  } else if (ScriptFileOpens("CallScene", scene)) {
    CallScriptScene(scene, "scene", trans, frames);
  }
}

// The checks are those of ScriptCallScene; only the request they end in differs, so a change to
// the lookup belongs in all three natives.
void CGameFrameWithScript::ScriptCallFastScene(const std::string& scene, const std::string& transition,
                                               int frames) {
  const int trans = TransitionOf("CallFastScene", transition);
  int kind = 0;
  if (FindSceneKind(scene, &kind)) {
    CallFastScene(kind, trans, frames);
  } else if (ScriptFileOpens("CallFastScene", scene)) {
    CallFastScriptScene(scene, "scene", trans, frames);
  }
}

// Shared by the three user scene natives, which pass their own name for the report. It checks only
// that a factory is set, not that the factory knows the scene asked for.
bool CGameFrameWithScript::_HasUserScenes(const char* native) {
  if (m_pUserTaskFactory != nullptr) return true;
  // The request would leave an empty scene: a black screen for ever.
  GameBase::ReportAtScript(std::string(native) + ": this game has no user scenes; the scene stays");
  return false;
}

void CGameFrameWithScript::ScriptJumpUserScene(int n, const std::string& transition, int frames) {
  // Resolved before the factory is checked, so a misspelt transition is reported even in a game
  // without user scenes. The number n goes on unchecked.
  const int trans = TransitionOf("JumpUserScene", transition);
  if (_HasUserScenes("JumpUserScene")) JumpUserScene(n, trans, frames);
}
void CGameFrameWithScript::ScriptCallUserScene(int n, const std::string& transition, int frames) {
  const int trans = TransitionOf("CallUserScene", transition);
  if (_HasUserScenes("CallUserScene")) CallUserScene(n, trans, frames);
}
void CGameFrameWithScript::ScriptCallFastUserScene(int n, const std::string& transition, int frames) {
  const int trans = TransitionOf("CallFastUserScene", transition);
  if (_HasUserScenes("CallFastUserScene")) CallFastUserScene(n, trans, frames);
}
// Meant to be read straight after a failed talk request, as the reason comes from the manager that
// replay selects. No manager or an empty reason gives a general text, so the report has no gap.
std::string CGameFrameWithScript::_TalkLoadError(bool replay) const {
  const CTalkManager* talk = GetTalkManager(replay);
  const std::string why = talk != nullptr ? talk->GetLoadError() : std::string();
  return why.empty() ? "it does not load" : why;
}

void CGameFrameWithScript::ScriptCallTalkScene(const std::string& file, bool replay, const std::string& transition,
                                               int frames) {
  // The transition is looked up as an argument, so its report comes before one about the script.
  // The result of the request tells whether the script can play, so there is no separate file test
  // as in ScriptCallScene.
  if (!CallTalkScene(file, replay, TransitionOf("CallTalkScene", transition), frames))
    GameBase::ReportAtScript("CallTalkScene: cannot play the talk script " + file + ": " + _TalkLoadError(replay) +
                             "; the scene stays");
}
void CGameFrameWithScript::ScriptCallFastTalkScene(const std::string& file, bool replay,
                                                   const std::string& transition, int frames) {
  // The same replay value must go to the request and to _TalkLoadError, or the reason would be
  // read from the wrong manager.
  if (!CallFastTalkScene(file, replay, TransitionOf("CallFastTalkScene", transition), frames))
    GameBase::ReportAtScript("CallFastTalkScene: cannot play the talk script " + file + ": " + _TalkLoadError(replay) +
                             "; the scene stays");
}
void CGameFrameWithScript::ScriptReturnScene(const std::string& transition, int frames) {
  // Looked up even if the return is then refused, so a misspelt name is reported in either case.
  const int trans = TransitionOf("ReturnScene", transition);
  // A full queue is said as such: the calls dropped with it leave no caller.
  if (!_RoomForRequest()) return;
  // With no calling scene the return would leave no scene at all: a black
  // window that takes no input.
  if (!m_pSceneTaskControl->CanReturn()) {
    GameBase::ReportAtScript("ReturnScene: no scene called this one; the scene stays");
    return;
  }
  ReturnScene(trans, frames);
}

// Only the record in memory changes here; none of these setters saves it.
void CGameFrameWithScript::SetGlobalData(int index, int value) { Write(m_ConfigData.m_GlobalValue, index, value); }
int CGameFrameWithScript::GetGlobalData(int index) { return Read(m_ConfigData.m_GlobalValue, index); }
void CGameFrameWithScript::SetGlobalString(int index, const std::string& text) {
  Write(m_ConfigData.m_GlobalString, index, text);
}
std::string CGameFrameWithScript::GetGlobalString(int index) { return Read(m_ConfigData.m_GlobalString, index); }
void CGameFrameWithScript::SetConfigData(int index, int value) {
  // The clamp is worked out before Write tests the index, so ClampConfigValue is also handed
  // negative and too large indexes.
  Write(m_ConfigData.m_Config, index, GameLibrary::ClampConfigValue(index, value));
}
int CGameFrameWithScript::GetConfigData(int index) { return Read(m_ConfigData.m_Config, index); }
// System and Senario values are separate tables: index 3 of one has nothing to do with index 3 of
// the other, and each is checked against its own length.
void CGameFrameWithScript::SetLocalSystemData(int index, int value) {
  Write(m_GameData.m_SystemValue, index, value);
}
int CGameFrameWithScript::GetLocalSystemData(int index) { return Read(m_GameData.m_SystemValue, index); }
void CGameFrameWithScript::SetLocalSenarioData(int index, int value) {
  Write(m_GameData.m_SenarioValue, index, value);
}
int CGameFrameWithScript::GetLocalSenarioData(int index) { return Read(m_GameData.m_SenarioValue, index); }
void CGameFrameWithScript::SetLocalSystemString(int index, const std::string& text) {
  Write(m_GameData.m_SystemString, index, text);
}
std::string CGameFrameWithScript::GetLocalSystemString(int index) { return Read(m_GameData.m_SystemString, index); }
void CGameFrameWithScript::SetLocalSenarioString(int index, const std::string& text) {
  Write(m_GameData.m_SenarioString, index, text);
}
std::string CGameFrameWithScript::GetLocalSenarioString(int index) {
  // The text is returned as a copy, so a later SetLocalSenarioString does not change what the
  // caller already holds.
  return Read(m_GameData.m_SenarioString, index);
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
