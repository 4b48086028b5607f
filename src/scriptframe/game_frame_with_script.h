// The script-driven game frame: a task that an owner scene keeps by value and
// drives every frame. Inside runs a scene control of its own whose scenes
// (script scenes, talk scenes, the frame's menu screens, the script tool) are
// made by the frame's inner factory. Scenes change scenes only through the
// frame's requests, each queued with a transition. The frame owns its
// configuration and game data, a texture pool, three system sounds, two talk
// managers and the small image of the screen that the save screen shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/mediator.h"
#include "gamebase/task.h"
#include "gamebase/task_factory.h"
#include "gamebase/texture_pool.h"
#include "graphics/dib.h"
#include "sound/sound_ex.h"
#include "talk/config_data.h"
#include "talk/game_data.h"

namespace VeskGameSDK4th::Base {
class IAppBase;
class IKeyboard;
class IMouse;
class CVirtualKey;
}  // namespace VeskGameSDK4th::Base
namespace VeskGameSDK4th::Base::Graphics {
class CDirect3DDrawFrame;
}
namespace VeskGameSDK4th::Base::Graphics::Graphics3D {
class CTrans3DFactory;
}
namespace VeskGameSDK4th::GameBase {
class CSceneTaskControl;
class CSquirrel;
struct SceneRequest;
}
namespace VeskGameSDK4th::GameLibrary {
class CTalkManager;
}

namespace VeskGameSDK4th::GameFrameWithScript {

// The frame's scene kinds; a negative kind -n is user scene n.
namespace FrameSceneKind {
constexpr int kNormal = 0;
constexpr int kTalk = 1;
constexpr int kTalkPlayView = 2;
constexpr int kConfig = 3;
constexpr int kCgView = 4;
constexpr int kPlayView = 5;
constexpr int kSoundView = 6;
constexpr int kSave = 7;
constexpr int kLoad = 8;
constexpr int kCgViewInner = 9;
constexpr int kScriptTool = 10;
constexpr int kClearJumpInit = 11;
constexpr int kClearJumpTitle = 12;
constexpr int kFirstMenu = kConfig;
constexpr int kLastMenu = kCgViewInner;
constexpr bool IsMenu(int kind) { return kind >= kFirstMenu && kind <= kLastMenu; }
}  // namespace FrameSceneKind

class CGameFrameWithScript;

class CGameFrameWithScript_InnerTaskFactory : public VeskGameSDK4th::GameBase::ITaskFactory,
                                              public VeskGameSDK4th::Base::mediator<CGameFrameWithScript> {
 public:
  explicit CGameFrameWithScript_InnerTaskFactory(CGameFrameWithScript* frame) { SetOwner(frame); }
  ~CGameFrameWithScript_InnerTaskFactory() override;
  CGameFrameWithScript_InnerTaskFactory(const CGameFrameWithScript_InnerTaskFactory&) = delete;
  CGameFrameWithScript_InnerTaskFactory& operator=(const CGameFrameWithScript_InnerTaskFactory&) = delete;

  VeskGameSDK4th::GameBase::ITask* Create(int kind) override;
  void Destroy(VeskGameSDK4th::GameBase::ITask* task) override;

 private:
  std::vector<VeskGameSDK4th::GameBase::ITask*> m_Tasks;
};

class CGameFrameWithScript : public VeskGameSDK4th::GameBase::ITask {
 public:
  using CConfigData = VeskGameSDK4th::GameLibrary::CConfigData;
  using CGameData = VeskGameSDK4th::GameLibrary::CGameData;
  using CTalkManager = VeskGameSDK4th::GameLibrary::CTalkManager;
  using CSceneTaskControl = VeskGameSDK4th::GameBase::CSceneTaskControl;
  using INotifyUpdateConfig = VeskGameSDK4th::GameLibrary::INotifyUpdateConfig;

  static constexpr int kPhaseWindowCount = 200;
  // The save screen's thumbnail size when the settings give none.
  static constexpr int kDefaultSmallImageWidth = 160;
  static constexpr int kDefaultSmallImageHeight = 90;
  static constexpr const char* kInitFile = "cfg\\init.ini";

  // `recoverSaves`: whether its read of the settings first recovers the save
  // folder from a save cut short. A frame the application holds reads them
  // after the application did so, and a start recovers once.
  explicit CGameFrameWithScript(bool recoverSaves = true);
  ~CGameFrameWithScript() override;
  CGameFrameWithScript(const CGameFrameWithScript&) = delete;
  CGameFrameWithScript& operator=(const CGameFrameWithScript&) = delete;

  void OnAdd() override {}
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void OnRemove() override {}
  void DrawCapture() override;

  // The second call that makes both non-null creates the talk managers.
  void SetMouse(VeskGameSDK4th::Base::IMouse* mouse);
  void SetVirtualKey(VeskGameSDK4th::Base::CVirtualKey* virtualKey);

