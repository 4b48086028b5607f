#include "base/app_manager.h"

#include <algorithm>

#include "base/app_base.h"
#include "base/critical_lock.h"
#include "base/singleton.h"
#include "base/thread_manager.h"
#include "base/win_msg_hook.h"
#include "base/window.h"
#include "platform/win32/thread.h"

namespace VeskGameSDK4th::Base {

CAppManager* CAppManager::GetInstance() { return CSingleton<CAppManager>::GetInstance(); }

// The thread manager is built first, so it outlives the registry.
CAppManager::CAppManager() { CThreadManager::GetInstance()->AddThreadEndHook(&CAppManager::OnThreadEnd, this); }

CAppManager::~CAppManager() { CThreadManager::GetInstance()->RemoveThreadEndHook(&CAppManager::OnThreadEnd, this); }

void CAppManager::OnThreadEnd(DWORD thread_id, void* user) { static_cast<CAppManager*>(user)->DetachThread(thread_id); }

CAppManager::Entry* CAppManager::Find(DWORD thread_id) {
  for (Entry& e : m_Entries) {
    if (e.owner == thread_id) return &e;
    if (std::find(e.attached.begin(), e.attached.end(), thread_id) != e.attached.end()) return &e;
  }
  return nullptr;
}

void CAppManager::RemoveIfEmpty(Entry* entry) {
  if (entry->app != nullptr || entry->frame != nullptr) return;
  m_Entries.erase(m_Entries.begin() + (entry - m_Entries.data()));
}

HWND CAppManager::GetHWnd() {
  CAppManager* self = GetInstance();
  CCriticalLock lock(&self->m_Lock);
  IAppBase* app = self->GetAppOfThread(GetCurrentThreadId());
  return app != nullptr ? app->GetHWnd() : nullptr;
}

IAppBase* CAppManager::GetCurrentApp() { return GetInstance()->GetAppOfThread(GetCurrentThreadId()); }

IAppFrame* CAppManager::GetCurrentFrame() { return GetInstance()->GetFrameOfThread(GetCurrentThreadId()); }

void CAppManager::AttachThread(DWORD owner_thread_id) {
  CAppManager* self = GetInstance();
  CCriticalLock lock(&self->m_Lock);
  const DWORD me = GetCurrentThreadId();
  for (Entry& e : self->m_Entries)
    if (e.owner == owner_thread_id) e.attached.push_back(me);
}

void CAppManager::AddWinMsgHook(IWinMsgHook* hook) {
  CAppManager* self = GetInstance();
  CCriticalLock lock(&self->m_Lock);
  IAppBase* app = self->GetAppOfThread(GetCurrentThreadId());
  if (app == nullptr) return;
  if (IWindow* window = app->GetWindow()) window->AddWinMsgHook(hook);
}

void CAppManager::RemoveWinMsgHook(IWinMsgHook* hook) {
  CAppManager* self = GetInstance();
  CCriticalLock lock(&self->m_Lock);
  IAppBase* app = self->GetAppOfThread(GetCurrentThreadId());
  if (app == nullptr) return;
  if (IWindow* window = app->GetWindow()) window->RemoveWinMsgHook(hook);
}

void CAppManager::RegisterApp(IAppBase* app) {
  CCriticalLock lock(&m_Lock);
  const DWORD me = GetCurrentThreadId();
  if (Entry* e = Find(me)) {
    e->app = app;
    return;
  }
  m_Entries.push_back(Entry{me, app, nullptr, {}});
}

void CAppManager::UnregisterApp(IAppBase* app) {
  CCriticalLock lock(&m_Lock);
  for (Entry& e : m_Entries) {
    if (e.app == app) {
      e.app = nullptr;
      RemoveIfEmpty(&e);
      return;
    }
  }
}

void CAppManager::RegisterFrame(IAppFrame* frame) {
  CCriticalLock lock(&m_Lock);
  const DWORD me = GetCurrentThreadId();
  if (Entry* e = Find(me)) {
    e->frame = frame;
    return;
  }
  m_Entries.push_back(Entry{me, nullptr, frame, {}});
}

void CAppManager::UnregisterFrame(IAppFrame* frame) {
  CCriticalLock lock(&m_Lock);
  for (Entry& e : m_Entries) {
    if (e.frame == frame) {
      e.frame = nullptr;
      RemoveIfEmpty(&e);
      return;
    }
  }
}

IAppBase* CAppManager::GetAppOfThread(DWORD thread_id) {
  CCriticalLock lock(&m_Lock);
  Entry* e = Find(thread_id);
  return e != nullptr ? e->app : nullptr;
}

IAppFrame* CAppManager::GetFrameOfThread(DWORD thread_id) {
  CCriticalLock lock(&m_Lock);
  Entry* e = Find(thread_id);
  return e != nullptr ? e->frame : nullptr;
}

void CAppManager::DetachThread(DWORD thread_id) {
  CCriticalLock lock(&m_Lock);
  for (Entry& e : m_Entries) std::erase(e.attached, thread_id);
  std::erase_if(m_Entries, [thread_id](const Entry& e) { return e.owner == thread_id; });
}

}  // namespace VeskGameSDK4th::Base
