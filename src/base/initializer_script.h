// The start-up settings: key and value pairs read once from "cfg\init.ini".
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace VeskGameSDK4th::Base {

class CInitializerScript {
 public:
  // Reads "cfg\init.ini" (below the game folder, or from an archive there).
  CInitializerScript();
  virtual ~CInitializerScript() = default;

  // Replaces the entries by those of the file; false (and empty) when the file
  // does not open. One entry per line: the first field is the key, the second
  // the value; duplicates are kept and the first one wins.
  bool _Load(const std::string& fileName);

  // Lookups on this store: the first entry with exactly that key.
  std::string GetValue(const std::string& key) const;
  int GetIntValue(const std::string& key) const;
  const std::vector<std::pair<std::string, std::string>>& GetEntries() const { return m_Entries; }

  // Lookups on the store of the process's application initializer: "" and 0
  // when the key is missing or no initializer exists. GetInt reads the number
  // the text begins with ("12ab" gives 12).
  static std::string GetString(const std::string& key);
  static int GetInt(const std::string& key);

 private:
  std::vector<std::pair<std::string, std::string>> m_Entries;
};

}  // namespace VeskGameSDK4th::Base
