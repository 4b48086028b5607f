/*
 * Builds pack archives in memory. A folder pack compresses each entry in Add, while Build only
 * lays out the finished blocks: it works out the index size first, because the index stores
 * absolute offsets of blocks that come after it. A single pack has one entry and its block follows
 * directly, without an index size or closing zero.
 */
#include "writers/pack_writer.h"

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

// The limit counts the closing zero. A zero inside the name is refused because it would end the
// stored name early.
bool NameFits(const std::string& name) {
  return !name.empty() && name.size() + 1 <= kPackMaxName && name.find('\0') == std::string::npos;
}

}  // namespace

bool CFolderPackWriter::Add(const std::string& name, const void* data, std::uint32_t size) {
  if (!NameFits(name)) return false;
  Entry e;
  e.name = name;
  // A block that fails to compress adds no entry. Repeated names are not checked for.
  if (!CompressBlock(data, size, &e.block)) return false;
  m_Entries.push_back(std::move(e));
  return true;
}

bool CFolderPackWriter::Build(std::vector<std::uint8_t>* out) const {
  out->clear();
  std::uint64_t indexSize = 4;  // the closing zero length
  // Per entry: length, name with its zero, offset and size. A lone "a.txt" takes 4 + 6 + 8 = 18
  // bytes, so the index is 22 and its block starts at 14 + 22 = 36.
  for (const auto& e : m_Entries) indexSize += 4 + e.name.size() + 1 + 8;
  std::uint64_t offset = 14 + indexSize;
  std::vector<std::uint8_t> index;
  for (const auto& e : m_Entries) {
    // Tests the block's end, not just its start, before the offset is narrowed to 32 bits. On
    // failure out stays empty.
    if (offset + e.block.size() > 0xFFFFFFFFu) return false;
    const auto key = static_cast<std::uint32_t>(PackNameKey(e.name));
    AppendLE32(&index, static_cast<std::uint32_t>(e.name.size() + 1));
    PutName(&index, e.name);
    // Offset and size are XORed with the low 32 bits of the name's key; the same XOR restores
    // them.
    AppendLE32(&index, static_cast<std::uint32_t>(offset) ^ key);
    AppendLE32(&index, static_cast<std::uint32_t>(e.block.size()) ^ key);
    offset += e.block.size();
  }
  // Cannot be mistaken for an entry, whose stored length is at least 2.
  AppendLE32(&index, 0);
  out->assign(kFolderPackMagic, kFolderPackMagic + kPackMagicSize);
  AppendLE32(out, static_cast<std::uint32_t>(index.size()));
  out->insert(out->end(), index.begin(), index.end());
  for (const auto& e : m_Entries) out->insert(out->end(), e.block.begin(), e.block.end());
  return true;
}

bool BuildSinglePack(const std::string& fileName, const void* data, std::uint32_t size,
                     std::vector<std::uint8_t>* out) {
  out->clear();
  if (!NameFits(fileName)) return false;
  std::vector<std::uint8_t> block;
  if (!CompressBlock(data, size, &block)) return false;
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

}  // namespace VeskGameSDK4th::Base::File
