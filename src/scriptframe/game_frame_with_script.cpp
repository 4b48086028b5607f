/*
 * Turns scene changes asked by scripts, menus and talk scenes into queued requests for the scene
 * task control, and keeps the saved scene history in step with them. A request is first judged
 * against the request allowance and the state the queue will leave; only then do the script names
 * and the history change, and last the request is queued with its transition. The control later
 * makes the scene through the inner factory. The frame also owns the two talk managers, which
 * exist once both the mouse and the virtual key are set, and ties the settings, save data and
 * small save image to them.
 */
#include "scriptframe/game_frame_with_script.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>

#include "base/app_base.h"
#include "base/critical_lock.h"
#include "base/debug_trace.h"
#include "base/mouse.h"
#include "base/script_reader.h"
#include "base/string_util.h"
#include "base/virtual_key.h"
#include "base/window.h"
#include "gamebase/scene_task_control.h"
#include "gamebase/squirrel_host.h"
#include "gamebase/thumbnail_capture.h"
#include "graphics/d3d_device.h"
#include "graphics/d3d_surface.h"
#include "graphics/d3d_texture.h"
#include "graphics/draw_frame.h"
#include "pixel/blend_blit.h"
#include "scriptframe/clear_and_jump_scene.h"
#include "scriptframe/execute_script_scene.h"
#include "scriptframe/execute_talk_scene.h"
#include "scriptframe/menus/execute_cg_view_scene.h"
#include "scriptframe/menus/execute_config_scene.h"
#include "scriptframe/menus/execute_data_scene.h"
#include "scriptframe/menus/execute_play_view_scene.h"
#include "scriptframe/menus/execute_sound_view_scene.h"
#include "scriptframe/script_tool_scene.h"
#include "sound/sound_group.h"
#include "talk/config_slots.h"
#include "talk/talk_manager.h"
#include "transitions/trans3d_factory.h"

