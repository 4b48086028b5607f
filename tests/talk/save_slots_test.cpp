#include "talk/save_slots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/file/data_path.h"
#include "base/file/whole_file.h"
#include "base/file/whole_file_hooks.h"
#include "writers/read_file.h"
#include "support/trace_capture.h"
#include "talk/talk_test_support.h"

using namespace VeskGameSDK4th::GameLibrary;
namespace slots = VeskGameSDK4th::GameLibrary::save_slots;
using talk_test::Bytes;
using talk_test::Stored;

namespace {

std::time_t g_Now = 0;
std::time_t FixedClock() { return g_Now; }

void SetLocalTime(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_isdst = -1;
  g_Now = std::mktime(&t);
  CGameData::SetClock(&FixedClock);
}

std::vector<int> Stamp(const CGameData& g) { return {g.m_SystemValue.begin(), g.m_SystemValue.begin() + 5}; }

class SaveSlots : public ::testing::Test {
 protected:
  ~SaveSlots() override { CGameData::SetClock(nullptr); }

  // Writes slot `index` with a record and snapshot told apart by a value.
  // The thumbnail holds the two numbers' sum as text.
  slots::WriteResult WriteSlot(int index, std::vector<std::string>* thumbnails = nullptr, int tag = 0) {
    CGameData record, selection;
    record.m_SystemValue[101] = 1000 + index + tag;
    selection.m_SystemValue[101] = 2000 + index + tag;
    return slots::WriteSlot("save", index, &record, selection, [thumbnails, index, tag](const std::string& path) {
      if (thumbnails) thumbnails->push_back(path);
      return WriteText(path, std::to_string(3000 + index + tag));
    });
  }

  static bool WriteText(const std::string& name, const std::string& text) {
    std::string native;
    if (!VeskGameSDK4th::Base::File::ResolveNameForWrite(name, &native)) return false;
    return VeskGameSDK4th::Base::File::WriteWholeFile(native, Bytes(text.begin(), text.end()));
  }

  // The slot's three numbers as it reads: record, snapshot, thumbnail (0
  // when missing).
  std::vector<int> Slot(int index) {
    CGameData record, selection;
    slots::ReadSlot("save", index, &record, &selection);
    std::string thumbnail = slots::SlotFileToRead(slots::FileNames("save", index).thumbnail);
    if (!thumbnail.empty()) thumbnail = folder_.File(thumbnail.replace(4, 1, "/"));
    int picture = 0;
    if (!thumbnail.empty() && std::filesystem::exists(thumbnail)) {
      const Bytes bytes = vesk_test::ReadBytes(thumbnail);
      picture = std::stoi(std::string(bytes.begin(), bytes.end()));
    }
    return {record.m_SystemValue[101], selection.m_SystemValue[101], picture};
  }

  talk_test::UserFolder folder_;
};

TEST_F(SaveSlots, FileNamesNumberSlotsFromOne) {
  struct Case {
    int index;
    const char* record;
    const char* selection;
    const char* thumbnail;
  };
  const Case cases[] = {
      {0, "s\\save001.sav", "s\\save001s.sav", "s\\save001.bmp"},
      {6, "s\\save007.sav", "s\\save007s.sav", "s\\save007.bmp"},
      {99, "s\\save100.sav", "s\\save100s.sav", "s\\save100.bmp"},
      {-1, "", "", ""},
      {100, "", "", ""},
  };
  for (const Case& c : cases) {
    const slots::SlotFiles f = slots::FileNames("s", c.index);
    EXPECT_EQ(f.record, c.record) << c.index;
    EXPECT_EQ(f.selection, c.selection) << c.index;
    EXPECT_EQ(f.thumbnail, c.thumbnail) << c.index;
  }
}

TEST_F(SaveSlots, LongNamesAreCutAtAWholeCharacter) {
  const std::string ellipsis = "\x81\x63";
  const std::string pair = "\x82\xa0";  // one two-byte character
  struct Case {
    const char* what;
    std::string name;
    std::string kept;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"30 bytes stay", std::string(30, 'a'), std::string(30, 'a')},
      {"15 pairs stay", std::string() + pair + pair + pair + pair + pair + pair + pair + pair + pair + pair + pair + pair +
                            pair + pair + pair,
       std::string() + pair + pair + pair + pair + pair + pair + pair + pair + pair + pair + pair + pair + pair + pair +
           pair},
      {"31 bytes", std::string(31, 'b'), std::string(28, 'b') + ellipsis},
      {"a pair across byte 28", std::string(27, 'c') + pair + pair, std::string(27, 'c') + ellipsis},
      {"a pair ending at byte 28", std::string(26, 'd') + pair + pair + "e", std::string(26, 'd') + pair + ellipsis},
  };
  for (const Case& c : cases) {
    const std::string fitted = slots::FitName(c.name);
    EXPECT_EQ(fitted, c.kept) << c.what;
    EXPECT_LE(fitted.size(), slots::kNameBytes) << c.what;
  }
}

TEST_F(SaveSlots, AWrittenSlotReadsBackStamped) {
  SetLocalTime(2026, 7, 4, 9, 5);
  std::vector<std::string> thumbnails;
  const slots::WriteResult written = WriteSlot(99, &thumbnails);
  EXPECT_TRUE(written.record && written.selection && written.thumbnail);
  EXPECT_EQ(thumbnails, std::vector<std::string>{"save\\save100.bmp.new"});
  for (const char* file : {"save/save100.sav", "save/save100s.sav", "save/save100.bmp"})
    EXPECT_TRUE(std::filesystem::exists(folder_.File(file))) << file;
  EXPECT_EQ(Slot(99), (std::vector<int>{1099, 2099, 3099}));

  CGameData record, selection;
  record.m_SystemValue[101] = 5;
  EXPECT_EQ(slots::ReadSlot("save", 99, &record, &selection), slots::SlotState::kSaved);
  EXPECT_TRUE(record.m_Saved);
  EXPECT_EQ(record.m_SystemValue[101], 1099);
  EXPECT_EQ(selection.m_SystemValue[101], 2099);
  EXPECT_EQ(Stamp(record), (std::vector<int>{2026, 7, 4, 9, 5}));
  EXPECT_EQ(Stamp(selection), (std::vector<int>{2026, 7, 4, 9, 5}));

  // A missing slot reads cleared and empty.
  EXPECT_EQ(slots::ReadSlot("save", 98, &record, &selection), slots::SlotState::kEmpty);
  CGameData cleared;
  EXPECT_EQ(Stored(record), Stored(cleared));
}

TEST_F(SaveSlots, ANewNameKeepsTheStamp) {
  SetLocalTime(2026, 1, 2, 3, 4);
  WriteSlot(2);
  CGameData record, selection;
  ASSERT_EQ(slots::ReadSlot("save", 2, &record, &selection), slots::SlotState::kSaved);
  SetLocalTime(2027, 5, 6, 7, 8);
  ASSERT_TRUE(slots::WriteSlotName("save", 2, record, std::string(40, 'n')));
  CGameData back;
  ASSERT_EQ(slots::ReadSlot("save", 2, &back, &selection), slots::SlotState::kSaved);
  EXPECT_EQ(back.m_Name, std::string(28, 'n') + "\x81\x63");
  EXPECT_EQ(Stamp(back), (std::vector<int>{2026, 1, 2, 3, 4}));
  EXPECT_EQ(back.m_SystemValue[101], 1002);
}

