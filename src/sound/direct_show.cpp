/*
 * Keeps one CDirectShow per window, each carrying a share of COM for the thread that added it.
 * AddApplication makes a holder and takes the share; RemoveApplication deletes the holder, whose
 * destructor gives the share back. AddApplication, Find and RemoveApplication take m_Lock and
 * search through _Find, which expects it to be held.
 */
#include "sound/direct_show.h"

#include <algorithm>

#include "base/com_initialize.h"
#include "base/critical_lock.h"
#include "base/debug_trace.h"

namespace VeskGameSDK4th::Base {

CDirectShow::~CDirectShow() {
  if (m_ComInitialized) UninitializeCom();
}

CDirectShowManager* CDirectShowManager::GetInstance() {
  static CDirectShowManager instance;
  return &instance;
}

CDirectShowManager::~CDirectShowManager() {
  for (CDirectShow* d : m_List) delete d;
  m_List.clear();
}

bool CDirectShowManager::AddApplication(HWND hwnd) {
  CCriticalLock lock(&m_Lock);
  if (_Find(hwnd)) return true;
  auto* directShow = new CDirectShow(hwnd);
  // A failed start is only traced: the holder is still listed, and the clear flag keeps its
  // destructor from ending COM it never got.
  directShow->m_ComInitialized = InitializeCom();
  if (!directShow->m_ComInitialized)
    DebugTrace("CDirectShowManager::AddApplication() COMの初期化に失敗しました");
  m_List.push_back(directShow);
  return true;
}

CDirectShow* CDirectShowManager::Find(HWND hwnd) {
  CCriticalLock lock(&m_Lock);
  return _Find(hwnd);
}

void CDirectShowManager::RemoveApplication(HWND hwnd) {
  CCriticalLock lock(&m_Lock);
  CDirectShow* directShow = _Find(hwnd);
  if (directShow == nullptr) return;
  m_List.erase(std::find(m_List.begin(), m_List.end(), directShow));
  delete directShow;
}

CDirectShow* CDirectShowManager::_Find(HWND hwnd) {
  for (CDirectShow* d : m_List)
    if (d->GetHWnd() == hwnd) return d;
  return nullptr;
}

}  // namespace VeskGameSDK4th::Base
