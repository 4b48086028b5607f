/*
 * Routes the global operator new and delete forms below through one static manager, to the
 * installed allocator or to malloc and free. The atomic pointer m_installed is the only state, so
 * switching allocators needs no lock. A free that the installed allocator declines falls through
 * to the C heap, which lets blocks from both sources coexist after a switch.
 */
#include "base/allocator_manager.h"

#include <cstdlib>
#include <new>

#include "base/allocator.h"

// Referenced from the link line of every program (see src/CMakeLists.txt), so
// that the replaced allocation functions below are always linked in.
extern "C" {
int vesk_allocator_anchor = 0;
}

namespace VeskGameSDK4th::Base {
namespace {
// Initialized at compile time, so it is ready even when another file's static constructor
// allocates first.
constinit CAllocatorManager g_manager;
}  // namespace

CAllocatorManager* CAllocatorManager::GetInstance() { return &g_manager; }

void* CAllocatorManager::Alloc(std::size_t size) {
  // A null from the installed allocator is passed on as it is; the request is not retried on the
  // heap.
  if (IAllocator* installed = m_installed.load(std::memory_order_acquire)) return installed->Alloc(size);
  return std::malloc(size == 0 ? 1 : size);
}

void CAllocatorManager::Free(void* pointer) {
  if (pointer == nullptr) return;
  if (IAllocator* installed = m_installed.load(std::memory_order_acquire))
    if (installed->Free(pointer)) return;
  std::free(pointer);
}

IAllocator* CAllocatorManager::SetInstalled(IAllocator* allocator) {
  // Runs before the exchange publishes the pointer, so a thread that loads it with acquire also
  // sees what Initialize wrote.
  if (allocator != nullptr) allocator->Initialize();
  return m_installed.exchange(allocator, std::memory_order_acq_rel);
}

void CAllocatorManager::Uninstall(IAllocator* allocator) {
  // A failed compare-exchange overwrites expected, hence the copy; another installed allocator
  // stays in place.
  IAllocator* expected = allocator;
  m_installed.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

}  // namespace VeskGameSDK4th::Base

namespace {

// Turns null from either source into bad_alloc, so with the pool installed a request larger than
// its block throws.
void* AllocOrThrow(std::size_t size) {
  if (void* p = VeskGameSDK4th::Base::g_manager.Alloc(size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return AllocOrThrow(size); }
void* operator new[](std::size_t size) { return AllocOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return VeskGameSDK4th::Base::g_manager.Alloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return VeskGameSDK4th::Base::g_manager.Alloc(size);
}

void operator delete(void* pointer) noexcept { VeskGameSDK4th::Base::g_manager.Free(pointer); }
void operator delete[](void* pointer) noexcept { VeskGameSDK4th::Base::g_manager.Free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { VeskGameSDK4th::Base::g_manager.Free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { VeskGameSDK4th::Base::g_manager.Free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  VeskGameSDK4th::Base::g_manager.Free(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  VeskGameSDK4th::Base::g_manager.Free(pointer);
}
