/*
 * Checks the reader that joins a script and its includes into one text to compile, and the search
 * for decimal literals too large for an int. Reads take their bytes from a lambda that serves text
 * from memory, except in the archive test, which omits it and reads a temporary folder and a pack.
 * The include list filled by a read shows which files were taken and in what order. A line map can
 * be filled by the same read and is then asked where a position in the output came from.
 */
#include "gamebase/script_file_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_game_folder.h"
#include "support/trace_capture.h"
#include "writers/pack_writer.h"

namespace {

using VeskGameSDK4th::GameBase::DescribeNumberPastRange;
using VeskGameSDK4th::GameBase::FindNumbersPastIntRange;
using VeskGameSDK4th::GameBase::ReadScriptFile;
using VeskGameSDK4th::GameBase::ScriptIncludeList;
using Files = std::map<std::string, std::string>;

// Reads "main.nut" (or the first name) from an in-memory set of files.
bool Preprocess(const Files& files, std::string* out, ScriptIncludeList* included = nullptr,
                const std::string& name = "main.nut") {
  ScriptIncludeList local;
  // The key arrives already resolved, with backslashes and without dot parts, so the map must use
  // that spelling: s/./main.nut is looked up as s\main.nut. Returning false for an unknown key
  // makes the whole read fail.
  auto source = [&](const std::string& key, std::string* bytes) {
    auto it = files.find(key);
    if (it == files.end()) return false;
    *bytes = it->second;
    return true;
  };
  out->clear();
  // Without a list from the caller, each call starts from an empty one, so a file taken in by an
  // earlier case does not count as already included here.
  return ReadScriptFile(name, included ? included : &local, out, source);
}

// The trace text is compared only when expected is null; a case that succeeds leaves it empty and
// its messages unchecked.
struct Case {
  const char* what;
  Files files;
  const char* expected;  // nullptr: the read fails
  const char* trace = "";
};

TEST(ScriptFileReader, RemovesCommentsAndExpandsIncludes) {
  // One byte after the closing quote goes with the directive, usually the line feed: in #include
  // "a.nut"XY the X is lost and the result is AY. Bytes 81 2F form one two-byte character, so 81
  // 2F 2F leaves a single slash and starts no comment.
  const Case cases[] = {
      {"plain bytes pass", {{"main.nut", "a = 1;\r\nb = \"x\";"}}, "a = 1;\r\nb = \"x\";"},
      {"included twice directly", {{"main.nut", "#include \"a.nut\"\n#include \"a.nut\"\nM"}, {"a.nut", "A"}}, "AM"},
      {"included twice through another",
       {{"main.nut", "#include \"a.nut\"\n#include \"b.nut\"\nM"}, {"a.nut", "A"}, {"b.nut", "#include \"a.nut\"\nB"}},
       "ABM"},
      {"includes itself", {{"main.nut", "#include \"main.nut\"\nM"}}, "M"},
      {"same file under another spelling",
       {{"main.nut", "#include \"a.nut\"\n#include \"./x/../a.nut\"\n#include <a.nut>\nM"}, {"a.nut", "A"}},
       "AM"},
      {"angle brackets", {{"main.nut", "#include <a.nut>\nM"}, {"a.nut", "A"}}, "AM"},
      {"unclosed include name runs to the end", {{"main.nut", "M#include \"a.nut"}, {"a.nut", "A"}}, "MA"},
      {"directive and the byte after it go", {{"main.nut", "#include \"a.nut\"XY"}, {"a.nut", "A"}}, "AY"},
      {"line comment keeps its line feed", {{"main.nut", "x = 1 // one\ny = 2;// end"}}, "x = 1 \ny = 2;"},
      {"comment-only lines keep the numbering", {{"main.nut", "// a\n//b\r\nc"}}, "\n\nc"},
      {"two slashes inside a string start a comment", {{"main.nut", "s = \"a//b\";\nt"}}, "s = \"a\nt"},
      {"block comment", {{"main.nut", "a/* x\n y */b"}}, "ab"},
      {"unclosed block comment runs to the end", {{"main.nut", "a/* b\nc"}}, "a"},
      {"trail byte 0x2F then slash starts no comment", {{"main.nut", "\x81\x2F/x\n"}}, "\x81\x2F/x\n"},
      {"lead byte ending a line comment", {{"main.nut", "a//\x81\nb\nc"}}, "a\nb\nc"},
      {"lead byte ending a comment keeps the next statement",
       {{"main.nut", "local a = 1; // \x82\nlocal b = 2;\nprint(b);\n"}},
       "local a = 1; \nlocal b = 2;\nprint(b);\n"},
      {"comment ending in a UTF-8 character", {{"main.nut", "// \xe3\x81\x82\nprint(\"after\");\n"}},
       "\nprint(\"after\");\n"},
      {"lead byte before a line feed is one byte", {{"main.nut", "a\x82\nb"}}, "a\x82\nb"},
      {"lone hash goes, its line stays", {{"main.nut", "#define X\nY"}}, "define X\nY"},
      {"too short for an include", {{"main.nut", "x#include"}}, "xinclude"},
      {"lead byte as the last byte is dropped", {{"main.nut", "ab\x82"}}, "ab"},
      {"lead byte before the last byte", {{"main.nut", "ab\x82\x40"}}, "ab\x82\x40"},
      {"empty file", {{"main.nut", ""}}, ""},
      {"missing include", {{"main.nut", "#include \"none.nut\"\n"}}, nullptr, "cannot read <none.nut>"},
      {"include without a name", {{"main.nut", "#include  a.nut\n"}}, nullptr, "without a file name"},
      {"network name", {{"main.nut", "#include \"\\\\\\\\host\\\\x.nut\"\n"}}, nullptr, "absolute name refused"},
      {"drive name", {{"main.nut", "#include \"C:\\\\x.nut\"\n"}}, nullptr, "absolute name refused"},
      {"leading slash", {{"main.nut", "#include \"/etc/passwd\"\n"}}, nullptr, "absolute name refused"},
      {"leading backslash", {{"main.nut", "#include \"\\\\x.nut\"\n"}}, nullptr, "absolute name refused"},
      {"climbs out", {{"main.nut", "#include \"..\\\\x.nut\"\n"}}, nullptr, "outside the game folder"},
      {"climbs out and back", {{"main.nut", "#include \"a/../../g/x.nut\"\n"}}, nullptr, "outside the game folder"},
      {"empty include name", {{"main.nut", "#include \"\"\n"}}, nullptr, "empty file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case, so the message looked for below has to come from this case's read.
    vesk_test::TraceCapture trace;
    std::string out;
    const bool ok = Preprocess(c.files, &out);
    if (c.expected) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(out, c.expected);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_TRUE(trace.Contains(c.trace));
    }
  }
}

TEST(ScriptFileReader, RelativeIncludesStartInTheIncludingFilesFolder) {
  // Each name is resolved from the folder of the file holding the directive. From s\t\b.nut, a.nut
  // means s\t\a.nut and gives TA, while ../a.nut means s\a.nut, which main.nut already took in, so
  // it adds nothing before the B.
  const Files files = {{"s\\main.nut", "#include \"a.nut\"\n#include \"..\\a.nut\"\n#include \"t\\b.nut\"\n"},
                       {"s\\a.nut", "SA "},
                       {"a.nut", "RA "},
                       {"s\\t\\b.nut", "#include \"a.nut\"\n#include \"../a.nut\"\nB"},
                       {"s\\t\\a.nut", "TA "}};
  std::string out;
  ScriptIncludeList included;
  ASSERT_TRUE(Preprocess(files, &out, &included, "s/./main.nut"));
  EXPECT_EQ(out, "SA RA TA B");
  // A file is listed before the files it includes, which is why s\t\b.nut precedes s\t\a.nut
  // although the latter's text comes out first.
  EXPECT_EQ(included, (ScriptIncludeList{"s\\main.nut", "s\\a.nut", "a.nut", "s\\t\\b.nut", "s\\t\\a.nut"}));
}

TEST(ScriptFileReader, TopLevelNameMustLieInTheGameFolder) {
  vesk_test::TraceCapture trace;
  std::string out;
  for (const char* name : {"/etc/passwd", "..\\x.nut", "c:x.nut", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Preprocess({{"x.nut", "X"}}, &out, nullptr, name));
  }
}

// Restores the current folder.
class ChangeFolder {
 public:
  // The old folder is saved in the initializer list, before the body changes it.
  explicit ChangeFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ChangeFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

TEST(ScriptFileReader, ReadsThroughTheFileLayerAndArchives) {
  vesk_test::TempGameFolder game;
  game.Write("scripts/main.nut", "#include \"lib.nut\"\n#include \"..\\pk\\sub\\b.nut\"\nMAIN");
  game.Write("scripts/lib.nut", "LIB ");
  // Decoys in the current folder, which must not be read.
  game.Write("elsewhere/lib.nut", "WRONG ");
  game.Write("elsewhere/c.nut", "WRONG ");
  // The pack is written as pk.pak in the game folder and its entries are reached under pk\, so
  // sub\b.nut is included as pk\sub\b.nut. Its own include of c.nut is then resolved inside the
  // pack.
  VeskGameSDK4th::Base::File::CFolderPackWriter writer;
  ASSERT_TRUE(writer.Add("sub\\b.nut", "#include \"c.nut\"\nB "));
  ASSERT_TRUE(writer.Add("sub\\c.nut", "C "));
  std::vector<std::uint8_t> pack;
  ASSERT_TRUE(writer.Build(&pack));
  game.WriteBytes("pk.pak", pack);

  // Declared after the game folder object, so it is destroyed first and the process has left the
  // folder before that object goes.
  ChangeFolder cd(game.Native("elsewhere"));
  ScriptIncludeList included;
  std::string out;
  // The folder was written in lower case, so this also needs a lookup that ignores case. The list
  // below keeps the spelling asked for, and lib.nut inherits it.
  ASSERT_TRUE(ReadScriptFile("SCRIPTS\\main.nut", &included, &out));
  EXPECT_EQ(out, "LIB C B MAIN");
  EXPECT_EQ(included,
            (ScriptIncludeList{"SCRIPTS\\main.nut", "SCRIPTS\\lib.nut", "pk\\sub\\b.nut", "pk\\sub\\c.nut"}));

  vesk_test::TraceCapture trace;
  included.clear();
  EXPECT_FALSE(ReadScriptFile("scripts\\none.nut", &included, &out));
  EXPECT_TRUE(trace.Contains("cannot read <scripts\\none.nut>"));
}

}  // namespace

namespace {

// Where each piece of the compiled text came from, through includes that
// start mid-line and block comments that join lines.
TEST(ScriptFileReader, TheLineMapGivesTheMakersFileAndLine) {
  // The doubled backslash in the directive counts as one separator. Since a.nut ends without a
  // line feed and the directive takes its own, x <- 1 lands on the output line of b <- 2; the
  // block comment then pulls y <- 2 up to it as well.
  const Files files = {
      {"main.nut", "// head\n#include \"sub\\\\a.nut\"\nx <- 1; /* two\nlines */ y <- 2;\nz <- 3;\n"},
      {"sub\\a.nut", "a <- 1;\n\nb <- 2;"},
  };
  auto source = [&](const std::string& key, std::string* bytes) {
    auto it = files.find(key);
    if (it == files.end()) return false;
    *bytes = it->second;
    return true;
  };
  ScriptIncludeList included;
  std::string out;
  VeskGameSDK4th::GameBase::ScriptLineMap map;
  ASSERT_TRUE(ReadScriptFile("main.nut", &included, &out, source, &map));
  // Output lines: "", "a <- 1;", "", "b <- 2;x <- 1;  y <- 2;", "z <- 3;".
  ASSERT_EQ(out, "\na <- 1;\n\nb <- 2;x <- 1;  y <- 2;\nz <- 3;\n");
  struct Where {
    int line, column;
    const char* key;
    int sourceLine;
  };
  const Where cases[] = {
      {1, 0, "main.nut", 1},  {2, 0, "sub\\a.nut", 1}, {2, 3, "sub\\a.nut", 1}, {4, 1, "sub\\a.nut", 3},
      {4, 8, "main.nut", 3},  {4, 17, "main.nut", 4}, {4, 0, "sub\\a.nut", 3},  {5, 0, "main.nut", 5},
  };
  for (const Where& w : cases) {
    VeskGameSDK4th::GameBase::ScriptLineMap::Origin origin;
    ASSERT_TRUE(map.Find(w.line, w.column, &origin)) << w.line << ":" << w.column;
    EXPECT_EQ(origin.key, w.key) << w.line << ":" << w.column;
    EXPECT_EQ(origin.line, w.sourceLine) << w.line << ":" << w.column;
  }
  VeskGameSDK4th::GameBase::ScriptLineMap::Origin origin;
  EXPECT_FALSE(map.Find(0, 0, &origin));
  EXPECT_FALSE(map.Find(7, 0, &origin));
}

// A lead byte before a line feed ends its line there, in code and in comments
// alike, so the lines after it keep their numbers.
TEST(ScriptFileReader, ALeadByteBeforeALineFeedKeepsTheLineNumbers) {
  // Six source lines, with the lead byte 82 before a line feed in a string, a comment and code.
  // Were it paired with the line feed, the comment would swallow x <- 1 and later lines would
  // shift.
  const std::string text = "s <- \"\x82\n\";\n// \xe3\x81\x82\nx <- 1;\nbad(\x82\n);\n";
  auto source = [&](const std::string&, std::string* bytes) {
    *bytes = text;
    return true;
  };
  ScriptIncludeList included;
  std::string out;
  VeskGameSDK4th::GameBase::ScriptLineMap map;
  ASSERT_TRUE(ReadScriptFile("main.nut", &included, &out, source, &map));
  // Nothing is included and no comment spans lines, so output line n has to come from source line
  // n.
  for (int line = 1; line <= 6; ++line) {
    VeskGameSDK4th::GameBase::ScriptLineMap::Origin origin;
    ASSERT_TRUE(map.Find(line, 0, &origin));
    EXPECT_EQ(origin.line, line);
  }
}

// Decimal numbers the language would wrap: found with their lines, and
// nothing else that merely looks like one.
TEST(ScriptFileReader, FindsTheDecimalNumbersPastTheIntRange) {
  struct Case {
    const char* text;
    std::vector<std::pair<int, std::string>> found;
  };
  // 2147483647 is the largest number accepted, but 2147483648 passes directly after a minus.
  // Digits are reported without their sign. The twenty-digit case exceeds even 64 bits, so it must
  // not be missed through overflow. In the last case 95 5C is one character, not an escape, so the
  // next quote closes the string and 7000000000 is code.
  const Case cases[] = {
      {"x = 3000000000;", {{1, "3000000000"}}},
      {"a(1,\n  2147483648);\nb(2147483647);", {{2, "2147483648"}}},
      {"x = -2147483648; y = - 2147483649;", {{1, "2147483649"}}},
      {"x = 99999999999999999999;", {{1, "99999999999999999999"}}},
      // Floats, hex, octal, names, strings (with escapes and two-byte
      // characters) and verbatim strings hold none.
      {"x = 3000000000.0 + 3e10 + 1.5e+20 + 0xFFFFFFFF + 0777 + a3000000000;", {}},
      {"s = \"3000000000 \\\" 4000000000\"; t = @\"5000000000\"\"6000000000\"; u = '9';", {}},
      {"s = \"\x95\\\"; x = 7000000000;", {{1, "7000000000"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::pair<int, std::string>> found;
    for (const auto& n : FindNumbersPastIntRange(c.text)) found.emplace_back(n.line, n.digits);
    EXPECT_EQ(found, c.found);
  }
  // The wrapped value is the number less 2 to the power 32: 3000000000 - 4294967296 = -1294967296.
  EXPECT_EQ(DescribeNumberPastRange({1, "3000000000"}),
            "the number 3000000000 is past the int range (it wraps to -1294967296)");
}

}  // namespace
