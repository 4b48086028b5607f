// A plain file on disk.
#pragma once

#include <cstdint>
#include <string>

#include "base/file/file.h"

namespace VeskGameSDK4th::Base::File {

// The descriptor of an open disk file, with exact-length reads and writes.
class CFileWin32 {
 public:
  CFileWin32() = default;
  virtual ~CFileWin32();
  CFileWin32(const CFileWin32&) = delete;
  CFileWin32& operator=(const CFileWin32&) = delete;

  bool Open(const std::string& nativePath, int flags);
  void Close();
  bool IsOpen() const { return m_Fd >= 0; }
  int GetFd() const { return m_Fd; }
  // Moves exactly n bytes or nothing: on failure the position is restored.
  bool ReadAll(void* buffer, std::uint64_t n);
  bool WriteAll(const void* buffer, std::uint64_t n);

 private:
  int m_Fd = -1;
};

class CNormalFile : public IFile {
 public:
  CNormalFile() = default;
  ~CNormalFile() override;

  bool Create(const std::string& path, bool truncate) override;
  int Load(const std::string& path) override;  // 1 or 0
  void Close() override;
  std::uint32_t Read(void* buffer, std::uint32_t size, std::uint32_t count) override;
  std::uint32_t Write(const void* buffer, std::uint32_t size, std::uint32_t count) override;
  std::uint32_t GetSize() override;  // 0xFFFFFFFF while closed
  bool Seek(std::int32_t offset, int origin) override;
  std::uint32_t Tell() override;
  void Rewind() override;
  bool IsOpen() override;

  // The same on a path of this machine that was already resolved.
  bool CreateNative(const std::string& nativePath, bool truncate);
  int LoadNative(const std::string& nativePath);

 private:
  CFileWin32 m_File;
};

}  // namespace VeskGameSDK4th::Base::File
