// Searches for files and folders by name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace VeskGameSDK4th::Base::File {

// What a search found: the name as the engine spells it (Shift-JIS, without
// the folder) and whether it is a folder.
struct FIND_DATA {
  std::string fileName;
  bool folder = false;
};

class CFindFile {
 public:
  CFindFile() = default;
  virtual ~CFindFile() { Close(); }
  CFindFile(const CFindFile&) = delete;
  CFindFile& operator=(const CFindFile&) = delete;

  // Closes a previous search, then looks for the path; '*' and '?' in its
  // last part match any run of characters and any one character, letters
  // without regard to ASCII case. True, with the first match (by name) in
  // *findData and the search kept open, when something matches.
  bool FindFirst(const std::string& path, FIND_DATA* findData);
  void Close();
  bool IsOpen() const { return m_Open; }

  // True when a file or folder of exactly that name exists (names resolve as
  // for CFile; no wildcards: '*' and '?' are ordinary characters).
  static bool Exists(const std::string& path);
  static bool FileExists(const std::string& path);
  static bool FolderExists(const std::string& path);

 private:
  std::vector<FIND_DATA> m_Found;
  bool m_Open = false;
};

}  // namespace VeskGameSDK4th::Base::File
