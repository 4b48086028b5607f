/*
 * Checks how CConfigData resets, saves, loads and copies its settings, and how it reads the list
 * files below cfg. A test first makes a talk_test::UserFolder, writes there what its case needs,
 * and then builds the CConfigData, so the folder stands before the object reads anything. Results
 * are read from the public arrays and the getters. Stored(c) gives the same bytes that cfg.sav
 * holds once unpacked, which lets whole records be compared at once. Messages are checked through
 * a TraceCapture, which has to be alive while the list or saved file is read.
 */
#include "talk/config_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <string>
#include <vector>

#include "support/trace_capture.h"
#include "talk/config_slots.h"
#include "talk/talk_test_support.h"

using namespace VeskGameSDK4th::GameLibrary;
using talk_test::Stored;

TEST(ConfigData, ResetGivesTheDefaults) {
  talk_test::UserFolder folder;
  CConfigData c;
  c.Reset();
  // Slots not named below must be 0, so comparing the whole vector also catches a default set in
  // the wrong place.
  std::vector<std::int32_t> expected(1000, 0);
  const std::pair<int, int> defaults[] = {{1, 1},  {2, 1},  {4, 50},   {5, 50}, {6, 100}, {8, 60},
                                          {9, 60}, {10, 80}, {12, 100}, {13, 1}, {14, 1},  {15, 2},
                                          {21, 1}, {24, 1}, {30, 1},   {50, -1}, {60, 60}, {199, 80}};
  for (auto [index, value] : defaults) expected[index] = value;
  // Slots 100 to 198 hold 100. The loop ends at t = 98 because slot 199 already has its own
  // default, 80, from the table above.
  for (int t = 0; t <= 98; ++t) expected[100 + t] = 100;
  EXPECT_EQ(c.m_Config, expected);
  EXPECT_EQ(c.m_GlobalValue[kGlobalStarted], 1);
  EXPECT_EQ(c.m_GlobalValue[kGlobalSys1], 0);  // no "sys_1" here
  // The saved form of a reset object has a fixed length. Adding or resizing a saved array changes
  // this number, and with it the layout of cfg.sav.
  EXPECT_EQ(Stored(c).size(), 96000u);
}

TEST(ConfigData, VoiceTypeVolumeStaysInsideTheSettings) {
  talk_test::UserFolder folder;
  CConfigData c;
  c.Reset();
  // The type is an offset from slot 100: type 899 gives slot 999, the last setting, and type -100
  // gives slot 0, the first. Both ends are given values of their own here.
  c.m_Config[kConfigVoiceTypeVolume] = 11;
  c.m_Config[kConfigVoiceTypeVolume + 899] = 33;
  c.m_Config[kConfigVoiceTypeVolume - 100] = 44;
  struct Case {
    int type;
    int volume;
  };
  // Types 5 and 99 read the defaults of slots 105 and 199. Types 900 and -101 fall one slot
  // outside and give 0. Adding 100 to 0x7FFFFFFF would overflow an int, so the range has to be
  // decided without that sum. The last type is the smallest int, written as a subtraction because
  // its magnitude does not fit an int.
  const Case cases[] = {{0, 11}, {5, 100}, {99, 80}, {899, 33}, {-100, 44},
                        {900, 0}, {-101, 0}, {0x7FFFFFFF, 0}, {-0x7FFFFFFF - 1, 0}};
  for (const Case& k : cases) EXPECT_EQ(c.GetVoiceTypeVolume(k.type), k.volume) << k.type;
}

