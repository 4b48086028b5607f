// Loads files ahead of their use on a low-priority thread. Callers queue
// names; the pool loads each one once through its own file object (inflating
// archived entries on its thread) and keeps it until the entry is released.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "base/critical_section.h"
#include "base/event.h"
#include "base/file/file.h"
#include "base/thread.h"

namespace VeskGameSDK4th::Base::File {

class CFilePool : public CThread {
 public:
  // The process's pool, built and started on first use.
  static CFilePool* GetInstance();

  // Starts the pool thread at the lowest priority when `start` is set; a pool
  // built without it loads only through LoadNext (tests drive it that way).
  explicit CFilePool(bool start = true);
  ~CFilePool() override;

  // Queues a name unless the same name (byte for byte) is queued already.
  // False for an empty name.
  bool Request(const std::string& name);
  // Closes and drops the entries nobody has taken (all of them: callers load
  // their files themselves). A load under way for a dropped entry is thrown
  // away when it ends.
  void ReleaseUnused();
  void ReleaseAll();

  // One pass of the pool thread: loads the first entry not yet loaded.
  // False when there was none.
  bool LoadNext();

  // Queries for tests and the debug overlay.
  std::size_t GetEntryCount();
  // -1 not queued, 0 queued, 1 loaded (opened), 2 tried but not found.
  int GetState(const std::string& name);

  void ThreadProc() override;
  void OnRequestStop() override;

 private:
  struct Entry {
    bool idle = true;
    bool loaded = false;
    bool loading = false;
    bool dropped = false;
    std::string name;
    std::unique_ptr<CFileImpl> file;  // null until loaded
  };
  void _Drop(bool onlyIdle);

  std::list<std::shared_ptr<Entry>> m_Entries;
  CCriticalSection m_Lock;
  CEventManual m_Wake;
  DWORD m_OwnerThreadId = 0;
};

}  // namespace VeskGameSDK4th::Base::File
