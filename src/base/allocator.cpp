/*
 * Serves memory from malloc, from a table of equal slots, or from one large arena described by a
 * sorted list of its free stretches. The process-wide arena takes its list nodes from the table,
 * so list upkeep never re-enters the arena. An arena Alloc picks a stretch and PutArea cuts the
 * block out; Free reads the length kept in front of the block and ReturnArea merges it back. Both
 * custom allocators guard their bookkeeping with their own mutex, the arena's being taken before
 * the pool's. On destruction they withdraw from the manager before reporting leaks and releasing
 * memory.
 */
#include "base/allocator.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/allocator_manager.h"
#include "base/debug_trace.h"
#include "platform/win32/message_box.h"

namespace VeskGameSDK4th::Base {
namespace {

// Atomic because it can be replaced while another thread reports; null selects the default path in
// ReportLeak.
std::atomic<IAllocator::LeakReporter> g_leak_reporter{nullptr};

constexpr std::size_t kAlign = 16;
// Adds 15 and clears the low four bits: 1 gives 16, 16 stays 16, 17 gives 32. The mask works only
// while kAlign is a power of two.
constexpr std::size_t RoundUp(std::size_t v) { return (v + kAlign - 1) & ~(kAlign - 1); }

unsigned char* ZeroedAligned(std::size_t size) {
  // The size is rounded because aligned_alloc expects a multiple of the alignment; a request for 0
  // still gets 16 bytes.
  void* p = std::aligned_alloc(kAlign, RoundUp(size == 0 ? 1 : size));
  if (p != nullptr) std::memset(p, 0, size);
  return static_cast<unsigned char*>(p);
}

}  // namespace

void IAllocator::SetLeakReporter(LeakReporter reporter) { g_leak_reporter.store(reporter); }

void IAllocator::ReportLeak(const char* caption, const char* text) {
  if (LeakReporter reporter = g_leak_reporter.load()) {
    reporter(caption, text);
    return;
  }
  // Leaks show up at exit, when nobody reads the log: tell the user as well.
  constexpr UINT kSystemModalHand = 0x1000u | MB_ICONHAND;
  DebugTrace("%s %s", caption, text);
  MessageBoxA(nullptr, text, caption, kSystemModalHand);
}

// ---- CAllocator ----

void CAllocator::Initialize() {}

// malloc(0) may answer null, which callers would take for exhausted memory, so at least one byte
// is requested.
void* CAllocator::Alloc(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

// Claims any pointer, null included, so the manager never frees it a second time.
bool CAllocator::Free(void* pointer) {
  std::free(pointer);
  return true;
}

CFixedSizePoolAllocator* CAllocator::GetPoolAllocator() {
  // With 8-byte pointers an arena Node is four 8-byte fields, which exactly fills a 32-byte block.
  static CFixedSizePoolAllocator pool(32, 8192);
  return &pool;
}

CFixedAllocator* CAllocator::GetFixedAllocator() {
  // The pool is built first, so it is destroyed after the arena has given back
  // its list nodes.
  static CFixedAllocator arena(GetPoolAllocator());
  return &arena;
}

// ---- CFixedSizePoolAllocator ----

CFixedSizePoolAllocator::CFixedSizePoolAllocator(DWORD block_size, DWORD block_count)
    : m_blockSize(block_size), m_blockCount(block_count) {
  // Slots lie a rounded block size apart: 20-byte blocks start every 32 bytes. m_used holds one
  // byte per slot, 0 for free and 1 for taken.
  m_buffer = ZeroedAligned(RoundUp(block_size) * block_count);
  m_used = ZeroedAligned(block_count);
  // Either failure drops both buffers, so testing m_buffer alone later tells whether the pool can
  // serve.
  if (m_buffer == nullptr || m_used == nullptr) {
    std::free(m_buffer);
    std::free(m_used);
    m_buffer = nullptr;
    m_used = nullptr;
  }
}

CFixedSizePoolAllocator::~CFixedSizePoolAllocator() {
  // Comes first so that, if this pool is installed, later global allocations go to the heap and
  // not into slots being torn down.
  CAllocatorManager::GetInstance()->Uninstall(this);
  if (m_buffer == nullptr) return;
  const std::size_t stride = RoundUp(m_blockSize);
  for (DWORD i = 0; i < m_blockCount; ++i) {
    if (m_used[i] == 0) continue;
    char text[64];
    std::snprintf(text, sizeof text, "MemoryLeak!  :  0x%llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(m_buffer + i * stride)));
    ReportLeak("CFixedSizePoolAllocator", text);
  }
  std::free(m_buffer);
  std::free(m_used);
}

void CFixedSizePoolAllocator::Initialize() {}

void* CFixedSizePoolAllocator::Alloc(std::size_t size) {
  if (m_buffer == nullptr || m_blockCount == 0 || size > m_blockSize) return nullptr;
  std::lock_guard<std::mutex> lock(m_mutex);
  // The lowest free slot wins, at the price of a scan that grows with the number of used slots
  // before it.
  for (DWORD i = 0; i < m_blockCount; ++i) {
    if (m_used[i] == 0) {
      m_used[i] = 1;
      return m_buffer + i * RoundUp(m_blockSize);
    }
  }
  return nullptr;
}

// False means the address is outside this pool, which makes the manager hand it to the C heap;
// null counts as freed.
bool CFixedSizePoolAllocator::Free(void* pointer) {
  if (m_buffer == nullptr) return false;
  if (pointer == nullptr) return true;
  auto* p = static_cast<unsigned char*>(pointer);
  const std::size_t stride = RoundUp(m_blockSize);
  if (p < m_buffer || p >= m_buffer + stride * m_blockCount) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  // The division maps any address within a slot to its index: with a stride of 32, offset 70
  // clears slot 2.
  m_used[static_cast<std::size_t>(p - m_buffer) / stride] = 0;
  return true;
}

DWORD CFixedSizePoolAllocator::GetUsedCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  DWORD n = 0;
  for (DWORD i = 0; m_used != nullptr && i < m_blockCount; ++i) n += m_used[i];
  return n;
}

// ---- CFixedAllocator ----

CFixedAllocator::CFixedAllocator(IAllocator* small_allocator, std::size_t arena_size, std::size_t threshold)
    : m_smallAllocator(small_allocator), m_arenaSize(arena_size), m_threshold(threshold) {
  m_arena = ZeroedAligned(m_arenaSize + 1);
  const auto base = reinterpret_cast<std::uintptr_t>(m_arena);
  // The head and tail sentinels give every real node a neighbour on both sides, so linking and
  // unlinking need no null tests.
  m_head = Node{nullptr, &m_tail, 0, 0};
  // One past the arena's extra byte: never adjacent to a real stretch.
  m_tail = Node{&m_head, nullptr, base + m_arenaSize + 1, 0};
  if (m_arena == nullptr) return;
  Node* all = NewNode();
  if (all == nullptr) return;
  *all = Node{&m_head, &m_tail, base, m_arenaSize};
  m_head.next = all;
  m_tail.prev = all;
}

CFixedAllocator::~CFixedAllocator() {
  CAllocatorManager::GetInstance()->Uninstall(this);
  if (m_arena == nullptr) return;
  // What the list lacks is still handed out, counted with header and rounding: one leaked 100-byte
  // request shows as 128.
  std::size_t free_total = 0;
  for (Node* n = m_head.next; n != &m_tail; n = n->next) free_total += n->size;
  if (free_total != m_arenaSize) {
    char text[64];
    std::snprintf(text, sizeof text, "MemoryLeak!  :  [Size] %d byte", static_cast<int>(m_arenaSize - free_total));
    ReportLeak("CFixedAllocator", text);
  }
  for (Node* n = m_head.next; n != &m_tail;) {
    // Read before DeleteNode, since the node's memory may be reused as soon as it is returned.
    Node* next = n->next;
    DeleteNode(n);
    n = next;
  }
  std::free(m_arena);
}

void CFixedAllocator::Initialize() {}

// Adds the header before rounding: requests of 1 and 16 both take 32 bytes, and 17 takes 48.
std::size_t CFixedAllocator::BlockLength(std::size_t size) { return RoundUp((size == 0 ? 1 : size) + kHeaderSize); }

// Answers raw memory or null; the caller must fill in all four fields before linking the node.
CFixedAllocator::Node* CFixedAllocator::NewNode() {
  return m_smallAllocator != nullptr ? static_cast<Node*>(m_smallAllocator->Alloc(sizeof(Node))) : nullptr;
}

void CFixedAllocator::DeleteNode(Node* node) {
  if (m_smallAllocator != nullptr) m_smallAllocator->Free(node);
}

void* CFixedAllocator::Alloc(std::size_t size) {
  // The size test also keeps BlockLength from wrapping on huge requests. A request for the whole
  // arena passes here but finds no stretch, as the header needs room too.
  if (m_arena == nullptr || size > m_arenaSize) return nullptr;
  const std::size_t length = BlockLength(size);
  std::lock_guard<std::mutex> lock(m_mutex);
  std::uintptr_t block = 0;
  bool found = false;
  // The full length decides, not the request: with the default threshold 409568 bytes take 409584
  // and go low, while one byte more takes 409600 and goes high.
  if (length < m_threshold) {
    for (Node* n = m_head.next; n != &m_tail; n = n->next)
      if (n->size >= length) {
        block = n->start;
        found = true;
        break;
      }
  } else {
    for (Node* n = m_tail.prev; n != &m_head; n = n->prev)
      if (n->size >= length) {
        // Takes the upper end of the stretch, leaving the rest below: start 1024, size 4096 and
        // length 1024 put the block at 4096.
        block = n->start + n->size - length;
        found = true;
        break;
      }
  }
  if (!found || !PutArea(block, length)) return nullptr;
  *reinterpret_cast<std::uint32_t*>(block) = static_cast<std::uint32_t>(length);
  // The length fills only four of the header's bytes; skipping all 16 keeps the caller's address
  // aligned.
  return reinterpret_cast<void*>(block + kHeaderSize);
}

// Removes a block from the free list. The caller holds m_mutex and must have made sure that the
// stretch around the block has length bytes from there.
bool CFixedAllocator::PutArea(std::uintptr_t block, std::size_t length) {
  Node* n = m_head.next;
  while (n != &m_tail && !(n->start <= block && block < n->start + n->size)) n = n->next;
  if (n == &m_tail) return false;
  const std::uintptr_t end = n->start + n->size;
  // Alloc picks one end of a stretch, so its blocks are cut here without a new node. An exact fit
  // leaves size 0 and the node is unlinked.
  if (block == n->start || block + length == end) {
    if (block == n->start) n->start += length;
    n->size -= length;
    if (n->size == 0) {
      n->prev->next = n->next;
      n->next->prev = n->prev;
      DeleteNode(n);
    }
    return true;
  }
  // A block in the middle leaves two stretches: cutting 32 bytes at 48 from 0..160 keeps 48 bytes
  // in n and puts 80 bytes at 80 in split. The node is obtained before any link changes, so a
  // failure leaves the list intact.
  Node* split = NewNode();
  if (split == nullptr) {
    DebugTrace("CFixedAllocator::PutArea() pSmallAllocatorに失敗");
    return false;
  }
  *split = Node{n, n->next, block + length, end - (block + length)};
  n->next->prev = split;
  n->next = split;
  n->size = block - n->start;
  return true;
}

// Keeps the list in address order with no two stretches touching. Returning 32 bytes at 64 between
// free 0..64 and 96..160 gives one stretch 0..160 and releases a node. A new node is needed only
// when neither neighbour touches the block.
bool CFixedAllocator::ReturnArea(std::size_t length, std::uintptr_t block) {
  Node* next = m_head.next;
  while (next != &m_tail && next->start < block) next = next->next;
  Node* prev = next->prev;
  if (prev != &m_head && prev->start + prev->size == block) {
    prev->size += length;
    if (next != &m_tail && prev->start + prev->size == next->start) {
      prev->size += next->size;
      prev->next = next->next;
      next->next->prev = prev;
      DeleteNode(next);
    }
    return true;
  }
  if (next != &m_tail && block + length == next->start) {
    next->start = block;
    next->size += length;
    return true;
  }
  Node* node = NewNode();
  if (node == nullptr) return false;
  *node = Node{prev, next, block, length};
  prev->next = node;
  next->prev = node;
  return true;
}

bool CFixedAllocator::Free(void* pointer) {
  if (m_arena == nullptr) return false;
  if (pointer == nullptr) return true;
  auto* p = static_cast<unsigned char*>(pointer);
  // The bounds are fixed after construction, so this test needs no lock. An address inside them
  // must be one that Alloc returned, because the length is read from the header just before it.
  if (p < m_arena || p >= m_arena + m_arenaSize) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::uintptr_t block = reinterpret_cast<std::uintptr_t>(p) - kHeaderSize;
  ReturnArea(*reinterpret_cast<const std::uint32_t*>(block), block);
  return true;
}

// Answers the full count even when it exceeds max, so a caller can detect a short buffer; with max
// 0 nothing is written to out.
std::size_t CFixedAllocator::GetStretches(Stretch* out, std::size_t max) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::size_t count = 0;
  const auto base = reinterpret_cast<std::uintptr_t>(m_arena);
  for (Node* n = m_head.next; n != &m_tail; n = n->next, ++count)
    if (count < max) out[count] = Stretch{n->start - base, n->size};
  return count;
}

}  // namespace VeskGameSDK4th::Base
