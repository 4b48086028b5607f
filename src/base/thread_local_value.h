// A value per thread, kept in a list keyed by thread id, and the registry of all
// such values.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "base/critical_lock.h"
#include "base/critical_section.h"
#include "base/singleton.h"
#include "platform/win32/thread.h"

namespace VeskGameSDK4th::Base {

class ThreadLocalBase {
 public:
  virtual void Release() = 0;
  virtual void ReleaseAll() = 0;
  virtual void SetDetached(bool detached) = 0;
  virtual ~ThreadLocalBase() = default;
};

class ThreadLocalManager {
 public:
  static ThreadLocalManager* GetInstance() { return CSingleton<ThreadLocalManager>::GetInstance(); }
  ThreadLocalManager();
  virtual ~ThreadLocalManager() = default;

  void Register(ThreadLocalBase* value);
  void Unregister(ThreadLocalBase* value);
  // From then on the registered values do not unregister when destroyed (the
  // start-up code calls it once the program's static objects exist).
  void DetachAll();
  std::size_t GetCount();

 private:
  std::vector<ThreadLocalBase*> m_values;
  CCriticalSection m_lock;
};

template <class T>
class ThreadLocal : public ThreadLocalBase {
 public:
  ThreadLocal() { ThreadLocalManager::GetInstance()->Register(this); }
  ~ThreadLocal() override {
    ReleaseAll();
    if (!m_detached) ThreadLocalManager::GetInstance()->Unregister(this);
  }
  ThreadLocal(const ThreadLocal&) = delete;
  ThreadLocal& operator=(const ThreadLocal&) = delete;

  // The calling thread's value, null when it has none.
  T* Get() {
    CCriticalLock lock(&m_lock);
    Entry* e = Find(GetCurrentThreadId());
    return e != nullptr ? e->value.get() : nullptr;
  }
  void Set(const T& value) {
    CCriticalLock lock(&m_lock);
    const DWORD id = GetCurrentThreadId();
    if (Entry* e = Find(id))
      *e->value = value;
    else
      m_values.push_back(Entry{id, std::make_unique<T>(value)});
  }
  void Release() override {
    CCriticalLock lock(&m_lock);
    const DWORD id = GetCurrentThreadId();
    auto it = std::find_if(m_values.begin(), m_values.end(), [&](const Entry& e) { return e.thread == id; });
    if (it != m_values.end()) m_values.erase(it);
  }
  void ReleaseAll() override {
    CCriticalLock lock(&m_lock);
    m_values.clear();
  }
  void SetDetached(bool detached) override { m_detached = detached; }

 private:
  struct Entry {
    DWORD thread;
    std::unique_ptr<T> value;
  };
  Entry* Find(DWORD id) {
    for (Entry& e : m_values)
      if (e.thread == id) return &e;
    return nullptr;
  }

  std::vector<Entry> m_values;
  bool m_detached = false;
  CCriticalSection m_lock;
};

}  // namespace VeskGameSDK4th::Base