TEST(ConfigData, GalleryListNumbersPicturesAcrossEqualPages) {
  talk_test::UserFolder folder;
  // A "#p" line opens an entry with its page, thumbnail, hover picture and two more fields, and
  // "##" closes it. Inside, the third word of a line is the picture and the fourth, if there is
  // one, its alternative name.
  folder.Write("cfg/cg_view.ini",
               "// gallery\r\n"
               "#p 0 th0.bmp hv0.bmp f3 f4\r\n"
               "x x cg01.bmp cg01_alt.bmp\r\n"
               "x x cg02.bmp\r\n"
               "##\r\n"
               "outside the entries\r\n"
               "#p 0 th1.bmp hv1.bmp\r\n"
               "x x cg03.bmp\r\n"
               "##\r\n"
               "#p 1 empty.bmp\r\n"
               "##\r\n"
               "#p 2 th2.bmp\r\n"
               "x x cg04.bmp\r\n"
               "x x cg05.bmp\r\n"
               "##\r\n"
               "#p 10 beyond.bmp\r\n"  // ids from 10000 on lie past the seen flags
               "x x far.bmp\r\n"
               "##\r\n"
               "#p 2 th3.bmp\r\n"  // after another page, even a skipped one, page 2 counts from 0 again
               "x x cg06.bmp\r\n"
               "##\r\n"
               "#p -1 below.bmp\r\n"
               "x x neg.bmp\r\n");  // the end of the file closes the entry
  // Set up before the list is read, since the skipped pages are reported during that reading.
  vesk_test::TraceCapture trace;
  CConfigData c;
  c.Reset();
  // The page without pictures is dropped; pages whose ids lie past the seen
  // flags are skipped, each said with its line.
  ASSERT_EQ(c.GetCgViewTable().size(), 4u);
  EXPECT_TRUE(trace.Contains("cfg\\cg_view.ini line 16: the gallery page 10 lies outside 0 to 9"));
  EXPECT_TRUE(trace.Contains("cfg\\cg_view.ini line 22: the gallery page -1 lies outside 0 to 9"));
  std::vector<int> ids;
  for (const auto& e : c.GetCgViewTable())
    for (const auto& item : e.items) ids.push_back(item.id);
  // An id is page * 1000 plus a position that runs on through neighbouring entries of the same
  // page: th0.bmp holds 0 and 1, so th1.bmp goes on with 2. Page 2 starts at 2000, and starts
  // there again for th3.bmp because page 10 came between.
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 2000, 2001, 2000}));

  // Pages run from 0 to 2, so there are three, although page 1 has no entry left.
  EXPECT_EQ(c.GetCgViewCategoryNum(), 3);
  // Counts the entries of the page (th0.bmp and th1.bmp), not its three pictures.
  EXPECT_EQ(c.GetCgViewCgNum(0), 2);
  EXPECT_EQ(c.GetCgViewCgNum(1), 0);
  const auto* second = c.GetCgViewEntry(0, 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->thumbnail, "th1.bmp");
  EXPECT_EQ(second->items[0].name, "cg03.bmp");
  EXPECT_EQ(c.GetCgViewEntry(0, 0)->field4, "f4");
  EXPECT_EQ(c.GetCgViewEntry(0, 2), nullptr);

  c.SetCgViewSeen("cg01_alt.bmp");  // the alternative name counts when there is one
  // This changes nothing: the entry has an alternative name, and only that one marks it.
  c.SetCgViewSeen("cg01.bmp");
  c.SetCgViewSeen("cg03.bmp");
  c.SetCgViewSeen("far.bmp");
  c.SetCgViewSeen("neg.bmp");
  EXPECT_TRUE(c.IsCgViewSeen(0));
  EXPECT_FALSE(c.IsCgViewSeen(1));
  EXPECT_TRUE(c.IsCgViewSeen(2));
  EXPECT_FALSE(c.IsCgViewSeen(10000));
  EXPECT_FALSE(c.IsCgViewSeen(-1000));
  // The sum shows that only ids 0 and 2 were marked. The pictures of the skipped pages are not in
  // the table, so naming them must leave no mark anywhere.
  int seen = 0;
  for (int v : c.m_CgViewSeen) seen += v;
  EXPECT_EQ(seen, 2);
}

