// Memory for pixels that comes zeroed without a pass of our own.
#pragma once

#include <cstddef>
#include <utility>

#include "platform/win32/types.h"

namespace platform {

// Owns n bytes that read as zero when made. Blocks of about a huge page and
// more are mapped afresh, in huge pages where the system lends them: the
// system's zero pages are then faulted in 2 MiB at a time instead of 4 KiB
// (each fault costs more than the zeros), and a zero fill of our own would
// only fault them in sooner. A few freed large blocks are kept for the
// next of their length, cleared then (as a heap hands memory out again).
// Mapped blocks start at staggered cache lines of their first page, so that
// the same rows of two pictures do not share the caches' sets.
// Smaller blocks come from calloc, which clears only memory it hands out
// again.
class ZeroedBytes {
 public:
  ZeroedBytes() = default;
  ~ZeroedBytes() { Reset(); }
  ZeroedBytes(const ZeroedBytes&) = delete;
  ZeroedBytes& operator=(const ZeroedBytes&) = delete;
  ZeroedBytes(ZeroedBytes&& other) noexcept { swap(other); }
  ZeroedBytes& operator=(ZeroedBytes&& other) noexcept {
    ZeroedBytes(std::move(other)).swap(*this);
    return *this;
  }

  // n zero bytes in place of the old ones; false (nothing changed) when out
  // of memory.
  bool Assign(std::size_t n);
  // Lets the memory go.
  void Reset();
  void swap(ZeroedBytes& other) noexcept;

  BYTE* data() { return data_; }
  const BYTE* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // True when the bytes are a mapping of their own (the large path).
  bool Mapped() const { return mapped_ != 0; }

 private:
  BYTE* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // the mapping's length; 0 when from calloc
  std::size_t offset_ = 0;  // of data_ within the mapping
};

}  // namespace platform
