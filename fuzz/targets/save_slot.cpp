// A damaged save slot read the way either frame's save and load screen reads
// it: the game's screen through the slot reader (record and choice snapshot)
// and the information it draws, the script frame's through the record reader
// and its information glyphs; then the thumbnail picture; and the start-up
// recovery of a slot write cut short, with a damaged note. Input: one byte
// (bit 0 picks the frame), then the record, the snapshot, the thumbnail and
// the note, separated by NUL byte pairs.
#include <string>

#include "base/file/data_path.h"
#include "fuzz_target.h"
#include "graphics/image_file.h"
#include "screens/data/data_scene.h"
#include "scriptframe/menus/execute_data_scene.h"
#include "talk/save_slots.h"
#include "writers/bmp_writer.h"
#include "writers/read_file.h"

namespace {

namespace slots = VeskGameSDK4th::GameLibrary::save_slots;
using VeskGameSDK4th::GameFrameWithScript::CExecuteDataScene;
using VeskGameSDK4th::GameLibrary::CGameData;

void Run(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 1 << 20) return;
  const bool scriptFrame = (data[0] & 1) != 0;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string parts[4];
  std::size_t start = 0;
  for (int i = 0; i < 4 && start <= input.size(); ++i) {
    std::size_t end = i < 3 ? input.find(std::string("\0\0", 2), start) : std::string::npos;
    if (end == std::string::npos) end = input.size();
    parts[i] = input.substr(start, end - start);
    start = end + 2;
  }
  vesk_fuzz::GameFolder& folder = vesk_fuzz::GameFolder::Get();
  folder.Reset();
  const char* const names[] = {"save/save001.sav", "save/save001s.sav", "save/save001.bmp", "save/save001.sav.commit"};
  for (int i = 0; i < 4; ++i)
    if (!parts[i].empty() || i == 0) folder.Write(names[i], vesk_fuzz::ToBytes(parts[i]));
  folder.Write("save/save001.sav.new", vesk_fuzz::ToBytes(parts[0]));

  // Start-up: whatever the note says, only this folder's files are touched,
  // and the pending file is gone afterwards.
  slots::RecoverSaveFolder("save");
  std::string native;
  if (VeskGameSDK4th::Base::File::ResolveExistingName("save\\save001.sav.new", &native) ||
      VeskGameSDK4th::Base::File::ResolveExistingName("save\\save001.sav.commit", &native))
    __builtin_trap();

  CGameData record, selection;
  if (scriptFrame) {
    if (slots::ReadRecord("save\\save001.sav", &record) == slots::SlotState::kSaved) {
      for (const CExecuteDataScene::Glyph& g : CExecuteDataScene::InfoGlyphs(1, record))
        if (g.number < 0 || g.number >= CExecuteDataScene::kNumberCount || g.position < 0 || g.position > 10)
          __builtin_trap();
    }
  } else if (slots::ReadSlot("save", 0, &record, &selection) == slots::SlotState::kSaved) {
    const std::string name = slots::FitName(record.m_Name);
    if (name.size() > slots::kNameBytes + 2) __builtin_trap();
    for (int i = 0; i < 5; ++i) {
      const int places = i == 0 ? 4 : 2;
      const CDataScene::Digits digits =
          CDataScene::FieldDigits(record.m_SystemValue[static_cast<std::size_t>(i)], places);
      for (int d = 0; d < digits.count; ++d)
        if (digits.digit[d] < -1 || digits.digit[d] > 9) __builtin_trap();
    }
  }
  static_cast<void>(record.GetCurrentScene());
  VeskGameSDK4th::Base::Graphics::CImageFile thumbnail;
  if (thumbnail.Load("save\\save001.bmp")) static_cast<void>(thumbnail.GetSize());
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  vesk_fuzz::GameFolder& folder = vesk_fuzz::GameFolder::Get();
  folder.Reset();
  CGameData record, selection;
  record.m_Name = "\x82\xa0 slot";
  record.PushScene(1, "scene\\a.nut", "main");
  record.m_SystemValue[101] = 7;
  selection.m_SystemValue[101] = 8;
  vesk_fuzz::Bytes recordBytes, selectionBytes;
  if (record.Save("seed\\r.sav", true)) recordBytes = vesk_test::ReadBytes(folder.Path() + "/seed/r.sav");
  if (selection.Save("seed\\s.sav", true)) selectionBytes = vesk_test::ReadBytes(folder.Path() + "/seed/s.sav");
  const vesk_fuzz::Bytes picture = vesk_test::MakeBmp(4, 3, 24, std::vector<std::uint32_t>(12, 0xFF102030u));
  const vesk_fuzz::Bytes gap = {0, 0};
  std::vector<vesk_fuzz::Bytes> seeds;
  for (std::uint8_t frame : {0, 1}) {
    vesk_fuzz::Bytes seed = {frame};
    for (const vesk_fuzz::Bytes* part :
         std::initializer_list<const vesk_fuzz::Bytes*>{&recordBytes, &gap, &selectionBytes, &gap, &picture, &gap})
      seed.insert(seed.end(), part->begin(), part->end());
    const std::string note = "/x/save001.sav.new\n/x/save001.sav\n../a.new\n../a\n";
    seed.insert(seed.end(), note.begin(), note.end());
    seeds.push_back(seed);
  }
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(save_slot, Run, Seeds)
