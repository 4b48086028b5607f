// Named shared memory between processes of the same user (shm_open, mode
// 0600), standing in for a page-file-backed file mapping.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

class SharedMemory {
 public:
  SharedMemory() = default;
  ~SharedMemory() { Close(); }
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Opens the block of that name, creating it (zero-filled) when it does not
  // exist; a smaller existing block is grown to the size.
  bool Create(const std::string& name, std::size_t size);
  // Maps the whole block read/write; null on failure or when not open.
  void* Map();
  void Unmap();
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  std::size_t Size() const { return size_; }

  // Removes the name (tests clean up after themselves with it).
  static void Remove(const std::string& name);

 private:
  int fd_ = -1;
  std::size_t size_ = 0;
  void* view_ = nullptr;
};

}  // namespace platform