// A damaged record shows as broken, not empty; a damaged or missing snapshot
// only costs the snapshot; no slot takes another with it.
TEST_F(SaveSlots, DamagedFilesAreToldApart) {
  struct Case {
    const char* what;
    const char* file;
    int damage;  // 0 remove, 1 cut, 2 garbage of the same length
    slots::SlotState state;
    bool snapshot;
  };
  const Case cases[] = {
      {"truncated record", "save/save003.sav", 1, slots::SlotState::kBroken, false},
      {"garbage record", "save/save003.sav", 2, slots::SlotState::kBroken, false},
      {"missing record", "save/save003.sav", 0, slots::SlotState::kEmpty, false},
      {"missing snapshot", "save/save003s.sav", 0, slots::SlotState::kSaved, false},
      {"garbage snapshot", "save/save003s.sav", 2, slots::SlotState::kSaved, false},
  };
  for (const Case& c : cases) {
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(WriteSlot(i).record);
    Bytes bytes = folder_.ReadBytes(c.file);
    if (c.damage == 0) std::filesystem::remove(folder_.Path() + "/" + c.file);
    if (c.damage == 1) bytes.resize(bytes.size() / 2);
    if (c.damage == 2)
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    if (c.damage != 0) folder_.WriteBytes(c.file, bytes);
    VeskGameSDK4th::Base::File::FlushFolderCache();

    vesk_test::TraceCapture trace;
    CGameData record, selection;
    record.m_SystemValue[101] = 7;
    selection.m_SystemValue[101] = 7;
    EXPECT_EQ(slots::ReadSlot("save", 2, &record, &selection), c.state) << c.what;
    EXPECT_EQ(record.m_SystemValue[101], c.state == slots::SlotState::kSaved ? 1002 : 0) << c.what;
    EXPECT_EQ(selection.m_SystemValue[101], c.snapshot ? 2002 : 0) << c.what;
    if (c.damage != 0) {
      EXPECT_TRUE(trace.Contains(c.file + 5)) << c.what;
    }
    for (int other : {1, 3}) {
      EXPECT_EQ(slots::ReadSlot("save", other, &record, &selection), slots::SlotState::kSaved) << c.what;
      EXPECT_EQ(record.m_SystemValue[101], 1000 + other) << c.what;
    }
    // Saving over it mends it.
    ASSERT_TRUE(WriteSlot(2).record);
    EXPECT_EQ(slots::ReadSlot("save", 2, &record, &selection), slots::SlotState::kSaved) << c.what;
    EXPECT_EQ(selection.m_SystemValue[101], 2002) << c.what;
  }
}

// A record that cannot be written leaves no thumbnail behind and reports it.
TEST_F(SaveSlots, AFailedRecordWritesNoThumbnail) {
  std::filesystem::create_directories(folder_.Path() + "/save/save005.sav");
  VeskGameSDK4th::Base::File::FlushFolderCache();
  std::vector<std::string> thumbnails;
  vesk_test::TraceCapture trace;
  const slots::WriteResult written = WriteSlot(4, &thumbnails);
  EXPECT_FALSE(written.record);
  EXPECT_FALSE(written.selection);
  EXPECT_FALSE(written.thumbnail);
  EXPECT_TRUE(thumbnails.empty());
  EXPECT_TRUE(trace.Contains("save005.sav"));
  EXPECT_FALSE(std::filesystem::exists(folder_.File("save/save005s.sav")));
}

// A write that fails between the slot's files leaves the old slot whole; a
// thumbnail that cannot be made only costs the picture.
TEST_F(SaveSlots, AFailureBetweenTheFilesKeepsTheOldSlot) {
  ASSERT_TRUE(WriteSlot(2).record);
  std::filesystem::create_directories(folder_.File("save/save003s.sav.new"));
  VeskGameSDK4th::Base::File::FlushFolderCache();
  std::vector<std::string> thumbnails;
  EXPECT_FALSE(WriteSlot(2, &thumbnails, 50).record);
  EXPECT_TRUE(thumbnails.empty());
  EXPECT_EQ(Slot(2), (std::vector<int>{1002, 2002, 3002}));
  std::filesystem::remove(folder_.File("save/save003s.sav.new"));
  VeskGameSDK4th::Base::File::FlushFolderCache();

  CGameData record, selection;
  record.m_SystemValue[101] = 1060;
  selection.m_SystemValue[101] = 2060;
  const slots::WriteResult written =
      slots::WriteSlot("save", 2, &record, selection, [](const std::string&) { return false; });
  EXPECT_TRUE(written.record && written.selection);
  EXPECT_FALSE(written.thumbnail);
  EXPECT_EQ(Slot(2), (std::vector<int>{1060, 2060, 0}));
}

// A kill at any moment of an overwrite leaves, after the next start's
// recovery, the old slot or the new one whole, and no leftover files.
TEST_F(SaveSlots, AKillAtAnyStepLeavesOneWholeSlot) {
  namespace hooks = VeskGameSDK4th::Base::File::Hooks;
  bool sawOld = false, sawNew = false;
  for (int stop = 1; stop <= 7; ++stop) {
    SCOPED_TRACE(stop);
    ASSERT_TRUE(WriteSlot(6).record);
    // A temporary file of a process that is gone.
    folder_.WriteBytes("save/.tmp_999999999_3", Bytes{1});
    hooks::SetGroupWriteStop(stop);
    WriteSlot(6, nullptr, 50);
    hooks::SetGroupWriteStop(-1);
    slots::RecoverSaveFolder("save");
    const std::vector<int> slot = Slot(6);
    if (slot == std::vector<int>{1006, 2006, 3006}) {
      sawOld = true;
    } else {
      EXPECT_EQ(slot, (std::vector<int>{1056, 2056, 3056}));
      sawNew = true;
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.File("save")))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"save007.bmp", "save007.sav", "save007s.sav"}));
  }
  EXPECT_TRUE(sawOld && sawNew);
}

// The names of the save folder, one map: name -> content ("<dir>" for a
// folder).
std::map<std::string, std::string> Listing(const std::string& folder) {
  std::map<std::string, std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const Bytes bytes = entry.is_directory() ? Bytes{} : vesk_test::ReadBytes(entry.path().string());
    names[entry.path().filename().string()] = entry.is_directory() ? "<dir>" : std::string(bytes.begin(), bytes.end());
  }
  return names;
}

TEST_F(SaveSlots, OnlyTheSlotNamesAreTheWritesOwn) {
  for (const char* name : {"save001.sav", "save001s.sav", "save001.bmp", "save100.sav", "save1000s.sav", "save123456.bmp"})
    EXPECT_TRUE(slots::IsSlotFileName(name)) << name;
  for (const char* name : {"cfg.sav", "read.sav", "play_view.sav", "save000.sav", "save01.sav", "save0100.sav",
                           "save001.sav.new", "save001x.sav", "saves.sav", "save001.BMP", "save1234567890.sav"})
    EXPECT_FALSE(slots::IsSlotFileName(name)) << name;
}