TEST(ConfigData, Sys1FlagChoosesTheGalleryList) {
  struct Case {
    const char* what;
    const char* extra;  // written below the game folder
    int flag;
    const char* thumbnail;  // of the gallery read; "" for none
  };
  // The flag is 1 when SYS_1.PAK or a folder sys_1 exists; a plain file called sys_1 does not
  // count. Once it is 1 the main list is not used as a fallback, so the archive case ends with an
  // empty table.
  const Case cases[] = {
      {"nothing", nullptr, 0, "main.bmp"},
      {"archive", "SYS_1.PAK", 1, ""},  // its list is not on disk
      {"folder", "sys_1/cfg/cg_view.ini", 1, "alt.bmp"},
      {"a file named like the folder", "sys_1", 0, "main.bmp"},
  };
  for (const Case& k : cases) {
    talk_test::UserFolder folder;
    folder.Write("cfg/cg_view.ini", "#p 0 main.bmp\nx x a.bmp\n##\n");
    // Every extra file gets the same list text, SYS_1.PAK too, so the flag there depends on the
    // file being present and not on its content.
    if (k.extra != nullptr) folder.Write(k.extra, "#p 0 alt.bmp\nx x b.bmp\n##\n");
    CConfigData c;
    c.Reset();
    EXPECT_EQ(c.m_GlobalValue[kGlobalSys1], k.flag) << k.what;
    // The empty check comes first because element 0 of an empty table must not be read.
    EXPECT_EQ(c.GetCgViewTable().empty() ? "" : c.GetCgViewTable()[0].thumbnail, k.thumbnail) << k.what;
  }
}

TEST(ConfigData, RoomSoundAndVoiceTypeLists) {
  talk_test::UserFolder folder;
  folder.Write("cfg/play_view_room.ini", "#p 3 r0.bmp r0h.bmp\nignored\n#p 5 r1.bmp\n#p 3 r2.bmp\n");
  folder.Write("cfg/sound_view.ini",
               "bgm01.ogg button.bmp pic.bmp 1 5 0 0 0 1 0 2 0 3 0 4 99\nbgm02.ogg\nbgm03.ogg b3.bmp\n");
  folder.Write("cfg/voice_type.ini",
               "#type 2\nabc\n##\n"
               "stray line\n"
               "#type 1\nab\n##\n"
               "#type 3\nabcd001\n");  // the last entry ends with the file
  CConfigData c;
  c.Reset();
  ASSERT_EQ(c.GetPlayViewRoomTable().size(), 3u);
  // The index is the position in the whole list: r2.bmp is only the second room under 3, yet its
  // index is 2. The line "ignored" takes no position.
  EXPECT_EQ(c.GetPlayViewRoomTable()[2].index, 2);
  EXPECT_EQ(c.GetPlayViewRoomTable()[0].hover, "r0h.bmp");
  EXPECT_EQ(c.GetPlayViewRoomNum(3), 2);
  EXPECT_EQ(c.GetPlayViewRoomNum(4), 0);

  // Each line is one sound, even with nothing but a file name, and its position in the list is the
  // number the other calls take.
  EXPECT_EQ(c.GetSoundViewNum(), 3);
  EXPECT_EQ(c.GetSoundViewFileName(1), "bgm02.ogg");
  // Fifteen fields: file, button image, picture, grid, five looks; more are dropped.
  EXPECT_EQ(c.GetSoundViewButtonName(0), "button.bmp");
  EXPECT_EQ(c.GetSoundViewImageName(0), "pic.bmp");
  const auto* full = c.GetSoundViewEntry(0);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->columns, 1);
  EXPECT_EQ(full->rows, 5);
  const std::vector<int> cells(std::begin(full->cells), std::end(full->cells));
  EXPECT_EQ(cells, (std::vector<int>{0, 0, 0, 1, 0, 2, 0, 3, 0, 4}));
  // A short line leaves the rest empty or 0, also after a full one.
  EXPECT_EQ(c.GetSoundViewButtonName(1), "");
  EXPECT_EQ(c.GetSoundViewImageName(1), "");
  EXPECT_EQ(c.GetSoundViewEntry(1)->rows, 0);
  EXPECT_EQ(c.GetSoundViewButtonName(2), "b3.bmp");
  EXPECT_EQ(c.GetSoundViewImageName(2), "");
  // One past the end gives a null entry, while the name getter gives an empty string there and for
  // -1, so callers of the name need no check of their own.
  EXPECT_EQ(c.GetSoundViewEntry(3), nullptr);
  EXPECT_EQ(c.GetSoundViewFileName(3), "");
  EXPECT_EQ(c.GetSoundViewFileName(-1), "");
  EXPECT_TRUE(c.IsSoundViewNonePlayed());
  // Marking goes by file name and asking goes by position; bgm02.ogg stands at position 1.
  c.SetSoundViewPlayed("bgm02.ogg");
  EXPECT_FALSE(c.IsSoundViewNonePlayed());
  EXPECT_TRUE(c.IsSoundViewPlayed(1));
  EXPECT_FALSE(c.IsSoundViewPlayed(0));

  ASSERT_EQ(c.GetVoiceTypeTable().size(), 3u);
  // All three types have a prefix that fits abcd001, namely ab, abc and abcd001. The longest
  // decides, so the result is 3 although that entry comes last.
  EXPECT_EQ(c.GetVoiceType("voice\\abcd001.ogg"), 3);
  EXPECT_EQ(c.GetVoiceType("voice\\abcd002.ogg"), 2);  // the longer prefix wins, wherever it stands
  EXPECT_EQ(c.GetVoiceType("ab9.ogg"), 1);
  EXPECT_EQ(c.GetVoiceType("voice\\x.ogg"), 0);
  EXPECT_EQ(c.GetVoiceType("abc\\x.ogg"), 0);  // only the file name is compared
}

