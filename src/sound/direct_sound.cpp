#include "sound/direct_sound.h"

#include "base/app_frame.h"
#include "base/debug_trace.h"

namespace VeskGameSDK4th::Base {

CDirectSoundConfig* CDirectSoundConfig::GetInstance() {
  static CDirectSoundConfig instance;
  return &instance;
}

CDirectSoundManager* CDirectSoundManager::GetInstance() {
  static CDirectSoundManager instance;
  return &instance;
}

CDirectSoundManager::~CDirectSoundManager() {
  if (!m_List.empty()) {
    DebugTrace("CDirectSoundManager::~CDirectSoundManager() DirectSoundが解放されずにいるものがあります");
    for (CDirectSound* d : m_List) delete d;
    m_List.clear();
  }
}

bool CDirectSoundManager::Initialize(HWND hwnd) {
  CDirectSoundManager* m = GetInstance();
  std::lock_guard<std::recursive_mutex> lock(m->m_Lock);
  if (Find(hwnd)) {
    DebugTrace("CDirectSoundManager::Initialize() hWndにDirectSoundが複数作成されようとしました");
    return false;
  }
  m->m_List.push_back(new CDirectSound(hwnd));
  return true;
}

void CDirectSoundManager::Release(HWND hwnd) {
  CDirectSoundManager* m = GetInstance();
  std::lock_guard<std::recursive_mutex> lock(m->m_Lock);
  for (auto it = m->m_List.begin(); it != m->m_List.end(); ++it)
    if ((*it)->GetHWnd() == hwnd) {
      delete *it;
      m->m_List.erase(it);
      return;
    }
}

CDirectSound* CDirectSoundManager::Find(HWND hwnd) {
  CDirectSoundManager* m = GetInstance();
  std::lock_guard<std::recursive_mutex> lock(m->m_Lock);
  for (CDirectSound* d : m->m_List)
    if (d->GetHWnd() == hwnd) return d;
  return nullptr;
}

CDirectSoundFrame::CDirectSoundFrame(HWND hwnd) : m_hWnd(hwnd) { CDirectSoundManager::Initialize(hwnd); }

CDirectSoundFrame::~CDirectSoundFrame() { CDirectSoundManager::Release(m_hWnd); }

void InstallAppFrameSound() {
  AppFrameSoundHooks hooks;
  hooks.create = [](HWND hwnd) -> void* { return new CDirectSoundFrame(hwnd); };
  hooks.destroy = [](void* link) { delete static_cast<CDirectSoundFrame*>(link); };
  SetAppFrameSoundHooks(hooks);
}

}  // namespace VeskGameSDK4th::Base