// Leftovers planted in the save folder, or notes damaged or moved: the
// start finishes only a note that names its own group, removes only the
// forms the writes make and says each removal.
TEST_F(SaveSlots, TheStartTouchesNoCompleteFileANoteDoesNotOwn) {
  using Files = std::map<std::string, std::string>;
  const std::string nul("\0", 1);
  struct Case {
    const char* what;
    Files planted;
    Files after;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"a NUL in a name",
       {{"save001.sav", "one"}, {"save009.sav", "nine"}, {"save009.sav.commit", "save001.sav" + nul + ".new\nsave009.sav\n"}},
       {{"save001.sav", "one"}, {"save009.sav", "nine"}},
       {"save009.sav.commit"}},
      {"a pending file paired with the settings",
       {{"cfg.sav", "settings"}, {"save002.sav.new", "slot"}, {"save002.sav.commit", "save002.sav.new\ncfg.sav\n"}},
       {{"cfg.sav", "settings"}},
       {"save002.sav.commit", "save002.sav.new"}},
      {"a pending file paired with another slot",
       {{"save003.sav", "three"}, {"save002.sav.new", "two"}, {"save003.sav.commit", "save002.sav.new\nsave003.sav\n"}},
       {{"save003.sav", "three"}},
       {"save003.sav.commit", "save002.sav.new"}},
      {"a note of another folder's paths",
       {{"save004.sav", "four"}, {"save004.sav.new", "new"}, {"save004.sav.commit", "/x/save004.sav.new\n/x/save004.sav\n"}},
       {{"save004.sav", "four"}},
       {"save004.sav.commit"}},
      {"a note reaching out of the folder",
       {{"save004.sav", "four"}, {"save004.sav.new", "new"}, {"save004.sav.commit", "../save004.sav.new\nsave004.sav\n"}},
       {{"save004.sav", "four"}},
       {"save004.sav.commit"}},
      {"a note that names another group",
       {{"save005.sav", "five"}, {"save006.sav.new", "six"}, {"save005.sav.commit", "save006.sav.new\nsave006.sav\n"}},
       {{"save005.sav", "five"}},
       {"save005.sav.commit"}},
      {"a note cut short",
       {{"save005.sav", "five"}, {"save005.sav.new", "new"}, {"save005.sav.commit", "save005.sav.new\nsave005.sav"}},
       {{"save005.sav", "five"}},
       {"save005.sav.commit"}},
      // The snapshot's new copy gone while the record's still waits was
      // taken away, never renamed: the save is undone.
      {"a whole note without a new file",
       {{"save007.sav", "old"}, {"save007s.sav", "old s"}, {"save007.bmp", "old picture"}, {"save007.sav.new", "new"},
        {"save007.sav.commit", "save007.sav.new\nsave007.sav\nsave007s.sav.new\nsave007s.sav\n\nsave007.bmp\n"}},
       {{"save007.sav", "old"}, {"save007s.sav", "old s"}, {"save007.bmp", "old picture"}},
       {"save007.sav.commit", "save007s.sav.new is gone"}},
      {"a note that only removes",
       {{"save001.sav", "one"}, {"save001s.sav", "one s"}, {"save001.sav.commit", "\nsave001.sav\n\nsave001s.sav\n"}},
       {{"save001.sav", "one"}, {"save001s.sav", "one s"}},
       {"save001.sav.commit"}},
      {"a note that only removes the slot's own picture",
       {{"save001.sav", "one"}, {"save001.bmp", "picture"}, {"save001.bmp.commit", "\nsave001.bmp\n"}},
       {{"save001.sav", "one"}, {"save001.bmp", "picture"}},
       {"save001.bmp.commit"}},
      {"a note that renames the picture, then removes it",
       {{"save002.sav", "two"}, {"save002.bmp", "old picture"}, {"save002.bmp.new", "new picture"},
        {"save002.bmp.commit", "save002.bmp.new\nsave002.bmp\n\nsave002.bmp\n"}},
       {{"save002.sav", "two"}, {"save002.bmp", "old picture"}},
       {"save002.bmp.commit", "save002.bmp.new"}},
      {"a removal of the slot's own snapshot",
       {{"save002.sav", "two"}, {"save002s.sav", "two s"}, {"save002.sav.new", "new"},
        {"save002.sav.commit", "save002.sav.new\nsave002.sav\n\nsave002s.sav\n"}},
       {{"save002.sav", "two"}, {"save002s.sav", "two s"}},
       {"save002.sav.commit"}},
      {"a removal of another slot",
       {{"save006.sav", "six"}, {"save006.sav.new", "new six"}, {"save007.sav", "seven"},
        {"save006.sav.commit", "save006.sav.new\nsave006.sav\n\nsave007.sav\n"}},
       {{"save006.sav", "six"}, {"save007.sav", "seven"}},
       {"save006.sav.commit", "save006.sav.new"}},
      {"a later pair of another slot",
       {{"save004.sav", "four"}, {"save004.sav.new", "new four"}, {"save005.sav", "five"}, {"save005.sav.new", "stale"},
        {"save004.sav.commit", "save004.sav.new\nsave004.sav\nsave005.sav.new\nsave005.sav\n"}},
       {{"save004.sav", "four"}, {"save005.sav", "five"}},
       {"save004.sav.commit"}},
      {"a later pair onto the settings",
       {{"save003.sav", "three"}, {"save003.sav.new", "new"}, {"cfg.sav", "settings"}, {"cfg.sav.new", "other"},
        {"save003.sav.commit", "save003.sav.new\nsave003.sav\ncfg.sav.new\ncfg.sav\n"}},
       {{"save003.sav", "three"}, {"cfg.sav", "settings"}, {"cfg.sav.new", "other"}},
       {"save003.sav.commit"}},
      {"a later removal of the settings",
       {{"save003.sav", "three"}, {"save003.sav.new", "new"}, {"cfg.sav", "settings"},
        {"save003.sav.commit", "save003.sav.new\nsave003.sav\n\ncfg.sav\n"}},
       {{"save003.sav", "three"}, {"cfg.sav", "settings"}},
       {"save003.sav.commit"}},
      {"files of other writers",
       {{"notes.new", "a"}, {"cfg.sav.new", "b"}, {"x.commit", "c"}, {"cfg.sav.commit", "save001.sav.new\ncfg.sav\n"},
        {".tmp_abc", "d"}, {".tmp_999999999_3x", "e"}, {"save008.sav.new", "f"}, {".tmp_999999999_3", "g"}},
       {{"notes.new", "a"}, {"cfg.sav.new", "b"}, {"x.commit", "c"}, {"cfg.sav.commit", "save001.sav.new\ncfg.sav\n"},
        {".tmp_abc", "d"}, {".tmp_999999999_3x", "e"}},
       {"save008.sav.new", ".tmp_999999999_3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder_.File("save"));
    for (const auto& [name, content] : c.planted) folder_.WriteBytes("save/" + name, Bytes(content.begin(), content.end()));
    folder_.WriteBytes("outside.sav", Bytes{'o'});
    VeskGameSDK4th::Base::File::FlushFolderCache();
    vesk_test::TraceCapture trace;
    slots::RecoverSaveFolder("save");
    EXPECT_EQ(Listing(folder_.File("save")), c.after);
    for (const std::string& name : c.said) EXPECT_TRUE(trace.Contains(name)) << name;
    EXPECT_EQ(vesk_test::ReadBytes(folder_.File("outside.sav")), Bytes{'o'});
  }
}

// A kill while the files are renamed, then a start that reaches the save
// folder by another path (moved, restored, another home): the slot is
// finished whole there.
TEST_F(SaveSlots, AKillDuringTheRenamesIsFinishedInAMovedFolder) {
  namespace hooks = VeskGameSDK4th::Base::File::Hooks;
  for (int stop = 4; stop <= 6; ++stop) {
    SCOPED_TRACE(stop);
    std::filesystem::remove_all(folder_.File("save"));
    std::filesystem::remove_all(folder_.File("moved"));
    ASSERT_TRUE(WriteSlot(6).record);
    hooks::SetGroupWriteStop(stop);
    WriteSlot(6, nullptr, 50);
    hooks::SetGroupWriteStop(-1);
    std::filesystem::rename(folder_.File("save"), folder_.File("moved"));
    VeskGameSDK4th::Base::File::FlushFolderCache();
    slots::RecoverSaveFolder("moved");
    CGameData record, selection;
    ASSERT_EQ(slots::ReadSlot("moved", 6, &record, &selection), slots::SlotState::kSaved);
    EXPECT_EQ(record.m_SystemValue[101], 1056);
    EXPECT_EQ(selection.m_SystemValue[101], 2056);
    const std::map<std::string, std::string> names = Listing(folder_.File("moved"));
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(names.at("save007.bmp"), "3056");
  }
}

// A slot written again without its picture removes the old picture in the
// same group: a kill at any moment leaves the old slot with its picture or
// the new one without. Killed once both new records are written, before
// their note, the slot's files are those a save leaves whose note was taken
// away after its picture's rename: the old records stay, and the picture,
// which may be of either save, goes, said.
TEST_F(SaveSlots, AKillWhileAPictureIsLeftOutLeavesNoStalePicture) {
  namespace hooks = VeskGameSDK4th::Base::File::Hooks;
  bool sawOld = false, sawNew = false;
  for (int stop = 1; stop <= 7; ++stop) {
    SCOPED_TRACE(stop);
    ASSERT_TRUE(WriteSlot(6).record);
    CGameData record, selection;
    record.m_SystemValue[101] = 1056;
    selection.m_SystemValue[101] = 2056;
    hooks::SetGroupWriteStop(stop);
    slots::WriteSlot("save", 6, &record, selection, [](const std::string&) { return false; });
    hooks::SetGroupWriteStop(-1);
    testing::internal::CaptureStderr();
    slots::RecoverSaveFolder("save");
    const std::string err = testing::internal::GetCapturedStderr();
    const std::vector<int> slot = Slot(6);
    if (stop == 2) {
      EXPECT_EQ(slot, (std::vector<int>{1006, 2006, 0}));
      EXPECT_EQ(err, "vesk: the save to save\\save007.sav is undone: its new files stand without their note; the slot "
                     "holds the earlier save, without its picture\n");
    } else if (slot == std::vector<int>{1006, 2006, 3006}) {
      sawOld = true;
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(slot, (std::vector<int>{1056, 2056, 0}));
      sawNew = true;
      EXPECT_EQ(err, "");
      EXPECT_EQ(Listing(folder_.File("save")).size(), 2u);
    }
  }
  EXPECT_TRUE(sawOld && sawNew);
}

// A rename that fails at the start (not a kill) keeps the note and the new
// files, says so, refuses to write the slot over them, and a later start
// finishes the slot.
TEST_F(SaveSlots, ARenameThatKeepsFailingIsFinishedByALaterStart) {
  namespace hooks = VeskGameSDK4th::Base::File::Hooks;
  ASSERT_TRUE(WriteSlot(6).record);
  hooks::SetGroupWriteStop(4);  // the three new files and the note
  WriteSlot(6, nullptr, 50);
  hooks::SetGroupWriteStop(-1);
  std::filesystem::remove(folder_.File("save/save007s.sav"));
  std::filesystem::create_directory(folder_.File("save/save007s.sav"));
  VeskGameSDK4th::Base::File::FlushFolderCache();
  {
    vesk_test::TraceCapture trace;
    slots::RecoverSaveFolder("save");
    EXPECT_TRUE(trace.Contains("a later start"));
  }
  EXPECT_TRUE(std::filesystem::exists(folder_.File("save/save007.sav.commit")));
  EXPECT_TRUE(std::filesystem::exists(folder_.File("save/save007s.sav.new")));
  {
    vesk_test::TraceCapture trace;
    EXPECT_FALSE(WriteSlot(6, nullptr, 70).record);
    EXPECT_TRUE(trace.Contains("not finished"));
  }
  std::filesystem::remove(folder_.File("save/save007s.sav"));
  VeskGameSDK4th::Base::File::FlushFolderCache();
  slots::RecoverSaveFolder("save");
  EXPECT_EQ(Slot(6), (std::vector<int>{1056, 2056, 3056}));
  EXPECT_EQ(Listing(folder_.File("save")).size(), 3u);
}

// A rename that fails while a slot is saved over (a failing disk): when it
// is the first (the picture's), the save is undone and the old slot stays; a later one
// leaves the new save waiting beside the slot, which reads as it, at a start
// too. Each is one line on stderr. A later save first finishes the waiting
// one, and says so when it still cannot; once the disk works it saves.
TEST_F(SaveSlots, ARenameThatFailsIsSaidAndTheSlotReadsAsTheNextStartLeavesIt) {
  namespace hooks = VeskGameSDK4th::Base::File::Hooks;
  const std::string eio = " cannot be renamed (" + std::string(std::strerror(EIO)) + ")";
  struct Case {
    const char* failing;
    bool unfinished;
    std::vector<std::string> said;  // the save, a start, a save again
  };
  // This folder lies in the game folder, whose names keep their backslashes.
  const std::string notFinished = "vesk: the save to save\\save001.sav is not finished: ";
  const std::string cannot = "vesk: cannot save save\\save001.sav: ";
  const std::string newSave = "; the slot reads as the new save, and the next start or save there puts it in place\n";
  const std::string atStart = "; the slot reads as that save, and the next start or save there tries again\n";
  const Case cases[] = {
      {"save001.bmp", false,
       {cannot + "save001.bmp.new" + eio + "; the slot stays as it was\n", "",
        cannot + "save001.bmp.new" + eio + "; the slot stays as it was\n"}},
      {"save001.sav", true,
       {notFinished + "save001.sav.new" + eio + newSave, notFinished + "save001.sav.new" + eio + atStart,
        cannot + "an earlier save there is not finished: save001.sav.new" + eio + "; the slot stays as it was\n"}},
      {"save001s.sav", true,
       {notFinished + "save001s.sav.new" + eio + newSave, notFinished + "save001s.sav.new" + eio + atStart,
        cannot + "an earlier save there is not finished: save001s.sav.new" + eio + "; the slot stays as it was\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    std::filesystem::remove_all(folder_.File("save"));
    ASSERT_TRUE(WriteSlot(0).record);
    hooks::SetGroupRenameFailure(c.failing, EIO);
    const std::vector<int> old{1000, 2000, 3000}, saved{1050, 2050, 3050};
    testing::internal::CaptureStderr();
    const slots::WriteResult written = WriteSlot(0, nullptr, 50);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said[0]);
    EXPECT_EQ(written.record, c.unfinished);
    EXPECT_EQ(written.unfinished, c.unfinished);
    EXPECT_EQ(Slot(0), c.unfinished ? saved : old);
    testing::internal::CaptureStderr();
    slots::RecoverSaveFolder("save");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said[1]);
    EXPECT_EQ(Slot(0), c.unfinished ? saved : old);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteSlot(0, nullptr, 60).record);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said[2]);
    EXPECT_EQ(Slot(0), c.unfinished ? saved : old);
    hooks::SetGroupRenameFailure("", 0);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(WriteSlot(0, nullptr, 70).record);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Slot(0), (std::vector<int>{1070, 2070, 3070}));
    EXPECT_EQ(Listing(folder_.File("save")).size(), 3u);
  }
}

