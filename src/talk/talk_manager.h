// The task that plays a talk scene. It owns the four managers of a scene
// (CG layers, message window, talk sounds, choices), the loaded script with
// its command factory and the scene's save record; every frame it updates
// them and, while nothing waits, runs script commands. It also reads the
// player's input for the scene: advancing messages, skip and auto mode, the
// message log and hiding the message window.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gamebase/task.h"
#include "platform/win32/types.h"
#include "talk/config_data.h"
#include "talk/script_command_control.h"
#include "talk/talk_manager_data.h"
#include "talk/commands/talk_translator.h"

namespace VeskGameSDK4th::Base {
class IMouse;
class CSoundEx;
class CVirtualKey;
}  // namespace VeskGameSDK4th::Base

namespace VeskGameSDK4th::GameBase {
class CButton;
class CTexturePool;
}  // namespace VeskGameSDK4th::GameBase

namespace VeskGameSDK4th::GameLibrary {

class CTalkCgImageManager;
class CTalkMessageManager;
class CTalkSelectionManager;
class CTalkSoundManager;
using VeskGameSDK4th::GameBase::CTexturePool;

class CTalkManager : public VeskGameSDK4th::GameBase::ITask, public INotifyUpdateConfig {
 public:
  // The black backdrop under every picture.
  static constexpr int kBackdropLayer = -999999;
  static constexpr std::uint32_t kBackdropColor = 0xFF000000u;
  // A pointer the caller does not pass (input dropped).
  static constexpr int kNoPointer = -1;
  // Longest multi-voice list.
  static constexpr int kMultiVoiceCount = 20;

  CTalkManager(CConfigData* config, CTexturePool* texturePool, VeskGameSDK4th::Base::CVirtualKey* virtualKey,
               VeskGameSDK4th::Base::IMouse* mouse, bool playView);
  ~CTalkManager() override;
  CTalkManager(const CTalkManager&) = delete;
  CTalkManager& operator=(const CTalkManager&) = delete;

  // ITask: the manager belongs to no task list; its owner calls these.
  void OnAdd() override {}
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}
  void DrawCapture() override;

  // Text speed: the message window's character wait and show motion.
  void OnUpdateConfig(const CConfigData& config) override;

  // ---- Script -----------------------------------------------------------
  bool PlayScript(const std::string& fileName);
  bool ResumeScript(const std::string& fileName, std::uint32_t id);
  void StopScript();
  // Clears the scene; skip mode and auto mode stay.
  void Reset();
  void GetTalkManagerData(TalkManagerData* out);
  void SetTalkManagerData(const TalkManagerData& data);
  const std::string& GetScriptName() const { return m_pCommandControl->GetScriptName(); }
  // Why the last script asked for did not load, for the game's maker.
  const std::string& GetLoadError() const { return m_pCommandControl->GetLoadError(); }
  // Whether the script has run out of commands.
  bool IsScriptEnd() const { return m_ScriptEnd; }
  // Drops the script: nothing more runs, and a record taken afterwards (a
  // save, a snapshot) resumes none, so a scene shown after a script's end
  // does not get its last message played again on a load.
  void ForgetScript();

  // ---- Input and waits ----------------------------------------------------
  // The player's input of this frame: decide, cancel and the pointer (-1 for
  // none; GameBase::kPointerFarAway is a blocked pointer). True when the input
  // was used or there was none.
  bool InputMouse(bool decide, bool cancel, int x, int y);
  bool IsSkip();
  bool IsWait();
  void SetWait(bool absolute, int frames, bool untilInput, bool cutByDecide, bool cutByCancel);
  void SetAutoWait(const std::string& text);
  int GetAutoWait() const { return m_AutoWait; }
  bool IsAutoMode() const { return m_TalkData.m_AutoMode() != 0; }
  void SetAutoMode(bool on) { m_TalkData.m_AutoMode() = on ? 1 : 0; }
  bool IsSkipMode() const { return m_TalkData.m_SkipMode; }
  void SetSkipMode(bool on) { m_TalkData.m_SkipMode = on; }

