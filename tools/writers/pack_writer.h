// Writers of ".pak" archives (the pak tool and test fixtures).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VeskGameSDK4th::Base::File {

// Builds a "VESKPACK4A" archive in memory: the header, the index, then the
// entries' compressed blocks in the order they were added.
class CFolderPackWriter {
 public:
  // name: the entry's path relative to the folder, '\' between folders, in
  // the engine's code page. False for a name that is empty or too long.
  bool Add(const std::string& name, const void* data, std::uint32_t size);
  bool Add(const std::string& name, const std::string& data) {
    return Add(name, data.data(), static_cast<std::uint32_t>(data.size()));
  }
  // False when the archive would not fit the format's 32-bit offsets.
  bool Build(std::vector<std::uint8_t>* out) const;

 private:
  struct Entry {
    std::string name;
    std::vector<std::uint8_t> block;
  };
  std::vector<Entry> m_Entries;
};

// A "VESKPACK4S" archive of one file (name without folder).
bool BuildSinglePack(const std::string& fileName, const void* data, std::uint32_t size,
                     std::vector<std::uint8_t>* out);

}  // namespace VeskGameSDK4th::Base::File