// A folder where a slot's note belongs: the start (once) and every save to
// the slot say so; the other slots save as ever.
TEST_F(SaveSlots, AFolderWhereANoteBelongsIsSaidAtTheStartAndAtEachSave) {
  std::filesystem::create_directories(folder_.File("save/save016.sav.commit"));
  const std::string why = "a folder stands where its note belongs (save016.sav.commit)";
  // A start reads the settings, and so recovers the folder, more than once.
  testing::internal::CaptureStderr();
  slots::RecoverSaveFolder("save");
  slots::RecoverSaveFolder("save");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vesk: save\\save016.sav cannot be saved: " + why + "; remove it to save there\n");
  for (int attempt = 0; attempt < 2; ++attempt) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteSlot(15).record);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vesk: cannot save save\\save016.sav: " + why + "; the slot stays as it was\n");
  }
  EXPECT_TRUE(WriteSlot(14).record);
  std::filesystem::remove(folder_.File("save/save016.sav.commit"));
  VeskGameSDK4th::Base::File::FlushFolderCache();
  EXPECT_TRUE(WriteSlot(15).record);
}

// A slot whose record cannot be written (a failing disk): the first failure
// in the folder is said by the file layer, and every later save the player
// makes there is said too, never left to the log alone.
TEST_F(SaveSlots, EverySaveThatCannotBeWrittenIsSaid) {
  namespace hooks = VeskGameSDK4th::Base::File::Hooks;
  hooks::SetWholeFileWriteFailure(ENOSPC);
  const std::string slot = "vesk: cannot save save\\save002.sav: " + std::string(std::strerror(ENOSPC));
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteSlot(1).record);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, attempt == 0 ? slot + "\n" : slot + "; the slot stays as it was\n");
  }
  hooks::SetWholeFileWriteFailure(0);
}

// A note the disk does not give at a start (not a damaged one) may be the
// only record of a save whose picture is already in place: it stays with
// the new files, is said once, the slot reads as that save, a save there
// says why it waits, and a later start or save that reads it finishes it.
TEST_F(SaveSlots, ANoteThatCannotBeReadStandsUntilItCanBe) {
  namespace hooks = VeskGameSDK4th::Base::File::Hooks;
  struct Case {
    int error;
    bool finishedBySave;  // else by a start
  };
  const std::vector<int> saved{1050, 2050, 3050};
  for (const Case c : {Case{EIO, false}, Case{EACCES, true}, Case{EMFILE, false}}) {
    SCOPED_TRACE(c.error);
    std::filesystem::remove_all(folder_.File("save"));
    ASSERT_TRUE(WriteSlot(0).record);
    // The record's rename fails after the picture's: the note stands with
    // the record's new file and the snapshot's, which waits after it.
    hooks::SetGroupRenameFailure("save001.sav", EIO);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(WriteSlot(0, nullptr, 50).unfinished);
    testing::internal::GetCapturedStderr();
    hooks::SetGroupRenameFailure("", 0);

    hooks::SetNoteReadFailure(c.error);
    const std::string why = "save001.sav.commit cannot be read (" + std::string(std::strerror(c.error)) + ")";
    testing::internal::CaptureStderr();
    slots::RecoverSaveFolder("save");
    slots::RecoverSaveFolder("save");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vesk: the save to save\\save001.sav is not finished: " + why +
                  "; the slot reads as that save, and the next start or save there tries again\n");
    EXPECT_EQ(Slot(0), saved);
    EXPECT_EQ(Listing(folder_.File("save")).size(), 6u);  // three in place, two new, the note
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteSlot(0, nullptr, 60).record);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vesk: cannot save save\\save001.sav: an earlier save there is not "
                                                      "finished: " + why + "; the slot stays as it was\n");
    EXPECT_EQ(Slot(0), saved);

    hooks::SetNoteReadFailure(0);
    if (c.finishedBySave) {
      EXPECT_TRUE(WriteSlot(0, nullptr, 70).record);
      EXPECT_EQ(Slot(0), (std::vector<int>{1070, 2070, 3070}));
    } else {
      slots::RecoverSaveFolder("save");
      EXPECT_EQ(Slot(0), saved);
    }
    EXPECT_EQ(Listing(folder_.File("save")).size(), 3u);
  }
}

