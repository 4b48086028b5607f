/*
 * Marks message ids as read per script and checks how the marks merge into closed ranges, answer
 * lookups and pass through a save file. Results are seen through IsRead, through the ranges in
 * GetEntries, or as the inflated bytes of the file. Tests that save or load create a UserFolder
 * first and keep read.sav there. Load replaces the marks of its checker, and after a failed Load a
 * Save leaves the file alone until a new mark is made.
 */
#include "talk/script_read_checker.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/trace_capture.h"
#include "talk/talk_test_support.h"

using namespace VeskGameSDK4th::GameLibrary;
using talk_test::ByteImage;

namespace {

using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// An unknown script gives an empty list, so a comparison with expected ranges fails instead of
// crashing.
Ranges RangesOf(const CScriptReadChecker& c, const std::string& name) {
  for (const auto& e : c.GetEntries())
    if (e.fileName == name) {
      Ranges out;
      for (const auto& r : e.ranges) out.emplace_back(r.from, r.to);
      return out;
    }
  return {};
}

}  // namespace

TEST(ScriptReadChecker, MarksMergeIntoRanges) {
  struct Case {
    std::vector<std::uint32_t> marks;
    Ranges ranges;
  };
  // Ranges are compared in stored order, which is not sorted by id: the last row keeps 0xFFFFFFFF
  // before 0. One mark can also bridge two ranges: 1, 3, 5 start apart, 2 joins the first two into
  // 1-3, and 4 joins that to 5, giving 1-5.
  const Case cases[] = {
      {{5, 7, 6}, {{5, 7}}},
      {{5, 5}, {{5, 5}}},
      {{7, 6, 5}, {{5, 7}}},
      {{1, 3, 5, 2, 4}, {{1, 5}}},
      {{0xFFFFFFFEu, 0xFFFFFFFFu}, {{0xFFFFFFFEu, 0xFFFFFFFFu}}},  // end mark -2, then -1
      // -1 and 0 are the two ends of the id space, not neighbours.
      {{0, 0xFFFFFFFFu}, {{0, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu}}},
      {{0xFFFFFFFFu, 0}, {{0xFFFFFFFFu, 0xFFFFFFFFu}, {0, 0}}},
  };
  for (const Case& c : cases) {
    CScriptReadChecker checker;
    for (std::uint32_t id : c.marks) checker.Mark("s.dat", id);
    EXPECT_EQ(RangesOf(checker, "s.dat"), c.ranges) << ::testing::PrintToString(c.marks);
  }
}

TEST(ScriptReadChecker, AnswersPerScript) {
  CScriptReadChecker c;
  c.Mark("a\\b.dat", 3);
  c.Mark("other.dat", 9);
  EXPECT_TRUE(c.IsRead(3, "a/b.dat"));  // one script, however the separator is spelled
  EXPECT_FALSE(c.IsRead(4, "a/b.dat"));
  EXPECT_FALSE(c.IsRead(3, "A\\B.dat"));  // case matters
  EXPECT_FALSE(c.IsRead(9, "a\\b.dat"));
  EXPECT_FALSE(c.IsRead(3, "unknown.dat"));
  EXPECT_EQ(c.GetEntries().size(), 2u);

  // "ソ" is 0x83 0x5C: its second byte is no separator.
  c.Mark("\x83\x5C.dat", 1);
  EXPECT_TRUE(c.IsRead(1, "\x83\x5C.dat"));
  // Replacing every 0x5C byte with a slash would make both spellings the same script, and this
  // lookup would wrongly succeed.
  EXPECT_FALSE(c.IsRead(1, "\x83/.dat"));

  c.Clear();
  EXPECT_FALSE(c.IsRead(3, "a\\b.dat"));
}

TEST(ScriptReadChecker, MarksSurviveSaveAndLoad) {
  talk_test::UserFolder folder;
  CScriptReadChecker c;
  for (std::uint32_t id : {1u, 2u, 3u, 10u, 0xFFFFFFFEu}) c.Mark("s\\01.dat", id);
  c.Mark("s\\02.dat", 0);
  ASSERT_TRUE(c.Save("read.sav"));
  ByteImage x;
  // The layout is an entry count, then for each script its name, a range count and from/to pairs.
  // Ids 1, 2, 3 share one pair while 10 and 0xFFFFFFFE each take their own, so five marks make
  // three ranges.
  x.I32(2).Str("s\\01.dat").I32(3).U32(1).U32(3).U32(10).U32(10).U32(0xFFFFFFFEu).U32(0xFFFFFFFEu);
  x.Str("s\\02.dat").I32(1).U32(0).U32(0);
  EXPECT_EQ(talk_test::Inflated(folder.ReadBytes("read.sav")), x.Get());

  CScriptReadChecker back;
  back.Mark("stale.dat", 1);
  ASSERT_TRUE(back.Load("read.sav"));
  EXPECT_FALSE(back.IsRead(1, "stale.dat"));
  EXPECT_TRUE(back.IsRead(0xFFFFFFFEu, "s/01.dat"));
  EXPECT_TRUE(back.IsRead(2, "s/01.dat"));
  EXPECT_FALSE(back.IsRead(4, "s/01.dat"));
  EXPECT_TRUE(back.IsRead(0, "s\\02.dat"));
}

