/*
 * Backs a named block with a POSIX shared-memory object and keeps its descriptor, size and
 * mapping. Create must succeed before Map can return a view; Close drops both view and descriptor
 * but leaves the name, which Remove unlinks.
 */
#include "platform/win32/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// One component under /dev/shm: slashes would make it a path.
std::string ShmName(const std::string& name) {
  std::string n = "/vesk.";
  for (char c : name) n += (c == '/' || c == '\0') ? '_' : c;
  return n;
}

}  // namespace

bool SharedMemory::Create(const std::string& name, std::size_t size) {
  Close();
  if (size == 0) return false;
  int fd = ::shm_open(ShmName(name).c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || (static_cast<std::size_t>(st.st_size) < size &&
                                ::ftruncate(fd, static_cast<off_t>(size)) != 0)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  // The requested size is kept even when the existing block is larger, so Map covers just that
  // many bytes.
  size_ = size;
  return true;
}

void* SharedMemory::Map() {
  if (fd_ < 0) return nullptr;
  if (view_) return view_;
  void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) return nullptr;
  view_ = p;
  return view_;
}

void SharedMemory::Unmap() {
  if (view_) ::munmap(view_, size_);
  view_ = nullptr;
}

void SharedMemory::Close() {
  // Unmapping comes first, since munmap needs size_ before it is zeroed.
  Unmap();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

void SharedMemory::Remove(const std::string& name) { ::shm_unlink(ShmName(name).c_str()); }

}  // namespace platform
