// A named block of shared memory between processes. The view of the block is
// held only while the block's named mutex (the mapping name followed by
// "MutexName") is held, so two processes never touch it at once.
#pragma once

#include <cstddef>
#include <string>

#include "base/mutex.h"
#include "platform/win32/shared_memory.h"

namespace VeskGameSDK4th::Base::File {

class CFileMapping {
 public:
  static constexpr const char* kMutexSuffix = "MutexName";

  CFileMapping() = default;
  virtual ~CFileMapping();
  CFileMapping(const CFileMapping&) = delete;
  CFileMapping& operator=(const CFileMapping&) = delete;

  // Closes any previous block, then creates the named one (zero-filled) or
  // opens it when it exists.
  bool Create(const std::string& name, std::size_t size);
  // Unmaps, takes the named mutex and maps the whole block; the view, or
  // null (with nothing held) on failure.
  void* Map();
  // Gives back the view and the mutex.
  void Unmap();
  // Unmap, then the block; the name is emptied.
  void Close();

  void* GetView() const { return m_pView; }
  const std::string& GetName() const { return m_Name; }
  bool IsOpen() const { return m_Handle.IsOpen(); }

 private:
  std::string m_Name;
  platform::SharedMemory m_Handle;
  void* m_pView = nullptr;
  VeskGameSDK4th::Base::CMutexSection m_MutexSection;
  bool m_MutexHeld = false;
};

}  // namespace VeskGameSDK4th::Base::File
