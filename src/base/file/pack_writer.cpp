/*
 * Builds pack archives in memory and puts finished buffers on disk. A folder pack compresses
 * entries as they are added, then writes magic, index size, index and blocks; a single pack holds
 * one name and one block, with no index size or closing zero. In both, offsets count from the
 * start of the archive and are stored XORed with the name's key, as are lengths. A buffer takes
 * its final name only by renaming a completely written temporary file.
 */
#include "base/file/pack_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/file/pack_index.h"
#include "base/file/zip.h"
#include "base/little_endian.h"

namespace VeskGameSDK4th::Base::File {
namespace {

void PutName(std::vector<std::uint8_t>* out, const std::string& name) {
  out->insert(out->end(), name.begin(), name.end());
  out->push_back(0);
}

// The terminating zero counts towards the limit, so 259 bytes is the longest name.
bool NameFits(const std::string& name) {
  return !name.empty() && name.size() + 1 <= kPackMaxName && name.find('\0') == std::string::npos;
}

}  // namespace

bool CFolderPackWriter::Add(const std::string& name, const void* data, std::uint32_t size) {
  if (!NameFits(name)) return false;
  Entry e;
  e.name = name;
  if (!CompressBlock(data, size, &e.block)) return false;
  m_Entries.push_back(std::move(e));
  return true;
}

bool CFolderPackWriter::Build(std::vector<std::uint8_t>* out) const {
  out->clear();
  std::uint64_t indexSize = 4;  // the closing zero length
  for (const auto& e : m_Entries) indexSize += 4 + e.name.size() + 1 + 8;
  // The index size depends on the names alone, so block offsets are known before the index is
  // written. One entry "a.bmp" gives 4 + 18 = 22 index bytes, and its block starts at 36.
  std::uint64_t offset = 14 + indexSize;
  std::vector<std::uint8_t> index;
  for (const auto& e : m_Entries) {
    // Offsets and lengths are 32-bit fields; on failure `out` stays empty.
    if (offset + e.block.size() > 0xFFFFFFFFu) return false;
    const auto key = static_cast<std::uint32_t>(PackNameKey(e.name));
    AppendLE32(&index, static_cast<std::uint32_t>(e.name.size() + 1));
    PutName(&index, e.name);
    AppendLE32(&index, static_cast<std::uint32_t>(offset) ^ key);
    AppendLE32(&index, static_cast<std::uint32_t>(e.block.size()) ^ key);
    offset += e.block.size();
  }
  AppendLE32(&index, 0);
  out->assign(kFolderPackMagic, kFolderPackMagic + kPackMagicSize);
  AppendLE32(out, static_cast<std::uint32_t>(index.size()));
  out->insert(out->end(), index.begin(), index.end());
  // Same order as the index loop, which the offsets rely on.
  for (const auto& e : m_Entries) out->insert(out->end(), e.block.begin(), e.block.end());
  return true;
}

bool BuildSinglePack(const std::string& fileName, const void* data, std::uint32_t size,
                     std::vector<std::uint8_t>* out) {
  out->clear();
  if (!NameFits(fileName)) return false;
  std::vector<std::uint8_t> block;
  if (!CompressBlock(data, size, &block)) return false;
  // Here 14 is the magic plus the name length field: "a.bmp" puts the block at 28.
  const std::uint64_t offset = 14 + fileName.size() + 1 + 8;
  if (offset + block.size() > 0xFFFFFFFFu) return false;
  const auto key = static_cast<std::uint32_t>(PackNameKey(fileName));
  out->assign(kSinglePackMagic, kSinglePackMagic + kPackMagicSize);
  AppendLE32(out, static_cast<std::uint32_t>(fileName.size() + 1));
  PutName(out, fileName);
  AppendLE32(out, static_cast<std::uint32_t>(offset) ^ key);
  AppendLE32(out, static_cast<std::uint32_t>(block.size()) ^ key);
  out->insert(out->end(), block.begin(), block.end());
  return true;
}

bool WriteWholeFile(const std::string& nativePath, const std::vector<std::uint8_t>& bytes) {
  std::size_t slash = nativePath.rfind('/');
  // The temporary shares the target's folder, since a rename cannot cross file systems.
  std::string folder = slash == std::string::npos ? "." : nativePath.substr(0, slash == 0 ? 1 : slash);
  // A name of our own (not mkstemp) so that the new file gets the usual mode.
  static std::atomic<unsigned> counter{0};
  std::string tmpl;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmpl = folder + "/.tmp_" + std::to_string(getpid()) + "_" + std::to_string(counter.fetch_add(1));
    fd = ::open(tmpl.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) ok = false;
    else done += static_cast<std::size_t>(put);
  }
  // Synced before the rename, so the final name does not come to stand for data still unwritten.
  if (ok) ok = fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = std::rename(tmpl.c_str(), nativePath.c_str()) == 0;
  // The target is untouched on failure; only the temporary goes.
  if (!ok) ::unlink(tmpl.c_str());
  return ok;
}

}  // namespace VeskGameSDK4th::Base::File