TEST(ConfigData, VoiceTypeTieKeepsTheEarlierEntry) {
  talk_test::UserFolder folder;
  folder.Write("cfg/voice_type.ini", "#type 7\nab\n##\n#type 8\nab\nabc\n##\n");
  CConfigData c;
  // Both entries list "ab" with equal length, so the first one, 7, is kept. For abc1.ogg the
  // longer "abc" of entry 8 wins over the earlier entry. Reset is not called here: the list is
  // available without it.
  EXPECT_EQ(c.GetVoiceType("ab1.ogg"), 7);
  EXPECT_EQ(c.GetVoiceType("abc1.ogg"), 8);
}

TEST(ConfigData, SoundPlayedFlagsEndAtTheirArray) {
  talk_test::UserFolder folder;
  std::string list;
  // One line more than there are played flags, giving positions 0 to 1000.
  for (int i = 0; i < 1001; ++i) list += "s" + std::to_string(i) + ".ogg\n";
  folder.Write("cfg/sound_view.ini", list);
  CConfigData c;
  c.Reset();
  ASSERT_EQ(c.GetSoundViewNum(), 1001);
  c.SetSoundViewPlayed("s1000.ogg");  // position 1000 has no flag
  EXPECT_FALSE(c.IsSoundViewPlayed(1000));
  // The mark for position 1000 must be dropped, not stored in some other place, so nothing counts
  // as played yet.
  EXPECT_TRUE(c.IsSoundViewNonePlayed());
  c.SetSoundViewPlayed("s999.ogg");
  EXPECT_TRUE(c.IsSoundViewPlayed(999));
  EXPECT_FALSE(c.IsSoundViewNonePlayed());
}

TEST(ConfigData, MissingListsGiveEmptyTables) {
  talk_test::UserFolder folder;
  CConfigData c;
  // Without a list there is still one category, but it has no entries.
  EXPECT_EQ(c.GetCgViewCategoryNum(), 1);
  EXPECT_EQ(c.GetCgViewEntry(0, 0), nullptr);
  EXPECT_EQ(c.GetVoiceType("a.ogg"), 0);
  EXPECT_TRUE(c.IsSoundViewNonePlayed());
}

