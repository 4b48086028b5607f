/*
 * Runs the sq program on scripts written to a temporary folder and checks its output, its messages
 * and its exit status. Status 0 is a script that ran, 1 an error in compiling or running it, and 2
 * a script or include that could not be read. Scripts outside a scene folder are plain ones. Those
 * named as scene/t.txt from the folder above go through includes, comment removal and Shift-JIS
 * reading first, and their errors must still point at the file and line as written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_program.h"
#include "writers/temp_folder.h"

using vesk_test::RunProgram;

namespace {

class SqTest : public ::testing::Test {
 protected:
  // Returns the full path so that a call can stand directly in the argument list. It creates no
  // folders, so a test that writes below scene/ has to make that folder first.
  std::string Script(const std::string& name, const std::string& text) {
    const std::string path = dir_.File(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  vesk_test::TempFolder dir_;
};

TEST_F(SqTest, PrintsToStdoutAndSkipsAByteOrderMark) {
  // The three bytes in front are the UTF-8 byte order mark. Left in, they would reach the compiler
  // as part of the script's first word.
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
  // Cutting off the folder and one separator leaves "bad.nut", the form in which the message names
  // the script. A call of rfind() with position 0 can match only at the very start, so this is a
  // test for a prefix.
  EXPECT_EQ(compile.err.rfind(dir_.File("bad.nut").substr(dir_.path().size() + 1) + ":2: expected ')'\n", 0), 0u)
      << compile.err;
  // The print comes before the throw, so its text must still arrive on stdout although the script
  // fails.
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
  // The addition is done after the inner call returns, so this is no tail call and every level
  // keeps its frame until the stack is full.
  auto r = RunProgram({SQ_PROGRAM, Script("deep.nut", "function f(n) { return 1 + f(n + 1); }\nf(0);\n")}, slow);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("[stack overflow]"), std::string::npos) << r.err.substr(0, 300);
  std::size_t frames = 0;
  // The step past each match keeps find() from returning the same one again. However deep the
  // stack was, only 40 frames may be printed, with a line for the number left out.
  for (std::size_t at = 0; (at = r.err.find("*FUNCTION", at)) != std::string::npos; ++at) ++frames;
  EXPECT_EQ(frames, 40u);
  EXPECT_NE(r.err.find(" frames left out ..."), std::string::npos);
  // The outermost frame (the script's main body) is among those shown.
  EXPECT_NE(r.err.find("*FUNCTION [main()]"), std::string::npos) << r.err.substr(r.err.size() > 600 ? r.err.size() - 600 : 0);
}

// Run from the game folder, a scene script reads as the game reads it: its
// includes beside it, comments (also "//" inside a string) gone, errors at
// the file and line as written.
TEST_F(SqTest, ReadsAsTheEngineAndNamesTheFileAndLineAsWritten) {
  std::filesystem::create_directories(dir_.File("scene"));
  // The block comment runs over a line end. Its newline has to survive the removal, or the lines
  // after it would be counted one too low.
  Script("scene/common.txt", "function Twice(x) {\n  return x * 2; /* a\n comment */\n}\n");
  struct Case {
    const char* what;
    std::string text;
    int status;
    std::string out, err;
  };
  // The wrapped number is 3000000000 - 4294967296 = -1294967296. The "//" case leaves a string
  // without its closing quote, hence the complaint about a newline. So does the UTF-8 case: read
  // as Shift-JIS, its last byte 0x9E is the first half of a pair and takes the quote as the second
  // half.
  const Case cases[] = {
      {"an include beside the script", "#include \"common.txt\"\nprint(Twice(21) + \"\\n\");\n", 0, "42\n", ""},
      {"a run-time error in the included file",
       "// one\n#include \"common.txt\"\nprint(Twice(\"a\"));\n", 1, "",
       "scene\\common.txt:2: arith op * on between 'string' and 'integer'\n"},
      {"// inside a string starts a comment", "\nprint(\"http://x\");\n", 1, "", "scene\\t.txt:2: newline in a constant\n"},
      {"a missing include", "// one\n\n#include \"nothere.txt\"\n", 2, "",
       "scene\\t.txt:3: cannot include scene\\nothere.txt\n"},
      {"Japanese in a UTF-8 string", "\nprint(\"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\");\n", 1, "",
       "scene\\t.txt:2: newline in a constant (scene\\t.txt is saved as UTF-8, but scene scripts are read as "
       "Shift-JIS: save it as Shift-JIS)\n"},
      {"a number past the int range", "\nprint(3000000000);\n", 0, "-1294967296",
       "scene\\t.txt:2: warning: the number 3000000000 is past the int range (it wraps to -1294967296)\n"},
      {"the step limit", "/* first */\nwhile (true) {}\n", 1, "", "scene\\t.txt:2: step limit exceeded\n"},
  };
  vesk_test::ProgramOptions inGame;
  // The folder above scene/ plays the game folder. The script is passed with a forward slash,
  // while messages give the path with a backslash.
  inGame.working_folder = dir_.path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case writes over the same t.txt, so the expected messages can all name one file.
    Script("scene/t.txt", c.text);
    auto r = RunProgram({SQ_PROGRAM, "scene/t.txt"}, inGame);
    EXPECT_EQ(r.exit_code, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    // The one line first; the call stack follows a run-time error.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (c.status == 1) {
      EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    } else if (c.status == 2) {
      EXPECT_EQ(r.err, c.err);  // that one line only
    }
  }
}

// Under an error after an include, the call stack gives each frame's file
// and line as written, not the lines of the text with the include expanded.
TEST_F(SqTest, TheCallStackNamesEachFramesFileAndLineAsWritten) {
  std::filesystem::create_directories(dir_.File("scene"));
  Script("scene/common.txt", "// helpers\n\nfunction Twice(x) {\n  return x * 2;\n}\n");
  // The result goes through y on purpose: "return Twice(...)" would be a tail call, which can give
  // up the frame of Run() that the test looks for. The include puts five lines in the place of
  // one, so line numbers of the expanded text would be too high for Run() and main().
  Script("scene/t.txt",
         "// one\n#include \"common.txt\"\n\nfunction Run() {\n  local y = Twice(\"a\");\n  return y;\n}\nRun();\n");
  vesk_test::ProgramOptions inGame;
  inGame.working_folder = dir_.path();
  auto r = RunProgram({SQ_PROGRAM, "scene/t.txt"}, inGame);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.rfind("scene\\common.txt:4: arith op * on between 'string' and 'integer'\n", 0), 0u) << r.err;
  for (const char* frame : {"*FUNCTION [Twice()] scene\\common.txt line [4]\n",
                            "*FUNCTION [Run()] scene\\t.txt line [5]\n", "*FUNCTION [main()] scene\\t.txt line [8]\n"})
    EXPECT_NE(r.err.find(frame), std::string::npos) << frame << r.err;
}

TEST_F(SqTest, NativesListsEveryNativeWithItsTypes) {
  auto r = RunProgram({SQ_PROGRAM, "--natives"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The newline right after the bracket matters for Suspend and JumpScene: it shows that a native
  // without a result is listed with no "->" part.
  for (const char* line : {"Suspend()\n", "LoadSprite(int, string, bool) -> bool\n", "GetSin(int) -> float\n",
                           "JumpScene(string, string, int)\n", "GetGlobalString(int) -> string\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST_F(SqTest, HelpSaysWhichLibraryScriptsSee) {
  auto r = RunProgram({SQ_PROGRAM, "--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("base library only"), std::string::npos) << r.out;
}

}  // namespace
