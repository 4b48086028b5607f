// Readers of archived entries. Both find their archive from the requested
// path alone, inflate the whole entry on Load and then serve reads from
// memory; neither writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/file/file.h"

namespace VeskGameSDK4th::Base::File {

struct DataPath;

class CCompressFileBase : public IFile {
 public:
  CCompressFileBase() = default;
  ~CCompressFileBase() override = default;

  bool Create(const std::string& path, bool truncate) override;  // refused
  int Load(const std::string& path) override;
  void Close() override;
  std::uint32_t Read(void* buffer, std::uint32_t size, std::uint32_t count) override;
  std::uint32_t Write(const void* buffer, std::uint32_t size, std::uint32_t count) override;  // refused
  std::uint32_t GetSize() override { return m_Size; }
  // No range check: a position outside the data makes the next Read give 0.
  bool Seek(std::int32_t offset, int origin) override;
  std::uint32_t Tell() override { return static_cast<std::uint32_t>(m_Position); }
  void Rewind() override { Seek(0, 0); }
  bool IsOpen() override { return m_Open; }

  // Load on a path that was already made absolute and split.
  int LoadPath(const DataPath& path);

 protected:
  virtual int _Load(const DataPath& path) = 0;
  virtual void ResetData();
  void SetData(std::vector<std::uint8_t>&& data);

 private:
  std::vector<std::uint8_t> m_Data;
  std::uint32_t m_Size = 0;
  std::int32_t m_Position = 0;
  bool m_Open = false;
};

// An entry of the nearest "VESKPACK4A" archive that stands for one of the
// path's folders inside the game folder.
class CZipArchiveFile : public CCompressFileBase {
 protected:
  // 1 loaded; 0 no archive stands for the path, or it is unusable; -1 the
  // nearest archive lacks the entry or cannot deliver it (no outer archive is
  // tried then).
  int _Load(const DataPath& path) override;
};

// The file kept in a "VESKPACK4S" archive beside it (see SingleFilePackName).
class CZipSingleFile : public CCompressFileBase {
 public:
  // True when such an archive exists and holds the path's file name.
  static bool HasArchiveFor(const DataPath& path);

 protected:
  int _Load(const DataPath& path) override;
};

// Why an engine name does not load, in words for the game's maker: "it is
// missing", "it is missing from its archive obj.pak", "its archive obj.pak
// is damaged"...; empty when the name loads (what it holds is then at fault).
std::string WhyNotLoaded(const std::string& name);

}  // namespace VeskGameSDK4th::Base::File
