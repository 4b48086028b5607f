// The table of fixed files joins every screen's list: a list left out would
// let a game folder without its files pass the start-up check and show a
// black screen. Read from the sources, as the table is code: each list a
// header under src/screens declares (a FixedFiles()) must be joined in
// screens/screen_files.cpp, or called by a list that is.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "writers/read_file.h"

namespace {

namespace fs = std::filesystem;

struct ScreenLists {
  std::set<std::string> declared;  // "CClass::FixedFiles" or a free list's name
  std::map<std::string, std::set<std::string>> calls;  // a list's definition, to the lists it calls
  std::set<std::string> joined;  // named in the table
};

ScreenLists ReadScreenLists(const fs::path& screens) {
  static const std::regex kClass(R"(^(?:class|struct)\s+(\w+)[^;]*$)");
  static const std::regex kMember(R"(^\s*static std::vector<std::string> FixedFiles\(\);)");
  static const std::regex kFree(R"(^std::vector<std::string> (\w+FixedFiles)\(\);)");
  static const std::regex kDefinition(R"(^std::vector<std::string> (\w+::FixedFiles|\w+FixedFiles)\(\) \{)");
  static const std::regex kCall(R"((\w+::FixedFiles|\w+FixedFiles)\(\))");
  static const std::regex kTableEntry(R"(&(\w+::FixedFiles|\w+FixedFiles)\b)");
  ScreenLists lists;
  for (const auto& entry : fs::recursive_directory_iterator(screens)) {
    const fs::path& path = entry.path();
    if (path.extension() != ".h" && path.extension() != ".cpp") continue;
    std::string text;
    EXPECT_TRUE(vesk_test::ReadFile(path.string(), &text)) << path;
    std::istringstream lines(text);
    std::string line, owner, defining;
    // The table's own header declares the table, not a screen's list.
    if (path.filename() == "screen_files.h") continue;
    const bool table = path.filename() == "screen_files.cpp";
    while (std::getline(lines, line)) {
      std::smatch m;
      if (path.extension() == ".h") {
        if (std::regex_search(line, m, kClass)) owner = m[1];
        if (std::regex_search(line, kMember)) lists.declared.insert(owner + "::FixedFiles");
        if (std::regex_search(line, m, kFree)) lists.declared.insert(m[1]);
        continue;
      }
      if (table) {
        for (std::sregex_iterator it(line.begin(), line.end(), kTableEntry), end; it != end; ++it)
          lists.joined.insert((*it)[1]);
        continue;
      }
      if (std::regex_search(line, m, kDefinition)) {
        defining = m[1];
        continue;
      }
      if (line == "}") defining.clear();
      if (defining.empty()) continue;
      for (std::sregex_iterator it(line.begin(), line.end(), kCall), end; it != end; ++it)
        lists.calls[defining].insert((*it)[1]);
    }
  }
  return lists;
}

TEST(ScreenFilesTable, JoinsEveryListAScreenDeclares) {
  const fs::path screens = fs::path(VESK_TEST_DATA_DIR) / ".." / ".." / "src" / "screens";
  ScreenLists lists = ReadScreenLists(screens);
  // The reading itself: the table and the lists of a few families are seen.
  ASSERT_GE(lists.joined.size(), 10u);
  for (const char* known : {"CTitleScene::FixedFiles", "CThumbnailPageScene::FixedFiles", "CategoryFixedFiles"})
    ASSERT_TRUE(lists.declared.count(known)) << known;

  std::set<std::string> reached;
  std::vector<std::string> todo(lists.joined.begin(), lists.joined.end());
  while (!todo.empty()) {
    std::string list = todo.back();
    todo.pop_back();
    if (!reached.insert(list).second) continue;
    for (const std::string& called : lists.calls[list]) todo.push_back(called);
  }
  for (const std::string& list : lists.declared)
    EXPECT_TRUE(reached.count(list)) << list << " is joined in neither screens/screen_files.cpp nor a list it joins";
}

}  // namespace
