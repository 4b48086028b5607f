/*
 * Compiles talk script text into commands and checks their ids, jumps, fields and error messages.
 * The round trip runs from text through commands, written bytes, loaded script and dumped text
 * back to bytes, so compiler, writer, loader and dumper have to agree on the fields the sample
 * sets.
 */
#include "talk/talk_script_compiler.h"

#include <gtest/gtest.h>

#include "writers/talk_script_writer.h"

namespace {

using namespace VeskGameSDK4th::GameLibrary;

// A raw string, so the backslashes reach the compiler as they stand and it has to resolve the
// escapes itself.
const char* kSource = R"(// a sample
*top
ShowMsg s0="名前" s1="一行目\n二行目" s2="a001" i0=100
Wait i0=1000 i2=1   // a comment "with quotes"
PlayBGM i0=0 s0="bgm\\b01.ogg" i1=80 next=*top
LoadBg id=9 i0=-5 i1=0x10 s0="x // not a comment \"q\"" b0=2 label="l" spareA=3 spareB=-4 s5="\x81\x40"
23 next=end
)";

TEST(TalkScriptCompiler, CompileLoadDumpCompileGivesTheSameBytes) {
  std::vector<TALK_COMMAND> commands;
  std::string error;
  ASSERT_TRUE(CompileTalkScript(kSource, &commands, &error)) << error;
  // Five commands from the source plus the start marker the compiler puts before them, which takes
  // id 1.
  ASSERT_EQ(commands.size(), 6u);
  EXPECT_EQ(commands[0].id, 1);
  EXPECT_EQ(commands[0].code, 0);
  EXPECT_EQ(commands[0].nextId, 2);
  EXPECT_EQ(commands[1].code, 5);
  EXPECT_EQ(commands[1].strings[0], "\x96\xbc\x91\x4f");  // Shift-JIS
  // The offset counts Shift-JIS bytes: three characters of two bytes each stand before the line
  // break.
  EXPECT_EQ(commands[1].strings[1].find('\n'), 6u);
  EXPECT_EQ(commands[3].strings[0], "bgm\\b01.ogg");
  EXPECT_EQ(commands[3].nextId, 2);  // *top
  EXPECT_EQ(commands[2].ints[2], 1);
  EXPECT_EQ(commands[4].id, 9);
  EXPECT_EQ(commands[4].ints[0], -5);
  EXPECT_EQ(commands[4].ints[1], 16);
  EXPECT_EQ(commands[4].strings[0], "x // not a comment \"q\"");
  EXPECT_EQ(commands[4].strings[5], "\x81\x40");
  EXPECT_EQ(commands[4].nextId, 5);  // the following command
  // The explicit id 9 does not move the automatic count: 1 to 4 are taken, so this command gets 5.
  EXPECT_EQ(commands[5].id, 5);
  EXPECT_EQ(commands[5].code, 23);
  EXPECT_EQ(commands[5].nextId, 0);

  const auto bytes = WriteTalkScript(commands);
  CScriptCommandControl control;
  ASSERT_TRUE(control.LoadFromMemory(bytes.data(), bytes.size(), "a.scr"));
  const std::string dumped = DumpTalkScript(control.GetCommands());
  std::vector<TALK_COMMAND> again;
  ASSERT_TRUE(CompileTalkScript(dumped, &again, &error)) << error << "\n" << dumped;
  EXPECT_EQ(WriteTalkScript(again), bytes) << dumped;
}

TEST(TalkScriptCompiler, ErrorsNameTheLine) {
  struct Case {
    const char* source;
    const char* error;
  };
  const Case cases[] = {
      {"Wait\nNoSuchCommand i0=1\n", "line 2: unknown command"},
      {"Wait i32=1\n", "line 1: field out of range"},
      {"Wait s32=\"a\"\n", "line 1: field out of range"},
      {"Wait b16=1\n", "line 1: field out of range"},
      {"Wait i0=99999999999\n", "line 1: bad number"},
      {"Wait id=5\nWait id=5\n", "line 2: duplicate id"},
      {"Wait next=*nowhere\n", "line 1: unknown label"},
      {"ShowMsg s0=\"\xF0\x9F\x98\x80\"\n", "line 1: a character Shift-JIS lacks"},
      {"ShowMsg s0=\"open\n", "line 1: unterminated string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    std::vector<TALK_COMMAND> commands;
    std::string error;
    EXPECT_FALSE(CompileTalkScript(c.source, &commands, &error));
    // rfind from position 0 matches only at the start, so a message may go on after the expected
    // words.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(TalkScriptCompiler, ExplicitStartMarker) {
  std::vector<TALK_COMMAND> commands;
  std::string error;
  // The Comment with id 1 serves as the start marker, so none is added; it stays second, and the
  // other two take ids 2 and 3.
  ASSERT_TRUE(CompileTalkScript("Wait\nComment id=1\nWait\n", &commands, &error)) << error;
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].id, 2);
  EXPECT_EQ(commands[1].id, 1);
  EXPECT_EQ(commands[2].id, 3);
}

}  // namespace