  // ---- Message window -------------------------------------------------------
  void ShowMsgWindow();
  // The show-message command's opening of the window and its text.
  void _ShowMsgWindowForMessage();
  void HideMsgWindowByPlayer();
  void CheckHideFlag() { HideMsgWindowByPlayer(); }
  void CloseMessageLog();
  void MessageLogPrev();
  void MessageLogNext();
  void ReplayVoice();
  bool HasVoice();
  void StopMsgVoice();
  void UpdateMsgWinButtons();
  // The button of a function index (CTalkMessageManager::ButtonId); a
  // function the window has no button for answers false and ignores setters.
  bool IsMouseEnterMsgWinButton(int index);
  bool IsCheckMsgWinButton(int index);
  bool IsCheckOnNowMsgWinButton(int index);
  bool IsCheckOffNowMsgWinButton(int index);
  bool IsDisableMsgWinButton(int index);
  void SetCheckMsgWinButton(int index);
  void ResetCheckMsgWinButton(int index);
  void SetDisableMsgWinButton(int index);
  void SetMsgWindowOverlay(const std::string& file, int x, int y);
  const std::string& GetMsgWindowOverlay() const;
  void SetPhaseWindow(const std::string& file, int x, int y) { SetMsgWindowOverlay(file, x, y); }
  const std::string& GetPhaseWindowFilename() const { return GetMsgWindowOverlay(); }

  // ---- CG layers ------------------------------------------------------------
  bool LoadColor(int id, int width, int height, std::uint32_t argb);
  bool LoadText(int id, bool now, const std::string& text, std::uint32_t textColor, std::uint32_t shadowColor,
                int typeCode, int faceKind, int fontWidth, int fontHeight);
  void DeleteCg(int id, bool now);
  void SetCgPosition(int id, int x, int y);
  void SetCgRotate(int id, int angle, int cx, int cy);
  SIZE GetCgSize(int id);
  void PlayCgFadeIn(int id);
  void FinishCgFadeIn(int id);
  // Frames are scaled by the wait speed.
  bool BeginCgTransition(int kind, int frames);
  // The flash fade (kind 56); -1 (no fade-out or no fade-in) stays -1.
  bool BeginCgFlush(int total, int fadeOut, int hold, int fadeIn);

  // ---- Sounds -----------------------------------------------------------------
  // Queues a coming sound file with the sound manager.
  void PreloadSound(int group, int channel, const std::string& fileName);
  bool LoadSound(int group, int channel, const std::string& fileName);
  bool SetSoundVolume(int channel, int group, int volume);
  bool SetSoundPan(int pan, int group, int channel, int milliseconds);
  bool PlaySound(int channel, int count, int fadeIn, double start, int group);
  bool StopSound(int group, int channel, int fadeOut);
  void StopSoundGroup(int group, int fadeOut);
  bool IsSoundPlaying(int group, int channel);
  void FadeOutAllSound(int milliseconds);
  void RestoreSoundVolume(int milliseconds);
  void FadeInAllSound(int milliseconds) { RestoreSoundVolume(milliseconds); }

  // ---- Multi-voice sequence ------------------------------------------------------
  // The voice names of a multi-voice list text, one a line: empty lines and
  // "voice\.ogg" are skipped, "voice\" and ".ogg" added where missing, at
  // most kMultiVoiceCount names.
  static std::vector<std::string> ParseMultiVoiceList(const std::string& text);
  // The list the sequence plays; a command fills it, then starts it.
  std::vector<std::string>& GetMultiVoiceList() { return m_MultiVoice; }
  // Plays the list from its first name, each at the volume (0..100) and pan.
  void _StartMultiVoice(int volume, int pan);
  // Stops the sequence and its sound.
  void StopMultiVoice();
  bool IsMultiVoicePlaying() const { return m_MultiVoicePlaying; }
  int GetMultiVoiceIndex() const { return m_MultiVoiceIndex; }
  VeskGameSDK4th::Base::CSoundEx& GetMultiVoiceSound() { return *m_pMultiVoiceSound; }

