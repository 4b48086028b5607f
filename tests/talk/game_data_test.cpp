/*
 * Checks the record of one save slot, CGameData: its byte layout, time stamp, saving and loading,
 * copying, scene stack and behaviour on damaged files. Two helpers serve the tests: ClockScope
 * fixes the time that a stamped save reads, and Fill puts something into each part of a record so
 * that leftovers or losses show up. Records are mostly compared as Stored bytes, with a cleared
 * record as the reference for a failed load.
 */
#include "talk/game_data.h"

#include <gtest/gtest.h>

#include <ctime>

#include "support/trace_capture.h"
#include "talk/talk_test_support.h"

using namespace VeskGameSDK4th::GameLibrary;
using talk_test::Bytes;
using talk_test::Stored;

namespace {

// Shared by the clock function and ClockScope. SetClock takes a plain function, which can carry no
// state, so the time has to live here.
std::time_t g_Now = 0;
std::time_t FixedClock() { return g_Now; }

// Installs a clock that reads the given local time.
class ClockScope {
 public:
  ClockScope(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // -1 lets mktime find out whether daylight saving applies, so the hour reads back as given in
    // any time zone.
    t.tm_isdst = -1;
    g_Now = std::mktime(&t);
    CGameData::SetClock(&FixedClock);
  }
  // Takes the fixed clock out when the test ends, so that it does not stay installed for later
  // tests.
  ~ClockScope() { CGameData::SetClock(nullptr); }
};

void Fill(CGameData& g) {
  g.m_Name = "slot";
  // Uses the last places, 999 and 9999, so that a string array saved too short would lose them.
  g.m_SenarioString[999] = "s";
  g.m_SystemString[9999] = "y";
  g.m_SenarioValue[0] = 1;
  g.m_SystemValue[9999] = -2;
  talk_test::Fill(g.GetTalkData());
  g.PushScene(1, "a.nut", "start");
  g.PushScene(2, "b.nut", "");
}

}  // namespace

TEST(GameData, ClearedRecordHasTheFixedSize) {
  CGameData g;
  EXPECT_EQ(Stored(g).size(), 127628u);
  // Strings before values: scenario strings first; values: system first.
  g.m_SystemValue[0] = 0x01020304;
  g.m_SenarioValue[0] = 0x05060708;
  const Bytes b = Stored(g);
  // 44005 bytes come before the values: 1 + 4, then 1000 scenario and 10000 system strings, each 4
  // bytes when empty.
  const std::size_t values = 1 + 4 + 11000 * 4;
  // The lowest byte comes first, so 0x01020304 starts with 0x04. The scenario values follow after
  // 10000 system values of 4 bytes each.
  EXPECT_EQ(b[values], 0x04);
  EXPECT_EQ(b[values + 40000], 0x08);
}

TEST(GameData, StampWritesTheLocalTime) {
  talk_test::UserFolder folder;
  ClockScope clock(2026, 3, 3, 14, 5, 9);
  CGameData g;
  // Marker values in the six places a stamp overwrites with year, month, day, hour, minute and
  // second. The first save, without a stamp, must leave them alone.
  for (int i = 0; i < 6; ++i) g.m_SystemValue[i] = 100 + i;
  ASSERT_TRUE(g.Save("save\\s1.sav", false));
  EXPECT_TRUE(g.m_Saved);
  EXPECT_EQ(std::vector<int>(g.m_SystemValue.begin(), g.m_SystemValue.begin() + 6),
            (std::vector<int>{100, 101, 102, 103, 104, 105}));
  ASSERT_TRUE(g.Save("save\\s1.sav", true));
  EXPECT_EQ(std::vector<int>(g.m_SystemValue.begin(), g.m_SystemValue.begin() + 6),
            (std::vector<int>{2026, 3, 3, 14, 5, 9}));
}

TEST(GameData, SavedRecordLoadsIntoAnother) {
  talk_test::UserFolder folder;
  CGameData g;
  Fill(g);
  ASSERT_TRUE(g.Save("save\\deep\\s2.sav", false));  // the folders are made
  EXPECT_EQ(talk_test::Inflated(folder.ReadBytes("save/deep/s2.sav")), Stored(g));

  CGameData back;
  // Three scenes against the two that are saved: appending would give five, and overwriting only
  // the front would leave three.
  back.PushScene(9, "old.nut", "x");
  back.PushScene(9, "old.nut", "y");
  back.PushScene(9, "old.nut", "z");
  ASSERT_TRUE(back.Load("save\\deep\\s2.sav"));
  EXPECT_TRUE(back.m_Saved);
  EXPECT_EQ(Stored(back), Stored(g));
  ASSERT_EQ(back.m_SceneStack.size(), 2u);  // replaced, not appended
  EXPECT_EQ(back.GetCurrentScene()->script, "b.nut");
  EXPECT_EQ(back.GetTalkData().m_ScriptName, "scenario\\s01.dat");
}

