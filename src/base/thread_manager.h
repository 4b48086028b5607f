// Every running CThread is registered here while its body runs. Shutdown asks
// them all to stop once (StopAll acts only on its first call) and the first
// thread waits until none is registered (WaitAll).
#pragma once

#include <vector>

#include "base/critical_section.h"
#include "base/event.h"
#include "base/singleton.h"

namespace VeskGameSDK4th::Base {

class IThread;

class IThreadManager {
 public:
  virtual bool StopAll() = 0;
  virtual void WaitAll() = 0;
  virtual void Register(IThread* thread) = 0;
  virtual void Unregister(IThread* thread) = 0;
  virtual ~IThreadManager() = default;
};

class CThreadManager : public IThreadManager {
 public:
  static CThreadManager* GetInstance() { return CSingleton<CThreadManager>::GetInstance(); }

  CThreadManager();
  ~CThreadManager() override;

  // Asks every registered thread to stop, again after every registration change,
  // until none is left but the caller. False (and nothing done) after the first call.
  bool StopAll() override;
  // Waits until no thread is registered; must not be called from a registered thread.
  void WaitAll() override;
  void Register(IThread* thread) override;
  void Unregister(IThread* thread) override;

  // Called on every ending CThread after its body has returned and before it
  // unregisters (so WaitAll returns only after every hook has run), with the
  // ending thread's id. Hooks must not start or stop threads.
  using ThreadEndHook = void (*)(DWORD thread_id, void* user);
  void AddThreadEndHook(ThreadEndHook hook, void* user);
  void RemoveThreadEndHook(ThreadEndHook hook, void* user);
  void RunThreadEndHooks(DWORD thread_id);

  // For tests: how many threads are registered, and whether StopAll has acted.
  std::size_t GetCount();
  bool IsStopping();
  // For tests only: lets StopAll act again.
  void ResetStoppingForTest();

 private:
  std::vector<IThread*> m_threads;
  CEvent m_changedForStop;
  CEvent m_changedForWait;
  CCriticalSection m_listLock;
  bool m_stopping = false;
  CCriticalSection m_stopLock;
  struct Hook {
    ThreadEndHook hook;
    void* user;
  };
  std::vector<Hook> m_endHooks;
  CCriticalSection m_hookLock;
};

}  // namespace VeskGameSDK4th::Base