  // ---- Parts --------------------------------------------------------------------
  CConfigData* GetConfigData() const { return m_pConfig; }
  CScriptCommandControl* GetCommandControl() { return m_pCommandControl.get(); }
  CTalkTranslatorFactory* GetTranslatorFactory() { return &m_TranslatorFactory; }
  CTalkCgImageManager* GetCgImageManager() { return m_pCgImageManager.get(); }
  CTalkSoundManager* GetSoundManager() { return m_pSoundManager.get(); }
  CTalkMessageManager* GetMessageManager() { return m_pMessageManager.get(); }
  CTalkSelectionManager* GetSelectionManager() { return m_pSelectionManager.get(); }
  bool IsPlayView() const { return m_PlayView; }
  // The saved state of the scene (skip mode among it).
  TalkManagerData& GetTalkData() { return m_TalkData; }

  // Per-frame flags of the owning scene, set between frames. Input held: its
  // own menu takes the input (no skip, no advance); cleared by Update. Log
  // keys held: the log keys, the wheel advance and the right-button skip are
  // blocked; cleared by Update. Talk display hidden: Draw leaves out the
  // choices and the message window; cleared by Draw.
  void SetInputHeld(bool held) { m_InputHold = held; }
  void SetLogKeysHeld(bool held) { m_LogKeyHold = held; }
  void SetTalkDisplayHidden(bool hidden) { m_TalkHide = hidden; }
  bool m_InputHold = false;
  bool m_LogKeyHold = false;
  bool m_TalkHide = false;
  // The message window is shown (false while the player has hidden it).
  bool m_WindowShown = true;

  // Sees every sound preload as it is asked for (tests).
  using SoundPreloadHook = void (*)(int group, int channel, const std::string& fileName, void* user);
  void SetSoundPreloadHookForTest(SoundPreloadHook hook, void* user) {
    m_SoundPreloadHook = hook;
    m_SoundPreloadHookUser = user;
  }

 private:
  int _Config(int index) const;
  float _WaitScale() const;
  int _ScaledFrames(int frames) const;
  // The black backdrop, complete at once, and an empty cut.
  void _MakeBackdrop();
  void _ReleasePreloads();
  void _MarkRead(std::int32_t id);
  // Loads the current multi-voice name and plays it.
  void _PlayMultiVoice();
  void _StepMultiVoice();
  bool _IsLogOpen() const;
  bool _InputMessage(bool decide, bool cancel);
  bool _IsAutoAdvance();
  VeskGameSDK4th::GameBase::CButton* _MsgWinButton(int index);

  std::vector<std::string> m_MultiVoice;
  std::set<std::string> m_UnloadedSounds;  // music and effects already traced as not loaded
  int m_MultiVoiceIndex = 0;
  bool m_MultiVoicePlaying = false;
  std::unique_ptr<VeskGameSDK4th::Base::CSoundEx> m_pMultiVoiceSound;
  bool m_PlayView;
  int m_AutoWait = 0;
  std::unique_ptr<CTalkCgImageManager> m_pCgImageManager;
  std::unique_ptr<CTalkMessageManager> m_pMessageManager;
  std::unique_ptr<CTalkSoundManager> m_pSoundManager;
  std::unique_ptr<CTalkSelectionManager> m_pSelectionManager;
  CTexturePool* m_pTexturePool;
  CConfigData* m_pConfig;
  VeskGameSDK4th::Base::CVirtualKey* m_pVirtualKey;
  VeskGameSDK4th::Base::IMouse* m_pMouse;
  std::unique_ptr<CScriptCommandControl> m_pCommandControl;
  CTalkTranslatorFactory m_TranslatorFactory;
  bool m_ScriptEnd = false;
  TalkManagerData m_TalkData;
  int m_MultiVoiceVolume = 0;
  int m_MultiVoicePan = 0;
  SoundPreloadHook m_SoundPreloadHook = nullptr;
  void* m_SoundPreloadHookUser = nullptr;
};

}  // namespace VeskGameSDK4th::GameLibrary
