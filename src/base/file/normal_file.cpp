/*
 * Reads and writes plain disk files through a POSIX descriptor. CNormalFile turns an engine path
 * into a native one, then works through CFileWin32, which owns the descriptor and retries
 * interrupted or failed transfers. The descriptor's own file position is the only position kept,
 * so Read, Write, Seek and Tell all share it. Opening closes whatever was open before, even when
 * the new open fails.
 */
#include "base/file/normal_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file/data_path.h"

namespace VeskGameSDK4th::Base::File {
namespace {

// Full tries of one transfer after a system error; interrupted calls are repeated without using
// one up.
constexpr int kAttempts = 10;

}  // namespace

CFileWin32::~CFileWin32() { Close(); }

bool CFileWin32::Open(const std::string& nativePath, int flags) {
  Close();
  int fd;
  do {
    // The mode counts only when the call creates the file, and the process umask still cuts it
    // down. O_CLOEXEC keeps the descriptor out of programs this process starts.
    fd = ::open(nativePath.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st;
  // A folder opens for reading on this system, but it is no file.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  m_Fd = fd;
  return true;
}

void CFileWin32::Close() {
  if (m_Fd >= 0) ::close(m_Fd);
  m_Fd = -1;
}

bool CFileWin32::ReadAll(void* buffer, std::uint64_t n) {
  if (m_Fd < 0) return false;
  // The start is remembered so that each retry and each failure can go back to it. Something
  // without a position, such as a pipe, is refused here.
  off_t start = lseek(m_Fd, 0, SEEK_CUR);
  if (start < 0) return false;
  auto* out = static_cast<std::uint8_t*>(buffer);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::uint64_t done = 0;
    bool failed = false;
    while (done < n) {
      std::uint64_t want = n - done;
      // One call moves at most 1 GiB, and the loop gathers the rest: 2.5 GiB takes at least three
      // calls.
      if (want > (1u << 30)) want = 1u << 30;
      ssize_t got = ::read(m_Fd, out + done, static_cast<std::size_t>(want));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        failed = true;
        break;
      }
      if (got == 0) {  // the end came first: the read cannot succeed
        lseek(m_Fd, start, SEEK_SET);
        return false;
      }
      done += static_cast<std::uint64_t>(got);
    }
    if (!failed) return true;
    // A system error may strike after part of the data has moved the position; the next attempt
    // fills the buffer again from its beginning.
    lseek(m_Fd, start, SEEK_SET);
  }
  return false;
}

bool CFileWin32::WriteAll(const void* buffer, std::uint64_t n) {
  if (m_Fd < 0) return false;
  off_t start = lseek(m_Fd, 0, SEEK_CUR);
  if (start < 0) return false;
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::uint64_t done = 0;
    bool failed = false;
    while (done < n) {
      std::uint64_t want = n - done;
      if (want > (1u << 30)) want = 1u << 30;
      ssize_t put = ::write(m_Fd, in + done, static_cast<std::size_t>(want));
      if (put < 0 && errno == EINTR) continue;
      // Zero bytes written counts as a failure too, otherwise the loop could spin without
      // progress.
      if (put <= 0) {
        failed = true;
        break;
      }
      done += static_cast<std::uint64_t>(put);
    }
    if (!failed) return true;
    // Going back makes the next attempt write over the same bytes instead of after them.
    lseek(m_Fd, start, SEEK_SET);
  }
  return false;
}

CNormalFile::~CNormalFile() { Close(); }

bool CNormalFile::Create(const std::string& path, bool truncate) {
  std::string native;
  if (!ResolveNameForWrite(path, &native)) {
    // Open would have closed the previous file; this path never reaches it, so the close is done
    // here.
    Close();
    return false;
  }
  return CreateNative(native, truncate);
}

bool CNormalFile::CreateNative(const std::string& nativePath, bool truncate) {
  if (!m_File.Open(nativePath, O_RDWR | O_CREAT | (truncate ? O_TRUNC : 0))) return false;
  // The position moves to the end once, not before each write, so a later Seek decides where the
  // next write lands.
  if (!truncate) lseek(m_File.GetFd(), 0, SEEK_END);
  return true;
}

int CNormalFile::Load(const std::string& path) {
  Close();
  std::string native;
  bool isFolder = false;
  if (!ResolveExistingName(path, &native, &isFolder) || isFolder) return 0;
  return LoadNative(native);
}

int CNormalFile::LoadNative(const std::string& nativePath) {
  Close();
  return m_File.Open(nativePath, O_RDONLY) ? 1 : 0;
}

void CNormalFile::Close() { m_File.Close(); }

std::uint32_t CNormalFile::Read(void* buffer, std::uint32_t size, std::uint32_t count) {
  if (size == 0 || count == 0 || !m_File.IsOpen()) return 0;
  // Widened before multiplying: 65536 items of 65536 bytes would wrap to 0 in 32 bits.
  const std::uint64_t total = static_cast<std::uint64_t>(size) * count;
  if (m_File.ReadAll(buffer, total)) return count;
  struct stat st;
  off_t pos = lseek(m_File.GetFd(), 0, SEEK_CUR);
  if (fstat(m_File.GetFd(), &st) != 0 || pos < 0) return 0;
  const auto fileSize = static_cast<std::uint64_t>(st.st_size);
  const auto position = static_cast<std::uint64_t>(pos);
  // ReadAll has put the position back, so it still marks the start of the request. If the file
  // does hold all the bytes asked for, the end was not the cause, and the read counts as failed.
  if (position >= fileSize || fileSize >= total + position) return 0;
  // The request runs past the end: deliver what is left, count whole items.
  const std::uint64_t left = fileSize - position;
  // With 10 bytes left and 5 items of 4 asked for, all 10 bytes reach the buffer and the position
  // moves to the end, but the answer is 2.
  if (!m_File.ReadAll(buffer, left)) return 0;
  return static_cast<std::uint32_t>(left / size);
}

std::uint32_t CNormalFile::Write(const void* buffer, std::uint32_t size, std::uint32_t count) {
  if (size == 0 || count == 0) return 0;
  return m_File.WriteAll(buffer, static_cast<std::uint64_t>(size) * count) ? count : 0;
}

std::uint32_t CNormalFile::GetSize() {
  struct stat st;
  if (!m_File.IsOpen() || fstat(m_File.GetFd(), &st) != 0) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(st.st_size);
}

bool CNormalFile::Seek(std::int32_t offset, int origin) {
  if (!m_File.IsOpen()) return false;
  int whence;
  switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: return false;
  }
  // A target before the start fails and leaves the position alone; one past the end is accepted.
  return lseek(m_File.GetFd(), offset, whence) >= 0;
}

std::uint32_t CNormalFile::Tell() {
  if (!m_File.IsOpen()) return 0;
  off_t pos = lseek(m_File.GetFd(), 0, SEEK_CUR);
  return pos < 0 ? 0 : static_cast<std::uint32_t>(pos);
}

void CNormalFile::Rewind() {
  if (m_File.IsOpen()) Seek(0, 0);
}

bool CNormalFile::IsOpen() { return m_File.IsOpen(); }

}  // namespace VeskGameSDK4th::Base::File
