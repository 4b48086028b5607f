/*
 * Keeps the list of threads that shutdown stops and waits for. Threads add and remove themselves,
 * and each change signals two events, one for StopAll and one for WaitAll, so neither depends on
 * the other's signal. Both recheck the list after waking, because a signal says only that
 * something changed.
 */
#include "base/thread_manager.h"

#include <algorithm>

#include "base/critical_lock.h"
#include "base/thread.h"

namespace VeskGameSDK4th::Base {

CThreadManager::CThreadManager() {
  m_changedForStop.Reset();
  m_changedForWait.Reset();
}

CThreadManager::~CThreadManager() = default;

bool CThreadManager::StopAll() {
  {
    CCriticalLock lock(&m_stopLock);
    if (m_stopping) return false;
    m_stopping = true;
  }
  const DWORD self = GetCurrentThreadId();
  CCriticalLock lock(&m_listLock);
  for (;;) {
    // A registered caller cannot wait for its own end, so it may remain as the last entry.
    if (m_threads.empty() || (m_threads.size() == 1 && m_threads[0]->GetThreadId() == self)) break;
    // Requests are made under the list lock, so no thread can unregister midway. Joining here
    // would deadlock, since an ending thread needs this lock.
    for (IThread* thread : m_threads) thread->RequestStop();
    lock.Leave();
    m_changedForStop.Wait(INFINITE);
    lock.Enter();
  }
  return true;
}

void CThreadManager::WaitAll() {
  CCriticalLock lock(&m_listLock);
  while (!m_threads.empty()) {
    lock.Leave();
    m_changedForWait.Wait(INFINITE);
    lock.Enter();
  }
}

void CThreadManager::Register(IThread* thread) {
  {
    CCriticalLock lock(&m_listLock);
    m_threads.push_back(thread);
  }
  m_changedForStop.Set();
  m_changedForWait.Set();
}

void CThreadManager::Unregister(IThread* thread) {
  {
    CCriticalLock lock(&m_listLock);
    auto it = std::find(m_threads.begin(), m_threads.end(), thread);
    if (it != m_threads.end()) m_threads.erase(it);
  }
  m_changedForStop.Set();
  m_changedForWait.Set();
}

void CThreadManager::AddThreadEndHook(ThreadEndHook hook, void* user) {
  if (hook == nullptr) return;
  CCriticalLock lock(&m_hookLock);
  m_endHooks.push_back({hook, user});
}

void CThreadManager::RemoveThreadEndHook(ThreadEndHook hook, void* user) {
  CCriticalLock lock(&m_hookLock);
  auto it = std::find_if(m_endHooks.begin(), m_endHooks.end(),
                         [&](const Hook& h) { return h.hook == hook && h.user == user; });
  if (it != m_endHooks.end()) m_endHooks.erase(it);
}

void CThreadManager::RunThreadEndHooks(DWORD thread_id) {
  // Hooks run from a copy without the lock, so a hook may add or remove hooks; one removed
  // meanwhile may still run once.
  std::vector<Hook> hooks;
  {
    CCriticalLock lock(&m_hookLock);
    hooks = m_endHooks;
  }
  for (const Hook& h : hooks) h.hook(thread_id, h.user);
}

std::size_t CThreadManager::GetCount() {
  CCriticalLock lock(&m_listLock);
  return m_threads.size();
}

bool CThreadManager::IsStopping() {
  CCriticalLock lock(&m_stopLock);
  return m_stopping;
}

void CThreadManager::ResetStoppingForTest() {
  CCriticalLock lock(&m_stopLock);
  m_stopping = false;
}

}  // namespace VeskGameSDK4th::Base
