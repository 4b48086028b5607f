// A thread that calls registered callbacks after a delay and then periodically
// (sound fades, repeats). Public operations may be called from any thread, also
// from inside a callback; the lock is not held while a callback runs.
#pragma once

#include <vector>

#include "base/critical_section.h"
#include "base/event.h"
#include "base/function_callback.h"
#include "base/thread.h"

namespace VeskGameSDK4th::Base {

class IIntervalTimer {
 public:
  virtual DWORD Add(function_callback* callback, DWORD delay, DWORD period, DWORD count) = 0;
  virtual void Remove(DWORD id) = 0;
  virtual void RemoveAll() = 0;
  virtual void Pause(DWORD id) = 0;
  virtual void Resume(DWORD id) = 0;
  virtual void WaitRemoved(DWORD id) = 0;
  virtual ~IIntervalTimer() = default;
};

class CIntervalTimer : public IIntervalTimer, public CThread {
 public:
  static constexpr DWORD kMaxWait = 50;

  // Starts the thread at once, at THREAD_PRIORITY_HIGHEST.
  CIntervalTimer();
  // Stops and joins the thread before the entries and their callbacks go.
  ~CIntervalTimer() override;

  // Takes ownership of the callback; it is first called `delay` ms after Add,
  // then every `period` ms after the start of its previous call, `count` times in
  // all (0: until removed). Answers the entry's id (never 0), or 0 for a null
  // callback.
  DWORD Add(function_callback* callback, DWORD delay, DWORD period, DWORD count) override;
  void Remove(DWORD id) override;
  void RemoveAll() override;
  void Pause(DWORD id) override;
  void Resume(DWORD id) override;
  // Returns once no entry with the id is left, so its callback is neither
  // running nor going to run. When the thread is not running the entries are
  // removed here directly; on the timer's own thread it only removes.
  void WaitRemoved(DWORD id) override;

  // For tests: entries with the id still held (served or incoming).
  std::size_t CountEntries(DWORD id);

 protected:
  void ThreadProc() override;
  void OnRequestStop() override;

 private:
  // The thread's own Resume is not one of the timer's operations.
  using CThread::Resume;
  struct Entry {
    bool alive = true;
    DWORD id = 0;
    function_callback_obj<void> callback;
    DWORD delay = 0;
    DWORD period = 0;
    DWORD count = 0;
    DWORD startMark = 0;
    DWORD calls = 0;
    bool paused = false;
    DWORD pauseMark = 0;
  };
  void Merge();
  void DeleteAll();

  std::vector<Entry*> m_entries;
  std::vector<Entry*> m_incoming;
  DWORD m_nextId = 1;
  CEvent m_wake;
  CCriticalSection m_lock;
};

}  // namespace VeskGameSDK4th::Base