TEST(ConfigData, ScreenSizeFollowsTheScreenMode) {
  talk_test::UserFolder folder;
  CConfigData c;
  c.Reset();
  struct Case {
    int mode, width, height;
  };
  // A mode outside the table leaves the size as it was.
  const Case cases[] = {{0, 1280, 720},  {1, 1024, 576},  {2, 800, 450},  {10, 1280, 960},
                        {11, 1024, 768}, {12, 800, 600}, {5, 800, 600}, {-1, 800, 600}};
  // All cases share one object, so their order matters: modes 5 and -1 have to follow mode 12,
  // whose 800 by 600 they must leave in place.
  for (const Case& k : cases) {
    c.m_Config[kConfigScreenMode] = k.mode;
    c.UpdateScreenSize();
    EXPECT_EQ(c.m_ScreenWidth, k.width) << k.mode;
    EXPECT_EQ(c.m_ScreenHeight, k.height) << k.mode;
  }
}

namespace {

struct Listener : INotifyUpdateConfig {
  // Points to the test's own vector, which both listeners share so that the order of their calls
  // can be seen. It must outlive them.
  std::vector<int>* calls;
  int id;
  Listener(std::vector<int>* c, int i) : calls(c), id(i) {}
  void OnUpdateConfig(const CConfigData& config) override {
    // Packs the caller and the setting into one number: listener 1 with the default text speed 50
    // gives 1050.
    calls->push_back(id * 1000 + config.m_Config[kConfigTextSpeed]);
  }
};

}  // namespace

TEST(ConfigData, ListenersAreToldOnceEachInOrder) {
  talk_test::UserFolder folder;
  CConfigData c;
  c.Reset();
  std::vector<int> calls;
  Listener a(&calls, 1), b(&calls, 2);
  c.AddNotifyUpdateConfig(&a);
  c.AddNotifyUpdateConfig(&b);
  // Adding a listener a second time has no effect; it is called once, in its first place.
  c.AddNotifyUpdateConfig(&a);
  c.NotifyUpdateConfig();
  EXPECT_EQ(calls, (std::vector<int>{1050, 2050}));
  calls.clear();
  // One removal is enough even after two additions. Only listener 2 then reports, with the new
  // speed: 2 * 1000 + 70.
  c.RemoveNotifyUpdateConfig(&a);
  c.m_Config[kConfigTextSpeed] = 70;
  c.NotifyUpdateConfig();
  EXPECT_EQ(calls, (std::vector<int>{2070}));
}

TEST(ConfigData, SaveAndLoadKeepSettingsValuesAndReadMarks) {
  talk_test::UserFolder folder;
  {
    CConfigData c;
    c.Reset();
    c.m_Config[kConfigTextSpeed] = 77;
    c.m_Config[kConfigScreenMode] = 11;
    // The high indices here and below would show an array that is saved or read back too short.
    c.m_GlobalValue[9999] = -5;
    c.m_GlobalString[999] = "last";
    c.m_CgViewSeen[1234] = 1;
    c.m_PlayViewRoomFlag[7] = 1;
    c.m_SoundViewPlayed[999] = 1;
    // Mark takes the script name first, while IsRead takes the number first.
    c.m_ReadChecker.Mark("s.dat", 4);
    // A value no screen mode gives. If the width were saved, it would come back as 1 instead of 0.
    c.m_ScreenWidth = 1;
    ASSERT_TRUE(c.Save());
    EXPECT_EQ(talk_test::Inflated(folder.ReadBytes("home/Morvel/save/cfg.sav")), Stored(c));
  }
  CConfigData back;
  ASSERT_TRUE(back.Load());
  EXPECT_EQ(back.m_Config[kConfigTextSpeed], 77);
  EXPECT_EQ(back.m_GlobalValue[9999], -5);
  EXPECT_EQ(back.m_GlobalString[999], "last");
  EXPECT_EQ(back.m_CgViewSeen[1234], 1);
  EXPECT_EQ(back.m_PlayViewRoomFlag[7], 1);
  EXPECT_EQ(back.m_SoundViewPlayed[999], 1);
  EXPECT_TRUE(back.m_ReadChecker.IsRead(4, "s.dat"));
  EXPECT_EQ(back.m_ScreenWidth, 0);  // derived again, never saved
  // The loaded screen mode 11 gives the width 1024, so the size has to be updated after a load
  // before it is used.
  back.UpdateScreenSize();
  EXPECT_EQ(back.m_ScreenWidth, 1024);
}