// A picture that cannot be written costs only the picture (the old one is
// removed with the save), and is said, with why when the writer knows.
TEST_F(SaveSlots, APictureThatCannotBeWrittenIsSaid) {
  for (const int error : {ENOSPC, 0}) {
    SCOPED_TRACE(error);
    ASSERT_TRUE(WriteSlot(0).record);
    CGameData record, selection;
    record.m_SystemValue[101] = 1060;
    selection.m_SystemValue[101] = 2060;
    testing::internal::CaptureStderr();
    const slots::WriteResult written = slots::WriteSlot("save", 0, &record, selection, [error](const std::string&) {
      errno = error;
      return false;
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vesk: cannot save save\\save001.bmp: " +
                  std::string(error != 0 ? std::strerror(error) : "the picture cannot be made") +
                  "; the slot is saved without it\n");
    EXPECT_TRUE(written.record && !written.thumbnail);
    EXPECT_EQ(Slot(0), (std::vector<int>{1060, 2060, 0}));
  }
}

// A folder that cannot be synced after a save's renames: the save is in
// place and reads back, and the player is told a power cut may take it.
TEST_F(SaveSlots, AFolderThatCannotBeSyncedIsSaid) {
  namespace hooks = VeskGameSDK4th::Base::File::Hooks;
  ASSERT_TRUE(WriteSlot(0).record);
  hooks::SetFolderSyncFailure(EIO);
  testing::internal::CaptureStderr();
  const slots::WriteResult written = WriteSlot(0, nullptr, 50);
  const std::string err = testing::internal::GetCapturedStderr();
  hooks::SetFolderSyncFailure(0);
  EXPECT_EQ(err, "vesk: the save to save\\save001.sav may not survive a power loss: its folder cannot be synced (" +
                     std::string(std::strerror(EIO)) + ")\n");
  EXPECT_TRUE(written.record && written.thumbnail && !written.unfinished);
  EXPECT_EQ(Slot(0), (std::vector<int>{1050, 2050, 3050}));
  EXPECT_EQ(Listing(folder_.File("save")).size(), 3u);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(WriteSlot(0, nullptr, 60).record);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A folder under a pending name beside a whole note is no new file of that
// save, and may have come before or after its rename: the start cannot tell
// which save the record is of, keeps it alone and names the folder; a save
// there says the folder is in the way, and saves once it is gone.
TEST_F(SaveSlots, AFolderAtAPendingNameIsNoSave) {
  ASSERT_TRUE(WriteSlot(0).record);
  std::filesystem::create_directories(folder_.File("save/save001.sav.new"));
  folder_.WriteBytes("save/save001s.sav.new", Bytes{'s'});
  const std::string note = "save001.sav.new\nsave001.sav\nsave001s.sav.new\nsave001s.sav\n";
  folder_.WriteBytes("save/save001.sav.commit", Bytes(note.begin(), note.end()));
  VeskGameSDK4th::Base::File::FlushFolderCache();
  const std::vector<int> old{1000, 2000, 3000};
  EXPECT_EQ(Slot(0), old);
  testing::internal::CaptureStderr();
  slots::RecoverSaveFolder("save");
  slots::RecoverSaveFolder("save");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vesk: the save to save\\save001.sav cannot be told finished or undone: save001.sav.new is a folder; the "
            "slot holds the record of one of the two saves alone, without its picture and choice snapshot\n");
  const std::vector<int> alone{1000, 0, 0};
  EXPECT_EQ(Slot(0), alone);
  std::map<std::string, std::string> names = Listing(folder_.File("save"));
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(names["save001.sav.new"], "<dir>");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(WriteSlot(0, nullptr, 60).record);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vesk: cannot save save\\save001.sav: save001.sav.new is a folder; the slot stays as it was\n");
  EXPECT_EQ(Slot(0), alone);
  std::filesystem::remove(folder_.File("save/save001.sav.new"));
  VeskGameSDK4th::Base::File::FlushFolderCache();
  EXPECT_TRUE(WriteSlot(0, nullptr, 70).record);
  EXPECT_EQ(Slot(0), (std::vector<int>{1070, 2070, 3070}));
}

// A folder or a link at a pending name of any length (a snapshot's, a record
// past slot 999) is named as it stands, whether a slot read or the start
// meets it first.
TEST_F(SaveSlots, ANonFileAtALongPendingNameIsNamed) {
  struct Case {
    const char* number;
    const char* nonFile;
    bool link;
  };
  for (const Case& c : {Case{"001", "save001s.sav.new", false}, Case{"001", "save001s.sav.new", true},
                        Case{"1000", "save1000.sav.new", false}}) {
    SCOPED_TRACE(std::string(c.nonFile) + (c.link ? " link" : " folder"));
    std::filesystem::remove_all(folder_.File("save"));
    const std::string slot = std::string("save") + c.number;
    using Files = std::map<std::string, std::string>;
    const Files old{{slot + ".sav", "old"}, {slot + "s.sav", "old s"}};
    for (const auto& [name, content] : old) folder_.WriteBytes("save/" + name, Bytes(content.begin(), content.end()));
    for (const std::string& name : {slot + ".sav.new", slot + "s.sav.new"})
      if (name != c.nonFile) folder_.WriteBytes("save/" + name, Bytes{'n'});
    if (c.link)
      std::filesystem::create_symlink(slot + ".sav", folder_.File(std::string("save/") + c.nonFile));
    else
      std::filesystem::create_directories(folder_.File(std::string("save/") + c.nonFile));
    const std::string note = slot + ".sav.new\n" + slot + ".sav\n" + slot + "s.sav.new\n" + slot + "s.sav\n";
    folder_.WriteBytes("save/" + slot + ".sav.commit", Bytes(note.begin(), note.end()));
    VeskGameSDK4th::Base::File::FlushFolderCache();
    EXPECT_EQ(slots::SlotFileToRead("save\\" + slot + ".sav"), "save\\" + slot + ".sav");
    testing::internal::CaptureStderr();
    slots::RecoverSaveFolder("save");
    // The snapshot's new copy, after the record's that waits, was never
    // renamed; the record's may have been.
    const bool record = c.nonFile == slot + ".sav.new";
    const std::string why = c.nonFile + std::string(c.link ? " is no file" : " is a folder");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              record ? "vesk: the save to save\\" + slot + ".sav cannot be told finished or undone: " + why +
                           "; the slot holds the record of one of the two saves alone, without its choice snapshot\n"
                     : "vesk: the save to save\\" + slot + ".sav is undone: " + why + "; the slot stays as it was\n");
    // A link at a name only the writes make goes with the save; a folder stays.
    Files after = old;
    if (record) after.erase(slot + "s.sav");
    if (!c.link) after[c.nonFile] = "<dir>";
    EXPECT_EQ(Listing(folder_.File("save")), after);
  }
}

