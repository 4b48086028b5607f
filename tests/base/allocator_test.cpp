/*
 * Checks the fixed-size pool, the arena that keeps its free-list nodes in such a pool, and the
 * manager that puts either behind new and delete. Placement is checked through returned addresses
 * and the arena's list of free stretches, so the expected offsets depend on the exact order of
 * allocations and frees. Leaks are reported by destructors, so those tests build their allocators
 * in an inner block and look at the reports after it closes. A pool is declared before the arena
 * that uses it, so that it is destroyed after it.
 */
#include "base/allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/allocator_manager.h"
#include "platform/win32/message_box.h"
#include "support/trace_capture.h"

using namespace VeskGameSDK4th::Base;

namespace {

// The reporter is a plain function pointer and can carry no state, so the live LeakCapture is
// reached through this pointer. One capture at a time.
std::vector<std::string>* g_leaks = nullptr;
void CollectLeak(const char* caption, const char* text) { g_leaks->push_back(std::string(caption) + "|" + text); }

// Collects the leak reports of the allocators destroyed while it lives.
struct LeakCapture {
  std::vector<std::string> lines;
  LeakCapture() {
    // Up to 16 reports fit without the vector growing in the middle of an allocator's destructor.
    lines.reserve(16);
    g_leaks = &lines;
    IAllocator::SetLeakReporter(&CollectLeak);
  }
  ~LeakCapture() { IAllocator::SetLeakReporter(nullptr); }
};

bool Aligned16(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 16 == 0; }

using Stretches = std::vector<std::pair<std::size_t, std::size_t>>;
// Free stretches as (offset, size) pairs. At most 16 are read back, whatever count GetStretches
// returns.
Stretches FreeList(CFixedAllocator& arena) {
  CFixedAllocator::Stretch s[16];
  std::size_t n = arena.GetStretches(s, 16);
  Stretches out;
  for (std::size_t i = 0; i < n && i < 16; ++i) out.emplace_back(s[i].offset, s[i].size);
  return out;
}

}  // namespace

TEST(PoolAllocator, RefusesRequestsLargerThanABlock) {
  CFixedSizePoolAllocator pool(32, 4);
  EXPECT_EQ(pool.Alloc(100), nullptr);
  EXPECT_EQ(pool.Alloc(33), nullptr);
  void* p = pool.Alloc(32);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(pool.Free(p));
}

// A request takes a whole block whatever its size: 1, 16 and 32 bytes use up all three, and the
// fourth request gets null.
TEST(PoolAllocator, HandsOutTheFirstFreeAlignedBlockUntilExhausted) {
  CFixedSizePoolAllocator pool(32, 3);
  void* a = pool.Alloc(1);
  void* b = pool.Alloc(16);
  void* c = pool.Alloc(32);
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(Aligned16(a) && Aligned16(b) && Aligned16(c));
  EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 32);
  EXPECT_EQ(pool.Alloc(8), nullptr);
  EXPECT_TRUE(pool.Free(b));
  EXPECT_EQ(pool.Alloc(8), b);  // lowest free block first
  EXPECT_EQ(pool.GetUsedCount(), 3u);
  for (void* p : {a, b, c}) pool.Free(p);
}

// The result of Free says whether the pointer was taken care of: null counts as handled, a foreign
// address is declined.
TEST(PoolAllocator, FreeClaimsOnlyItsOwnBlocks) {
  CFixedSizePoolAllocator pool(32, 2);
  int outside = 0;
  EXPECT_TRUE(pool.Free(nullptr));
  EXPECT_FALSE(pool.Free(&outside));
}

