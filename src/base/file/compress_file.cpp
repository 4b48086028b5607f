/*
 * Serves reads out of archives: an archive is located from the requested path alone, the entry is
 * decoded whole into one buffer, and reads then copy from that buffer. The two readers supply only
 * _Load and pass their bytes on through SetData, while the base class keeps size, position and
 * open state and clears them around each attempt in LoadPath. WhyNotLoaded repeats the same search
 * order to put a failure into words, so a change to the search must be made in both places.
 */
#include "base/file/compress_file.h"

#include <cstring>
#include <memory>

#include "base/clamp.h"
#include "base/debug_trace.h"
#include "base/file/data_path.h"
#include "base/file/pack_index.h"
#include "platform/win32/shift_jis.h"

namespace VeskGameSDK4th::Base::File {
namespace {

// The single-file archive that would hold the path's file, with the entry
// found in it; null when there is none.
std::shared_ptr<const CPackIndex> FindSinglePack(const DataPath& path, const PackEntry** entry) {
  // Archives are consulted only inside the game folder.
  if (!path.InGameFolder() || path.sjis.size() <= path.gameDepth) return nullptr;
  // Only the last part changes, so the archive is looked for in the file's own folder; native is
  // made again from sjis to keep the two lists in step.
  DataPath pack = path;
  pack.sjis.back() = SingleFilePackName(path.sjis.back());
  pack.native.back() = SjisToNative(pack.sjis.back());
  std::string native;
  bool isFolder = false;
  if (!ResolveExisting(pack, &native, &isFolder) || isFolder) return nullptr;
  auto index = CPackIndex::Get(native, CPackIndex::Kind::Single);
  if (!index || index->GetEntries().empty()) return nullptr;
  // Only the first entry counts. The pointer given out leads into the index, so it stays good only
  // while the caller holds the returned shared pointer.
  const PackEntry& e = index->GetEntries().front();
  if (platform::ShiftJisToLowerAscii(e.name) != platform::ShiftJisToLowerAscii(path.sjis.back())) return nullptr;
  *entry = &e;
  return index;
}

}  // namespace

// Closes first, so even a refused call drops the data loaded before it.
bool CCompressFileBase::Create(const std::string&, bool) {
  Close();
  DebugTrace("CCompressFileBase::Create() 圧縮ファイルの作成には対応していません。");
  return false;
}

std::uint32_t CCompressFileBase::Write(const void*, std::uint32_t, std::uint32_t) {
  DebugTrace("CCompressFileBase::Write() 圧縮ファイル書き出しには対応していません。");
  return 0;
}

int CCompressFileBase::Load(const std::string& path) { return LoadPath(MakeDataPath(path)); }

// Hands back the result of _Load unchanged, so a caller can tell 0 from -1; anything but 1 leaves
// the reader closed.
int CCompressFileBase::LoadPath(const DataPath& path) {
  Close();
  int r = _Load(path);
  if (r != 1) Close();
  Rewind();
  return r;
}

void CCompressFileBase::Close() {
  ResetData();
  m_Size = 0;
  m_Position = 0;
  m_Open = false;
}

// Swapping with an empty temporary frees the memory at once, where clear() would keep the
// capacity.
void CCompressFileBase::ResetData() { std::vector<std::uint8_t>().swap(m_Data); }

// Takes over the vector without a copy. An empty entry still opens: the size is 0 and the first
// Read gives 0.
void CCompressFileBase::SetData(std::vector<std::uint8_t>&& data) {
  m_Data = std::move(data);
  m_Size = static_cast<std::uint32_t>(m_Data.size());
  m_Position = 0;
  m_Open = true;
}

// Counts whole items but also copies a partial one at the end and moves past it. With 10 bytes
// left, size 4 and count 3, want is 12 and n is 10: ten bytes are copied and 2 is returned.
std::uint32_t CCompressFileBase::Read(void* buffer, std::uint32_t size, std::uint32_t count) {
  if (size == 0 || count == 0 || !m_Open) return 0;
  if (m_Position < 0 || static_cast<std::uint32_t>(m_Position) >= m_Size) return 0;
  // The product is made in 64 bits, as size * count can wrap in 32.
  const std::uint64_t want = static_cast<std::uint64_t>(size) * count;
  const std::uint64_t left = m_Size - static_cast<std::uint32_t>(m_Position);
  const std::uint64_t n = want < left ? want : left;
  std::memcpy(buffer, m_Data.data() + m_Position, static_cast<std::size_t>(n));
  m_Position += static_cast<std::int32_t>(n);
  return n == want ? count : static_cast<std::uint32_t>(n / size);
}

// Origins 0, 1 and 2 mean start, current position and end. An unknown origin is the one case that
// gives false, and it leaves the position alone.
bool CCompressFileBase::Seek(std::int32_t offset, int origin) {
  std::int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = m_Position; break;
    case 2: base = m_Size; break;
    default: return false;
  }
  const std::int64_t pos = base + offset;
  // The position is kept in 32 bits; one beyond that range reads nothing.
  m_Position = ClampToInt(pos);
  return true;
}