// A kill between a save's renames (picture, record, snapshot), then a note
// the start cannot carry out: a folder or a link where a new file was, or a
// note no longer as written. The start leaves the slot with the files of
// one save, a file left out where it cannot be told whose it is (the record
// kept alone when that is the record), and says which save stands and what
// it is without; a save undone before any rename stays as it was.
TEST_F(SaveSlots, ANoteThatCannotBeCarriedOutLeavesNoSlotMixed) {
  namespace hooks = VeskGameSDK4th::Base::File::Hooks;
  enum Fault { kFolder, kLink, kCutLine, kChangedByte, kCrlf, kEmptied };
  enum Stands { kOld, kOldWithoutPicture, kNewWithoutPicture, kNewWithoutSnapshot, kOldRecord, kNewRecord };
  enum Said { kNothing, kStaysAsItWas, kEarlierSave, kThatSave, kRecordAlone };
  struct Case {
    int renames;  // carried out before the kill
    Fault fault;
    const char* at;  // the file whose new copy is a folder or a link
    Stands slot;
    Said said;
  };
  const char* const kRecord = ".sav";
  const char* const kSnapshot = "s.sav";
  const char* const kPicture = ".bmp";
  std::vector<Case> cases;
  for (const Fault fault : {kFolder, kLink}) {
    // The picture's new copy no file: renamed or not, the picture may be of
    // either save.
    cases.push_back({0, fault, kPicture, kOldWithoutPicture, kEarlierSave});
    cases.push_back({1, fault, kPicture, kOldWithoutPicture, kEarlierSave});
    for (const char* at : {kRecord, kSnapshot}) cases.push_back({0, fault, at, kOld, kStaysAsItWas});
    cases.push_back({1, fault, kRecord, kOldRecord, kRecordAlone});
    cases.push_back({2, fault, kRecord, kNewRecord, kRecordAlone});
    cases.push_back({1, fault, kSnapshot, kNewWithoutSnapshot, kThatSave});
    cases.push_back({2, fault, kSnapshot, kNewWithoutSnapshot, kThatSave});
  }
  for (const Fault fault : {kCutLine, kChangedByte, kCrlf, kEmptied}) {
    cases.push_back({0, fault, nullptr, kOld, kNothing});
    cases.push_back({1, fault, nullptr, kOldWithoutPicture, kEarlierSave});
    cases.push_back({2, fault, nullptr, kNewWithoutPicture, kThatSave});
    cases.push_back({3, fault, nullptr, kNewWithoutPicture, kThatSave});
  }
  // Each case its own slot: a line is said once per slot and reason in a run.
  int index = 0;
  for (const Case& c : cases) {
    ++index;
    const std::string slot = "save0" + std::to_string(index + 1 + 100).substr(1);
    SCOPED_TRACE(slot + ": " + std::to_string(c.renames) + " renames, fault " + std::to_string(c.fault));
    ASSERT_TRUE(WriteSlot(index).record);
    hooks::SetGroupWriteStop(4 + c.renames);  // three new files and the note, then the renames
    WriteSlot(index, nullptr, 50);
    hooks::SetGroupWriteStop(-1);
    const std::string note = "save/" + slot + ".sav.commit";
    std::string why;
    if (c.at != nullptr) {
      const std::string pending = slot + c.at + ".new";
      std::filesystem::remove(folder_.File("save/" + pending));
      if (c.fault == kFolder)
        std::filesystem::create_directory(folder_.File("save/" + pending));
      else
        std::filesystem::create_symlink(slot + ".sav", folder_.File("save/" + pending));
      why = pending + (c.fault == kFolder ? " is a folder" : " is no file");
    } else {
      const Bytes bytes = folder_.ReadBytes(note);
      std::string text(bytes.begin(), bytes.end());
      ASSERT_EQ(text.substr(0, 16), slot + ".sav.new\n");
      if (c.fault == kCutLine) text.resize(text.size() - 4);
      if (c.fault == kChangedByte) text[2] = 'w';
      if (c.fault == kCrlf)
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
          text.insert(at, "\r");
      if (c.fault == kEmptied) text.clear();
      folder_.WriteBytes(note, Bytes(text.begin(), text.end()));
      why = slot + ".sav.commit is damaged";
    }
    VeskGameSDK4th::Base::File::FlushFolderCache();
    testing::internal::CaptureStderr();
    slots::RecoverSaveFolder("save");
    const std::string start = "vesk: the save to save\\" + slot + ".sav is ";
    const std::map<Said, std::string> lines = {
        {kNothing, ""},
        {kStaysAsItWas, start + "undone: " + why + "; the slot stays as it was\n"},
        {kEarlierSave, start + "undone: " + why + "; the slot holds the earlier save, without its picture\n"},
        {kThatSave, start + "finished: " + why + "; the slot holds that save, without its " +
                        (c.slot == kNewWithoutSnapshot ? "choice snapshot\n" : "picture\n")},
        {kRecordAlone, "vesk: the save to save\\" + slot + ".sav cannot be told finished or undone: " + why +
                           "; the slot holds the record of one of the two saves alone, without its picture and "
                           "choice snapshot\n"},
    };
    EXPECT_EQ(testing::internal::GetCapturedStderr(), lines.at(c.said));
    const int old = 1000 + index, saved = old + 50;
    const std::map<Stands, std::vector<int>> stands = {
        {kOld, {old, old + 1000, old + 2000}},
        {kOldWithoutPicture, {old, old + 1000, 0}},
        {kNewWithoutPicture, {saved, saved + 1000, 0}},
        {kNewWithoutSnapshot, {saved, 0, saved + 2000}},
        {kOldRecord, {old, 0, 0}},
        {kNewRecord, {saved, 0, 0}},
    };
    EXPECT_EQ(Slot(index), stands.at(c.slot));
    // Nothing of the save is left waiting but a folder in a new file's place.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.File("save")))
      if (entry.path().filename().string().compare(0, slot.size() + 1, slot + ".") == 0 ||
          entry.path().filename().string().compare(0, slot.size() + 1, slot + "s") == 0)
        if (entry.path().extension() != ".sav" && entry.path().extension() != ".bmp")
          left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, c.fault == kFolder ? std::vector<std::string>{slot + c.at + ".new"} : std::vector<std::string>{});
  }
}

// The names of a folder with what each holds: a file's bytes, "<dir>" for a
// folder, "-> target" for a link.
using Tree = std::map<std::string, std::string>;

Tree TreeOf(const std::string& folder) {
  Tree tree;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      tree[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      tree[name] = "<dir>";
    } else {
      const Bytes bytes = vesk_test::ReadBytes(entry.path().string());
      tree[name] = std::string(bytes.begin(), bytes.end());
    }
  }
  return tree;
}

void PlantTree(const std::string& folder, const Tree& tree) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (const auto& [name, what] : tree) {
    const std::string path = folder + "/" + name;
    if (what == "<dir>") {
      std::filesystem::create_directory(path);
    } else if (what.compare(0, 3, "-> ") == 0) {
      std::filesystem::create_symlink(what.substr(3), path);
    } else {
      std::ofstream out(path, std::ios::binary);
      out << what;
    }
  }
  VeskGameSDK4th::Base::File::FlushFolderCache();
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Slot 1's files of a folder's tree.
Tree SlotFilesOf(const Tree& tree) {
  Tree slot;
  for (const char* name : {"save001.sav", "save001s.sav", "save001.bmp"})
    if (tree.count(name) != 0) slot[name] = tree.at(name);
  return slot;
}

// A line a start says of slot 1, read back: "old" (the earlier save),
// "new" (that save), "alone" (a record of either), "empty", or "" for no
// line; and the files it says the slot is without.
struct SaidOfSlot {
  std::string holds;
  std::set<std::string> without;
  bool read = false;
};