namespace VeskGameSDK4th::GameFrameWithScript {

namespace Graphics = VeskGameSDK4th::Base::Graphics;
using VeskGameSDK4th::GameBase::ITask;
using VeskGameSDK4th::GameBase::SceneRequest;

namespace {

using VeskGameSDK4th::GameLibrary::kConfigDisplayMode;
using VeskGameSDK4th::GameLibrary::kConfigEffectVolume;
using VeskGameSDK4th::GameLibrary::kSystemGroup;

// A save taken on the save or load screen goes on from the scene under it.
bool IsSaveOrLoad(int kind) { return kind == FrameSceneKind::kSave || kind == FrameSceneKind::kLoad; }

// Gives null for a kind that has no scene here and also when memory runs out, because of the
// nothrow form of new; Create passes that null on. The caller owns the scene.
IExecuteScene* NewScene(int kind, CGameFrameWithScript* frame) {
  using namespace FrameSceneKind;
  switch (kind) {
    case kNormal: {
      // The script its request named: later requests of the same step may
      // have named others since.
      const auto* control = frame->GetSceneTaskControl();
      const VeskGameSDK4th::GameBase::SceneRequest* request = control ? control->GetCarriedRequest() : nullptr;
      if (request != nullptr && !request->startFile.empty())
        return new (std::nothrow) CExecuteScriptScene(request->startFile, request->startLabel);
      // Used when no carried request names a file: the frame's latest script names stand in.
      return new (std::nothrow) CExecuteScriptScene(frame->GetScriptFilename(), frame->GetScriptLabel());
    }
    case kTalk: return new (std::nothrow) CExecuteTalkScene(false);
    case kTalkPlayView: return new (std::nothrow) CExecuteTalkScene(true);
    case kConfig: return new (std::nothrow) CExecuteConfigScene();
    case kCgView: return new (std::nothrow) CExecuteCgViewScene();
    case kPlayView: return new (std::nothrow) CExecutePlayViewScene();
    case kSoundView: return new (std::nothrow) CExecuteSoundViewScene();
    case kSave: return new (std::nothrow) CExecuteDataScene(false);
    case kLoad: return new (std::nothrow) CExecuteDataScene(true);
    case kCgViewInner: return new (std::nothrow) CExecuteCgViewInnerScene();
    case kScriptTool: return new (std::nothrow) CExecuteScriptToolScene();
    case kClearJumpInit: return new (std::nothrow) CExecuteClearAndJumpInitScene();
    case kClearJumpTitle: return new (std::nothrow) CExecuteClearAndJumpTitleScene();
    default: return nullptr;
  }
}

// A user scene n is scene kind -n; the lowest int has no negation, so it
// names no scene. The refusal is the maker's mistake: stderr and the log.
bool UserSceneKind(const char* native, int n, int* kind) {
  if (n == INT_MIN) {
    std::fprintf(stderr, "vesk: script error: %s(%d): no such scene\n", native, n);
    DebugTrace("vesk: script error: %s(%d): no such scene", native, n);
    return false;
  }
  *kind = -n;
  return true;
}

}  // namespace

// ---- inner factory ----

CGameFrameWithScript_InnerTaskFactory::~CGameFrameWithScript_InnerTaskFactory() {
  // Deletes the scenes that were created here and not handed back through Destroy.
  for (ITask* task : m_Tasks) delete task;
}

// Negative kinds belong to the user's factory, which sees the positive number: JumpUserScene(3)
// travels as kind -3 and arrives there as Create(3). INT_MIN is refused first because negating it
// overflows. User scenes are not entered in m_Tasks, which is how Destroy tells whose they are.
ITask* CGameFrameWithScript_InnerTaskFactory::Create(int kind) {
  if (kind == INT_MIN) return nullptr;
  if (kind < 0) {
    VeskGameSDK4th::GameBase::ITaskFactory* user = m_owner ? m_owner->m_pUserTaskFactory : nullptr;
    return user ? user->Create(-kind) : nullptr;
  }
  IExecuteScene* scene = NewScene(kind, m_owner);
  if (scene == nullptr) return nullptr;
  // The owner is set before the scene leaves the factory, as its OnAdd already reaches the frame
  // through it.
  scene->SetOwner(m_owner);
  m_Tasks.push_back(scene);
  return scene;
}

// A task found in the list was made here and is deleted here. One that is not found goes to the
// user's factory, and without such a factory nothing is done.
void CGameFrameWithScript_InnerTaskFactory::Destroy(ITask* task) {
  auto it = std::find(m_Tasks.begin(), m_Tasks.end(), task);
  if (it != m_Tasks.end()) {
    m_Tasks.erase(it);
    delete task;
    return;
  }
  if (m_owner && m_owner->m_pUserTaskFactory) m_owner->m_pUserTaskFactory->Destroy(task);
}

// ---- construction ----

CGameFrameWithScript::CGameFrameWithScript(bool recoverSaves) {
  _ReadInitFile();
  // Built also without the settings file, so that a frame always runs.
  m_pInnerTaskFactory = new CGameFrameWithScript_InnerTaskFactory(this);
  m_pSceneTaskControl = new CSceneTaskControl();
  m_pTransFactory = new Graphics::Graphics3D::CTrans3DFactory();
  m_pSceneTaskControl->SetSceneFactory(m_pInnerTaskFactory);
  m_pSceneTaskControl->GetTaskControl().SetTransFactory(m_pTransFactory);
  if (recoverSaves)
    m_ConfigData.Load();
  else
    m_ConfigData.LoadSettings();
}

CGameFrameWithScript::~CGameFrameWithScript() {
  // The settings are saved while everything still stands. The scene control goes before the two
  // factories it was given pointers to, and the talk managers follow once the control that runs
  // their scenes is gone.
  m_ConfigData.Save();
  delete m_pSceneTaskControl;
  m_pSceneTaskControl = nullptr;
  delete m_pInnerTaskFactory;
  m_pInnerTaskFactory = nullptr;
  delete m_pTransFactory;
  m_pTransFactory = nullptr;
  delete m_pTalkManager0;
  m_pTalkManager0 = nullptr;
  delete m_pTalkManager1;
  m_pTalkManager1 = nullptr;
}

// Reads lines of a key and a value. Unknown keys are passed over, and keys that are absent leave
// their members at the defaults.
void CGameFrameWithScript::_ReadInitFile() {
  VeskGameSDK4th::Base::CScriptReader reader;
  if (!reader.Open(kInitFile)) {
    DebugTrace("CGameFrameWithScript::CGameFrameWithScript() %s cannot be read; the frame runs on defaults", kInitFile);
    return;
  }
  using VeskGameSDK4th::Base::StringToInt;
  std::string fields[2];
  while (reader.ReadLine(fields, 2)) {
    const std::string& key = fields[0];
    if (key == "EntryPointScriptFilename") {
      m_EntryPointScriptFilename = fields[1];
      // The file names only the script; its entry function is fixed as "scene".
      m_EntryPointScriptLabel = "scene";
    } else if (key == "TitleSceneScriptFilename") {
      m_TitleSceneScriptFilename = fields[1];
      m_TitleSceneScriptLabel = "scene";
    } else if (key == "SaveSmallImageSizeW") {
      m_SmallImageWidth = StringToInt(fields[1]);
    } else if (key == "SaveSmallImageSizeH") {
      m_SmallImageHeight = StringToInt(fields[1]);
    } else if (key == "PhaseWinPosX") {
      m_PhaseWinPosX = StringToInt(fields[1]);
    } else if (key == "PhaseWinPosY") {
      m_PhaseWinPosY = StringToInt(fields[1]);
    } else if (key == "#PhaseWinFilename") {
      // Names past the last slot are dropped.
      int slot = 0;
      // The list has one file name a line and ends at "##" or at the end of the file. A line's
      // place is its phase number: the third name goes to slot 2. Names beyond the slots are still
      // read, so that the outer loop does not take them for keys.
      while (reader.ReadLine(fields, 2) && fields[0] != "##") {
        if (slot < kPhaseWindowCount) m_PhaseWinFilename[slot] = fields[0];
        ++slot;
      }
    }
  }
}

// ---- owner set-up ----

void CGameFrameWithScript::SetMouse(VeskGameSDK4th::Base::IMouse* mouse) {
  m_pMouse = mouse;
  _CreateTalkManagers();
}

void CGameFrameWithScript::SetVirtualKey(VeskGameSDK4th::Base::CVirtualKey* virtualKey) {
  m_pVirtualKey = virtualKey;
  _CreateTalkManagers();
}

// Called by both setters, so the managers are built by whichever comes second. Setting either
// device again later deletes both managers and builds new ones, and pointers taken from
// GetTalkManager before that no longer hold. The first manager is the story's, the second the
// replay's.
void CGameFrameWithScript::_CreateTalkManagers() {
  if (m_pMouse == nullptr || m_pVirtualKey == nullptr) return;
  delete m_pTalkManager0;
  delete m_pTalkManager1;
  m_pTalkManager0 = new CTalkManager(&m_ConfigData, &m_TexturePool, m_pVirtualKey, m_pMouse, false);
  m_pTalkManager1 = new CTalkManager(&m_ConfigData, &m_TexturePool, m_pVirtualKey, m_pMouse, true);
  // New managers have not been given the phase window yet.
  UpdatePhaseWindow();
}

// ---- task ----

void CGameFrameWithScript::Update() {
  // The allowance grows before the scenes run, so they can spend it in this same update. It is
  // capped at the burst size, so a long quiet time does not save up more.
  m_SceneRequestsLeft = std::min(kSceneRequestBurst, m_SceneRequestsLeft + kSceneRequestsPerUpdate);
  m_pSceneTaskControl->Update();
  VeskGameSDK4th::Base::IWindow* window = m_pApp ? m_pApp->GetWindow() : nullptr;
  // Here the window wins over the settings. The setting is written before ApplyConfig, which then
  // finds both equal, leaves the window alone and only tells the listeners. Without that write
  // ApplyConfig would switch the window back.
  if (window != nullptr && window->GetScreenMode() != _Config(kConfigDisplayMode)) {
    // A change made by the window itself reaches the settings and listeners.
    _Config(kConfigDisplayMode) = window->GetScreenMode();
    ApplyConfig();
  }
}

void CGameFrameWithScript::Draw() { m_pSceneTaskControl->Draw(); }
void CGameFrameWithScript::Restore() { m_pSceneTaskControl->Restore(); }
void CGameFrameWithScript::Suspend() { m_pSceneTaskControl->Suspend(); }
void CGameFrameWithScript::Resume() { m_pSceneTaskControl->Resume(); }
void CGameFrameWithScript::DrawCapture() { m_pSceneTaskControl->DrawCapture(); }

// ---- requests ----

SceneRequest CGameFrameWithScript::_NewRequest(int requestKind) const {
  // The request takes the script names as they stand now, so callers set m_ScriptFilename and
  // m_ScriptLabel first. NewScene reads them from the carried request, which keeps two script
  // requests of one step from both running the later script.
  SceneRequest request;
  request.kind = requestKind;
  request.startFile = m_ScriptFilename;
  request.startLabel = m_ScriptLabel;
  return request;
}

// The one place where the allowance is spent: judging a request costs nothing, so a request may be
// judged twice and still counts once.
void CGameFrameWithScript::_Queue(const SceneRequest& request, int transition, int frames) {
  if (m_SceneRequestsLeft > 0) --m_SceneRequestsLeft;
  m_pSceneTaskControl->AddRequest(request);
  m_pSceneTaskControl->RequestTransition(transition, frames);
}

void CGameFrameWithScript::_Request(int requestKind, int sceneKind, int transition, int frames) {
  SceneRequest request = _NewRequest(requestKind);
  request.sceneKinds = {sceneKind};
  _Queue(request, transition, frames);
}

bool CGameFrameWithScript::_RoomForRequest() {
  // _Queue hands the control both a request and a transition, and room for two is asked for before
  // anything is changed.
  if (m_SceneRequestsLeft > 0 && m_pSceneTaskControl->HasRoomFor(2)) return true;
  // Only scenes that, as they start, ask for scenes that do the same come
  // here: their requests would double every frame.
  GameBase::ReportAtScript("scene requests come faster than a game asks them (" + std::to_string(kSceneRequestBurst) +
                           " at once, then " + std::to_string(kSceneRequestsPerUpdate) +
                           " a frame): does a scene, as it starts, ask for scenes that do the same (call itself and "
                           "return, or jump to itself twice)? This one and the rest of this frame's are dropped");
  return false;
}

// Decides what becomes of a request before any state is touched. kDrop means it was refused and
// reported, kPlainCall that a fast call must be made as a plain one, and kQueue that it can go
// ahead. kPlainCall comes only from a fast call, so jumps and plain calls need to test for kDrop
// alone.
CGameFrameWithScript::SceneRequestFit CGameFrameWithScript::_FitSceneRequest(const char* native, int requestKind,
                                                                             int kind) {
  if (!_RoomForRequest()) return SceneRequestFit::kDrop;
  // The test is against the scenes as they will be after the requests already queued, not as they
  // are now, because this request runs after those.
  const GameBase::SceneQueueEnd end = m_pSceneTaskControl->GetQueueEnd();
  const std::string name = native;
  // A kept scene holds its kind's id: another scene of that kind cannot be
  // made, and the screen would stay black.
  if (end.Keeps(kind)) {
    GameBase::ReportAtScript(name + ": a scene of this kind waits, kept by a fast call, for its return, so another "
                                    "cannot be made; the request is dropped");
    return SceneRequestFit::kDrop;
  }
  const bool call = requestKind == SceneRequest::kCall || requestKind == SceneRequest::kCallFast;
  // Jumps are exempt, as they do not add a scene that waits for a return.
  if (call && end.stack.size() >= kMaxCalledScenes) {
    GameBase::ReportAtScript(name + ": " + std::to_string(kMaxCalledScenes) +
                             " called scenes wait for their returns already; the call is dropped");
    return SceneRequestFit::kDrop;
  }
  // Only a fast call of the kind that will then be current needs more care. For example, a script
  // scene that fast calls another script scene has kNormal on both sides: with no change queued
  // before it, it becomes a plain call; with one, it is dropped.
  if (requestKind != SceneRequest::kCallFast || !end.hasCurrent || end.current != kind) return SceneRequestFit::kQueue;
  // A fast call would keep that scene and make another of its kind.
  if (!end.changes) {
    // The asking scene is that scene.
    GameBase::ReportAtScript("a fast call of a scene of the caller's own kind cannot keep the caller; it is called "
                             "plainly, and the caller starts again when it returns");
    return SceneRequestFit::kPlainCall;
  }
  GameBase::ReportAtScript(name + ": the scene requests before it make a scene of this kind, which this fast call "
                                  "would keep; the request is dropped, and that scene runs");
  return SceneRequestFit::kDrop;
}

void CGameFrameWithScript::JumpScriptScene(const std::string& file, const std::string& label, int transition,
                                           int frames) {
  if (_FitSceneRequest("JumpScene", SceneRequest::kJump, FrameSceneKind::kNormal) == SceneRequestFit::kDrop) return;
  // These must be set before _Request, which copies them into the request.
  m_ScriptFilename = file;
  m_ScriptLabel = label;
  m_GameData.SetCurrentScene(FrameSceneKind::kNormal, file, label);
  _Request(SceneRequest::kJump, FrameSceneKind::kNormal, transition, frames);
}

void CGameFrameWithScript::CallScriptScene(const std::string& file, const std::string& label, int transition,
                                           int frames) {
  if (_FitSceneRequest("CallScene", SceneRequest::kCall, FrameSceneKind::kNormal) == SceneRequestFit::kDrop) return;
  m_ScriptFilename = file;
  m_ScriptLabel = label;
  // A call adds an entry to the history where a jump sets the current one; ReturnScene takes the
  // entry off again.
  m_GameData.PushScene(FrameSceneKind::kNormal, file, label);
  _Request(SceneRequest::kCall, FrameSceneKind::kNormal, transition, frames);
}

void CGameFrameWithScript::CallFastScriptScene(const std::string& file, const std::string& label, int transition,
                                               int frames) {
  switch (_FitSceneRequest("CallFastScene", SceneRequest::kCallFast, FrameSceneKind::kNormal)) {
    case SceneRequestFit::kDrop: return;
    // Nothing has been pushed or spent yet, so CallScriptScene can start over with its own
    // judgement and its own history entry.
    case SceneRequestFit::kPlainCall: CallScriptScene(file, label, transition, frames); return;
    case SceneRequestFit::kQueue: break;
  }
  m_ScriptFilename = file;
  m_ScriptLabel = label;
  m_GameData.PushScene(FrameSceneKind::kNormal, file, label);
  _Request(SceneRequest::kCallFast, FrameSceneKind::kNormal, transition, frames);
}

void CGameFrameWithScript::_CaptureOnEntering(int kind) {
  // The small image is taken only on the step from the game into a menu. Going from the
  // configuration on to the save screen keeps the picture of the game and does not replace it with
  // one of a menu. With no current scene the step counts as coming from the game.
  const bool fromMenu =
      m_pSceneTaskControl->HasCurrentScene() && FrameSceneKind::IsMenu(m_pSceneTaskControl->GetCurrentScene());
  if (!fromMenu && FrameSceneKind::IsMenu(kind)) _CaptureSmallImage();
}

// The history entry has no script or label, and the frame's script names stay as they were. The
// capture comes before the request, while the scene being left is still the one that is drawn.
void CGameFrameWithScript::JumpScene(int kind, int transition, int frames) {
  if (_FitSceneRequest("JumpScene", SceneRequest::kJump, kind) == SceneRequestFit::kDrop) return;
  _CaptureOnEntering(kind);
  m_GameData.SetCurrentScene(kind, "", "");
  _Request(SceneRequest::kJump, kind, transition, frames);
}

void CGameFrameWithScript::CallScene(int kind, int transition, int frames) {
  if (_FitSceneRequest("CallScene", SceneRequest::kCall, kind) == SceneRequestFit::kDrop) return;
  _CaptureOnEntering(kind);
  m_GameData.PushScene(kind, "", "");
  _Request(SceneRequest::kCall, kind, transition, frames);
}

void CGameFrameWithScript::CallFastScene(int kind, int transition, int frames) {
  switch (_FitSceneRequest("CallFastScene", SceneRequest::kCallFast, kind)) {
    case SceneRequestFit::kDrop: return;
    case SceneRequestFit::kPlainCall: CallScene(kind, transition, frames); return;
    case SceneRequestFit::kQueue: break;
  }
  _CaptureOnEntering(kind);
  m_GameData.PushScene(kind, "", "");
  _Request(SceneRequest::kCallFast, kind, transition, frames);
}

void CGameFrameWithScript::JumpUserScene(int n, int transition, int frames) {
  if (int kind = 0; UserSceneKind("JumpUserScene", n, &kind)) JumpScene(kind, transition, frames);
}
void CGameFrameWithScript::CallUserScene(int n, int transition, int frames) {
  if (int kind = 0; UserSceneKind("CallUserScene", n, &kind)) CallScene(kind, transition, frames);
}
void CGameFrameWithScript::CallFastUserScene(int n, int transition, int frames) {
  if (int kind = 0; UserSceneKind("CallFastUserScene", n, &kind)) CallFastScene(kind, transition, frames);
}

// Judged before the talk script starts: a dropped request leaves the talk
// manager's script (and a talk scene playing it) as they are.
bool CGameFrameWithScript::CallTalkScene(const std::string& file, bool replay, int transition, int frames) {
  // The result is false only when the talk script could not be started. A dropped request also
  // gives true, as it has been reported already.
  const int kind = replay ? FrameSceneKind::kTalkPlayView : FrameSceneKind::kTalk;
  // Dropped, it has said so.
  if (_FitSceneRequest("CallTalkScene", SceneRequest::kCall, kind) == SceneRequestFit::kDrop) return true;
  // Must be read before PlayTalkScript, which puts the new script in place of the one whose name
  // is wanted here.
  const std::string lost = _WaitingTalkScript(kind);
  // A script that does not start leaves the history and the queue untouched.
  if (!PlayTalkScript(replay, file)) return false;
  _SayTalkScriptLost("CallTalkScene", lost, file);
  m_GameData.PushScene(kind, "", "");
  _Request(SceneRequest::kCall, kind, transition, frames);
  return true;
}

bool CGameFrameWithScript::CallFastTalkScene(const std::string& file, bool replay, int transition, int frames) {
  const int kind = replay ? FrameSceneKind::kTalkPlayView : FrameSceneKind::kTalk;
  switch (_FitSceneRequest("CallFastTalkScene", SceneRequest::kCallFast, kind)) {
    case SceneRequestFit::kDrop: return true;  // it has said so
    // Handed on before the script is started, so CallTalkScene starts it just once.
    case SceneRequestFit::kPlainCall: return CallTalkScene(file, replay, transition, frames);
    case SceneRequestFit::kQueue: break;
  }
  const std::string lost = _WaitingTalkScript(kind);
  if (!PlayTalkScript(replay, file)) return false;
  _SayTalkScriptLost("CallFastTalkScene", lost, file);
  m_GameData.PushScene(kind, "", "");
  _Request(SceneRequest::kCallFast, kind, transition, frames);
  return true;
}

// A talk call starts its script on the talk manager at once, and its talk
// scene plays whatever script the manager holds when it runs.
std::string CGameFrameWithScript::_WaitingTalkScript(int kind) const {
  const CTalkManager* talk = GetTalkManager(kind == FrameSceneKind::kTalkPlayView);
  // Empty means that nothing is lost. A waiting call whose script has no name still gives a text,
  // since _SayTalkScriptLost takes an empty one as a reason to keep quiet.
  if (talk == nullptr || !m_pSceneTaskControl->IsCallWaiting(kind)) return "";
  return talk->GetScriptName().empty() ? "its script" : talk->GetScriptName();
}

void CGameFrameWithScript::_SayTalkScriptLost(const char* native, const std::string& lost, const std::string& file) {
  if (lost.empty()) return;
  GameBase::ReportAtScript(std::string(native) + ": the talk call before it in this step has not played " + lost +
                               " yet, and this call starts " + file + " on the same talk manager in its place, so " +
                               lost + " will not play (call the next talk scene after the first returns)",
                           "a talk call's script lost");
}

void CGameFrameWithScript::ReturnScene(int transition, int frames) {
  if (!_RoomForRequest()) return;
  // The history is popped first, so that the entry on top is the scene being returned to. Its
  // script and label then go into the return request, from which a script scene that must be made
  // again takes its file. With an empty history the names stay as they are.
  m_GameData.PopScene();
  if (const CGameData::SCENE* top = m_GameData.GetCurrentScene()) {
    m_ScriptFilename = top->script;
    m_ScriptLabel = top->label;
  }
  _Queue(_NewRequest(SceneRequest::kReturn), transition, frames);
}

// True means that the return was queued. After false the asking screen stays: the talk scene
// stores the result in m_Returned and so asks again on a later Update.
bool CGameFrameWithScript::ReturnFromScreen(int transition, int frames) {
  if (!_RoomForRequest()) return false;
  // ReturnScene checks for room once more, but nothing is spent in between, so it gets the same
  // answer.
  if (m_pSceneTaskControl->CanReturn()) {
    ReturnScene(transition, frames);
    return true;
  }
  // Only the screen that has the input asks: the current scene.
  const int kind = m_pSceneTaskControl->GetCurrentScene();
  if (kind == FrameSceneKind::kTalk || kind == FrameSceneKind::kTalkPlayView) {
    const CTalkManager* talk = GetTalkManager(kind == FrameSceneKind::kTalkPlayView);
    if (talk != nullptr && talk->GetScriptName().empty()) {
      // Nothing was ever shown: no message, so no window and no buttons.
      GameBase::ReportAtScript("the talk scene was reached by a jump, and no talk script was started on its talk "
                               "manager (or the title cleared it): it has nothing to play and no scene to go back "
                               "to, so it stays black, without a message window, and the cancel key asks to go back "
                               "to the title (a talk scene is opened with CallTalkScene, which starts its talk "
                               "script)");
      return false;
    }
    GameBase::ReportAtScript("the talk scene was reached by a jump, so no scene called it and the end of its talk "
                             "script has none to go back to; it stays where its script ended, its message window's "
                             "Title and Exit buttons working (a talk scene to return from is opened with "
                             "CallTalkScene)");
    return false;
  }
  const char* name = FindSceneName(kind);
  GameBase::ReportAtScript(std::string("the ") + (name != nullptr ? name : "menu") +
                           " screen was reached by a jump, so no scene called it and its return has none to go back "
                           "to; the screen stays (a screen to return from is opened with CallScene)");
  return false;
}

void CGameFrameWithScript::JumpClearTitleScene() { JumpScene(FrameSceneKind::kClearJumpTitle, 1, 60); }

// ---- other operations ----

bool CGameFrameWithScript::IsTransition() { return m_pSceneTaskControl->IsInTransition(); }

// The saved history and the control's stack describe the same waiting scenes, so they are cleared
// together. Clearing one alone would let a later save or return disagree with what is running.
void CGameFrameWithScript::ClearSceneHistory() {
  m_GameData.m_SceneStack.clear();
  m_pSceneTaskControl->ClearSceneStack();
}

bool CGameFrameWithScript::LoadGameData(const std::string& file) {
  // Loaded aside: a missing or damaged file must not wipe the game in play.
  CGameData loaded;
  if (!loaded.Load(file)) {
    DebugTrace("CGameFrameWithScript::LoadGameData() %s cannot be loaded", file.c_str());
    return false;
  }
  // The saved scenes are made by a request like any other scene, and count
  // as one against the requests the scenes may ask: without room the load is
  // dropped, said as those are.
  std::size_t scenes = loaded.m_SceneStack.size();
  // Counts the scenes left once a save or load screen on top is taken off. A history of a script
  // scene and the save screen leaves one and needs room for a request; the save screen alone
  // leaves none and needs no room.
  if (scenes > 0 && IsSaveOrLoad(loaded.m_SceneStack.back().kind)) --scenes;
  if (scenes > 0 && !_RoomForRequest()) return false;
  // From here on the load cannot fail, so the game in play is replaced only after the tests above.
  // The talk data goes to the story's manager; the replay's is not part of a save.
  m_GameData.Copy(loaded);
  if (m_pTalkManager0) m_pTalkManager0->SetTalkManagerData(m_GameData.GetTalkData());
  const CGameData::SCENE* top = m_GameData.GetCurrentScene();
  if (top && IsSaveOrLoad(top->kind)) {
    m_GameData.PopScene();
    top = m_GameData.GetCurrentScene();
  }
  // Without a saved scene the data is loaded all the same, and the scene now running goes on.
  if (top == nullptr) return true;
  m_ScriptFilename = top->script;
  m_ScriptLabel = top->label;

  // One clear, then one fast call that lists the saved kinds bottom to top:
  // the top is created and the rest become the stack beneath it.
  SceneRequest call = _NewRequest(SceneRequest::kCallFast);
  for (const CGameData::SCENE& scene : m_GameData.m_SceneStack) call.sceneKinds.push_back(scene.kind);
  SceneRequest clear;
  clear.kind = SceneRequest::kClear;
  // Requests still waiting belong to the game that was just replaced. The clear request is added
  // directly and not through _Queue, so the whole load uses up one request of the allowance.
  m_pSceneTaskControl->ClearRequestQueue();
  m_pSceneTaskControl->AddRequest(clear);
  _Queue(call, 1, 40);
  return true;
}

bool CGameFrameWithScript::SaveGameData(const std::string& file) {
  // The story manager's present state is fetched just before writing; without this the file would
  // hold the talk data of the last save or load.
  if (m_pTalkManager0) m_pTalkManager0->GetTalkManagerData(&m_GameData.GetTalkData());
  return m_GameData.Save(file, true);
}

// Here the settings win over the window, the reverse of the check in Update. The listeners are
// told even when the screen mode did not change, as other settings may have.
void CGameFrameWithScript::ApplyConfig() {
  VeskGameSDK4th::Base::IWindow* window = m_pApp ? m_pApp->GetWindow() : nullptr;
  if (window != nullptr && window->GetScreenMode() != _Config(kConfigDisplayMode))
    window->ChangeScreenMode(_Config(kConfigDisplayMode));
  m_ConfigData.NotifyUpdateConfig();
}

void CGameFrameWithScript::AddNotifyUpdateConfig(INotifyUpdateConfig* listener) {
  m_ConfigData.AddNotifyUpdateConfig(listener);
}

void CGameFrameWithScript::RemoveNotifyUpdateConfig(INotifyUpdateConfig* listener) {
  m_ConfigData.RemoveNotifyUpdateConfig(listener);
}

// The effect volume is read at each play, so a changed setting takes effect on the next system
// sound without a listener.
void CGameFrameWithScript::_PlaySystemSound(VeskGameSDK4th::Base::CSoundEx& sound) {
  sound.SetVolumeLevel(Base::VolumeLevel(_Config(kConfigEffectVolume), Base::kVolumeScaleSystemSound));
  sound.SetPanLevel(0);
  sound.Play(false, 0.0);
}

void CGameFrameWithScript::StopTalkSound() {
  for (CTalkManager* talk : {m_pTalkManager0, m_pTalkManager1}) {
    if (talk == nullptr) continue;
    talk->FadeOutAllSound(1000);
    talk->StopMsgVoice();
    talk->StopMultiVoice();
  }
}

// Also false before both input devices are set, when there is no talk manager yet.
bool CGameFrameWithScript::PlayTalkScript(bool replay, const std::string& file) {
  CTalkManager* talk = replay ? m_pTalkManager1 : m_pTalkManager0;
  return talk != nullptr && talk->PlayScript(file);
}

void CGameFrameWithScript::UpdatePhaseWindow() {
  // The number comes from save files: one outside the list is ignored.
  const std::int32_t phase = m_GameData.m_SystemValue[kSystemGroup];
  if (phase < 0 || phase >= kPhaseWindowCount) return;
  const std::string& file = m_PhaseWinFilename[phase];
  // A manager that already has this file is skipped, so calling this at the start of each talk
  // scene does not set the same window again.
  for (CTalkManager* talk : {m_pTalkManager0, m_pTalkManager1})
    if (talk != nullptr && talk->GetPhaseWindowFilename() != file)
      talk->SetPhaseWindow(file, m_PhaseWinPosX, m_PhaseWinPosY);
}

// The first callback draws the scene and the second receives the reduced picture. It draws with
// DrawCapture, not Draw, so a talk scene appears without its question box or exit fade.
void CGameFrameWithScript::_CaptureSmallImage() {
  // A capture that fails keeps the previous small image.
  GameBase::CaptureThumbnail(
      m_pDrawFrame, {m_SmallImageWidth, m_SmallImageHeight}, [this] { DrawCapture(); },
      [this](Graphics::CD3DSurface& small) {
        // The image is created again for each capture, at the size from the settings file, and
        // false tells the capture that there is nothing to copy into.
        if (!m_SmallImage.Create(m_SmallImageWidth, m_SmallImageHeight, false, false, Graphics::kPixelFormatDisplay, 0))
          return false;
        const RECT all{0, 0, m_SmallImageWidth, m_SmallImageHeight};
        Graphics::BlendSurfaceRect(&small, &m_SmallImage, 255, 0, 0, all);
        return true;
      });
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