TEST(PoolAllocator, ReportsEachLeakedBlockOnDestruction) {
  LeakCapture leaks;
  std::string expected;
  {
    CFixedSizePoolAllocator pool(32, 4);
    pool.Alloc(4);
    void* second = pool.Alloc(4);
    char text[64];
    std::snprintf(text, sizeof text, "CFixedSizePoolAllocator|MemoryLeak!  :  0x%llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(second)));
    // Kept outside the block, since the report appears only when the pool is destroyed. The fourth
    // block is freed, so three reports remain, and the second block's is at index 1.
    expected = text;
    pool.Alloc(4);
    pool.Free(pool.Alloc(4));
  }
  ASSERT_EQ(leaks.lines.size(), 3u);
  EXPECT_EQ(leaks.lines[1], expected);
}

TEST(PoolAllocator, LeaksAreShownInASystemModalBoxByDefault) {
  std::vector<platform::MessageBoxCall> boxes;
  platform::SetMessageBoxHandler([&](const platform::MessageBoxCall& call) {
    boxes.push_back(call);
    return IDOK;
  });
  {
    vesk_test::TraceCapture capture;
    // Destroyed at the end of this block, while the message box handler is still set.
    CFixedSizePoolAllocator pool(32, 2);
    pool.Alloc(1);
  }
  platform::SetMessageBoxHandler(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_EQ(boxes[0].caption, "CFixedSizePoolAllocator");
  EXPECT_EQ(boxes[0].text.rfind("MemoryLeak!  :  0x", 0), 0u);
  EXPECT_EQ(boxes[0].type, 0x1010u);
}

TEST(ArenaAllocator, BlocksAreAlignedBehindALengthHeader) {
  CFixedSizePoolAllocator pool(32, 64);
  CFixedAllocator arena(&pool, 1 << 20, 4096);
  void* zero = arena.Alloc(0);
  void* odd = arena.Alloc(5);
  ASSERT_TRUE(zero && odd);
  EXPECT_TRUE(Aligned16(zero) && Aligned16(odd));
  // The 16-byte header alone would be 16 bytes, but a block is never shorter than 32. The 5-byte
  // request needs 21 and also takes 32, so the free stretch starts at 64.
  EXPECT_EQ(CFixedAllocator::BlockLength(0), 32u);
  EXPECT_EQ(static_cast<char*>(odd) - static_cast<char*>(zero), 32);
  EXPECT_EQ(FreeList(arena), (Stretches{{64, (1u << 20) - 64}}));
  arena.Free(zero);
  arena.Free(odd);
  EXPECT_EQ(FreeList(arena), (Stretches{{0, 1u << 20}}));
}

TEST(ArenaAllocator, LargeRequestsComeFromTheTop) {
  CFixedSizePoolAllocator pool(32, 64);
  CFixedAllocator arena(&pool);  // 16 MB, threshold 409600
  const std::size_t size = CFixedAllocator::kDefaultArenaSize;
  // 409584 + 16 = 409600: at the threshold, from the top.
  auto* top = static_cast<unsigned char*>(arena.Alloc(409584));
  // With its header this block is 409584 bytes, 16 below the threshold, so it comes from the
  // bottom. The free stretch lies between the two blocks.
  auto* bottom = static_cast<unsigned char*>(arena.Alloc(409568));
  ASSERT_TRUE(top && bottom);
  EXPECT_EQ(top + 409584, arena.GetArena() + size);
  EXPECT_EQ(bottom, arena.GetArena() + CFixedAllocator::kHeaderSize);
  EXPECT_EQ(FreeList(arena), (Stretches{{409584, size - 409584 - 409600}}));
  EXPECT_EQ(arena.Alloc(size), nullptr);  // no stretch is that large any more
  arena.Free(top);
  arena.Free(bottom);
  EXPECT_EQ(FreeList(arena), (Stretches{{0, size}}));
}

TEST(ArenaAllocator, FreedNeighboursMergeBackIntoOneStretch) {
  LeakCapture leaks;
  {
    CFixedSizePoolAllocator pool(32, 64);
    CFixedAllocator arena(&pool, 4096, 1024);
    void* a = arena.Alloc(16);  // 32 bytes each
    void* b = arena.Alloc(16);
    void* c = arena.Alloc(16);
    arena.Free(b);
    // The blocks lie at 0, 32 and 64. Freeing b leaves it alone between two used blocks; a then
    // joins it as 0 to 64, and c closes the gap to the stretch at 96.
    EXPECT_EQ(FreeList(arena), (Stretches{{32, 32}, {96, 4000}}));
    arena.Free(a);
    EXPECT_EQ(FreeList(arena), (Stretches{{0, 64}, {96, 4000}}));
    arena.Free(c);
    EXPECT_EQ(FreeList(arena), (Stretches{{0, 4096}}));
    EXPECT_EQ(pool.GetUsedCount(), 1u);  // one list node left
  }
  // Also shows that the arena gives its last list node back to the pool, which would otherwise
  // report it as a leak.
  EXPECT_TRUE(leaks.lines.empty());
}

TEST(ArenaAllocator, FreeClaimsOnlyArenaPointersAndDestructionReportsLeaks) {
  LeakCapture leaks;
  {
    CFixedSizePoolAllocator pool(32, 8);
    CFixedAllocator arena(&pool, 4096, 1024);
    int outside = 0;
    EXPECT_TRUE(arena.Free(nullptr));
    EXPECT_FALSE(arena.Free(&outside));
    // 100 bytes and the 16-byte header make 116, rounded up to 128: the report gives the block's
    // length, not the size asked for.
    arena.Alloc(100);  // 128 bytes, never freed
  }
  EXPECT_EQ(leaks.lines, std::vector<std::string>{"CFixedAllocator|MemoryLeak!  :  [Size] 128 byte"});
}

// The arena's free stretches are described by nodes from the pool. With no node to be had, even an
// empty arena has nothing to offer.
TEST(ArenaAllocator, WithoutListNodesNothingIsHandedOut) {
  CFixedSizePoolAllocator empty(32, 0);
  CFixedAllocator arena(&empty, 4096, 1024);
  EXPECT_EQ(arena.Alloc(8), nullptr);
}

TEST(AllocatorManager, InstalledAllocatorServesNewAndDeleteThenTheHeapAgain) {
  CFixedSizePoolAllocator pool(32, 64);
  CFixedAllocator arena(&pool, 1 << 20, 4096);
  CAllocatorManager* manager = CAllocatorManager::GetInstance();
  auto* before = new int(1);
  ASSERT_EQ(manager->SetInstalled(&arena), nullptr);
  auto* inside = new int(2);
  delete before;  // from the heap: the arena declines it
  // Worked out while the object still exists but checked after the arena is uninstalled. Both
  // deletes run while it is installed, so each pointer is offered to it first.
  const bool in_arena = reinterpret_cast<unsigned char*>(inside) >= arena.GetArena() &&
                        reinterpret_cast<unsigned char*>(inside) < arena.GetArena() + arena.GetArenaSize();
  delete inside;
  EXPECT_EQ(manager->SetInstalled(nullptr), &arena);
  EXPECT_TRUE(in_arena);
  EXPECT_EQ(FreeList(arena), (Stretches{{0, 1u << 20}}));
}

TEST(AllocatorManager, DestroyedAllocatorUninstallsItself) {
  CAllocatorManager* manager = CAllocatorManager::GetInstance();
  {
    CFixedSizePoolAllocator pool(32, 4);
    manager->SetInstalled(&pool);
    manager->SetInstalled(nullptr);
    // Installed again and left so: the pool's destructor has to clear the manager's pointer, or
    // the next new would go to a dead pool.
    manager->SetInstalled(&pool);
  }
  EXPECT_EQ(manager->GetInstalled(), nullptr);
  delete new std::string(100, 'x');  // the heap serves again
}

TEST(AllocatorManager, ProcessPoolAndArenaAreBuiltOnFirstUse) {
  CFixedAllocator* arena = CAllocator::GetFixedAllocator();
  ASSERT_NE(arena, nullptr);
  EXPECT_EQ(arena->GetArenaSize(), 0x1000000u);
  EXPECT_EQ(CAllocator::GetPoolAllocator()->GetBlockCount(), 8192u);
  // This arena is shared by the whole process, so the test gives back what it takes.
  void* p = arena->Alloc(64);
  EXPECT_TRUE(arena->Free(p));
}