SaidOfSlot ReadSaid(const std::string& said) {
  SaidOfSlot out;
  if (said.empty()) {
    out.read = true;
    return out;
  }
  const std::string start = "vesk: the save to F\\save001.sav ";
  if (said.compare(0, start.size(), start) != 0 || said.back() != '\n' || said.find('\n') != said.size() - 1)
    return out;
  const std::size_t slot = said.rfind("; the slot ");
  if (slot == std::string::npos) return out;
  const std::string verdict = said.substr(start.size(), said.find(": ", start.size()) - start.size());
  std::string rest = said.substr(slot + 11, said.size() - slot - 12);
  const std::size_t comma = rest.find(", without its ");
  if (comma != std::string::npos) {
    std::string words = rest.substr(comma + 14);
    rest = rest.substr(0, comma);
    for (std::size_t at = 0; at <= words.size();) {
      std::size_t end = words.find(" and ", at);
      if (end == std::string::npos) end = words.size();
      const std::string word = words.substr(at, end - at);
      out.without.insert(word == "picture"           ? "save001.bmp"
                         : word == "choice snapshot" ? "save001s.sav"
                         : word == "record"          ? "save001.sav"
                                                     : "?" + word);
      at = end + 5;
    }
  }
  const std::string either = "holds that save or the earlier one, which differ only in its ";
  if (verdict == "cannot be told finished or undone" && rest.compare(0, either.size(), either) == 0 &&
      comma == std::string::npos)
    out.holds = "either";
  else if (verdict == "is undone" && rest == "stays as it was" && comma == std::string::npos)
    out.holds = "old";
  else if (verdict == "is undone" && rest == "holds the earlier save" && comma != std::string::npos)
    out.holds = "old";
  else if (verdict == "is finished" && rest == "holds that save")
    out.holds = "new";
  else if (verdict == "cannot be told finished or undone" && rest == "holds the record of one of the two saves alone")
    out.holds = "alone";
  else if (verdict == "cannot be told finished or undone" && rest == "is left empty")
    out.holds = "empty";
  else
    return out;
  out.read = true;
  return out;
}

// Every state a kill of a save leaves (after each of its steps), as it is or
// then changed by a damaged note or by something outside the game (a folder
// or a link at a pending name, renamed or not, a pending file deleted, the
// note deleted after the picture's rename, the note cut after the record's
// pair), each for a save with a picture, one whose picture could not be
// made, a new name, the script frame's save (record and picture), one with
// no running game (the snapshot alone) and a first save into an empty slot.
// From each, one start, and a start killed after each of its changes and
// then a start in the folder as that kill left it (reached by another
// path, as a new run): both end with the same files, the slot holds files of
// one save only, every file it lost is said, and the start that finishes
// says what the one start says (the killed one nothing, or the same).
TEST_F(SaveSlots, AKillDuringASaveOrItsRecoveryEndsAsOneRecovery) {
  namespace hooks = VeskGameSDK4th::Base::File::Hooks;
  const std::string R = "save001.sav", S = "save001s.sav", P = "save001.bmp";
  struct Shape {
    const char* what;
    Tree old;
    Tree saved;
    std::vector<std::pair<std::string, std::string>> parts;  // name, content ("" = the picture cannot be made)
    bool noteTakenAway;
  };
  const Tree oldSlot{{R, "R0"}, {S, "S0"}, {P, "P0"}};
  const std::vector<Shape> shapes = {
      {"a save", oldSlot, {{R, "R1"}, {S, "S1"}, {P, "P1"}}, {{R, "R1"}, {S, "S1"}, {P, "P1"}}, true},
      {"a first save", {}, {{R, "R1"}, {S, "S1"}, {P, "P1"}}, {{R, "R1"}, {S, "S1"}, {P, "P1"}}, true},
      {"a save without its picture", oldSlot, {{R, "R1"}, {S, "S1"}}, {{R, "R1"}, {S, "S1"}, {P, ""}}, true},
      {"a new name", oldSlot, {{R, "R0 named"}, {S, "S0"}, {P, "P0"}}, {{R, "R0 named"}}, false},
      {"a script frame's save", {{R, "R0"}, {P, "P0"}}, {{R, "R1"}, {P, "P1"}}, {{R, "R1"}, {P, "P1"}}, false},
      {"a save with no game running", oldSlot, {{R, "R0"}, {S, "S1"}, {P, "P0"}}, {{S, "S1"}}, false},
  };
  int folders = 0;
  // What reaches the disk is not what is walked here.
  struct SyncsSkipped {
    SyncsSkipped() { hooks::SetSyncsSkipped(true); }
    ~SyncsSkipped() { hooks::SetSyncsSkipped(false); }
  } skipped;
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    std::set<Tree> walked;
    for (int stop = 1;; ++stop) {
      PlantTree(folder_.File("save"), shape.old);
      std::vector<slots::SlotPart> parts;
      for (const auto& [name, content] : shape.parts) {
        const std::string text = content;
        parts.push_back({"save\\" + name,
                         [text](const std::string& file) { return !text.empty() && WriteText(file, text); },
                         name == P});
      }
      hooks::SetGroupWriteStop(stop);
      testing::internal::CaptureStderr();
      slots::WriteSlotParts("save", parts);
      testing::internal::GetCapturedStderr();
      hooks::SetGroupWriteStop(-1);
      const Tree left = TreeOf(folder_.File("save"));
      std::string note;
      std::vector<std::string> pendings;  // named by the note, in its order
      bool cut = false;
      for (const auto& [name, what] : left) {
        if (EndsWith(name, ".commit")) note = name;
        cut |= EndsWith(name, ".new") || EndsWith(name, ".commit");
      }
      if (!cut) break;
      std::vector<Tree> forms{left};
      if (!note.empty()) {
        const std::string text = left.at(note);
        for (std::size_t at = 0; at < text.size();) {
          const std::size_t end = text.find('\n', at);
          if (at != end) pendings.push_back(text.substr(at, end - at));
          at = text.find('\n', end + 1) + 1;
        }
        auto withNote = [&](const std::string& changed) {
          Tree tree = left;
          tree[note] = changed;
          forms.push_back(tree);
        };
        withNote(text.substr(0, text.size() - 4));
        withNote(std::string(text).replace(2, 1, "w"));
        std::string crlf;
        for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        withNote(crlf);
        withNote("");
        // Cut after the record's pair, it reads as a new name's note: seen
        // beside a new file it does not name. (With none left, a save
        // without its picture killed before its removal keeps the old one.)
        const std::string recordPair = R + ".new\n" + R + "\n";
        bool newFileLeft = false;
        for (const auto& [name, what] : left) newFileLeft |= EndsWith(name, ".new");
        if (text.compare(0, recordPair.size(), recordPair) == 0 && text.size() > recordPair.size() && newFileLeft)
          withNote(recordPair);
        bool onlyThePictureRenamed = shape.noteTakenAway;
        for (const std::string& pending : pendings) {
          for (const char* nonFile : {"<dir>", "-> save001.sav"}) {
            Tree tree = left;
            tree[pending] = nonFile;
            forms.push_back(tree);
          }
          // Deleted where the writes' order shows it (one renamed before it
          // still waits); the next one to rename deleted is what its rename
          // leaves.
          bool waitsBefore = false;
          for (const std::string& before : {P + ".new", R + ".new", S + ".new"}) {
            if (before == pending) break;
            waitsBefore |= left.count(before) != 0 &&
                           std::find(pendings.begin(), pendings.end(), before) != pendings.end();
          }
          if (left.count(pending) != 0 && waitsBefore) {
            Tree tree = left;
            tree.erase(pending);
            forms.push_back(tree);
          }
          if (pending != P + ".new" && left.count(pending) == 0) onlyThePictureRenamed = false;
        }
        if (onlyThePictureRenamed) {
          Tree tree = left;
          tree.erase(note);
          forms.push_back(tree);
        }
      }
      for (const Tree& state : forms) {
        if (!walked.insert(state).second) continue;
        std::string shown;
        for (const auto& [name, what] : state) shown += name + "=" + what.substr(0, 12) + " ";
        SCOPED_TRACE(shown);
        const std::string once = "w" + std::to_string(++folders);
        auto recover = [](const std::string& folder) {
          VeskGameSDK4th::Base::File::FlushFolderCache();
          testing::internal::CaptureStderr();
          slots::RecoverSaveFolder(folder);
          std::string said = testing::internal::GetCapturedStderr();
          for (std::size_t at; (at = said.find(folder + "\\")) != std::string::npos;)
            said.replace(at, folder.size(), "F");
          return said;
        };
        PlantTree(folder_.File(once), state);
        hooks::SetRecoveryStop(-1);
        const std::string said = recover(once);
        const int steps = hooks::RecoverySteps();
        const Tree after = TreeOf(folder_.File(once));
        std::filesystem::remove_all(folder_.File(once));
        // Nothing of the save waits, but a folder in a new file's place.
        for (const auto& [name, what] : after)
          EXPECT_TRUE(name.find(".commit") == std::string::npos && name.find(".settle") == std::string::npos &&
                      (!EndsWith(name, ".new") || what == "<dir>"))
              << name;
        // One save's files, and what it lost said.
        const Tree slot = SlotFilesOf(after);
        auto of = [&slot](const Tree& save) {
          for (const auto& [name, what] : slot)
            if (save.count(name) == 0 || save.at(name) != what) return false;
          return true;
        };
        auto lost = [&slot](const Tree& save) {
          std::set<std::string> names;
          for (const auto& [name, what] : save)
            if (slot.count(name) == 0) names.insert(name);
          return names;
        };
        const SaidOfSlot read = ReadSaid(said);
        ASSERT_TRUE(read.read) << said;
        if (read.holds.empty() || read.holds == "either") {
          EXPECT_TRUE(slot == shape.old || slot == shape.saved) << said;
        } else if (read.holds == "old" || read.holds == "new") {
          // It names every file that save lost, and no other than it took
          // away (a file it could not tell apart).
          const Tree& save = read.holds == "old" ? shape.old : shape.saved;
          EXPECT_TRUE(of(save)) << said;
          for (const std::string& name : lost(save)) EXPECT_EQ(read.without.count(name), 1u) << name << " " << said;
          for (const std::string& name : read.without)
            EXPECT_TRUE(lost(save).count(name) != 0 || (SlotFilesOf(state).count(name) != 0 && slot.count(name) == 0))
                << name << " " << said;
        } else if (read.holds == "empty") {
          EXPECT_TRUE(slot.empty()) << said;
        } else {
          std::set<std::string> dropped;
          for (const std::string& name : {S, P})
            if (SlotFilesOf(state).count(name) != 0) dropped.insert(name);
          EXPECT_EQ(read.without, dropped) << said;
          EXPECT_EQ(slot.size(), 1u) << said;
          EXPECT_TRUE(slot.count(R) != 0 && (of(shape.old) || of(shape.saved))) << said;
        }
        // Killed after each change, then started again.
        for (int kill = 1; kill <= steps; ++kill) {
          SCOPED_TRACE("killed after change " + std::to_string(kill));
          const std::string killed = once + "k" + std::to_string(kill), next = killed + "n";
          PlantTree(folder_.File(killed), state);
          hooks::SetRecoveryStop(kill);
          const std::string first = recover(killed);
          hooks::SetRecoveryStop(-1);
          std::filesystem::rename(folder_.File(killed), folder_.File(next));
          const std::string second = recover(next);
          EXPECT_EQ(TreeOf(folder_.File(next)), after);
          EXPECT_TRUE((first.empty() && second == said) || (first == said && (second.empty() || second == said)))
              << "killed: " << first << "then: " << second << "once: " << said;
          std::filesystem::remove_all(folder_.File(next));
        }
      }
    }
  }
}