TEST(GameData, CopyAndClear) {
  CGameData g, copy;
  Fill(g);
  // This scene must be gone after Copy, which replaces the stack.
  copy.PushScene(5, "x", "y");
  copy.Copy(g);
  EXPECT_EQ(Stored(copy), Stored(g));
  ASSERT_EQ(copy.m_SceneStack.size(), 2u);
  copy.Clear();
  CGameData fresh;
  EXPECT_EQ(Stored(copy), Stored(fresh));
}

TEST(GameData, SceneStack) {
  CGameData g;
  EXPECT_EQ(g.GetCurrentScene(), nullptr);
  g.PopScene();  // nothing to remove
  EXPECT_TRUE(g.m_SceneStack.empty());

  // With an empty stack this adds the first scene; with scenes present it replaces the top one and
  // keeps the depth.
  g.SetCurrentScene(1, "a", "l1");
  ASSERT_EQ(g.m_SceneStack.size(), 1u);
  g.PushScene(2, "b", "l2");
  g.PushScene(3, "c", "l3");
  g.SetCurrentScene(4, "d", "l4");  // replaces the third
  ASSERT_EQ(g.m_SceneStack.size(), 3u);
  EXPECT_EQ(g.GetCurrentScene()->kind, 4);
  EXPECT_EQ(g.GetCurrentScene()->label, "l4");
  EXPECT_EQ(g.m_SceneStack[1].script, "b");
  g.PopScene();
  EXPECT_EQ(g.GetCurrentScene()->kind, 2);
  g.PopScene();
  g.PopScene();
  EXPECT_EQ(g.GetCurrentScene(), nullptr);
}

// Damaged slot files: the load fails with a trace and leaves a cleared record.
TEST(GameData, DamagedFilesGiveAClearedRecord) {
  talk_test::UserFolder folder;
  CGameData clean;
  const Bytes cleared = Stored(clean);
  // Counted from the end: 127628 - 4 - 3619 = 124005. The last 4 bytes are the count of the scene
  // stack, which is 0 in a cleared record.
  const std::size_t talk = cleared.size() - 4 - 3619;  // where the talk data begins
  struct Case {
    const char* what;
    std::size_t offset;  // of the count to spoil
    std::int32_t count;
  };
  const Case cases[] = {
      {"layers", talk, 0x7FFFFFFF},
      {"layers", talk, 1000},
      {"message log", talk + 18 + 54, 0x7FFFFFFF},
      {"message log", talk + 18 + 54, -1},
      {"scene stack", cleared.size() - 4, 0x7FFFFFFF},
      {"scene stack", cleared.size() - 4, 1},  // no bytes left for an entry
  };
  for (const Case& c : cases) {
    // Starts from a good cleared record each time, so exactly one count is wrong and the rest of
    // the file is sound.
    Bytes bytes = cleared;
    talk_test::PutI32(bytes, c.offset, c.count);
    ASSERT_TRUE(talk_test::WriteArchive("bad.sav", bytes));
    CGameData g;
    // A filled target shows that a failed load clears the old content as well.
    Fill(g);
    vesk_test::TraceCapture trace;
    EXPECT_FALSE(g.Load("bad.sav")) << c.what << " " << c.count;
    EXPECT_EQ(Stored(g), cleared) << c.what;
    EXPECT_TRUE(trace.Contains("CGameData::Load()")) << c.what;
  }

  // A cut block and a missing file.
  CGameData saved;
  Fill(saved);
  ASSERT_TRUE(saved.Save("cut.sav", true));
  Bytes file = folder.ReadBytes("cut.sav");
  // Removes the end of the packed file, so it fails in unpacking, before any count is read.
  file.resize(file.size() - 10);
  folder.WriteBytes("cut.sav", file);
  for (const char* name : {"cut.sav", "missing.sav"}) {
    CGameData g;
    Fill(g);
    EXPECT_FALSE(g.Load(name)) << name;
    EXPECT_EQ(Stored(g), cleared) << name;
  }

  // Values missing at the end read as zeros: a short file still loads.
  Bytes shorter(cleared.begin(), cleared.begin() + 5000);
  // The cut falls among the strings: after the first 5 bytes come 1248 whole empty strings and 3
  // bytes of the next. The counts behind it read as 0 and ask for no entries, unlike the scene
  // count of 1 above.
  ASSERT_TRUE(talk_test::WriteArchive("short.sav", shorter));
  CGameData g;
  EXPECT_TRUE(g.Load("short.sav"));
}
