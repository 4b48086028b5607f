/*
 * Gives callers one file object wherever the bytes come from: CFile owns a CFileImpl, which owns
 * the plain or archive reader, and calls pass down that chain. Create makes a plain file, while
 * Load lets _SelectAndLoad choose by what exists on disk. Both close what was open before, and a
 * failed one leaves nothing open; in that state reads, writes, size and position give 0 and Seek
 * gives false.
 */
#include "base/file/file.h"

#include "base/debug_trace.h"
#include "base/file/compress_file.h"
#include "base/file/data_path.h"
#include "base/file/normal_file.h"

namespace VeskGameSDK4th::Base::File {

CFileImpl::~CFileImpl() { Close(); }

bool CFileImpl::Create(const std::string& path, bool truncate) {
  Close();
  // Kept in a local until Create succeeds, so m_File never holds a writer that failed to open.
  auto writer = std::make_unique<CNormalFile>();
  if (path.empty() || !writer->Create(path, truncate)) {
    DebugTrace("error：ファイルの作成に失敗しました。<%s> [CFileImpl::Create()]", path.c_str());
    Close();
    return false;
  }
  m_File = std::move(writer);
  return true;
}

// Turns both 0 and -1 from the selection into 0, so callers see only loaded or not loaded.
int CFileImpl::Load(const std::string& path) {
  Close();
  if (path.empty()) return 0;
  if (_SelectAndLoad(MakeDataPath(path)) == 1) return 1;
  Close();
  return 0;
}

// Plain file first, then the single-file archive beside it, then the
// nearest folder archive. A folder of the requested name also counts as
// existing, and then nothing is loaded.
int CFileImpl::_SelectAndLoad(const DataPath& path) {
  if (path.Empty()) return 0;
  std::string native;
  bool isFolder = false;
  if (ResolveExisting(path, &native, &isFolder)) {
    auto file = std::make_unique<CNormalFile>();
    // A plain file that exists but does not open ends the search here; archives are not tried in
    // its place.
    if (isFolder || file->LoadNative(native) != 1) return 0;
    m_File = std::move(file);
    return 1;
  }
  std::unique_ptr<CCompressFileBase> reader;
  // The choice is final: if the single-file archive names the file but its entry does not read, no
  // folder archive is tried.
  if (CZipSingleFile::HasArchiveFor(path)) {
    reader = std::make_unique<CZipSingleFile>();
  } else {
    reader = std::make_unique<CZipArchiveFile>();
  }
  int r = reader->LoadPath(path);
  if (r == 1) m_File = std::move(reader);
  return r;
}

// Can be called again at no cost, since the pointer is null after the first call.
void CFileImpl::Close() {
  if (m_File) m_File->Close();
  m_File.reset();
}

std::uint32_t CFileImpl::Read(void* buffer, std::uint32_t size, std::uint32_t count) {
  return m_File ? m_File->Read(buffer, size, count) : 0;
}

std::uint32_t CFileImpl::Write(const void* buffer, std::uint32_t size, std::uint32_t count) {
  return m_File ? m_File->Write(buffer, size, count) : 0;
}

std::uint32_t CFileImpl::GetSize() { return m_File ? m_File->GetSize() : 0; }

bool CFileImpl::Seek(std::int32_t offset, int origin) { return m_File ? m_File->Seek(offset, origin) : false; }

std::uint32_t CFileImpl::Tell() { return m_File ? m_File->Tell() : 0; }

void CFileImpl::Rewind() {
  if (m_File) m_File->Rewind();
}

bool CFileImpl::IsOpen() { return m_File ? m_File->IsOpen() : false; }

CFile::~CFile() { Close(); }

bool CFile::Create(const std::string& path, bool truncate) {
  Close();
  m_Impl = std::make_unique<CFileImpl>();
  if (m_Impl->Create(path, truncate)) return true;
  Close();
  return false;
}

int CFile::Load(const std::string& path) {
  Close();
  m_Impl = std::make_unique<CFileImpl>();
  if (m_Impl->Load(path) != 0) return 1;
  Close();
  return 0;
}

// Freeing the CFileImpl is enough, as its destructor closes the file it holds.
void CFile::Close() { m_Impl.reset(); }

std::uint32_t CFile::Read(void* buffer, std::uint32_t size, std::uint32_t count) {
  return m_Impl ? m_Impl->Read(buffer, size, count) : 0;
}

std::uint32_t CFile::Write(const void* buffer, std::uint32_t size, std::uint32_t count) {
  return m_Impl ? m_Impl->Write(buffer, size, count) : 0;
}

std::uint32_t CFile::GetSize() { return m_Impl ? m_Impl->GetSize() : 0; }

bool CFile::Seek(std::int32_t offset, int origin) { return m_Impl ? m_Impl->Seek(offset, origin) : false; }

std::uint32_t CFile::Tell() { return m_Impl ? m_Impl->Tell() : 0; }

void CFile::Rewind() {
  if (m_Impl) m_Impl->Rewind();
}

bool CFile::IsOpen() { return m_Impl ? m_Impl->IsOpen() : false; }

}  // namespace VeskGameSDK4th::Base::File