int CZipArchiveFile::_Load(const DataPath& path) {
  if (!path.InGameFolder() || path.native.empty()) return 0;
  // Nearest folder first; the archive of folder d lies in folder d-1, which
  // must still be the game folder or inside it.
  for (std::size_t depth = path.native.size() - 1; depth > path.gameDepth; --depth) {
    // For /a/b/obj/x/y.png with the game folder /a/b, depth 4 tries /a/b/obj/x.pak for "y.png",
    // then depth 3 tries /a/b/obj.pak for "x\y.png", and the loop ends. A file directly in the
    // game folder has no folder archive to try.
    DataPath pack;
    pack.native.assign(path.native.begin(), path.native.begin() + depth);
    pack.sjis.assign(path.sjis.begin(), path.sjis.begin() + depth);
    pack.gameDepth = path.gameDepth;
    pack.native.back() += ".pak";
    pack.sjis.back() += ".pak";
    std::string native;
    bool isFolder = false;
    if (!ResolveExisting(pack, &native, &isFolder) || isFolder) continue;
    auto index = CPackIndex::Get(native, CPackIndex::Kind::Folder);
    if (!index) return 0;
    const PackEntry* entry = index->Find(path.SjisFrom(depth));
    if (entry == nullptr) return -1;
    std::vector<std::uint8_t> data;
    if (!index->ReadEntry(*entry, &data)) return -1;
    SetData(std::move(data));
    return 1;
  }
  return 0;
}

// Compares the entry's name without decoding its bytes, so true does not promise that the load
// will succeed.
bool CZipSingleFile::HasArchiveFor(const DataPath& path) {
  const PackEntry* entry = nullptr;
  return FindSinglePack(path, &entry) != nullptr;
}

int CZipSingleFile::_Load(const DataPath& path) {
  const PackEntry* entry = nullptr;
  auto index = FindSinglePack(path, &entry);
  if (!index) return 0;
  std::vector<std::uint8_t> data;
  // A failed read gives 0 here, not the -1 of the folder reader. The local index keeps the entry
  // alive during the read.
  if (!index->ReadEntry(*entry, &data)) return 0;
  SetData(std::move(data));
  return 1;
}

// Tries the real steps, down to decoding the entry, so a call can cost as much as a load.
std::string WhyNotLoaded(const std::string& name) {
  const DataPath path = MakeDataPath(name);
  if (path.Empty()) return "it has no name";
  std::string native;
  bool isFolder = false;
  if (ResolveExisting(path, &native, &isFolder)) {
    if (isFolder) return "it is a folder";
    CFile file;
    return file.Load(name) == 1 ? std::string() : "it cannot be opened";
  }
  if (!path.InGameFolder()) return "it is missing";
  std::vector<std::uint8_t> data;
  const PackEntry* single = nullptr;
  if (auto index = FindSinglePack(path, &single)) {
    if (index->ReadEntry(*single, &data)) return std::string();
    DataPath pack = path;
    pack.sjis.back() = SingleFilePackName(path.sjis.back());
    return "its archive " + pack.SjisFrom(path.gameDepth) + " is damaged: " + LastPackProblem();
  }
  // The nearest folder archive stands for the path, as the reader finds it.
  for (std::size_t depth = path.native.size() - 1; depth > path.gameDepth; --depth) {
    DataPath pack;
    pack.native.assign(path.native.begin(), path.native.begin() + depth);
    pack.sjis.assign(path.sjis.begin(), path.sjis.begin() + depth);
    pack.gameDepth = path.gameDepth;
    pack.native.back() += ".pak";
    pack.sjis.back() += ".pak";
    if (!ResolveExisting(pack, &native, &isFolder) || isFolder) continue;
    const std::string packName = pack.SjisFrom(path.gameDepth);
    auto index = CPackIndex::Get(native, CPackIndex::Kind::Folder);
    if (!index) {
      // The cache keeps no reason: read it again for one.
      CPackIndex::Read(native, CPackIndex::Kind::Folder);
      const std::string& why = LastPackProblem();
      return "its archive " + packName + " is damaged: " + (why.empty() ? "its index does not read" : why);
    }
    const PackEntry* entry = index->Find(path.SjisFrom(depth));
    if (entry == nullptr) return "it is missing from its archive " + packName;
    if (!index->ReadEntry(*entry, &data))
      return "its archive " + packName + " is damaged: " + LastPackProblem();
    return std::string();
  }
  return "it is missing";
}

}  // namespace VeskGameSDK4th::Base::File
