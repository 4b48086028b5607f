/*
 * Keeps a locked list of entries, each tying an owner thread and the threads attached to it to one
 * application and one frame. Look-ups go from a thread id through Find to the first matching
 * entry; registering fills that entry or appends one, and unregistering clears the field and drops
 * an entry left with neither. GetHWnd skips the lock and the search on repeat calls by keeping the
 * found application per thread for as long as a global serial stands still. For that, list changes
 * bump the serial under the lock. Ending threads are removed through a hook in the thread manager.
 */
#include "base/app_manager.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "base/app_base.h"
#include "base/critical_lock.h"
#include "base/singleton.h"
#include "base/thread_manager.h"
#include "base/win_msg_hook.h"
#include "base/window.h"
#include "platform/win32/thread.h"

namespace VeskGameSDK4th::Base {

namespace {

// Changes with every change of the registry (made under its lock), so that
// a thread keeps the application it looked up while the number holds: the
// window is asked for once per draw and more.
std::atomic<std::uint64_t> g_registry_serial{1};
void RegistryChanged() { g_registry_serial.fetch_add(1, std::memory_order_acq_rel); }

// This serial starts at 0 and the registry's at 1, so a thread's first GetHWnd finds its answer
// out of date and looks it up.
struct ThreadApp {
  std::uint64_t serial = 0;
  IAppBase* app = nullptr;
};
thread_local ThreadApp t_app;

}  // namespace

CAppManager* CAppManager::GetInstance() { return CSingleton<CAppManager>::GetInstance(); }

// The thread manager is built first, so it outlives the registry.
CAppManager::CAppManager() {
  CThreadManager::GetInstance()->AddThreadEndHook(&CAppManager::OnThreadEnd, this);
  RegistryChanged();
}

CAppManager::~CAppManager() {
  // Takes back the same function and pointer pair that the constructor added; the thread manager
  // lives on and would otherwise call into a destroyed registry.
  CThreadManager::GetInstance()->RemoveThreadEndHook(&CAppManager::OnThreadEnd, this);
  RegistryChanged();
}

void CAppManager::OnThreadEnd(DWORD thread_id, void* user) { static_cast<CAppManager*>(user)->DetachThread(thread_id); }

CAppManager::Entry* CAppManager::Find(DWORD thread_id) {
  for (Entry& e : m_Entries) {
    if (e.owner == thread_id) return &e;
    if (std::find(e.attached.begin(), e.attached.end(), thread_id) != e.attached.end()) return &e;
  }
  return nullptr;
}

// The entry must lie inside m_Entries, because its index is computed from its address. The erase
// moves later entries, so callers return at once and touch neither the pointer nor their loop
// again. Attached thread ids go with the entry.
void CAppManager::RemoveIfEmpty(Entry* entry) {
  if (entry->app != nullptr || entry->frame != nullptr) return;
  m_Entries.erase(m_Entries.begin() + (entry - m_Entries.data()));
}

HWND CAppManager::GetHWnd() {
  // The serial is read before the look-up: a change during it leaves the
  // kept answer out of date at once.
  const std::uint64_t serial = g_registry_serial.load(std::memory_order_acquire);
  if (t_app.serial != serial) {
    t_app.app = GetInstance()->GetAppOfThread(GetCurrentThreadId());
    t_app.serial = serial;
  }
  // Only the application is kept, not the handle, so a window created later is seen without a
  // change of serial.
  return t_app.app != nullptr ? t_app.app->GetHWnd() : nullptr;
}

IAppBase* CAppManager::GetCurrentApp() { return GetInstance()->GetAppOfThread(GetCurrentThreadId()); }

IAppFrame* CAppManager::GetCurrentFrame() { return GetInstance()->GetFrameOfThread(GetCurrentThreadId()); }

void CAppManager::AttachThread(DWORD owner_thread_id) {
  CAppManager* self = GetInstance();
  CCriticalLock lock(&self->m_Lock);
  const DWORD me = GetCurrentThreadId();
  for (Entry& e : self->m_Entries)
    if (e.owner == owner_thread_id) e.attached.push_back(me);
  RegistryChanged();
}

void CAppManager::AddWinMsgHook(IWinMsgHook* hook) {
  CAppManager* self = GetInstance();
  CCriticalLock lock(&self->m_Lock);
  // GetAppOfThread enters the same lock again, so the section has to be re-entrant.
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
  // Bumping ahead of the change is enough: a reader that sees the new serial waits for the lock in
  // GetAppOfThread until the change is done.
  RegistryChanged();
  if (Entry* e = Find(me)) {
    e->app = app;
    return;
  }
  m_Entries.push_back(Entry{me, app, nullptr, {}});
}

void CAppManager::UnregisterApp(IAppBase* app) {
  CCriticalLock lock(&m_Lock);
  RegistryChanged();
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
  RegistryChanged();
  // If this thread registered its application earlier, the entry exists and the frame joins it;
  // the order of the two registrations does not matter.
  if (Entry* e = Find(me)) {
    e->frame = frame;
    return;
  }
  m_Entries.push_back(Entry{me, nullptr, frame, {}});
}

void CAppManager::UnregisterFrame(IAppFrame* frame) {
  CCriticalLock lock(&m_Lock);
  RegistryChanged();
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
  // An entry owned by the thread goes even while its application or frame is still set, unlike in
  // RemoveIfEmpty.
  std::erase_if(m_Entries, [thread_id](const Entry& e) { return e.owner == thread_id; });
  RegistryChanged();
}

}  // namespace VeskGameSDK4th::Base
