#include "talk/talk_manager.h"

#include "base/virtual_key.h"
#include "talk/talk_cg_image_manager.h"
#include "talk/talk_message_manager.h"
#include "talk/talk_sound_manager.h"

namespace VeskGameSDK4th::GameLibrary {

CTalkManager::CTalkManager(CConfigData* config, CTexturePool* texturePool, Base::CVirtualKey* virtualKey,
                           Base::CMouse* mouse, bool playView)
    : m_PlayView(playView),
      m_pTexturePool(texturePool),
      m_pConfig(config),
      m_pVirtualKey(virtualKey),
      m_pMouse(mouse) {
  m_TranslatorFactory.SetOwner(this);
  m_pCommandControl = std::make_unique<CScriptCommandControl>(&m_TranslatorFactory);
  m_pCgImageManager = std::make_unique<CTalkCgImageManager>(m_pConfig, m_pTexturePool);
  m_pSoundManager = std::make_unique<CTalkSoundManager>(m_pConfig);
  m_pMessageManager = std::make_unique<CTalkMessageManager>(m_pConfig, m_PlayView);
  m_pMessageManager->SetOwner(this);
}

CTalkManager::~CTalkManager() {
  m_pMessageManager.reset();
  m_pSoundManager.reset();
  m_pCgImageManager.reset();
  m_pCommandControl.reset();
}

int CTalkManager::_Config(int index) const {
  if (m_pConfig == nullptr || index < 0 || static_cast<std::size_t>(index) >= m_pConfig->m_Config.size()) return 0;
  return m_pConfig->m_Config[static_cast<std::size_t>(index)];
}

bool CTalkManager::IsSkip() {
  if (m_InputHeld) return false;
  if (_Config(kConfigSkipReadOnly) == 1) {
    // Only while the command after the current one was seen before.
    if (m_pCommandControl->GetCount() == 0 || m_pConfig == nullptr) return false;
    const TALK_COMMAND* current = m_pCommandControl->GetCurrent();
    const std::int32_t next = current != nullptr && current->nextId != 0 ? current->nextId : -2;
    if (!m_pConfig->m_ReadChecker.IsRead(static_cast<std::uint32_t>(next), GetScriptName())) return false;
  }
  if (m_TalkData.m_SkipMode) return true;
  if (m_pVirtualKey == nullptr) return false;
  if (m_pVirtualKey->IsPush(kKeySkip)) return true;
  return !m_LogKeysHeld && _Config(kConfigRightButton) == 2 && m_pVirtualKey->IsPush(kKeyCancel);
}

void CTalkManager::PreloadSound(int group, int channel, const std::string& fileName) {
  if (m_SoundPreloadHook != nullptr) m_SoundPreloadHook(group, channel, fileName, m_SoundPreloadHookUser);
  m_pSoundManager->Preload(group, channel, fileName);
}

}  // namespace VeskGameSDK4th::GameLibrary
