/*
 * Checks the named memory block that the game shares with an external script tool, with
 * FakeScriptTool standing on the tool's side. A CommandLine is set before the helper is built on
 * the block's name, and Attach opens the exchange only if SCRIPT_TOOL_EXECUTE is among the
 * arguments. From then on the notifications write the script name and line id into the block, and
 * GetScriptName reads what the tool wrote. Destroying the helper clears the alive byte and, if it
 * was attached, sets both ended bytes.
 */
#include "talk/script_tool_helper.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fake_script_tool.h"

namespace {

using VeskGameSDK4th::GameLibrary::CScriptToolHelper;
using VeskGameSDK4th::GameLibrary::CScriptToolInterface;
using talk_test::CommandLine;
using talk_test::FakeScriptTool;

TEST(ScriptToolHelper, WithoutTheToolArgumentOnlyTheAliveByteIsSet) {
  FakeScriptTool tool;
  ASSERT_TRUE(tool.Ok());
  CommandLine line("game.exe other.scr");
  // The optional lets the test destroy the helper while the block is still open, so the bytes its
  // destructor leaves can be read.
  std::optional<CScriptToolHelper> helper(std::in_place, tool.Name());
  EXPECT_EQ(tool.Byte(CScriptToolInterface::kAliveOffset), 1);
  helper->Attach();
  EXPECT_FALSE(helper->IsAttached());
  helper->NotifyScriptToolPlayScript("scr\\a.scr");
  helper->NotifyScriptToolLine(7);
  EXPECT_EQ(tool.ScriptName(), "");
  EXPECT_EQ(tool.Line(), 0);
  EXPECT_EQ(tool.Byte(CScriptToolInterface::kAttachedOffset), 0);
  // Reading is shut off as well as writing: the tool's name is in the block, yet an unattached
  // helper returns an empty one.
  tool.WriteScriptName("from_tool.scr");
  EXPECT_EQ(helper->GetScriptName(), "");
  helper.reset();
  EXPECT_EQ(tool.Byte(CScriptToolInterface::kAliveOffset), 0);
  EXPECT_EQ(tool.Byte(CScriptToolInterface::kEndedOffset), 0);
  EXPECT_EQ(tool.Byte(CScriptToolInterface::kEndedOffset2), 0);
}

TEST(ScriptToolHelper, AttachedTheBlockFollowsThePlay) {
  FakeScriptTool tool;
  ASSERT_TRUE(tool.Ok());
  CommandLine line("game.exe SCRIPT_TOOL_EXECUTE a.scr b.scr");
  std::optional<CScriptToolHelper> helper(std::in_place, tool.Name());
  helper->Attach();
  ASSERT_TRUE(helper->IsAttached());
  EXPECT_EQ(tool.Byte(CScriptToolInterface::kAttachedOffset), 1);

  helper->NotifyScriptToolPlayScript("scr\\a.scr");
  EXPECT_EQ(tool.ScriptName(), "scr\\a.scr");
  helper->NotifyScriptToolLine(-2);
  EXPECT_EQ(tool.Line(), -2);
  helper->NotifyScriptToolLine(0x01020304);
  EXPECT_EQ(tool.Byte(CScriptToolInterface::kLineOffset), 0x04);  // little-endian
  EXPECT_EQ(tool.Line(), 0x01020304);

  tool.WriteScriptName("tool\\next.scr");
  EXPECT_EQ(helper->GetScriptName(), "tool\\next.scr");
  EXPECT_EQ(helper->GetScriptFileName(), "tool\\next.scr");
  // A name without a terminator is read within its field only.
  tool.WriteScriptName(std::string(300, 'n').substr(0, CScriptToolInterface::kScriptNameSize), false);
  EXPECT_EQ(helper->GetScriptName(), std::string(CScriptToolInterface::kScriptNameSize, 'n'));

  EXPECT_TRUE(CScriptToolHelper::HasCommandLineScript());
  EXPECT_TRUE(CScriptToolHelper::HasCommandLineScripts());
  // Index 0 is the first argument after SCRIPT_TOOL_EXECUTE. An index past the last script or
  // below zero gives an empty string.
  EXPECT_EQ(CScriptToolHelper::GetCommandLineScript(0), "a.scr");
  EXPECT_EQ(CScriptToolHelper::GetCommandLineScript(1), "b.scr");
  EXPECT_EQ(CScriptToolHelper::GetCommandLineScript(2), "");
  EXPECT_EQ(CScriptToolHelper::GetCommandLineScript(-1), "");

  helper.reset();
  EXPECT_EQ(tool.Byte(CScriptToolInterface::kEndedOffset), 1);
  EXPECT_EQ(tool.Byte(CScriptToolInterface::kEndedOffset2), 1);
  EXPECT_EQ(tool.Byte(CScriptToolInterface::kAliveOffset), 0);
}

TEST(ScriptToolHelper, ALongNameIsCutBeforeTheTerminator) {
  FakeScriptTool tool;
  ASSERT_TRUE(tool.Ok());
  CommandLine line("game.exe SCRIPT_TOOL_EXECUTE");
  CScriptToolHelper helper(tool.Name());
  helper.Attach();
  ASSERT_TRUE(helper.IsAttached());
  EXPECT_FALSE(CScriptToolHelper::HasCommandLineScript());

  struct Case {
    std::string name;
    std::string stored;
  };
  const std::string pair = "\x82\xA0";  // one two-byte character
  // The field holds 260 bytes with the last kept for the terminator, leaving 259 for the name. 258
  // + 2 would need 260, so the pair is dropped; 257 + 2 fits exactly and only the "e" is lost.
  const Case cases[] = {
      {std::string(259, 'a'), std::string(259, 'a')},
      {std::string(400, 'b'), std::string(259, 'b')},
      // The character that would end at byte 260 is left out whole.
      {std::string(258, 'c') + pair, std::string(258, 'c')},
      {std::string(257, 'd') + pair + "e", std::string(257, 'd') + pair},
  };
  for (const Case& c : cases) {
    // The rows share one block, so a shorter name must also hide the tail of the one before it, as
    // when 258 bytes follow 259.
    helper.NotifyScriptToolPlayScript(c.name);
    EXPECT_EQ(tool.ScriptName(), c.stored) << c.name.size();
    EXPECT_EQ(tool.Byte(CScriptToolInterface::kScriptNameOffset + 259), 0);
    EXPECT_EQ(tool.Line(), 0);  // the id after the field is untouched
  }
}

}  // namespace
