// The engine's threads: a 1 MB stack, a start handshake (Start returns once the
// new thread is registered with the thread manager), a stop request that ends the
// thread's own sleeps, a priority given before the body runs, and an optional
// bound callback that replaces the body.
#pragma once

#include <atomic>

#include "base/critical_section.h"
#include "base/event.h"
#include "base/function_callback.h"
#include "platform/win32/thread.h"

namespace VeskGameSDK4th::Base {

class IThread {
 public:
  virtual void ThreadProc() = 0;
  virtual bool Start(int priority = 0) = 0;
  virtual void Stop() = 0;
  virtual void RequestStop() = 0;
  virtual int Suspend() = 0;
  virtual int Resume() = 0;
  virtual bool IsRunning() = 0;
  virtual int GetPriority() = 0;
  virtual bool SetPriority(int priority) = 0;
  virtual DWORD GetThreadId() = 0;
  virtual void Sleep(DWORD milliseconds) = 0;
  virtual ~IThread() = default;
};

class CThread : public IThread {
 public:
  static constexpr std::size_t kStackSize = 0x100000;
  static constexpr DWORD kNoThreadId = 0xFFFFFFFFu;

  CThread();
  // Joins a thread that is still attached (owners are expected to stop it first;
  // this only keeps a forgotten thread from outliving its object).
  ~CThread() override;
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  void ThreadProc() override;
  // Joins any attached thread first, then creates a new one; priority 0 is
  // normal. A thread with a priority never runs its body at the default one.
  bool Start(int priority = 0) override;
  // Requests the stop and, unless called on the thread itself, joins it.
  void Stop() override;
  // Any thread may call it; it takes no lock.
  void RequestStop() override;
  int Suspend() override;
  int Resume() override;
  bool IsRunning() override;
  int GetPriority() override;
  bool SetPriority(int priority) override;
  DWORD GetThreadId() override;
  // On the thread itself: waits up to the time, ended at once by a stop request.
  // Anywhere else, or with 0: returns at once.
  void Sleep(DWORD milliseconds) override;

  virtual void OnRequestStop();
  // Takes ownership of the callback (deleting one bound before) and starts.
  virtual bool StartWithCallback(function_callback* callback, int priority = 0);
  virtual void SetCallback(function_callback* callback);

 private:
  static DWORD Entry(LPVOID self);

  HANDLE m_handle = nullptr;
  std::atomic<DWORD> m_threadId{kNoThreadId};
  std::atomic<bool> m_running{false};
  CEvent m_startEvent;
  CEventManual m_stopEvent;
  function_callback_obj<void> m_callback;
  CCriticalSection m_lock;
  CCriticalSection m_callbackLock;  // the handle's count, shared with the running thread
};

}  // namespace VeskGameSDK4th::Base
