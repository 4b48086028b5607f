// Talk script text with named arguments: what the names write, what the
// compiler refuses, and dumps that compile back to the same records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "talk/commands/talk_command_table.h"
#include "talk/script_command_control.h"
#include "talk/talk_script_compiler.h"
#include "talk/talk_script_writer.h"

namespace {

using namespace VeskGameSDK4th::GameLibrary;

// EXPECT is used because an ASSERT cannot return from a function with a result. After a failed
// compile the test is marked as failed and the bytes of whatever commands were filled in are still
// returned.
std::vector<std::uint8_t> Compile(const std::string& source, std::vector<std::string>* warnings = nullptr) {
  std::vector<TALK_COMMAND> commands;
  std::string error;
  EXPECT_TRUE(CompileTalkScript(source, &commands, &error, warnings)) << error << "\n" << source;
  return WriteTalkScript(commands);
}

// Each pair is compiled separately and compared as script bytes, so a name tied to the wrong index
// shows up: if volume=80 went to i2 instead of i1, the PlayBGM records would differ.
TEST(TalkCommandNames, NamesWriteTheFieldsTheirPositionsWrite) {
  struct Case {
    const char* named;
    const char* positional;
  };
  // The indexes behind the names need not be consecutive or follow the order of the text: Wait's
  // time, untilInput and cutByCancel are i0, i2 and i4.
  const Case cases[] = {
      {R"(PlayBGM channel=2 file="bgm\\a.ogg" volume=80 pan=-5 fadeIn=500)",
       R"(PlayBGM i0=2 s0="bgm\\a.ogg" i1=80 i2=-5 i3=500)"},
      {R"(ShowMsg speaker="A" text="B" voice="v" voiceVolume=90 voicePan=3)",
       R"(ShowMsg s0="A" s1="B" s2="v" i0=90 i1=3)"},
      // Any order, and names mixed with positions.
      {"PlayVoice second=1 repeat=2 channel=4 i9=6", "PlayVoice i0=4 i4=2 i5=1 i9=6"},
      {"Wait cutByCancel=1 time=1000 untilInput=1", "Wait i0=1000 i2=1 i4=1"},
      {R"(LoadText layer=7 mode=1 fadeKind=2 fadeTime=300 face=1 type=2 size=24 text="t" shadowBlue=9)",
       R"(LoadText i3=7 i4=1 i5=2 i6=300 i13=1 i14=2 i15=24 s0="t" i12=9)"},
      {"ChangeSpriteInfo layer=3 setScale=1 scaleX=1500 scaleMiddleY=1 tiltY=64 setBlur=1 blur=2",
       "ChangeSpriteInfo i3=3 i17=1 i4=1500 i9=1 i23=64 i21=1 i20=2"},
      {R"(BeginParticle1 layer=5 sway=250 direction=90 image4="p")", R"(BeginParticle1 i0=5 i7=250 i8=90 s4="p")"},
      {"BeginRainEx turn=1 speed=2 limit=3 centreX=4 centreY=5", "BeginRainEx i0=1 i1=2 i2=3 i3=4 i4=5"},
      {"Zangeki kind=1 first=2 second=3", "Zangeki i0=1 i1=2 i4=3"},
      {R"(BeginMovie layer=9 file="m.mpg")", R"(BeginMovie i3=9 s0="m.mpg")"},
      {"FlushCmd hold=200 fadeIn=1 fadeInTime=30 waitMode=4 waitTime=90", "FlushCmd i0=200 i6=1 i7=30 i8=4 i9=90"},
      {"*again\nIsPlayView branch=*again", "*again\nIsPlayView b0=*again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    EXPECT_EQ(Compile(c.named), Compile(c.positional));
  }
}

TEST(TalkCommandNames, BranchesTakeLabelsAndTheTextMayStartWithAByteOrderMark) {
  std::vector<TALK_COMMAND> commands;
  std::string error;
  // The hex escape \xBF ends only because W is no hex digit. A text starting with A to F or a
  // digit would be drawn into the escape and would need a split literal.
  ASSERT_TRUE(CompileTalkScript("\xEF\xBB\xBFWait\n*replay\nShowMsg text=\"x\"\nIsPlayView b0=*replay b1=end\n",
                                &commands, &error))
      << error;
  // Three commands are written but four records come out, as the start marker takes index 0. Wait
  // is therefore at 1, ShowMsg at 2 and IsPlayView at 3.
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[1].code, 2);
  // A label stands for the command after it, so *replay becomes the id of ShowMsg, while the word
  // end is stored as 0.
  EXPECT_EQ(commands[3].branchIds[0], commands[2].id);
  EXPECT_EQ(commands[3].branchIds[1], 0);
}

TEST(TalkCommandNames, FieldsACommandDoesNotReadAreWarnedAbout) {
  std::vector<std::string> warnings;
  // A field that is not read is no error: Compile still expects success, and only the second line
  // adds a warning.
  Compile("Wait time=5\nLoadBg file=\"a\" i0=3\n", &warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "line 2: LoadBg does not read i0");
}

TEST(TalkCommandNames, MistakesAreRefusedWithTheLineAndTheValue) {
  struct Case {
    const char* source;
    const char* error;
  };
  // Lines are counted from 1, and several cases put a plain Wait first to show that the count
  // moves on. In "channel=1 i0=2" both arguments mean int 0, so the second is refused although the
  // spelling differs.
  const Case cases[] = {
      {"Wait\nPlayBGM chanel=0\n", "line 2: PlayBGM takes no argument \"chanel\" (it takes: channel, file,"},
      {"Wait channel=0\n", "line 1: Wait takes no argument \"channel\""},
      {"ShowMsgWindow text=\"a\"\n", "line 1: ShowMsgWindow takes no argument \"text\" (it takes: none)"},
      {"23 channel=1\n", "line 1: code 23 has no command"},
      {"PlayBGM volume=\"loud\"\n", "line 1: \"volume\" takes a number, not a string"},
      {"PlayBGM file=3\n", "line 1: \"file\" takes a string in quotes, not 3"},
      {"PlayBGM volume=abc\n", "line 1: bad number \"abc\" for \"volume\""},
      {"Wait i2=1e3\n", "line 1: bad number \"1e3\" for \"i2\""},
      {"PlayBGM volume=\n", "line 1: missing value for \"volume\""},
      {"PlayBGM =3\n", "line 1: a value without a name"},
      {"PlayBGM \"bgm.ogg\"\n", "line 1: a value without a name"},
      {"PlayBGM channel=1 i0=2\n", "line 1: \"i0\" gives a field given before"},
      {"Wait next=after\n", "line 1: bad next \"after\": a label is written *after"},
      {"Wait\nIsPlayView branch=nowhere\n", "line 2: bad branch \"nowhere\": a label is written *nowhere"},
      {"Wait\nWait next=57\n", "line 2: next names id 57, which no command has"},
      {"Wait\nIsPlayView b0=9\n", "line 2: b0 names id 9, which no command has"},
      {"IsPlayView branch=*nowhere\n", "line 1: unknown label \"nowhere\""},
      {"Wait\nShowMsg id=1 text=\"a\"\n", "line 2: id 1 is the start marker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::vector<TALK_COMMAND> commands;
    std::string error;
    EXPECT_FALSE(CompileTalkScript(c.source, &commands, &error));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The expected texts may stop early, as the list of PlayBGM's arguments does after file.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

// One record per command code (and two codes without a command), every
// argument set and a field no command reads, through the file and the dump.
TEST(TalkScriptDump, EveryCodeCompilesBackToTheSameRecords) {
  std::vector<int> codes;
  for (const TalkCommandInfo& info : kTalkCommandTable) codes.push_back(info.code);
  codes.push_back(23);
  codes.push_back(150);
  // The list begins with the start marker, whose id is 1. The records built below are appended
  // after it.
  std::vector<TALK_COMMAND> commands(1);
  commands[0].id = 1;
  for (int code : codes) {
    TALK_COMMAND c;
    c.code = code;
    // The size before the append plus one gives 2 for the first code, then 3 and so on, so ids are
    // unique and follow the order of the list.
    c.id = static_cast<std::int32_t>(commands.size()) + 1;
    // Codes 23 and 150 find no entry here, so they carry only the two fields at index 31.
    if (const TalkCommandInfo* info = FindTalkCommand(code)) {
      for (const TalkArgInfo& arg : info->args) {
        // Each int gets a value of its own that is not zero: index 0 holds -1, index 1 holds -2. A
        // lost or swapped field then changes the result.
        if (arg.type == TalkArgType::kInt) c.ints[arg.index] = -(arg.index + 1);
        // The backslash makes the dump escape the string and the compiler undo the escape.
        if (arg.type == TalkArgType::kStr) c.strings[arg.index] = std::string("a\\") + arg.name;
        // Branches point at id 1, the start marker, because the compiler refuses an id that no
        // command has.
        if (arg.type == TalkArgType::kBranch) c.branchIds[arg.index] = 1;
      }
    }
    c.ints[31] = 31;
    c.strings[31] = "odd";
    // The link is set before the append, while back() is still the previous record. The last
    // record keeps its default nextId.
    commands.back().nextId = c.id;
    commands.push_back(c);
  }
  const auto bytes = WriteTalkScript(commands);
  CScriptCommandControl control;
  ASSERT_TRUE(control.LoadFromMemory(bytes.data(), bytes.size(), "a.scr"));
  const std::string dumped = DumpTalkScript(control.GetCommands());
  // The newline ties the name to the start of a line. The substring below skips it and stops
  // before the next one.
  const std::size_t play = dumped.find("\nPlayBGM id=");
  ASSERT_NE(play, std::string::npos) << dumped;
  const std::string line = dumped.substr(play + 1, dumped.find('\n', play + 1) - play - 1);
  // The numbers follow from the loop above: channel is int 0 and so -1, volume is int 1 and so -2.
  // Four backslashes here are two in the dump and one in the record.
  EXPECT_NE(line.find(" channel=-1 file=\"a\\\\file\" volume=-2 pan=-3 fadeIn=-4 i31=31 s31=\"odd\" next="),
            std::string::npos)
      << line;
  EXPECT_NE(dumped.find("\n1 id="), std::string::npos) << dumped;
  std::vector<TALK_COMMAND> again;
  std::string error;
  ASSERT_TRUE(CompileTalkScript(dumped, &again, &error)) << error << "\n" << dumped;
  // Comparing the written bytes checks the ids, links and fields of all records at once.
  EXPECT_EQ(WriteTalkScript(again), bytes) << dumped;
}

TEST(TalkCommandTable, EveryCommandIsListedWithItsArguments) {
  const std::string listing = DescribeTalkCommands();
  // The space before the name and the space or newline after it demand the whole name. Without the
  // latter, ShowMsg would also be found inside ShowMsgWindow.
  for (const TalkCommandInfo& info : kTalkCommandTable)
    EXPECT_NE(listing.find(std::string(" ") + info.name + (info.args.empty() ? "\n" : " ")), std::string::npos)
        << info.name;
  // This pins the order of the arguments and the form of each kind: N for a number, quotes for a
  // string and, below, *label for a branch.
  EXPECT_NE(listing.find("PlayBGM channel=N file=\"...\" volume=N pan=N fadeIn=N\n"), std::string::npos);
  EXPECT_NE(listing.find("IsPlayView branch=*label\n"), std::string::npos);
}

}  // namespace
