#include "sound/wave_sound_ds_manager.h"

#include <algorithm>

#include "base/critical_lock.h"
#include "sound/wave_sound.h"

namespace VeskGameSDK4th::Base {

CWaveSoundDSManager* CWaveSoundDSManager::GetInstance() {
  static CWaveSoundDSManager manager;
  return &manager;
}

void CWaveSoundDSManager::Add(CWaveSoundDS* sound) {
  CCriticalLock lock(&m_Lock);
  (m_Broadcasting ? m_Pending : m_List).push_back({sound->GetDirectSound(), sound, true});
}

void CWaveSoundDSManager::Remove(CWaveSoundDS* sound) {
  CCriticalLock lock(&m_Lock);
  if (m_Broadcasting) {
    // The broadcast walks the main list: only mark the entry.
    for (Entry& e : m_List) {
      if (e.sound == sound && sound != m_pCurrent) e.alive = false;
    }
    std::erase_if(m_Pending, [sound](const Entry& e) { return e.sound == sound; });
    return;
  }
  std::erase_if(m_List, [sound](const Entry& e) { return e.sound == sound; });
}

void CWaveSoundDSManager::ReleaseDirectSound(CDirectSound* directSound) {
  CCriticalLock lock(&m_Lock);
  m_Broadcasting = true;
  for (std::size_t i = 0; i < m_List.size(); ++i) {
    if (m_List[i].directSound != directSound || !m_List[i].alive) continue;
    m_pCurrent = m_List[i].sound;
    m_pCurrent->Release();
    m_pCurrent = nullptr;
  }
  m_Broadcasting = false;
  m_List.insert(m_List.end(), m_Pending.begin(), m_Pending.end());
  m_Pending.clear();
  std::erase_if(m_List, [](const Entry& e) { return !e.alive; });
}

}  // namespace VeskGameSDK4th::Base
