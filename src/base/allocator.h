// The allocators behind the global allocation functions: the C runtime heap
// (CAllocator, the default), a pool of fixed-size blocks and a 16 MB arena with
// an address-ordered free list whose nodes come from the pool. The pool and the
// arena report leaked memory when they are destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base {

class IAllocator {
 public:
  virtual void Initialize() = 0;
  virtual void* Alloc(std::size_t size) = 0;
  // True when the block was this allocator's (and is now free).
  virtual bool Free(void* pointer) = 0;
  virtual ~IAllocator() = default;

  // Where the pool and arena send their leak reports (caption, text); by default
  // the trace function and a system-modal message box. Null restores the default.
  using LeakReporter = void (*)(const char* caption, const char* text);
  static void SetLeakReporter(LeakReporter reporter);
  static void ReportLeak(const char* caption, const char* text);
};

class CAllocator : public IAllocator {
 public:
  void Initialize() override;
  void* Alloc(std::size_t size) override;
  bool Free(void* pointer) override;

  // The process's pool (32-byte blocks, 8192 of them) and the arena over it,
  // each built on first use and destroyed at exit (the arena first).
  static class CFixedSizePoolAllocator* GetPoolAllocator();
  static class CFixedAllocator* GetFixedAllocator();
};

// Blocks are 16-byte aligned and laid out back to back; the in-use marks are
// kept apart from them. Has its own lock, so it can serve any thread.
class CFixedSizePoolAllocator : public IAllocator {
 public:
  CFixedSizePoolAllocator(DWORD block_size, DWORD block_count);
  ~CFixedSizePoolAllocator() override;
  CFixedSizePoolAllocator(const CFixedSizePoolAllocator&) = delete;
  CFixedSizePoolAllocator& operator=(const CFixedSizePoolAllocator&) = delete;

  void Initialize() override;
  // The first free block from the start; null for a request larger than a block
  // or when every block is in use.
  void* Alloc(std::size_t size) override;
  bool Free(void* pointer) override;

  DWORD GetBlockSize() const { return m_blockSize; }
  DWORD GetBlockCount() const { return m_blockCount; }
  DWORD GetUsedCount();

 private:
  DWORD m_blockSize;
  DWORD m_blockCount;
  unsigned char* m_buffer = nullptr;
  unsigned char* m_used = nullptr;
  std::mutex m_mutex;
};

// First fit from the bottom for requests below the threshold and from the top
// for larger ones, so that large and small blocks stay apart. Every block is
// 16-byte aligned behind a 16-byte header that holds its length; lengths are
// multiples of 16.
class CFixedAllocator : public IAllocator {
 public:
  static constexpr std::size_t kHeaderSize = 16;
  static constexpr std::size_t kDefaultArenaSize = 0x1000000;
  static constexpr std::size_t kDefaultThreshold = 409600;

  explicit CFixedAllocator(IAllocator* small_allocator, std::size_t arena_size = kDefaultArenaSize,
                           std::size_t threshold = kDefaultThreshold);
  ~CFixedAllocator() override;
  CFixedAllocator(const CFixedAllocator&) = delete;
  CFixedAllocator& operator=(const CFixedAllocator&) = delete;

  void Initialize() override;
  void* Alloc(std::size_t size) override;
  bool Free(void* pointer) override;

  // The length a request takes in the arena (header included).
  static std::size_t BlockLength(std::size_t size);

  // For tests: the free stretches as (offset from the arena start, size).
  struct Stretch {
    std::size_t offset;
    std::size_t size;
  };
  std::size_t GetStretches(Stretch* out, std::size_t max);
  unsigned char* GetArena() const { return m_arena; }
  std::size_t GetArenaSize() const { return m_arenaSize; }

 private:
  struct Node {
    Node* prev;
    Node* next;
    std::uintptr_t start;
    std::size_t size;
  };
  bool PutArea(std::uintptr_t block, std::size_t length);
  bool ReturnArea(std::size_t length, std::uintptr_t block);
  Node* NewNode();
  void DeleteNode(Node* node);

  IAllocator* m_smallAllocator;
  std::size_t m_arenaSize;
  std::size_t m_threshold;
  unsigned char* m_arena = nullptr;
  Node m_head{};
  Node m_tail{};
  std::mutex m_mutex;
};

}  // namespace VeskGameSDK4th::Base
