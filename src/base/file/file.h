// File access by engine name: a plain file when one exists, else the
// single-file archive beside it, else the nearest archive standing for one of
// its folders. Writing always goes to a plain file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace VeskGameSDK4th::Base::File {

struct DataPath;

class IFile {
 public:
  // Opens for writing; truncate empties the file, otherwise writes append.
  virtual bool Create(const std::string& path, bool truncate) = 0;
  // 1 opened; 0 not found or not openable; -1 an archive stands for the path
  // but cannot deliver the entry (archive readers only).
  virtual int Load(const std::string& path) = 0;
  virtual void Close() = 0;
  // Both answer the number of whole items moved.
  virtual std::uint32_t Read(void* buffer, std::uint32_t size, std::uint32_t count) = 0;
  virtual std::uint32_t Write(const void* buffer, std::uint32_t size, std::uint32_t count) = 0;
  virtual std::uint32_t GetSize() = 0;
  // origin 0 from the start, 1 from the current position, 2 from the end.
  virtual bool Seek(std::int32_t offset, int origin) = 0;
  virtual std::uint32_t Tell() = 0;
  virtual void Rewind() = 0;
  virtual bool IsOpen() = 0;
  virtual ~IFile() = default;
};

// Picks the concrete reader or writer for a path and forwards to it.
class CFileImpl : public IFile {
 public:
  CFileImpl() = default;
  ~CFileImpl() override;
  CFileImpl(const CFileImpl&) = delete;
  CFileImpl& operator=(const CFileImpl&) = delete;

  bool Create(const std::string& path, bool truncate) override;
  int Load(const std::string& path) override;  // 1 or 0
  void Close() override;
  std::uint32_t Read(void* buffer, std::uint32_t size, std::uint32_t count) override;
  std::uint32_t Write(const void* buffer, std::uint32_t size, std::uint32_t count) override;
  std::uint32_t GetSize() override;
  bool Seek(std::int32_t offset, int origin) override;
  std::uint32_t Tell() override;
  void Rewind() override;
  bool IsOpen() override;

 private:
  int _SelectAndLoad(const DataPath& path);

  std::unique_ptr<IFile> m_File;
};

// The handle every caller uses; closed until a Create or Load succeeds.
class CFile : public IFile {
 public:
  CFile() = default;
  ~CFile() override;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  bool Create(const std::string& path, bool truncate) override;
  int Load(const std::string& path) override;  // 1 or 0; a failed load leaves it closed
  void Close() override;
  std::uint32_t Read(void* buffer, std::uint32_t size, std::uint32_t count) override;
  std::uint32_t Write(const void* buffer, std::uint32_t size, std::uint32_t count) override;
  std::uint32_t GetSize() override;  // 0 while closed
  bool Seek(std::int32_t offset, int origin) override;
  std::uint32_t Tell() override;
  void Rewind() override;
  bool IsOpen() override;

 private:
  std::unique_ptr<CFileImpl> m_Impl;
};

}  // namespace VeskGameSDK4th::Base::File
