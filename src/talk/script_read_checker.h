// Which commands of which talk scripts the player has already seen, so that
// skipping can stop at unread lines. Ids are compared as unsigned 32-bit
// numbers: the end-of-script mark -2 is 0xFFFFFFFE.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VeskGameSDK4th::GameLibrary {

class CScriptReadChecker {
 public:
  // A run of read ids, from <= to.
  struct RANGE {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
  };
  struct ENTRY {
    std::string fileName;  // as the first caller gave it
    std::vector<RANGE> ranges;  // in creation order, touching ones merged
  };

  // Smallest stored sizes, for checking the counts of a loaded file.
  static constexpr std::uint32_t kMinEntrySize = 8;
  static constexpr std::uint32_t kMinRangeSize = 8;

  CScriptReadChecker() = default;
  virtual ~CScriptReadChecker() = default;

  void Mark(const std::string& fileName, std::uint32_t id);
  bool IsRead(std::uint32_t id, const std::string& fileName) const;
  void Clear();
  // The marks in a saved archive; CArchive::Save's result. After a failed
  // Load nothing is written (true) until a new mark is made, so that a file
  // that could not be read is never replaced by fewer marks than it holds.
  bool Save(const std::string& path) const;
  // Replaces the marks by those of the file; false, and no marks, when the
  // file is missing or damaged. Inverted ranges (from > to) are dropped.
  bool Load(const std::string& path);

  const std::vector<ENTRY>& GetEntries() const { return m_Entries; }

 private:
  // Names match after every backslash outside Shift-JIS pairs became a
  // slash, byte for byte (case matters).
  const ENTRY* _Find(const std::string& fileName) const;
  ENTRY* _Find(const std::string& fileName);

  void _Forget();

  std::vector<ENTRY> m_Entries;
  std::vector<std::string> m_Keys;  // the normalised name of each entry
  bool m_KeepFile = false;          // the last Load failed and nothing was marked since
};

}  // namespace VeskGameSDK4th::GameLibrary
