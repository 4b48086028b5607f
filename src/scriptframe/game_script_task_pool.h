// The pool that keeps a scene script's objects of one kind alive. Entries
// stay in load order; a released or replaced object is only marked, so it
// leaves every lookup at once but is deleted at the next flush, after the
// frame that still walked it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace VeskGameSDK4th::GameFrameWithScript {

template <class T>
class CGameScript_TaskPool {
 public:
  struct Entry {
    std::int32_t id = 0;
    std::unique_ptr<T> task;
    bool removed = false;
  };

  CGameScript_TaskPool() = default;
  virtual ~CGameScript_TaskPool() { Clear(); }
  CGameScript_TaskPool(const CGameScript_TaskPool&) = delete;
  CGameScript_TaskPool& operator=(const CGameScript_TaskPool&) = delete;

  // A null task is ignored; an earlier object under the id is marked removed.
  void Add(std::int32_t id, std::unique_ptr<T> task) {
    if (!task) return;
    Release(id);
    m_Entries.push_back(Entry{id, std::move(task), false});
  }
  void Release(std::int32_t id) {
    for (Entry& e : m_Entries)
      if (e.id == id) e.removed = true;
  }
  void ReleaseAll() {
    for (Entry& e : m_Entries) e.removed = true;
  }
  // The first live object under the id, or null.
  T* Find(std::int32_t id) const {
    for (const Entry& e : m_Entries)
      if (e.id == id && !e.removed) return e.task.get();
    return nullptr;
  }
  // Deletes the objects marked removed, keeping the order of the rest.
  void Flush() {
    std::erase_if(m_Entries, [](const Entry& e) { return e.removed; });
  }
  void Clear() { m_Entries.clear(); }

  // Every entry in load order, removed ones included.
  const std::vector<Entry>& GetEntries() const { return m_Entries; }

 private:
  std::vector<Entry> m_Entries;
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