TEST(ConfigData, FailedLoadGivesTheDefaults) {
  talk_test::UserFolder folder;
  CConfigData fresh;
  fresh.Reset();
  const talk_test::Bytes defaults = Stored(fresh);

  CConfigData c;
  c.Reset();
  // Differs from the default 50, so the comparison below fails if a failed load leaves the object
  // as it was.
  c.m_Config[kConfigTextSpeed] = 1;
  EXPECT_FALSE(c.Load());  // no saved file yet
  EXPECT_EQ(Stored(c), defaults);

  // A block cut short does not unpack.
  c.m_Config[kConfigTextSpeed] = 1;
  ASSERT_TRUE(c.Save());
  auto file = folder.ReadBytes("home/Morvel/save/cfg.sav");
  file.resize(file.size() / 2);
  folder.WriteBytes("home/Morvel/save/cfg.sav", file);
  // Neither the saved 1 nor the default 50. After the failed load only the defaults may remain,
  // not this value and not part of the file.
  c.m_Config[kConfigTextSpeed] = 2;
  EXPECT_FALSE(c.Load());
  EXPECT_EQ(Stored(c), defaults);
}

// A well-formed file with settings out of range (edited by hand, or from a
// damaged disk) loads with each number held to its slot's range; switches
// and unranged slots keep what was saved.
TEST(ConfigData, LoadBringsSettingsIntoTheirRanges) {
  talk_test::UserFolder folder;
  struct Slot {
    int slot, saved, loaded;
  };
  // Eight of these values lie outside their range, which is the count the trace gives. Screen mode
  // 13, the start switch and kConfigKept15 have no range and stay, and sound room volume 60 is
  // already inside its own.
  const Slot slots[] = {
      {kConfigMusicVolume, INT_MAX, 100},     {kConfigEffectVolume, INT_MIN, 0}, {kConfigVoiceVolume, 101, 100},
      {kConfigTextSpeed, -7, 0},              {kConfigWaitSpeed, 250, 200},      {kConfigRightClick, 9, 4},
      {kConfigScreenMode, 13, 13},            {kConfigSubVoiceVolume, 500, 100}, {kConfigVoiceTypeVolume + 98, -1, 0},
      {kConfigSoundRoomVolume, 60, 60},       {kConfigStartWithLogo, 5, 5},      {kConfigKept15, INT_MAX, INT_MAX},
  };
  {
    CConfigData c;
    c.Reset();
    for (const Slot& s : slots) c.m_Config[s.slot] = s.saved;
    ASSERT_TRUE(c.Save());
  }
  // Starts after the save, so the message found below can only come from the load.
  vesk_test::TraceCapture trace;
  CConfigData back;
  ASSERT_TRUE(back.Load());
  for (const Slot& s : slots) EXPECT_EQ(back.m_Config[s.slot], s.loaded) << s.slot;
  EXPECT_TRUE(trace.Contains("8 settings out of range"));
}

