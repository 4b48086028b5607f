// Every allocation of the program goes through the replaced global operator new
// and operator delete into this manager. By default it passes straight to the C
// runtime heap with no lock and no bookkeeping; an installed allocator (the pool
// or the arena of CAllocator) gets every request instead and is offered every
// free first. The manager lives in static storage for the whole process and is
// never destroyed, so allocations and frees made during exit are safe.
#pragma once

#include <atomic>
#include <cstddef>

namespace VeskGameSDK4th::Base {

class IAllocator;

class CAllocatorManager {
 public:
  static CAllocatorManager* GetInstance();

  void* Alloc(std::size_t size);
  void Free(void* pointer);

  // Installs an allocator (null goes back to the C runtime heap) and answers the
  // one installed before. The installed allocator must be thread-safe and must
  // outlive every block it hands out; blocks allocated before it was installed
  // still go back to the heap.
  IAllocator* SetInstalled(IAllocator* allocator);
  IAllocator* GetInstalled() const { return m_installed.load(std::memory_order_acquire); }
  // Removes the allocator when it is the installed one (it is being destroyed).
  void Uninstall(IAllocator* allocator);

  constexpr CAllocatorManager() = default;

 private:
  std::atomic<IAllocator*> m_installed{nullptr};
};

}  // namespace VeskGameSDK4th::Base
