#include "scriptframe/layout_files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/trace_capture.h"
#include "writers/read_file.h"

namespace {

using VeskGameSDK4th::GameFrameWithScript::CLayoutEntry;
using VeskGameSDK4th::GameFrameWithScript::CLayoutReader;
using VeskGameSDK4th::GameFrameWithScript::LayoutFile;
using VeskGameSDK4th::GameFrameWithScript::LayoutFiles;
using VeskGameSDK4th::GameFrameWithScript::LayoutKey;

// The demo holds every layout file (capitalised names; the lists are in
// lower case): each is in the one list, and reads with its screen's keys
// without a complaint.
TEST(LayoutFiles, TheListHoldsEveryLayoutFileAndEachReadsWithItsKeys) {
  const std::string cfg = std::string(VESK_TEST_DATA_DIR) + "/../../demo/cfg";
  std::set<std::string> onDisk, listed;
  for (const auto& entry : std::filesystem::directory_iterator(cfg)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".ini" && std::isupper(static_cast<unsigned char>(name[0])))
      onDisk.insert("cfg\\" + name);
  }
  for (const LayoutFile& file : LayoutFiles()) {
    SCOPED_TRACE(file.name);
    EXPECT_TRUE(listed.insert(file.name).second) << "listed twice";
    const auto bytes = vesk_test::ReadBytes(cfg + "/" + (std::string(file.name).substr(4)));
    vesk_test::TraceCapture trace;
    CLayoutReader::ReadText(std::string(bytes.begin(), bytes.end()), file.name, file.keys());
    EXPECT_TRUE(trace.Lines().empty()) << testing::PrintToString(trace.Lines());
    // Another file's text in its place is named at its first line, an
    // empty file as empty.
    trace.Clear();
    CLayoutReader::ReadText("garbage here\n", file.name, file.keys());
    CLayoutReader::ReadText("", file.name, file.keys());
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{
                                 "vesk: " + std::string(file.name) +
                                     ":1: cannot read \"garbage\": no key of this layout file (keys begin with #); "
                                     "nothing of it is used",
                                 "vesk: " + std::string(file.name) +
                                     ": the file is empty (or holds only comments): no key of this layout file (keys "
                                     "begin with #); nothing of it is used"}));
    // Saved by an editor that writes a byte-order mark first, and begun at
    // its first key, it gives the same entries.
    std::vector<std::string> plain, marked;
    auto recording = [&](std::vector<std::string>* got) {
      std::vector<LayoutKey> keys = file.keys();
      for (LayoutKey& key : keys)
        key.apply = [got](const CLayoutEntry& e) { got->push_back(e.GetKey() + std::to_string(e.GetReadCount())); };
      return keys;
    };
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t firstKey = text.find("\n#");
    ASSERT_NE(firstKey, std::string::npos);
    CLayoutReader::ReadText(text, file.name, recording(&plain));
    CLayoutReader::ReadText("\xEF\xBB\xBF" + text.substr(firstKey + 1), file.name, recording(&marked));
    EXPECT_FALSE(plain.empty());
    EXPECT_EQ(marked, plain);
  }
  EXPECT_EQ(onDisk, listed);
}

}  // namespace
