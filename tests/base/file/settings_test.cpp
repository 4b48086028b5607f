/*
 * Checks the settings store and the command line handling that the application initializer offers.
 * The settings test writes an INI file into a temporary game folder, sets the process command line
 * and constructs an initializer; the static getters then read that initializer's script and fall
 * back to empty or zero once it is gone. The command line tests split plain text, check that
 * joined arguments split back unchanged, and read arguments by index. The process command line is
 * shared state and has to be set before the initializer is constructed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/app_initializer.h"
#include "base/initializer_script.h"
#include "support/temp_game_folder.h"

using VeskGameSDK4th::Base::CAppInitializer;
using VeskGameSDK4th::Base::CInitializerScript;

TEST(Settings, ReadsInitIniFromTheGameFolder) {
  vesk_test::TempGameFolder game;
  // Other tests write cfg/init.ini in lower case and the initializer reads both, so the lookup
  // must ignore letter case.
  game.Write("Cfg/INIT.ini",
             "AppName\tVesk\n"
             "WindowTitle My Game\n"
             "AppName Second\n"
             "FPS,30\n"
             "Size 12ab\n"
             "Neg -7\n"
             "Word abc\n"
             "Eq=1\n"
             "Commented 5 // note\n"
             "// AppName Hidden\n"
             "\tTabbed\n"
             "Lonely\n");
  EXPECT_EQ(CInitializerScript::GetString("AppName"), "");  // no initializer yet
  CAppInitializer::SetProcessCommandLine("game.exe");
  {
    CAppInitializer init(nullptr, nullptr, "", 1);
    EXPECT_EQ(CInitializerScript::GetString("AppName"), "Vesk");  // the first one wins
    // The value ends at the next space, so "My Game" yields only "My".
    EXPECT_EQ(CInitializerScript::GetString("WindowTitle"), "My");
    EXPECT_EQ(CInitializerScript::GetString("FPS"), "30");
    // Conversion stops at the first character that is not a digit: "12ab" gives 12, while "abc"
    // gives 0, the same answer as a missing key.
    EXPECT_EQ(CInitializerScript::GetInt("Size"), 12);
    EXPECT_EQ(CInitializerScript::GetInt("Neg"), -7);
    EXPECT_EQ(CInitializerScript::GetInt("Word"), 0);
    EXPECT_EQ(CInitializerScript::GetInt("Missing"), 0);
    EXPECT_EQ(CInitializerScript::GetString("Missing"), "");
    // An equals sign does not separate, so "Eq=1" is a whole key with an empty value.
    EXPECT_EQ(CInitializerScript::GetString("Eq=1"), "");
    EXPECT_EQ(CInitializerScript::GetInt("Commented"), 5);
    EXPECT_EQ(CInitializerScript::GetString(""), "Tabbed");
    EXPECT_EQ(CInitializerScript::GetString("Lonely"), "");
    // Twelve lines are written and one is a comment. The repeated AppName, the line without a key
    // and the line without a value still count.
    EXPECT_EQ(init.GetScript().GetEntries().size(), 11u);  // the comment line stores nothing
    EXPECT_EQ(CAppInitializer::GetInstance(), &init);
  }
  EXPECT_EQ(CAppInitializer::GetInstance(), nullptr);
  EXPECT_EQ(CInitializerScript::GetInt("Size"), 0);
}

TEST(Settings, AMissingFileGivesAnEmptyStore) {
  vesk_test::TempGameFolder game;
  CInitializerScript script;
  EXPECT_TRUE(script.GetEntries().empty());
  EXPECT_FALSE(script._Load("cfg\\init.ini"));
  EXPECT_EQ(script.GetIntValue("DebugMode"), 0);
}

TEST(CommandLine, SplitsAtSingleSpacesAndQuotes) {
  using Args = std::vector<std::string>;
  struct Case {
    const char* text;
    Args want;
  };
  // A quote groups only at the start of an argument, and it closes only before a space or the end
  // of the text. That is why "a"b c" keeps its inner quote, and why an unclosed quote stays in the
  // text along with its space.
  const Case cases[] = {
      {"", {}},
      {"game.exe", {"game.exe"}},
      {"\"C:\\Program Files\\game.exe\" SCRIPT_TOOL_EXECUTE talk.txt",
       {"C:\\Program Files\\game.exe", "SCRIPT_TOOL_EXECUTE", "talk.txt"}},
      {"game.exe  arg", {"game.exe", "", "arg"}},
      {" game.exe", {"", "game.exe"}},
      {"game.exe arg ", {"game.exe", "arg"}},
      {"a\tb c", {"a\tb", "c"}},
      {"\"unclosed arg", {"\"unclosed arg"}},
      {"\"a\"b c\" d", {"a\"b c", "d"}},
      {"\"\" x", {"", "x"}},
      {"\"end\"", {"end"}},
  };
  for (const Case& c : cases) EXPECT_EQ(CAppInitializer::SplitCommandLine(c.text), c.want) << c.text;

  // These are the arguments that need care when joined: one with a space, an empty one and one
  // that begins with a quote.
  const Args args = {"prog", "with space", "", "plain", "\"quoted"};
  EXPECT_EQ(CAppInitializer::SplitCommandLine(CAppInitializer::MakeCommandLine(args).c_str()), args);
}

TEST(CommandLine, ArgumentsThroughTheInitializer) {
  vesk_test::TempGameFolder game;
  const char* argv[] = {"/usr/bin/vesk", game.Path().c_str(), "SCRIPT_TOOL_EXECUTE", "a b.txt"};
  CAppInitializer::PrepareProcessCommandLine(4, argv);
  // The game folder argument is taken away before the split.
  EXPECT_EQ(VeskGameSDK4th::Base::File::GetGameFolder(), game.Path());
  CAppInitializer init(nullptr, nullptr, "", 1);
  EXPECT_EQ(CAppInitializer::GetCommandLineArgCount(), 3u);
  EXPECT_EQ(CAppInitializer::GetCommandLineArg(0), "/usr/bin/vesk");
  EXPECT_EQ(CAppInitializer::GetCommandLineArg(1), "SCRIPT_TOOL_EXECUTE");
  EXPECT_EQ(CAppInitializer::GetCommandLineArg(2), "a b.txt");
  EXPECT_EQ(CAppInitializer::GetCommandLineArg(3), "");
  // The largest unsigned index must fail the range check too, as -1 would after conversion.
  EXPECT_EQ(CAppInitializer::GetCommandLineArg(0xFFFFFFFFu), "");
  // The command line outlives the initializer, so it is cleared for the tests that follow.
  CAppInitializer::SetProcessCommandLine("");
}
