#include "talk/save_slots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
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

  // The slot's three numbers: record, snapshot, thumbnail (0 when missing).
  std::vector<int> Slot(int index) {
    CGameData record, selection;
    slots::ReadSlot("save", index, &record, &selection);
    const std::string thumbnail = folder_.File(slots::FileNames("save", index).thumbnail.replace(4, 1, "/"));
    int picture = 0;
    if (std::filesystem::exists(thumbnail)) {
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

}  // namespace
