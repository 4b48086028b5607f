#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/run_program.h"
#include "writers/temp_folder.h"

using vesk_test::RunProgram;

namespace {

class SqTest : public ::testing::Test {
 protected:
  std::string Script(const std::string& name, const std::string& text) {
    const std::string path = dir_.File(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  vesk_test::TempFolder dir_;
};

TEST_F(SqTest, PrintsToStdoutAndSkipsAByteOrderMark) {
  auto r = RunProgram({SQ_PROGRAM, Script("bom.nut", "\xEF\xBB\xBFprint(\"a\" + 1 + \"\\n\");")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "a1\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(SqTest, UnreadableScriptsAreErrorsWithStatusTwo) {
  struct Case {
    const char* what;
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {"a folder", dir_.path(), "is a folder"},
      {"a missing file", dir_.File("missing.nut"), "cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = RunProgram({SQ_PROGRAM, c.path});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(SqTest, ErrorsGoToStderr) {
  auto compile = RunProgram({SQ_PROGRAM, Script("bad.nut", "print(\"x\"\n")});
  EXPECT_EQ(compile.exit_code, 1);
  EXPECT_EQ(compile.out, "");
  EXPECT_NE(compile.err.find("error"), std::string::npos);
  auto runtime = RunProgram({SQ_PROGRAM, Script("throw.nut", "print(\"before\\n\"); throw \"broken\";")});
  EXPECT_EQ(runtime.exit_code, 1);
  EXPECT_EQ(runtime.out, "before\n");
  EXPECT_NE(runtime.err.find("AN ERROR HAS OCCURED [broken]"), std::string::npos) << runtime.err;
  EXPECT_NE(runtime.err.find("CALLSTACK"), std::string::npos);
}

TEST_F(SqTest, StackOverflowShowsBothEndsOfTheCallStack) {
  // A quarter of a million frames: slow in checked builds, so a long limit.
  vesk_test::ProgramOptions slow;
  slow.time_limit_ms = 300000;
  auto r = RunProgram({SQ_PROGRAM, Script("deep.nut", "function f(n) { return 1 + f(n + 1); }\nf(0);\n")}, slow);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("[stack overflow]"), std::string::npos) << r.err.substr(0, 300);
  std::size_t frames = 0;
  for (std::size_t at = 0; (at = r.err.find("*FUNCTION", at)) != std::string::npos; ++at) ++frames;
  EXPECT_EQ(frames, 40u);
  EXPECT_NE(r.err.find(" frames left out ..."), std::string::npos);
  // The outermost frame (the script's main body) is among those shown.
  EXPECT_NE(r.err.find("*FUNCTION [main()]"), std::string::npos) << r.err.substr(r.err.size() > 600 ? r.err.size() - 600 : 0);
}

TEST_F(SqTest, HelpSaysWhichLibraryScriptsSee) {
  auto r = RunProgram({SQ_PROGRAM, "--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("base library only"), std::string::npos) << r.out;
}

}  // namespace
