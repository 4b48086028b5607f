/*
 * Runs a body on its own thread and controls it from outside. Start creates the thread and blocks
 * until Entry has registered it with the manager and signalled; Entry then runs the bound
 * callback, or ThreadProc without one, and unregisters at the end. Stopping is cooperative:
 * RequestStop clears the running flag and sets the stop event, and the body must return before the
 * join in Stop can finish. m_lock guards the handle, m_callbackLock only the callback.
 */
#include "base/thread.h"

#include "base/critical_lock.h"
#include "base/thread_manager.h"
#include "platform/win32/time.h"

namespace VeskGameSDK4th::Base {

CThread::CThread() = default;

CThread::~CThread() {
  bool attached;
  {
    CCriticalLock lock(&m_lock);
    attached = m_handle != nullptr && GetCurrentThreadId() != m_threadId;
  }
  if (attached) CThread::Stop();
}

void CThread::ThreadProc() {}

DWORD CThread::Entry(LPVOID param) {
  auto* self = static_cast<CThread*>(param);
  // Set here too: the body may sleep before Start has stored the id.
  self->m_threadId = GetCurrentThreadId();
  CThreadManager* manager = CThreadManager::GetInstance();
  // Registered before the start event is set, so once Start returns the manager has already
  // counted this thread.
  manager->Register(self);
  self->m_startEvent.Set();
  // The thread lock may be held by a Start that joins an earlier thread, so only
  // the callback's own lock is taken here. The copy keeps the bound object alive
  // even if another callback is bound while this one runs.
  function_callback_obj<void> callback;
  {
    CCriticalLock lock(&self->m_callbackLock);
    callback = self->m_callback;
  }
  if (callback)
    callback.Invoke();
  else
    self->ThreadProc();
  {
    CCriticalLock lock(&self->m_callbackLock);
    callback.release();
  }
  // A body that returned by itself also leaves IsRunning false and the stop event set.
  self->RequestStop();
  manager->RunThreadEndHooks(GetCurrentThreadId());
  manager->Unregister(self);
  return 0;
}

bool CThread::Start(int priority) {
  CCriticalLock lock(&m_lock);
  Stop();
  // Stop has just set the stop event, so both events are cleared after it; otherwise the new
  // thread's first Sleep would end at once.
  m_startEvent.Reset();
  m_stopEvent.Reset();
  m_running = true;
  DWORD id = 0;
  if (priority != 0) {
    m_handle = CreateThread(nullptr, kStackSize, &CThread::Entry, this, CREATE_SUSPENDED, &id);
    if (m_handle != nullptr) {
      m_threadId = id;
      SetPriority(priority);
      Resume();
      m_startEvent.Wait(INFINITE);
      return true;
    }
  } else {
    m_handle = CreateThread(nullptr, kStackSize, &CThread::Entry, this, 0, &id);
    if (m_handle != nullptr) {
      m_threadId = id;
      m_startEvent.Wait(INFINITE);
      return true;
    }
  }
  // Nothing runs: do not claim otherwise.
  m_threadId = 0;
  m_running = false;
  return false;
}

void CThread::Stop() {
  CCriticalLock lock(&m_lock);
  RequestStop();
  if (m_handle != nullptr && GetCurrentThreadId() != m_threadId) {
    // The handle is taken out of the member before the lock is left, so a second Stop finds null
    // and neither joins nor closes it again.
    HANDLE handle = m_handle;
    m_handle = nullptr;
    m_threadId = kNoThreadId;
    lock.Leave();
    WaitForSingleObject(handle, INFINITE);
    lock.Enter();
    CloseHandle(handle);
  }
}

void CThread::RequestStop() {
  // Cleared before the event is set, so a body woken from Sleep already sees IsRunning false.
  m_running = false;
  m_stopEvent.Set();
  OnRequestStop();
}

int CThread::Suspend() {
  CCriticalLock lock(&m_lock);
  if (m_handle == nullptr) return 0;
  return static_cast<int>(SuspendThread(m_handle));
}

int CThread::Resume() {
  CCriticalLock lock(&m_lock);
  if (m_handle == nullptr) return 0;
  return static_cast<int>(ResumeThread(m_handle));
}

bool CThread::IsRunning() { return m_running; }

int CThread::GetPriority() {
  CCriticalLock lock(&m_lock);
  if (m_handle == nullptr) return 0;
  return GetThreadPriority(m_handle);
}

bool CThread::SetPriority(int priority) {
  CCriticalLock lock(&m_lock);
  return m_handle != nullptr && SetThreadPriority(m_handle, priority) != FALSE;
}

DWORD CThread::GetThreadId() { return m_threadId; }

void CThread::Sleep(DWORD milliseconds) {
  if (milliseconds != 0 && GetCurrentThreadId() == m_threadId) m_stopEvent.Wait(milliseconds);
}

void CThread::OnRequestStop() {}

bool CThread::StartWithCallback(function_callback* callback, int priority) {
  CCriticalLock lock(&m_lock);
  {
    CCriticalLock callback_lock(&m_callbackLock);
    m_callback.bind(callback);
  }
  return Start(priority);
}

void CThread::SetCallback(function_callback* callback) {
  CCriticalLock lock(&m_lock);
  CCriticalLock callback_lock(&m_callbackLock);
  m_callback.bind(callback);
}

}  // namespace VeskGameSDK4th::Base