// Every value a ranged setting may hold loads unchanged, and one past either
// end is held to that end; screen-mode codes, known or not, load as saved.
TEST(ConfigData, EveryAllowedSettingLoadsUnchanged) {
  talk_test::UserFolder folder;
  struct Range {
    int first, last, min, max;
  };
  const Range ranges[] = {
      {kConfigDisplayMode, kConfigDisplayMode, 0, 32},
      {kConfigTextSpeed, kConfigWindowAlpha, 0, 100},
      {kConfigMusicVolume, kConfigVoiceVolume, 0, 100},
      {kConfigRightClick, kConfigRightClick, 0, 4},
      {kConfigWaitSpeed, kConfigWaitSpeed, 0, 200},
      {kConfigTitleReturn, kConfigTitleReturn, 0, 4},
      {kConfigSizeClass, kConfigSizeClass, 0, 2},
      {kConfigSoundRoomVolume, kConfigSoundRoomVolume, 0, 100},
      {kConfigVoiceTypeVolume, kConfigSubVoiceVolume, 0, 100},
      {kConfigVoicePreset, kConfigVoicePreset, 0, 3},
  };
  // The codes take turns by round, k % 11, so each is saved and loaded many times in the 203
  // rounds.
  const int modes[] = {-1, 0, 1, 2, 10, 11, 12, 13, 99, -9, 5};
  // Round k saves min - 1 + k in every slot of a range (at most max + 1).
  for (int k = 0; k <= 202; ++k) {
    CConfigData c;
    c.Reset();
    // For the range 0 to 200, round 0 saves -1, round 201 saves 200 and round 202 saves 201.
    // Shorter ranges reach max + 1 sooner and stay there.
    for (const Range& r : ranges)
      for (int slot = r.first; slot <= r.last; ++slot) c.m_Config[slot] = std::min(r.min - 1 + k, r.max + 1);
    const int mode = modes[k % std::size(modes)];
    c.m_Config[kConfigScreenMode] = mode;
    c.m_Config[kConfigChosenScreenMode] = mode;
    ASSERT_TRUE(c.Save());
    CConfigData back;
    ASSERT_TRUE(back.Load());
    for (const Range& r : ranges)
      for (int slot = r.first; slot <= r.last; ++slot)
        ASSERT_EQ(back.m_Config[slot], std::clamp(c.m_Config[slot], r.min, r.max)) << "slot " << slot << " round " << k;
    ASSERT_EQ(back.m_Config[kConfigScreenMode], mode);
    ASSERT_EQ(back.m_Config[kConfigChosenScreenMode], mode);
  }
}

// The read marks live in a file of their own: a damaged configuration
// neither loses them nor lets the next save empty "read.sav".
TEST(ConfigData, ADamagedConfigurationKeepsTheReadMarks) {
  talk_test::UserFolder folder;
  {
    CConfigData c;
    c.Reset();
    c.m_ReadChecker.Mark("s.dat", 4);
    ASSERT_TRUE(c.Save());
  }
  // The bytes of a good read.sav, kept to show that the save after the failed load leaves them
  // unchanged.
  const auto marks = folder.ReadBytes("home/Morvel/save/read.sav");
  folder.WriteBytes("home/Morvel/save/cfg.sav", {0x78, 0x9C, 0x01});
  CConfigData c;
  EXPECT_FALSE(c.Load());
  EXPECT_TRUE(c.m_ReadChecker.IsRead(4, "s.dat"));
  ASSERT_TRUE(c.Save());
  EXPECT_EQ(folder.ReadBytes("home/Morvel/save/read.sav"), marks);

  // A damaged "read.sav" is left alone by a save without new marks.
  const talk_test::Bytes damaged = {9, 9, 9};
  folder.WriteBytes("home/Morvel/save/read.sav", damaged);
  CConfigData d;
  // The save above has put a good cfg.sav back, and a damaged read.sav alone does not make Load
  // fail.
  EXPECT_TRUE(d.Load());
  ASSERT_TRUE(d.Save());
  EXPECT_EQ(folder.ReadBytes("home/Morvel/save/read.sav"), damaged);
}

TEST(ConfigData, CopyToTakesThePersistentPart) {
  talk_test::UserFolder folder;
  CConfigData a, b;
  a.Reset();
  b.Reset();
  a.m_Config[kConfigSkipReadOnly] = 1;
  a.m_GlobalString[0] = "g";
  a.m_CgViewSeen[5] = 1;
  a.m_ScreenWidth = 1280;
  a.m_ReadChecker.Mark("s.dat", 1);
  a.CopyTo(b);
  EXPECT_EQ(Stored(b), Stored(a));
  // The screen size is derived and the read marks have their own file, so CopyTo leaves both as
  // they were in the target.
  EXPECT_EQ(b.m_ScreenWidth, 0);
  EXPECT_FALSE(b.m_ReadChecker.IsRead(1, "s.dat"));
}
