// Every scripts/<name>.nut runs in a fresh VM; its output must equal
// scripts/<name>.out (pointer text normalised to 0xPTR).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "script_runner.h"
#include "writers/read_file.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> ScriptNames() {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(fs::path(VESK_TEST_DATA_DIR) / "scripts"))
    if (e.path().extension() == ".nut") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class SquirrelConformance : public ::testing::TestWithParam<std::string> {};

TEST_P(SquirrelConformance, OutputMatches) {
  fs::path dir = fs::path(VESK_TEST_DATA_DIR) / "scripts";
  std::string src, expected;
  ASSERT_TRUE(vesk_test::ReadFile((dir / (GetParam() + ".nut")).string(), &src));
  ASSERT_TRUE(vesk_test::ReadFile((dir / (GetParam() + ".out")).string(), &expected));
  EXPECT_EQ(squirrel_test::RunScript(src, GetParam() + ".nut"), expected);
}

// The program built without the superinstructions names its run apart.
#ifdef VESK_SQ_NO_SUPERINSTRUCTIONS
#define VESK_SQ_SCRIPTS PlainScripts
#else
#define VESK_SQ_SCRIPTS Scripts
#endif
INSTANTIATE_TEST_SUITE_P(VESK_SQ_SCRIPTS, SquirrelConformance, ::testing::ValuesIn(ScriptNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