  // Scene requests, carried out at the scene control's next update.
  void JumpScriptScene(const std::string& file, const std::string& label, int transition, int frames);
  void CallScriptScene(const std::string& file, const std::string& label, int transition, int frames);
  void CallFastScriptScene(const std::string& file, const std::string& label, int transition, int frames);
  void JumpScene(int kind, int transition, int frames);
  void CallScene(int kind, int transition, int frames);
  void CallFastScene(int kind, int transition, int frames);
  void JumpUserScene(int n, int transition, int frames);
  void CallUserScene(int n, int transition, int frames);
  void CallFastUserScene(int n, int transition, int frames);
  // False, with nothing pushed or queued, when the talk script cannot start:
  // a talk scene on a script that never runs would never return.
  bool CallTalkScene(const std::string& file, bool replay, int transition, int frames);
  bool CallFastTalkScene(const std::string& file, bool replay, int transition, int frames);
  void ReturnScene(int transition, int frames);
  // The return of a menu screen (its cancel key or return button) or of a
  // talk scene whose script ended. A screen no scene called (reached by a
  // jump) has none to go back to: the return would leave no scene at all, so
  // it is refused with the maker's line, once per screen, and the screen
  // stays. False when refused.
  bool ReturnFromScreen(int transition, int frames);
  void JumpClearTitleScene();

  bool IsTransition();
  void ClearSceneHistory();
  // A failed load changes nothing and answers false; so does one that would
  // make scenes when the scenes have asked their scene requests for now.
  bool LoadGameData(const std::string& file);
  bool SaveGameData(const std::string& file);
  void ApplyConfig();
  void AddNotifyUpdateConfig(INotifyUpdateConfig* listener);
  void RemoveNotifyUpdateConfig(INotifyUpdateConfig* listener);
  void PlaySystemSound1() { _PlaySystemSound(m_SystemSound1); }
  void PlaySystemSound2() { _PlaySystemSound(m_SystemSound2); }
  void PlaySystemSound3() { _PlaySystemSound(m_SystemSound3); }
  void StopTalkSound();
  bool PlayTalkScript(bool replay, const std::string& file);
  void UpdatePhaseWindow();

  std::string GetEntryPointScriptFilename() const { return m_EntryPointScriptFilename; }
  std::string GetEntryPointScriptLabel() const { return m_EntryPointScriptLabel; }
  std::string GetTitleSceneScriptFilename() const { return m_TitleSceneScriptFilename; }
  std::string GetTitleSceneScriptLabel() const { return m_TitleSceneScriptLabel; }
  std::string GetScriptFilename() const { return m_ScriptFilename; }
  std::string GetScriptLabel() const { return m_ScriptLabel; }
  CSceneTaskControl* GetSceneTaskControl() const { return m_pSceneTaskControl; }
  CTalkManager* GetTalkManager(bool replay) const { return replay ? m_pTalkManager1 : m_pTalkManager0; }
  VeskGameSDK4th::Base::IAppBase* GetApp() const { return m_pApp; }

  // Scene requests are judged against the scenes the requests before them
  // (those of this step among them) leave, so that each can be made.
  enum class SceneRequestFit {
    kQueue,
    kPlainCall,  // a fast call of the asking scene's own kind, made plainly
    kDrop,       // said at the script's place; nothing is queued or recorded
  };
  // Calls waiting for their returns at most: deeper, a call is dropped.
  static constexpr std::size_t kMaxCalledScenes = 256;
  // Scene requests the scenes may ask at once, and how many of them every
  // update gives back. A game asks a handful in a step and then waits for
  // the player; a scene that, as it starts, asks for scenes that do the same
  // doubles its requests every frame, and each scene it makes compiles its
  // script: held here, it makes two scenes a frame.
  static constexpr int kSceneRequestBurst = 16;
  static constexpr int kSceneRequestsPerUpdate = 2;
  SceneRequestFit _FitSceneRequest(const char* native, int requestKind, int kind);
  // False, with the maker's line, when the scenes have asked their scene
  // requests for now, or the queue has no room for a request and its
  // transition.
  bool _RoomForRequest();
  // The screen as the player sees it, shrunk into the small image.
  void _CaptureSmallImage();

  // The scene and data natives of scene scripts, in the host's machine.
  void _RegisterNatives(VeskGameSDK4th::GameBase::CSquirrel* host);
  static void RegisterNatives(VeskGameSDK4th::GameBase::CSquirrel* host, CGameFrameWithScript* frame);
  // The scene kind of a name of the scene table; false for any other text.
  static bool FindSceneKind(const std::string& name, int* kind);
  // The name of a kind of the scene table; null for any other kind.
  static const char* FindSceneName(int kind);
  // The transition kind of a name; 0 (none) for an unknown one.
  static int FindTransition(const std::string& name);