TEST(ScriptReadChecker, DamagedFilesLeaveNoMarks) {
  talk_test::UserFolder folder;
  struct Case {
    const char* what;
    talk_test::Bytes bytes;
    bool loads;
  };
  // A count must fit the bytes left after it: the row claiming 1000 ranges supplies the 8 bytes of
  // one, so Load has to fail rather than fill the rest with zeros.
  const Case cases[] = {
      {"no entries", ByteImage().I32(0).Get(), true},
      {"huge entry count", ByteImage().I32(0x7FFFFFFF).Get(), false},
      {"negative entry count", ByteImage().I32(-1).Get(), false},
      {"huge range count", ByteImage().I32(1).Str("a").I32(1000).U32(1).U32(1).Get(), false},
      {"fitting counts", ByteImage().I32(1).Str("a").I32(1).U32(1).U32(1).Get(), true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(talk_test::WriteArchive("read.sav", c.bytes));
    CScriptReadChecker checker;
    checker.Mark("old.dat", 1);
    vesk_test::TraceCapture trace;
    EXPECT_EQ(checker.Load("read.sav"), c.loads) << c.what;
    EXPECT_FALSE(checker.IsRead(1, "old.dat")) << c.what;
    if (!c.loads) {
      EXPECT_TRUE(checker.GetEntries().empty()) << c.what;
      EXPECT_TRUE(trace.Contains("CScriptReadChecker::Load()")) << c.what;
    }
  }
  CScriptReadChecker checker;
  checker.Mark("old.dat", 1);
  EXPECT_FALSE(checker.Load("missing.sav"));
  EXPECT_TRUE(checker.GetEntries().empty());
}

TEST(ScriptReadChecker, InvertedRangesAreDroppedAtLoad) {
  talk_test::UserFolder folder;
  ASSERT_TRUE(talk_test::WriteArchive(
      "read.sav", ByteImage().I32(1).Str("a").I32(3).U32(1).U32(5).U32(9).U32(3).U32(7).U32(7).Get()));
  CScriptReadChecker checker;
  vesk_test::TraceCapture trace;
  ASSERT_TRUE(checker.Load("read.sav"));
  EXPECT_TRUE(trace.Contains("CScriptReadChecker::Load()"));
  EXPECT_EQ(RangesOf(checker, "a"), (Ranges{{1, 5}, {7, 7}}));
  // The next mark joins only the good ranges.
  checker.Mark("a", 6);
  // 6 touches the end of 1-5 and the start of 7-7, so both collapse into 1-7. A surviving 9-3
  // would show up here as an extra range.
  EXPECT_EQ(RangesOf(checker, "a"), (Ranges{{1, 7}}));
  for (std::uint32_t id : {1u, 4u, 6u, 7u}) EXPECT_TRUE(checker.IsRead(id, "a")) << id;
  EXPECT_FALSE(checker.IsRead(8, "a"));
}

// A file that could not be read is not replaced by the few marks (or none)
// made since, until the player has read something new.
TEST(ScriptReadChecker, AFileThatDidNotLoadIsKeptUntilNewMarks) {
  talk_test::UserFolder folder;
  const talk_test::Bytes damaged = {1, 2, 3};
  folder.WriteBytes("read.sav", damaged);
  CScriptReadChecker checker;
  EXPECT_FALSE(checker.Load("read.sav"));
  // Save reports success although it writes nothing, so true does not prove that the file was
  // replaced.
  EXPECT_TRUE(checker.Save("read.sav"));
  EXPECT_EQ(folder.ReadBytes("read.sav"), damaged);
  checker.Mark("a", 1);
  // Repeating a known id adds nothing new, but it must not cancel the write that the first mark
  // made due.
  checker.Mark("a", 1);
  ASSERT_TRUE(checker.Save("read.sav"));
  CScriptReadChecker back;
  ASSERT_TRUE(back.Load("read.sav"));
  EXPECT_TRUE(back.IsRead(1, "a"));
}
