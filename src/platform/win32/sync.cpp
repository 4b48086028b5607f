#include "platform/win32/sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "platform/win32/kernel_object.h"
#include "platform/win32/shell.h"
#include "platform/win32/thread.h"

namespace platform {
namespace {
constexpr std::uint32_t kMagic = 0x4B4F424Au;
constexpr std::uint32_t kDead = 0xDEADBEEFu;
}  // namespace

KernelObject::KernelObject() : magic_(kMagic) {}
KernelObject::~KernelObject() { magic_ = kDead; }

KernelObject* KernelObject::FromHandle(HANDLE handle) {
  auto* object = static_cast<KernelObject*>(handle);
  if (object == nullptr || object->magic_ != kMagic) return nullptr;
  return object;
}

namespace {

thread_local DWORD t_last_error = 0;

template <class Pred>
bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, DWORD milliseconds, Pred pred) {
  if (milliseconds == INFINITE) {
    cv.wait(lock, pred);
    return true;
  }
  return cv.wait_for(lock, std::chrono::milliseconds(milliseconds), pred);
}

class Event final : public KernelObject {
 public:
  Event(bool manual, bool state) : manual_(manual), state_(state) {}
  DWORD Wait(DWORD milliseconds) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!WaitUntil(lock, cv_, milliseconds, [this] { return state_; })) return WAIT_TIMEOUT;
    if (!manual_) state_ = false;
    return WAIT_OBJECT_0;
  }
  void Set() {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = true;
    if (manual_)
      cv_.notify_all();
    else
      cv_.notify_one();
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  const bool manual_;
  bool state_;
};

// FNV-1a, so that any name (Shift-JIS, slashes) gives a plain file name.
std::uint64_t HashName(const char* name) {
  std::uint64_t h = 1469598103934665603ull;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    h ^= *p;
    h *= 1099511628211ull;
  }
  return h;
}

std::mutex g_names_mutex;
std::map<std::string, int>& OpenNames() {
  static std::map<std::string, int> names;
  return names;
}

// Owned by one thread at a time, re-entrantly. A named mutex also holds an
// exclusive flock on its file while owned, which excludes other processes and
// other handles of the same name.
class Mutex final : public KernelObject {
 public:
  Mutex(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
  ~Mutex() override {
    if (!name_.empty()) {
      std::lock_guard<std::mutex> lock(g_names_mutex);
      if (--OpenNames()[name_] <= 0) {
        OpenNames().erase(name_);
        // The last handle of the process: when no other process holds the
        // file either, it goes, so lock files do not pile up. A process that
        // opened it meanwhile sees the name gone once it locks, and opens
        // the name anew.
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0) ::unlink(name_.c_str());
      }
    }
    if (fd_ >= 0) ::close(fd_);
  }

  DWORD Wait(DWORD milliseconds) override {
    const DWORD self = GetCurrentThreadId();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> lock(mutex_);
    if (owner_ == self) {
      ++depth_;
      return WAIT_OBJECT_0;
    }
    if (!WaitUntil(lock, cv_, milliseconds, [this] { return owner_ == 0; })) return WAIT_TIMEOUT;
    owner_ = self;  // holds off other threads of this handle while the file lock is taken
    lock.unlock();
    bool got = LockFile(milliseconds, deadline);
    lock.lock();
    if (!got) {
      owner_ = 0;
      cv_.notify_one();
      return WAIT_TIMEOUT;
    }
    depth_ = 1;
    return WAIT_OBJECT_0;
  }

  // Takes ownership at creation without waiting; false when the file is locked.
  bool TryTakeAtCreation() {
    if (fd_ >= 0 && !LockCurrentFile(false)) return false;
    owner_ = GetCurrentThreadId();
    depth_ = 1;
    return true;
  }
  bool FileBusy() {
    if (fd_ < 0) return false;
    if (!LockCurrentFile(false)) return true;
    ::flock(fd_, LOCK_UN);
    return false;
  }

  bool Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (owner_ != GetCurrentThreadId() || depth_ == 0) return false;
    if (--depth_ == 0) {
      if (fd_ >= 0) ::flock(fd_, LOCK_UN);
      owner_ = 0;
      cv_.notify_one();
    }
    return true;
  }

 private:
  bool LockFile(DWORD milliseconds, std::chrono::steady_clock::time_point deadline) {
    if (fd_ < 0) return true;
    if (milliseconds == INFINITE) return LockCurrentFile(true);
    // flock has no time-out: poll.
    for (;;) {
      if (LockCurrentFile(false)) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Locks the file that the name holds now. The owner removes the file as
  // it lets go for good: a lock taken on a removed file is let go, and the
  // name opened again.
  bool LockCurrentFile(bool wait) {
    for (;;) {
      if (::flock(fd_, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        if (wait && errno == EINTR) continue;
        return false;
      }
      struct stat held, named;
      if (::fstat(fd_, &held) != 0) return true;
      if (::stat(name_.c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev)
        return true;
      int fd = ::open(name_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0) return true;  // keep the lock we have rather than none
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
      fd_ = fd;
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::string name_;
  int fd_;
  DWORD owner_ = 0;
  int depth_ = 0;
};

template <class T>
T* As(HANDLE handle) {
  return dynamic_cast<T*>(KernelObject::FromHandle(handle));
}

}  // namespace

std::string NamedMutexPath(const char* name) {
  // The user's own folders only: in a folder all users share, one user's
  // running game (or a file left there by anyone) would stop everyone else's.
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  std::string folder;
  if (dir != nullptr && *dir != '\0' && ::access(dir, W_OK) == 0) {
    folder = dir;
  } else {
    folder = DataHome();
    if (folder.empty()) return std::string();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
  }
  char file[64];
  std::snprintf(file, sizeof file, "/vesk-mutex-%016llx.lock", static_cast<unsigned long long>(HashName(name)));
  return folder + file;
}

}  // namespace platform

using platform::KernelObject;

DWORD GetLastError() { return platform::t_last_error; }
void SetLastError(DWORD error) { platform::t_last_error = error; }

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, LPCSTR) {
  SetLastError(ERROR_SUCCESS);
  return (new platform::Event(manual_reset != FALSE, initial_state != FALSE))->AsHandle();
}

BOOL SetEvent(HANDLE event) {
  auto* e = platform::As<platform::Event>(event);
  if (e == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto* e = platform::As<platform::Event>(event);
  if (e == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->Reset();
  return TRUE;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCSTR name) {
  if (name == nullptr || *name == '\0') {
    auto* m = new platform::Mutex(std::string(), -1);
    if (initial_owner) m->TryTakeAtCreation();
    SetLastError(ERROR_SUCCESS);
    return m->AsHandle();
  }
  const std::string path = platform::NamedMutexPath(name);
  int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  bool opened_here;
  {
    std::lock_guard<std::mutex> lock(platform::g_names_mutex);
    opened_here = platform::OpenNames()[path]++ > 0;
  }
  auto* m = new platform::Mutex(path, fd);
  bool exists = opened_here;
  if (!exists) {
    if (initial_owner)
      exists = !m->TryTakeAtCreation();
    else
      exists = m->FileBusy();
  }
  SetLastError(exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return m->AsHandle();
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto* m = platform::As<platform::Mutex>(mutex);
  if (m == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!m->Release()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  KernelObject* object = KernelObject::FromHandle(handle);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return object->Wait(milliseconds);
}

BOOL CloseHandle(HANDLE handle) {
  KernelObject* object = KernelObject::FromHandle(handle);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete object;
  return TRUE;
}
