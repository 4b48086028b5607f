/*
 * Runs timed callbacks on one thread of its own. Adding, removing and pausing only append to the
 * incoming list or mark entries under m_lock, then signal m_wake. The thread takes in arrivals and
 * deletes dead entries in Merge, before and after each pass, so a callback may add or remove
 * entries, its own included.
 */
#include "base/interval_timer.h"

#include "base/critical_lock.h"
#include "platform/win32/time.h"

namespace VeskGameSDK4th::Base {

CIntervalTimer::CIntervalTimer() {
  Start(0);
  SetPriority(THREAD_PRIORITY_HIGHEST);
}

CIntervalTimer::~CIntervalTimer() {
  // The lock is released around callbacks, so nothing may be deleted while a
  // pass could still be running: join first.
  Stop();
  DeleteAll();
}

DWORD CIntervalTimer::Add(function_callback* callback, DWORD delay, DWORD period, DWORD count) {
  CCriticalLock lock(&m_lock);
  if (callback == nullptr) return 0;
  DWORD id = m_nextId + 1;
  // Wraps to 1 before the top two values, so 0 stays free to mean failure.
  if (id >= 0xFFFFFFFEu) id = 1;
  m_nextId = id;
  auto* entry = new Entry;
  entry->id = id;
  entry->callback = function_callback_obj<void>(callback);
  entry->delay = delay;
  entry->period = period;
  entry->count = count;
  entry->startMark = timeGetTime();
  m_incoming.push_back(entry);
  m_wake.Set();
  return id;
}

void CIntervalTimer::Remove(DWORD id) {
  CCriticalLock lock(&m_lock);
  for (auto* list : {&m_entries, &m_incoming})
    for (Entry* e : *list)
      if (e->id == id) {
        e->alive = false;
        break;
      }
  m_wake.Set();
}

void CIntervalTimer::RemoveAll() {
  CCriticalLock lock(&m_lock);
  for (auto* list : {&m_entries, &m_incoming})
    for (Entry* e : *list) e->alive = false;
  m_wake.Set();
}

void CIntervalTimer::Pause(DWORD id) {
  CCriticalLock lock(&m_lock);
  for (auto* list : {&m_entries, &m_incoming})
    for (Entry* e : *list)
      if (e->id == id && !e->paused) {
        e->paused = true;
        e->pauseMark = timeGetTime();
        break;
      }
  m_wake.Set();
}

void CIntervalTimer::Resume(DWORD id) {
  CCriticalLock lock(&m_lock);
  const DWORD now = timeGetTime();
  for (auto* list : {&m_entries, &m_incoming})
    for (Entry* e : *list)
      if (e->id == id && e->paused) {
        e->paused = false;
        // Moves the start by the paused time: with a delay of 100 ms, paused after 40 and resumed
        // much later, 60 ms remain.
        e->startMark += now - e->pauseMark;
      }
  m_wake.Set();
}

std::size_t CIntervalTimer::CountEntries(DWORD id) {
  CCriticalLock lock(&m_lock);
  std::size_t n = 0;
  for (auto* list : {&m_entries, &m_incoming})
    for (Entry* e : *list) n += e->id == id ? 1 : 0;
  return n;
}

void CIntervalTimer::WaitRemoved(DWORD id) {
  // Waiting here would never end, since the entry is only deleted after the running callback
  // returns.
  if (GetCurrentThreadId() == GetThreadId()) {
    Remove(id);
    return;
  }
  for (;;) {
    if (!IsRunning()) {
      // No pass will merge any more: make sure none is under way, then drop the
      // entries here.
      Stop();
      CCriticalLock lock(&m_lock);
      for (auto* list : {&m_entries, &m_incoming}) {
        for (Entry*& e : *list)
          if (e->id == id) {
            delete e;
            e = nullptr;
          }
        std::erase(*list, nullptr);
      }
      return;
    }
    // Marks nothing itself: unless Remove was called or the count runs out, this polls on. Entries
    // are deleted only between callbacks, so a count of 0 proves that none is running.
    if (CountEntries(id) == 0) return;
    ::Sleep(0);
  }
}

// Must not run during a callback, as it deletes entries and replaces the list that the pass walks
// by index.
void CIntervalTimer::Merge() {
  CCriticalLock lock(&m_lock);
  std::vector<Entry*> kept;
  kept.reserve(m_entries.size() + m_incoming.size());
  for (Entry* e : m_entries) {
    if (e->alive)
      kept.push_back(e);
    else
      delete e;
  }
  for (Entry* e : m_incoming) {
    if (e->alive)
      kept.push_back(e);
    else
      delete e;
  }
  m_entries.swap(kept);
  m_incoming.clear();
}

void CIntervalTimer::DeleteAll() {
  CCriticalLock lock(&m_lock);
  for (auto* list : {&m_entries, &m_incoming}) {
    for (Entry* e : *list) delete e;
    list->clear();
  }
}

void CIntervalTimer::OnRequestStop() { m_wake.Set(); }

void CIntervalTimer::ThreadProc() {
  while (IsRunning()) {
    DWORD wait = kMaxWait;
    CCriticalLock lock(&m_lock);
    Merge();
    // Only this thread changes m_entries (in Merge), so indices stay valid while
    // the lock is released around a callback.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
      Entry* e = m_entries[i];
      if (e->paused || !e->alive) continue;
      DWORD now = timeGetTime();
      const DWORD interval = e->calls == 0 ? e->delay : e->period;
      const DWORD since = now - e->startMark;
      if (since < interval) {
        // With 30 ms left the thread polls every 1 ms; with 200 ms left it first waits the full
        // 50.
        if (interval - since <= wait) wait = 1;
        continue;
      }
      // Set before the call, so periods missed during a long callback are dropped, not made up.
      e->startMark = now;
      // This extra reference is taken and released under the lock, because the handle's count has
      // none of its own.
      function_callback_obj<void> callback = e->callback;
      lock.Leave();
      callback.Invoke();
      lock.Enter();
      callback.release();
      ++e->calls;
      if (e->count != 0 && e->calls >= e->count) {
        // Only marks the entry; the Merge below deletes it. Both enter m_lock while it is already
        // held, so it must allow nested entry.
        Remove(e->id);
        continue;
      }
      const DWORD after = timeGetTime() - e->startMark;
      if (after >= e->period || e->period - after <= wait) wait = 1;
    }
    // Deletes finished entries before the wait, so WaitRemoved need not sit through it.
    Merge();
    lock.Leave();
    m_wake.Wait(wait);
  }
}

}  // namespace VeskGameSDK4th::Base