// A save killed after its picture's rename, then a folder at its snapshot's
// new name: the start decides to finish it without the snapshot, writes
// that down as "save001.sav.settle" before its first change, and a start
// that finds it carries it out and says it. A decision that is damaged keeps
// the record alone where the save left anything, and goes unsaid where it
// left nothing; one that cannot be written changes nothing and is said; a
// rename that fails while it is carried out undoes the save.
TEST_F(SaveSlots, ASettlingIsWrittenDownBeforeItsFirstChange) {
  namespace hooks = VeskGameSDK4th::Base::File::Hooks;
  const std::string note =
      "save001.sav.new\nsave001.sav\nsave001s.sav.new\nsave001s.sav\nsave001.bmp.new\nsave001.bmp\n";
  const Tree cut{{"save001.sav", "R0"},      {"save001s.sav", "S0"},         {"save001.bmp", "P1"},
                 {"save001.sav.new", "R1"},  {"save001s.sav.new", "<dir>"}, {"save001.sav.commit", note}};
  const std::string start = "vesk: the save to save\\save001.sav ";
  const std::string finished =
      start + "is finished: save001s.sav.new is a folder; the slot holds that save, without its choice snapshot\n";
  const Tree done{{"save001.sav", "R1"}, {"save001.bmp", "P1"}, {"save001s.sav.new", "<dir>"}};
  struct Case {
    const char* what;
    Tree planted;
    std::string said;
    Tree after;
  };
  Tree damaged = cut, leftAlone{{"save001.sav", "R0"}, {"save001s.sav", "S0"}, {"save001.bmp", "P0"}}, blocked = cut;
  damaged["save001.sav.settle"] = "finish\nsave001s.sav.new is a folder\n";
  leftAlone["save001.sav.settle"] = "garbage";
  blocked["save001.sav.settle"] = "<dir>";
  const Case cases[] = {
      {"a damaged decision beside the save",
       damaged,
       start + "cannot be told finished or undone: save001.sav.settle is damaged; the slot holds the record of one of "
               "the two saves alone, without its picture and choice snapshot\n",
       {{"save001.sav", "R0"}, {"save001s.sav.new", "<dir>"}}},
      {"a damaged decision alone",
       leftAlone,
       "",
       {{"save001.sav", "R0"}, {"save001s.sav", "S0"}, {"save001.bmp", "P0"}}},
      {"a folder where the decision belongs", blocked,
       start + "cannot be settled: save001.sav.settle cannot be written (" + std::strerror(EISDIR) +
           "); the slot is left as it stands, and the next start tries again\n",
       blocked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlantTree(folder_.File("save"), c.planted);
    testing::internal::CaptureStderr();
    slots::RecoverSaveFolder("save");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    EXPECT_EQ(TreeOf(folder_.File("save")), c.after);
  }
  // The folder gone, the next start (a new run: another path) settles it.
  std::filesystem::remove(folder_.File("save/save001.sav.settle"));
  std::filesystem::rename(folder_.File("save"), folder_.File("moved"));
  testing::internal::CaptureStderr();
  slots::RecoverSaveFolder("moved");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vesk: the save to moved\\save001.sav" + finished.substr(start.size() - 1));
  EXPECT_EQ(TreeOf(folder_.File("moved")), done);

  // Killed right after the decision is written down.
  PlantTree(folder_.File("save"), cut);
  hooks::SetRecoveryStop(1);
  testing::internal::CaptureStderr();
  slots::RecoverSaveFolder("save");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  hooks::SetRecoveryStop(-1);
  Tree decided = cut;
  decided["save001.sav.settle"] =
      "finish\nsave001s.sav.new is a folder\nnew save001.bmp\nwaiting save001.sav\nlost save001s.sav\nwithout "
      "save001s.sav\n";
  EXPECT_EQ(TreeOf(folder_.File("save")), decided);
  std::filesystem::rename(folder_.File("save"), folder_.File("again"));
  testing::internal::CaptureStderr();
  slots::RecoverSaveFolder("again");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vesk: the save to again\\save001.sav" + finished.substr(start.size() - 1));
  EXPECT_EQ(TreeOf(folder_.File("again")), done);

  // The record's rename failing: the save is undone, and its picture goes.
  PlantTree(folder_.File("save"), cut);
  hooks::SetGroupRenameFailure("save001.sav", EIO);
  testing::internal::CaptureStderr();
  slots::RecoverSaveFolder("save");
  hooks::SetGroupRenameFailure("", 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            start + "is undone: save001s.sav.new is a folder; the slot holds the earlier save, without its picture\n");
  EXPECT_EQ(TreeOf(folder_.File("save")),
            (Tree{{"save001.sav", "R0"}, {"save001s.sav", "S0"}, {"save001s.sav.new", "<dir>"}}));
}

// Two-argument calls name the one WriteSlotParts.
TEST_F(SaveSlots, SlotPartsWriteWithoutTheirResults) {
  const auto write = [](const std::string& name) { return WriteText(name, "r"); };
  EXPECT_EQ(slots::WriteSlotParts(slots::FileNames("save", 0).record.substr(0, 4), {{"save\\save001.sav", write}}),
            VeskGameSDK4th::Base::File::GroupWrite::kWritten);
  EXPECT_EQ(vesk_test::ReadBytes(folder_.File("save/save001.sav")), Bytes{'r'});
}

}  // namespace