  // ---- natives (registered under the names in the comments) ----
  // "JumpScene", "CallScene", "CallFastScene": a scene name, or else a
  // script file started at its function "scene".
  void ScriptJumpScene(const std::string& scene, const std::string& transition, int frames);
  void ScriptCallScene(const std::string& scene, const std::string& transition, int frames);
  void ScriptCallFastScene(const std::string& scene, const std::string& transition, int frames);
  void ScriptJumpUserScene(int n, const std::string& transition, int frames);
  void ScriptCallUserScene(int n, const std::string& transition, int frames);
  void ScriptCallFastUserScene(int n, const std::string& transition, int frames);
  void ScriptCallTalkScene(const std::string& file, bool replay, const std::string& transition, int frames);
  void ScriptCallFastTalkScene(const std::string& file, bool replay, const std::string& transition, int frames);
  void ScriptReturnScene(const std::string& transition, int frames);
  bool ScriptIsTransition() { return IsTransition(); }
  // False, with the maker's line, when the game has no user scenes.
  bool _HasUserScenes(const char* native);
  // Why the talk manager could not play the script asked for.
  std::string _TalkLoadError(bool replay) const;
  // The saved values; an index outside a table writes nothing and reads 0
  // or "".
  void SetGlobalData(int index, int value);
  int GetGlobalData(int index);
  void SetGlobalString(int index, const std::string& text);
  std::string GetGlobalString(int index);
  void SetConfigData(int index, int value);
  int GetConfigData(int index);
  void SetLocalSystemData(int index, int value);
  int GetLocalSystemData(int index);
  void SetLocalSenarioData(int index, int value);
  int GetLocalSenarioData(int index);
  void SetLocalSystemString(int index, const std::string& text);
  std::string GetLocalSystemString(int index);
  void SetLocalSenarioString(int index, const std::string& text);
  std::string GetLocalSenarioString(int index);

  std::string m_DefaultScriptFile = "scene\\main.txt";
  std::string m_DefaultScriptLabel = "main";
  CGameFrameWithScript_InnerTaskFactory* m_pInnerTaskFactory = nullptr;
  VeskGameSDK4th::GameBase::ITaskFactory* m_pUserTaskFactory = nullptr;
  std::string m_ScriptFilename;
  std::string m_ScriptLabel;
  std::string m_EntryPointScriptFilename;
  std::string m_EntryPointScriptLabel;
  std::string m_TitleSceneScriptFilename;
  std::string m_TitleSceneScriptLabel;
  std::int32_t m_SmallImageWidth = kDefaultSmallImageWidth;
  std::int32_t m_SmallImageHeight = kDefaultSmallImageHeight;
  std::int32_t m_PhaseWinPosX = 0;
  std::int32_t m_PhaseWinPosY = 0;
  std::string m_PhaseWinFilename[kPhaseWindowCount];
  CSceneTaskControl* m_pSceneTaskControl = nullptr;
  VeskGameSDK4th::Base::Graphics::Graphics3D::CTrans3DFactory* m_pTransFactory = nullptr;
  CConfigData m_ConfigData;
  CGameData m_GameData;
  VeskGameSDK4th::Base::IAppBase* m_pApp = nullptr;
  VeskGameSDK4th::Base::Graphics::CDirect3DDrawFrame* m_pDrawFrame = nullptr;
  VeskGameSDK4th::Base::IKeyboard* m_pKeyboard = nullptr;
  VeskGameSDK4th::Base::IMouse* m_pMouse = nullptr;
  VeskGameSDK4th::Base::CVirtualKey* m_pVirtualKey = nullptr;
  VeskGameSDK4th::GameBase::CTexturePool m_TexturePool;
  VeskGameSDK4th::Base::Graphics::CDIB m_SmallImage;
  VeskGameSDK4th::Base::CSoundEx m_SystemSound1;
  VeskGameSDK4th::Base::CSoundEx m_SystemSound2;
  VeskGameSDK4th::Base::CSoundEx m_SystemSound3;
  CTalkManager* m_pTalkManager0 = nullptr;
  CTalkManager* m_pTalkManager1 = nullptr;
  // The script tool's place in its list (the next script), kept for the
  // whole run because a load rebuilds the tool's scene; -1 before it starts.
  std::int32_t m_ScriptToolNextIndex = -1;
  // The scene requests the scenes may still ask before an update gives
  // some back.
  int m_SceneRequestsLeft = kSceneRequestBurst;

 private:
  void _ReadInitFile();
  void _CreateTalkManagers();
  void _PlaySystemSound(VeskGameSDK4th::Base::CSoundEx& sound);
  // Captures when a menu screen is entered from a scene that is none.
  void _CaptureOnEntering(int kind);
  void _Request(int requestKind, int sceneKind, int transition, int frames);
  // Queues a scene request, then its transition.
  void _Queue(const VeskGameSDK4th::GameBase::SceneRequest& request, int transition, int frames);
  // The script of a talk call of that kind still waiting for its scene,
  // which another talk call would replace; empty when there is none.
  std::string _WaitingTalkScript(int kind) const;
  // The maker's line when a talk call replaced that script.
  void _SayTalkScriptLost(const char* native, const std::string& lost, const std::string& file);
  // The request with what a script scene it makes starts from.
  VeskGameSDK4th::GameBase::SceneRequest _NewRequest(int requestKind) const;
  int& _Config(int index) { return m_ConfigData.m_Config[static_cast<std::size_t>(index)]; }
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
