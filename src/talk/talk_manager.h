// The task that plays a talk scene. So far it holds what the commands reach
// through their manager: the configuration, the loaded script, the command
// factory, the picture and sound managers, the replay flag and the skip
// state.
#pragma once

#include <memory>
#include <string>

#include "talk/config_data.h"
#include "talk/script_command_control.h"
#include "talk/talk_manager_data.h"
#include "talk/talk_translator.h"

namespace VeskGameSDK4th::Base {
class CMouse;
class CVirtualKey;
}  // namespace VeskGameSDK4th::Base

namespace VeskGameSDK4th::GameBase {
class CTexturePool;
}  // namespace VeskGameSDK4th::GameBase

namespace VeskGameSDK4th::GameLibrary {

class CTalkCgImageManager;
class CTalkMessageManager;
class CTalkSoundManager;
using VeskGameSDK4th::GameBase::CTexturePool;

class CTalkManager {
 public:
  // Virtual keys the manager reads (bound by the application).
  static constexpr int kKeyCancel = 1;
  static constexpr int kKeySkip = 4;
  // Configuration values it reads.
  static constexpr int kConfigSkipReadOnly = 7;
  static constexpr int kConfigRightButton = 11;  // 2: the right button skips

  CTalkManager(CConfigData* config, CTexturePool* texturePool, VeskGameSDK4th::Base::CVirtualKey* virtualKey,
               VeskGameSDK4th::Base::CMouse* mouse, bool playView);
  virtual ~CTalkManager();
  CTalkManager(const CTalkManager&) = delete;
  CTalkManager& operator=(const CTalkManager&) = delete;

  CConfigData* GetConfigData() const { return m_pConfig; }
  CScriptCommandControl* GetCommandControl() { return m_pCommandControl.get(); }
  CTalkTranslatorFactory* GetTranslatorFactory() { return &m_TranslatorFactory; }
  CTalkCgImageManager* GetCgImageManager() { return m_pCgImageManager.get(); }
  CTalkSoundManager* GetSoundManager() { return m_pSoundManager.get(); }
  CTalkMessageManager* GetMessageManager() { return m_pMessageManager.get(); }
  bool IsPlayView() const { return m_PlayView; }
  const std::string& GetScriptName() const { return m_pCommandControl->GetScriptName(); }
  // The saved state of the scene (skip mode among it).
  TalkManagerData& GetTalkData() { return m_TalkData; }

  // Per-frame flags of the owning scene: its own menu takes the input; the
  // log keys and the right-button skip are blocked.
  void SetInputHeld(bool held) { m_InputHeld = held; }
  void SetLogKeysHeld(bool held) { m_LogKeysHeld = held; }

  // Whether messages are skipped now.
  bool IsSkip();

  // Queues a coming sound file with the sound manager.
  void PreloadSound(int group, int channel, const std::string& fileName);

  // Sees every sound preload as it is asked for (tests).
  using SoundPreloadHook = void (*)(int group, int channel, const std::string& fileName, void* user);
  void SetSoundPreloadHookForTest(SoundPreloadHook hook, void* user) {
    m_SoundPreloadHook = hook;
    m_SoundPreloadHookUser = user;
  }

 private:
  int _Config(int index) const;

  bool m_InputHeld = false;
  bool m_LogKeysHeld = false;
  bool m_PlayView;
  std::unique_ptr<CTalkCgImageManager> m_pCgImageManager;
  std::unique_ptr<CTalkSoundManager> m_pSoundManager;
  std::unique_ptr<CTalkMessageManager> m_pMessageManager;
  CTexturePool* m_pTexturePool;
  CConfigData* m_pConfig;
  VeskGameSDK4th::Base::CVirtualKey* m_pVirtualKey;
  [[maybe_unused]] VeskGameSDK4th::Base::CMouse* m_pMouse;  // wheel steps, for the input to come
  std::unique_ptr<CScriptCommandControl> m_pCommandControl;
  CTalkTranslatorFactory m_TranslatorFactory;
  TalkManagerData m_TalkData;
  SoundPreloadHook m_SoundPreloadHook = nullptr;
  void* m_SoundPreloadHookUser = nullptr;
};

}  // namespace VeskGameSDK4th::GameLibrary
