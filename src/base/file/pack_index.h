// The index of a ".pak" archive: "VESKPACK4A" (a folder's worth of entries)
// or "VESKPACK4S" (one file). An index is read once per archive file and kept
// while the file stays the same; names are looked up in a hash table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace VeskGameSDK4th::Base::File {

inline constexpr char kFolderPackMagic[] = "VESKPACK4A";
inline constexpr char kSinglePackMagic[] = "VESKPACK4S";
inline constexpr std::uint32_t kPackMagicSize = 10;
// Longest name field, terminating zero included.
inline constexpr std::uint32_t kPackMaxName = 260;

// Sum of the name's bytes, each taken as signed 8 bits, with wrap-around:
// the key that hides an entry's offset and length.
std::int32_t PackNameKey(const std::string& name);

// The entry name as lookups compare it: single-byte letters in lower case,
// '/' turned into '\'. Empty when the name mixes both separators (it then
// matches neither spelling).
std::string PackLookupName(const std::string& name);

// "a.bmp" -> "a98109112.pak": the base name, then each byte of the extension
// as a signed decimal number, then ".pak". Works on a bare file name.
std::string SingleFilePackName(const std::string& fileName);

// What the last Read or ReadEntry on this thread found wrong, in words for
// the game's maker ("its index runs past the end of the file..."); empty
// when nothing. A Read may succeed with a note: entries after a damaged part
// of the index are left out.
const std::string& LastPackProblem();

struct PackEntry {
  std::string name;  // as stored
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

class CPackIndex {
 public:
  enum class Kind { Folder, Single };

  // The index of the archive at a path of this machine, read on first use and
  // kept while the file's identity, size and time stay the same. Null when
  // the file is missing or is no archive of that kind (traced when a file
  // is there but damaged). An index cut short by damage keeps the entries
  // before the damage.
  static std::shared_ptr<const CPackIndex> Get(const std::string& nativePath, Kind kind);
  // The same without the cache.
  static std::shared_ptr<const CPackIndex> Read(const std::string& nativePath, Kind kind);
  static void FlushCache();

  Kind GetKind() const { return m_Kind; }
  const std::string& GetPath() const { return m_Path; }
  const std::vector<PackEntry>& GetEntries() const { return m_Entries; }
  // The first entry whose name matches (see PackLookupName), or null.
  const PackEntry* Find(const std::string& name) const;
  // Reads and inflates one entry. False, traced, when the entry lies outside
  // the file or its block is damaged.
  bool ReadEntry(const PackEntry& entry, std::vector<std::uint8_t>* data) const;

 private:
  bool _Parse(int fd, std::uint64_t fileSize);

  Kind m_Kind = Kind::Folder;
  std::string m_Path;
  std::uint64_t m_FileSize = 0;
  std::vector<PackEntry> m_Entries;
  std::unordered_map<std::string, std::size_t> m_ByName;
};

}  // namespace VeskGameSDK4th::Base::File
