#include "base/script_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_game_folder.h"
#include "writers/pack_writer.h"

using VeskGameSDK4th::Base::CScriptReader;

namespace {

std::vector<std::vector<std::string>> Lines(const std::string& text, int n) {
  CScriptReader r;
  r.OpenMemory(text.data(), static_cast<std::uint32_t>(text.size()));
  std::vector<std::vector<std::string>> out;
  std::vector<std::string> fields(n);
  while (r.ReadLine(fields.data(), n)) out.push_back(fields);
  return out;
}

std::vector<std::string> RawLines(const std::string& text) {
  CScriptReader r;
  r.OpenMemory(text.data(), static_cast<std::uint32_t>(text.size()));
  std::vector<std::string> out;
  std::string line;
  while (r.ReadRawLine(line)) out.push_back(line);
  return out;
}

using Fields = std::vector<std::vector<std::string>>;

}  // namespace

TEST(ScriptReader, CutsCleanedLinesIntoFields) {
  struct Case {
    const char* text;
    int n;
    Fields want;
  };
  const Case cases[] = {
      {"key value\n", 2, {{"key", "value"}}},
      {"key value", 2, {{"key", "value"}}},
      {"a,,b\n", 3, {{"a", "", "b"}}},
      {"a   b\n", 3, {{"a", "b", ""}}},
      {"a\t \tb , c\n", 5, {{"a", "b", "", "", "c"}}},  // a comma between blanks: two empty fields
      {" lead\n", 2, {{"lead", ""}}},
      {"\tlead\n", 2, {{"", "lead"}}},
      {"k v // note\n// only\n   \n \t // c\n\n", 2, {{"k", "v"}}},
      {"a/b c/\n", 2, {{"a/b", "c/"}}},
      {"a\rb c\r\r\n", 2, {{"ab", "c"}}},
      {"one two three\n", 2, {{"one", "two"}}},
      {"WindowTitle My Game\n", 2, {{"WindowTitle", "My"}}},
      {"key=value\n", 2, {{"key=value", ""}}},
      // A trail byte that looks like '\' or '/' ends no field, starts no comment.
      {"\x95\x5C\x95/ x\n", 2, {{"\x95\x5C\x95/", "x"}}},
      {"\x81/\x81/ y\n", 2, {{"\x81/\x81/", "y"}}},
      // A UTF-8 byte-order mark at the top is no part of the first key; later
      // in the text those bytes are text like any other.
      {"\xEF\xBB\xBFkey value\n", 2, {{"key", "value"}}},
      {"\xEF\xBB\xBF", 2, {}},
      {"a\n\xEF\xBB\xBF" "b\n", 1, {{"a"}, {"\xEF\xBB\xBF" "b"}}},
      {"\xEF\xBB" "a\n", 1, {{"\xEF\xBB" "a"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.text, c.n), c.want) << c.text;
}

TEST(ScriptReader, RawLinesKeepEverythingButLineEnds) {
  EXPECT_EQ(RawLines("line\n"), (std::vector<std::string>{"line", ""}));
  EXPECT_EQ(RawLines("line"), (std::vector<std::string>{"line"}));
  EXPECT_EQ(RawLines("  // c\r\n\tx"), (std::vector<std::string>{"  // c", "\tx"}));
  EXPECT_EQ(RawLines(""), (std::vector<std::string>{""}));
  EXPECT_EQ(RawLines("\xEF\xBB\xBFx\ny"), (std::vector<std::string>{"x", "y"}));
}

TEST(ScriptReader, ALeadByteNeverSwallowsALineEnd) {
  // A lone lead byte at the end of a line stays a byte of its own; the next
  // line is still a line of its own.
  EXPECT_EQ(RawLines("a\x82\nb\x82\r\nc\x82"), (std::vector<std::string>{"a\x82", "b\x82", "c\x82"}));
  EXPECT_EQ(Lines("k\x82\nv w\n", 2), (Fields{{"k\x82", ""}, {"v", "w"}}));
}

TEST(ScriptReader, OpensFilesThroughTheFileLayer) {
  vesk_test::TempGameFolder game;
  VeskGameSDK4th::Base::File::CFolderPackWriter writer;
  ASSERT_TRUE(writer.Add("list.txt", "a 1\nb 2\n"));
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(writer.Build(&bytes));
  game.WriteBytes("cfg.pak", bytes);
  CScriptReader r;
  EXPECT_FALSE(r.Open("cfg\\missing.txt"));
  std::string f[2];
  EXPECT_FALSE(r.ReadLine(f, 2));
  ASSERT_TRUE(r.Open("CFG\\LIST.TXT"));
  ASSERT_TRUE(r.ReadLine(f, 2));
  ASSERT_TRUE(r.ReadLine(f, 2));
  EXPECT_EQ(f[0] + f[1], "b2");
  EXPECT_EQ(r.GetLineCount(), 2);
  EXPECT_FALSE(r.ReadLine(f, 2));
  EXPECT_FALSE(r.Open("nope"));  // a failed open keeps the reader as it was
  EXPECT_EQ(r.GetLineCount(), 2);
}

// Line numbers count every line of the file, skipped ones too, so that a
// message names the line a maker sees in an editor.
TEST(ScriptReader, LineNumbersCountSkippedLines) {
  const std::string text = "first\r\n\n// comment\n   \n\x83\n\nsecond // tail\nthird";
  CScriptReader r;
  EXPECT_EQ(r.GetLineNumber(), 0);
  r.OpenMemory(text.data(), static_cast<std::uint32_t>(text.size()));
  std::string field;
  std::vector<int> numbers;
  while (r.ReadLine(&field, 1)) numbers.push_back(r.GetLineNumber());
  EXPECT_EQ(numbers, (std::vector<int>{1, 5, 7, 8}));
  r.OpenMemory(text.data(), static_cast<std::uint32_t>(text.size()));
  EXPECT_EQ(r.GetLineNumber(), 0);
  std::string line;
  ASSERT_TRUE(r.ReadRawLine(line));
  ASSERT_TRUE(r.ReadRawLine(line));
  EXPECT_EQ(r.GetLineNumber(), 2);
}
