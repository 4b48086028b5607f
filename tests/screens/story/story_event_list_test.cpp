// The story's event list: the lines a game's maker writes, good and bad.
#include "screens/story/story_event_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/script_reader.h"
#include "support/temp_game_folder.h"
#include "support/trace_capture.h"

namespace {

CStoryEventList ReadText(const std::string& text) {
  VeskGameSDK4th::Base::CScriptReader reader;
  reader.OpenMemory(text.data(), static_cast<std::uint32_t>(text.size()));
  CStoryEventList list;
  list.Read(reader, "cfg\\story_event.ini");
  return list;
}

TEST(StoryEventListTest, ReadsChoicesAndTheStaffRoll) {
  const CStoryEventList list = ReadText(
      "// position kind sheet columns cells\n"
      "1 choice obj\\choice.bmp 3 0 1 2   // three choices\n"
      "\n"
      "4,choice,sel.bmp,2,1\r\n"
      "999 StaffRoll\n");
  ASSERT_EQ(list.GetEvents().size(), 3u);
  const STORY_EVENT* three = list.Find(1);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->kind, STORY_EVENT::kChoice);
  EXPECT_EQ(three->sheet, "obj\\choice.bmp");
  EXPECT_EQ(three->columns, 3);
  EXPECT_EQ(three->count, 3);
  EXPECT_EQ(three->cells[0], 0);
  EXPECT_EQ(three->cells[2], 2);
  const STORY_EVENT* one = list.Find(4);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->count, 1);
  EXPECT_EQ(one->cells[0], 1);
  ASSERT_NE(list.Find(999), nullptr);
  EXPECT_EQ(list.Find(999)->kind, STORY_EVENT::kStaffRoll);
  EXPECT_EQ(list.Find(2), nullptr);
}

// Each bad line is one line on stderr at its line of the file, saying what is
// wrong, and is skipped; the good line after it is still read.
TEST(StoryEventListTest, BadLinesAreSaidAtTheirLineAndSkipped) {
  struct Case {
    const char* line;
    const char* said;
  };
  const Case cases[] = {
      {"x choice s.bmp 1 0", "the story position \"x\" is not a number"},
      {"12abc staffroll", "\"12abc\" is not a number"},
      {"99999999999 staffroll", "is not a number"},
      {"3", "unknown event \"\""},
      {"3 dance", "unknown event \"dance\" (choice or staffroll)"},
      {"1 choise s.bmp 2 0 1", "unknown event \"choise\""},
      {"3 choice", "needs its button sheet"},
      {"3 choice s.bmp", "needs its button sheet"},
      {"3 choice s.bmp 0 0", "needs its button sheet"},
      {"3 choice s.bmp two 0", "needs its button sheet"},
      {"3 choice s.bmp 2", "needs the cell column of 1 to 3 choices"},
      {"3 choice s.bmp 2 2", "\"2\" of choice 0 is not a column"},
      {"3 choice s.bmp 2 0 -1", "\"-1\" of choice 1 is not a column"},
      {"3 choice s.bmp 2 0 1 x", "\"x\" of choice 2 is not a column"},
  };
  int at = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A line of its own for each case (each place is said once for the run),
    // below comments and blank lines: the file's line, not the entry's.
    ++at;
    testing::internal::CaptureStderr();
    const CStoryEventList list = ReadText("// events\n" + std::string(at, '\n') + c.line + "\n7 staffroll\n");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("vesk: cfg\\story_event.ini line " + std::to_string(at + 2) + ": ", 0), 0u) << err;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    ASSERT_EQ(list.GetEvents().size(), 1u);
    EXPECT_EQ(list.GetEvents()[0].position, 7);
  }
}

// The main game reads the list again each time it starts: a bad line is
// said once in the run, on stderr and in the log, whichever read meets it.
TEST(StoryEventListTest, ABadLineIsSaidOnceHoweverOftenTheFileIsRead) {
  vesk_test::TempGameFolder folder;
  ASSERT_TRUE(folder.Write("cfg/story_event.ini", "3 dance\n7 staffroll\n5 choice s.bmp 4 0 1 2 3\n"));
  vesk_test::TraceCapture trace;
  testing::internal::CaptureStderr();
  for (int read = 0; read < 3; ++read) {
    CStoryEventList list;
    list.Load();
    EXPECT_EQ(list.GetEvents().size(), 2u);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "vesk: cfg\\story_event.ini line 1: unknown event \"dance\" (choice or staffroll); the entry is skipped\n"
            "vesk: cfg\\story_event.ini line 3: a choice has at most 3 choices; the rest of the line is ignored\n");
  const auto lines = trace.Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("story_event.ini line") != std::string::npos; }),
            2)
      << testing::PrintToString(lines);
}

TEST(StoryEventListTest, AFourthChoiceIsIgnoredAndAPositionKeepsItsFirstEvent) {
  vesk_test::TraceCapture trace;
  const CStoryEventList list = ReadText("5 choice s.bmp 4 0 1 2 3\n5 staffroll\n");
  ASSERT_EQ(list.GetEvents().size(), 1u);
  EXPECT_EQ(list.Find(5)->count, 3);
  EXPECT_TRUE(trace.Contains("line 1: a choice has at most 3 choices"));
  EXPECT_TRUE(trace.Contains("line 2: story position 5 already has an event"));
}

TEST(StoryEventListTest, AMissingFileIsAnEmptyList) {
  vesk_test::TraceCapture trace;
  CStoryEventList list;
  list.Load("cfg\\no_such_events.ini");
  EXPECT_TRUE(list.GetEvents().empty());
  EXPECT_TRUE(trace.Lines().empty());
}

}  // namespace
