#include "platform/d3d8/d3d8_pixel_memory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace platform {
namespace {

constexpr std::size_t kSmallPage = 4096;

// The size of a transparent huge page when the system gives them to a
// mapping that asks (0 when it never does: large blocks then come from
// calloc too, whose heap hands freed memory out again without faults).
// Unused in the address checker's build, which takes every block from its heap.
[[maybe_unused]] std::size_t ReadHugePageSize() {
  char mode[128] = {};
  if (std::FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r")) {
    const std::size_t n = std::fread(mode, 1, sizeof mode - 1, f);
    mode[n] = '\0';
    std::fclose(f);
  }
  if (std::strstr(mode, "[always]") == nullptr && std::strstr(mode, "[madvise]") == nullptr) return 0;
  unsigned long long size = 0;
  if (std::FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", "r")) {
    if (std::fscanf(f, "%llu", &size) != 1) size = 0;
    std::fclose(f);
  }
  // A power of two of at least 64 KiB, or none.
  if (size < 65536 || (size & (size - 1)) != 0 || size > (1ull << 30)) return 0;
  return static_cast<std::size_t>(size);
}

std::size_t HugePageSize() {
#if defined(VESK_ASAN)
  // Under the address checker every block comes from its heap, which
  // watches the bytes around each one.
  return 0;
#else
  static const std::size_t size = ReadHugePageSize();
  return size;
#endif
}

std::size_t RoundUp(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

// A mapping of `length` bytes (a multiple of the small page) starting on a
// huge page's boundary, so that whole huge pages fit in it.
BYTE* MapAligned(std::size_t length, std::size_t huge) {
  const std::size_t reserve = length + huge;
  void* raw = ::mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + huge - 1) & ~static_cast<std::uintptr_t>(huge - 1);
  const std::size_t head = aligned - start;
  if (head != 0) ::munmap(raw, head);
  const std::size_t tail = reserve - head - length;
  if (tail != 0) ::munmap(reinterpret_cast<void*>(aligned + length), tail);
  // Only a hint: without huge pages the mapping still reads as zero.
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<BYTE*>(aligned);
}

// Freed mappings kept for the next block of the same length: a picture
// loaded again and again (each fade's) then reuses warm pages, cleared by
// one fill, instead of the system clearing fresh ones and the mappings
// churning. Two blocks of at most 8 MiB together.
constexpr std::size_t kSpareBlocks = 2;
constexpr std::size_t kSpareBytes = 8u << 20;

struct Spares {
  std::mutex mutex;
  BYTE* memory[kSpareBlocks] = {};
  std::size_t length[kSpareBlocks] = {};
};

Spares& SpareMappings() {
  static Spares* spares = new Spares;  // outlives every static store
  return *spares;
}

BYTE* TakeSpare(std::size_t length) {
  Spares& s = SpareMappings();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (std::size_t i = 0; i < kSpareBlocks; ++i) {
    if (s.memory[i] != nullptr && s.length[i] == length) {
      BYTE* memory = s.memory[i];
      s.memory[i] = nullptr;
      s.length[i] = 0;
      return memory;
    }
  }
  return nullptr;
}

bool KeepSpare(BYTE* memory, std::size_t length) {
  Spares& s = SpareMappings();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < kSpareBlocks; ++i) kept += s.length[i];
  if (kept + length > kSpareBytes) return false;
  for (std::size_t i = 0; i < kSpareBlocks; ++i) {
    if (s.memory[i] == nullptr) {
      s.memory[i] = memory;
      s.length[i] = length;
      return true;
    }
  }
  return false;
}

// Where in its first small page the next mapped block starts: large blocks
// all begin on a huge page, so the same row and column of two pictures (rows
// a power of two bytes apart) would fall on the same sets of the processor's
// caches, and the rows a frame blends together would evict each other. Each
// block starts 21 cache lines on from the last one (mod 64 lines: every
// start differs from the last few).
std::size_t NextBlockColour() {
  constexpr std::size_t kLine = 64, kStep = 21, kLines = kSmallPage / kLine;
  static std::atomic<std::size_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed) * kStep % kLines * kLine;
}

}  // namespace

bool ZeroedBytes::Assign(std::size_t n) {
  if (n == 0) {
    Reset();
    return true;
  }
  ZeroedBytes fresh;
  const std::size_t huge = HugePageSize();
  if (huge != 0) {
    // Whole huge pages, unless that wastes more than a quarter: the tail
    // past the last whole one then stays in small pages. A block with no
    // whole huge page gains nothing from a mapping of its own.
    const std::size_t colour = NextBlockColour();
    std::size_t length = RoundUp(n + colour, huge);
    if (length - n - colour > n / 4) length = RoundUp(n + colour, kSmallPage);
    if (length >= huge) {
      BYTE* base = TakeSpare(length);
      if (base != nullptr) {
        std::memset(base + colour, 0, n);
      } else {
        base = MapAligned(length, huge);
      }
      if (base != nullptr) {
        fresh.data_ = base + colour;
        fresh.mapped_ = length;
        fresh.offset_ = colour;
      }
    }
  }
  if (fresh.data_ == nullptr) fresh.data_ = static_cast<BYTE*>(std::calloc(n, 1));
  if (fresh.data_ == nullptr) return false;
  fresh.size_ = n;
  swap(fresh);
  return true;
}

void ZeroedBytes::Reset() {
  if (data_ != nullptr) {
    if (mapped_ != 0) {
      BYTE* base = data_ - offset_;
      if (!KeepSpare(base, mapped_)) ::munmap(base, mapped_);
    } else {
      std::free(data_);
    }
  }
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
  offset_ = 0;
}

void ZeroedBytes::swap(ZeroedBytes& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(mapped_, other.mapped_);
  std::swap(offset_, other.offset_);
}

}  // namespace platform
