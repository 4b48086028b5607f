/*
 * Checks the talkc compiler from outside, as a program, and the demo scripts through the compiler
 * library linked into this test. The program tests write a source, compile it and look at the
 * messages, at the output file and at the text that --dump makes of it. They also pin down which
 * existing files may be replaced, and that a refused run leaves them as they were. The last test
 * rewrites each demo script with arguments by position and requires the same compiled bytes from
 * both forms.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "talk/commands/talk_command_table.h"
#include "talk/talk_script_compiler.h"
#include "writers/talk_script_writer.h"
#include "writers/temp_folder.h"

namespace fs = std::filesystem;
using namespace VeskGameSDK4th::GameLibrary;

namespace {

// Reads in binary so that compiled scripts can be compared byte for byte. A file that cannot be
// opened gives an empty string.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Unlike a program run inside its folder, talkc gets full paths from Path(). Messages repeat the
// path as it was given, so the expected texts are built with Path() as well.
class TalkcTest : public ::testing::Test {
 protected:
  void Put(const std::string& name, const std::string& text) {
    std::ofstream(dir_.path() + "/" + name, std::ios::binary) << text;
  }
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }
  vesk_test::ProgramResult Talkc(std::vector<std::string> args) {
    args.insert(args.begin(), TALKC_PROGRAM);
    return vesk_test::RunProgram(args, {});
  }
  vesk_test::TempFolder dir_;
};

TEST_F(TalkcTest, CommandsListsEveryCommandWithItsArguments) {
  for (const char* option : {"--help", "--commands"}) {
    SCOPED_TRACE(option);
    const auto r = Talkc({option});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Goes through the table itself, so a command added there is checked without a change here.
    // The space before the name keeps it from matching the tail of a longer one.
    for (const TalkCommandInfo& info : kTalkCommandTable)
      EXPECT_NE(r.out.find(std::string(" ") + info.name), std::string::npos) << info.name;
    EXPECT_NE(r.out.find(" ShowMsg speaker=\"...\" text=\"...\" voice=\"...\" voiceVolume=N voicePan=N\n"),
              std::string::npos)
        << r.out;
  }
}

TEST_F(TalkcTest, AMisspeltNameIsRefusedWithItsLineAndNoOutput) {
  Put("a.txt", "Wait time=5\n\nPlayBGM chanel=0 file=\"bgm\\\\a.ogg\"\n");
  Put("old.scr", "kept");
  const auto r = Talkc({Path("a.txt"), Path("a.scr")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(Path("a.txt") + ":3: PlayBGM takes no argument \"chanel\""), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Path("a.scr")));
  EXPECT_EQ(Talkc({Path("a.txt"), Path("old.scr")}).exit_code, 1);
  EXPECT_EQ(ReadText(Path("old.scr")), "kept");
}

TEST_F(TalkcTest, NeverWritesOverItsSourceOrAFileThatIsNoCompiledScript) {
  const std::string source = "Wait time=5\n";
  Put("a.txt", source);
  Put("picture.bmp", "BM not a script");
  fs::create_symlink(Path("a.txt"), Path("link.scr"));
  // A hard link is a second name of equal standing, and resolving paths does not reveal it; only
  // the identity of the file does. This case runs with --force to show that the option does not
  // lift the ban on writing over the source.
  fs::create_hard_link(Path("a.txt"), Path("hard.scr"));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {"the same name", {Path("a.txt"), Path("a.txt")}, "is the source"},
      {"the same file by a symbolic link", {Path("a.txt"), Path("link.scr")}, "is the source"},
      {"the same file by a hard link, forced", {"--force", Path("a.txt"), Path("hard.scr")}, "is the source"},
      {"another kind of file", {Path("a.txt"), Path("picture.bmp")}, "is not a compiled talk script (use --force"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = Talkc(c.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Read only after all cases, since a write through either link would have changed this file too.
  EXPECT_EQ(ReadText(Path("a.txt")), source);
  EXPECT_EQ(ReadText(Path("picture.bmp")), "BM not a script");

  // A compiled script is replaced by its new compilation; anything else only when forced.
  ASSERT_EQ(Talkc({Path("a.txt"), Path("a.scr")}).exit_code, 0);
  Put("a.txt", "Wait time=6\n");
  // No --force here: the file in the way is the compiled script of the run before, which may be
  // replaced.
  ASSERT_EQ(Talkc({Path("a.txt"), Path("a.scr")}).exit_code, 0);
  EXPECT_NE(Talkc({"--dump", Path("a.scr")}).out.find("time=6"), std::string::npos);
  const auto forced = Talkc({"--force", Path("a.txt"), Path("picture.bmp")});
  EXPECT_EQ(forced.exit_code, 0) << forced.err;
  // Both files come from the same source, so they must be equal, and nothing of the picture may
  // remain.
  EXPECT_EQ(ReadText(Path("picture.bmp")), ReadText(Path("a.scr")));
}

TEST_F(TalkcTest, DumpWritesNamesAndCompilesBack) {
  // The label after the byte order mark becomes the Comment command with id 1. A jump to *top is
  // written as next=2, the command after the label. PlayBGM does not read i7, yet the value is
  // kept and dumped, so that nothing is lost on the way back. The arguments come out in a fixed
  // order, whatever order the source had.
  Put("a.txt", "\xEF\xBB\xBF*top\nPlayBGM volume=80 channel=1 file=\"b.ogg\" i7=3\nWait time=500 next=*top\n");
  auto r = Talkc({Path("a.txt"), Path("a.scr")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find(":2: warning: PlayBGM does not read i7"), std::string::npos) << r.err;
  r = Talkc({"--dump", Path("a.scr")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Comment id=1 next=2\n"
            "PlayBGM id=2 channel=1 file=\"b.ogg\" volume=80 i7=3 next=3\n"
            "Wait id=3 time=500 next=2\n");
  // The dump carries ids and jumps as numbers and has no label, but compiling it must give the
  // same bytes as the first source.
  Put("b.txt", r.out);
  ASSERT_EQ(Talkc({Path("b.txt"), Path("b.scr")}).exit_code, 0);
  EXPECT_EQ(ReadText(Path("b.scr")), ReadText(Path("a.scr")));
}

// Values the engine makes nothing of, and sources that are no sources: a
// warning at the file and line (the script is still written), or a refusal
// that says what the file is.
TEST_F(TalkcTest, ValuesOutOfRangeAndSourcesThatAreNoSourcesAreSaid) {
  struct Case {
    const char* what;
    std::string text;
    std::string warning;
  };
  const Case cases[] = {
      {"a volume", "Wait time=5\nPlayBGM channel=0 file=\"b.ogg\" volume=300\n",
       ":2: warning: PlayBGM volume=300 is outside volume's range 0..100\n"},
      {"a channel", "\nStopSE channel=-7 fadeOut=0\n",
       ":2: warning: StopSE channel=-7 is outside channel's range 0..29\n"},
      {"a voice channel", "PlayVoice channel=29 file=\"v.ogg\"\n",
       ":1: warning: PlayVoice channel=29 is outside channel's range 0..28\n"},
      {"a pan by position", "SetSEPan i1=101\n", ":1: warning: SetSEPan i1=101 is outside pan's range -100..100\n"},
      {"an empty source", "",
       ":1: warning: the source holds no command; the compiled script ends as soon as it starts\n"},
      {"only comments", "// later\n\n", ":3: warning: the source holds no command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("a.txt", c.text);
    // Without this, the script of the case before would satisfy the check that this run wrote one.
    fs::remove(Path("a.scr"));
    const auto r = Talkc({Path("a.txt"), Path("a.scr")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.rfind(Path("a.txt") + c.warning, 0), 0u) << r.err;
    // With the prefix test above, this makes the expected warning the only line on stderr.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(fs::exists(Path("a.scr")));
  }
  // The edges of each range are no mistake.
  Put("a.txt", "PlayBGM channel=29 volume=0 pan=-100\nPlayVoice channel=28 volume=100 pan=100\n");
  auto r = Talkc({Path("a.txt"), Path("a.scr")});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  // A compiled script given as the source.
  r = Talkc({Path("a.scr"), Path("b.scr")});
  // The input is the a.scr just compiled from the edge values, so this is a real compiled script
  // and not a broken text.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "talkc: " + Path("a.scr") + " is a compiled talk script, not a source; talkc --dump " +
                       Path("a.scr") + " prints its text\n");
  EXPECT_FALSE(fs::exists(Path("b.scr")));
}

// The line with every named argument written by its position instead;
// counts the fields the line wrote by position already.
std::string Positional(const std::string& line, int* byPosition) {
  std::string out;
  // Stays null until the first word of the line has been looked up; later words are searched among
  // the arguments of that command.
  const TalkCommandInfo* info = nullptr;
  std::size_t i = 0;
  bool first = true;
  while (i < line.size()) {
    const char c = line[i];
    // Strings are taken before the test for "//", so slashes inside quotes do not end the line. A
    // backslash skips two characters, which keeps an escaped quote from closing the string. If the
    // quote is never closed, substr() stops at the end of the line and the loop ends.
    if (c == '"') {  // copy a string whole
      std::size_t end = i + 1;
      while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
      out += line.substr(i, end + 1 - i);
      i = end + 1;
    } else if (line.compare(i, 2, "//") == 0) {
      // A comment is dropped, but the caller still adds the newline, so line numbers in errors
      // stay those of the original.
      break;
    } else if (std::isalnum(static_cast<unsigned char>(c))) {
      std::size_t end = i;
      while (end < line.size() && std::isalnum(static_cast<unsigned char>(line[end]))) ++end;
      const std::string word = line.substr(i, end - i);
      // Comes before info is set, so the command's own name is never taken for an argument. Only a
      // word directly followed by '=' is looked up; values such as numbers are copied as they are.
      const TalkArgInfo* arg = info != nullptr && end < line.size() && line[end] == '=' ? FindTalkArg(*info, word)
                                                                                         : nullptr;
      if (first) info = FindTalkCommand(word);
      if (!first && end < line.size() && line[end] == '=' && word.size() > 1 &&
          std::string("isb").find(word[0]) != std::string::npos &&
          word.find_first_not_of("0123456789", 1) == std::string::npos)
        ++*byPosition;
      first = false;
      // An integer argument with index 3, for example, becomes "i3", and strings and booleans get
      // "s" and "b" in the same way. Words that are not found, among them the command itself, go
      // through unchanged.
      if (arg != nullptr)
        out += (arg->type == TalkArgType::kInt ? "i" : arg->type == TalkArgType::kStr ? "s" : "b") +
               std::to_string(arg->index);
      else
        out += word;
      i = end;
    } else {
      // Spaces, '=', minus signs and the '*' of labels are kept, so only names change.
      out += c;
      ++i;
    }
  }
  return out;
}

TEST(TalkcDemo, DemoScriptsUseNamesAndCompileAsTheirPositionalForm) {
  int named = 0;
  int byPosition = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(VESK_DEMO_DIR) / "scr")) {
    if (entry.path().extension() != ".txt") continue;
    SCOPED_TRACE(entry.path().string());
    const std::string text = ReadText(entry.path());
    std::string positional;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      // A last line without a newline ends at the end of the text. Setting start to end + 1 then
      // ends the loop.
      if (end == std::string::npos) end = text.size();
      positional += Positional(text.substr(start, end - start), &byPosition) + "\n";
      start = end + 1;
    }
    std::vector<TALK_COMMAND> a, b;
    std::string error;
    std::vector<std::string> warnings;
    // The script as written must compile without a single warning, so each value in the demo also
    // has to lie within its range.
    ASSERT_TRUE(CompileTalkScript(text, &a, &error, &warnings)) << error;
    EXPECT_EQ(warnings.size(), 0u);
    ASSERT_TRUE(CompileTalkScript(positional, &b, &error)) << error << "\n" << positional;
    // Compares the written form of both lists, which is what the engine would load, rather than
    // the commands field by field.
    EXPECT_EQ(WriteTalkScript(a), WriteTalkScript(b)) << positional;
    if (positional != text) ++named;
  }
  // Added up over all demo scripts: they serve as examples, and a single argument by position in
  // any of them fails here.
  EXPECT_EQ(byPosition, 0);
  EXPECT_GT(named, 0);  // the rewrite had names to rewrite
}

}  // namespace
