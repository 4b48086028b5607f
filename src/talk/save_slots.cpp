#include "talk/save_slots.h"

#include "base/debug_trace.h"
#include "base/file/data_path.h"
#include "base/string_util.h"
#include "platform/win32/shift_jis.h"

namespace VeskGameSDK4th::GameLibrary::save_slots {

namespace {

bool Exists(const std::string& path) {
  std::string native;
  bool isFolder = false;
  return Base::File::ResolveExistingName(path, &native, &isFolder) && !isFolder;
}

}  // namespace

SlotFiles FileNames(const std::string& folder, int index) {
  if (index < 0 || index >= kSlotCount) return {};
  return NumberedFiles(folder, index + 1);
}

SlotFiles NumberedFiles(const std::string& folder, int number) {
  if (number < 1) return {};
  return SlotFiles{Base::FormatString("%s\\save%03d.sav", folder.c_str(), number),
                   Base::FormatString("%s\\save%03ds.sav", folder.c_str(), number),
                   Base::FormatString("%s\\save%03d.bmp", folder.c_str(), number)};
}

SlotState ReadSlot(const std::string& folder, int index, CGameData* record, CGameData* selection) {
  record->Clear();
  selection->Clear();
  const SlotFiles files = FileNames(folder, index);
  if (files.record.empty() || !Exists(files.record)) return SlotState::kEmpty;
  if (!record->Load(files.record)) {
    DebugTrace("save slot %d: the record does not load; the slot is shown broken [%s]", index + 1,
               Base::File::TraceName(files.record).c_str());
    return SlotState::kBroken;
  }
  if (Exists(files.selection) && !selection->Load(files.selection))
    DebugTrace("save slot %d: the choice snapshot does not load; the slot loads without it [%s]", index + 1,
               Base::File::TraceName(files.selection).c_str());
  return SlotState::kSaved;
}

SlotState ReadRecord(const std::string& file, CGameData* record) {
  record->Clear();
  if (file.empty() || !Exists(file)) return SlotState::kEmpty;
  if (record->Load(file)) return SlotState::kSaved;
  DebugTrace("save slot: the record does not load; the slot is shown empty [%s]", Base::File::TraceName(file).c_str());
  record->Clear();
  return SlotState::kBroken;
}

WriteResult WriteSlot(const std::string& folder, int index, CGameData* record, CGameData& selection,
                      const ThumbnailWriter& thumbnail) {
  WriteResult result;
  const SlotFiles files = FileNames(folder, index);
  if (files.record.empty()) return result;
  if (record != nullptr) {
    result.record = record->Save(files.record, true);
    if (!result.record)
      DebugTrace("save slot %d: the record could not be written [%s]", index + 1,
                 Base::File::TraceName(files.record).c_str());
  }
  result.selection = selection.Save(files.selection, true);
  if (!result.selection)
    DebugTrace("save slot %d: the choice snapshot could not be written [%s]", index + 1,
               Base::File::TraceName(files.selection).c_str());
  if (result.record && thumbnail) {
    result.thumbnail = thumbnail(files.thumbnail);
    if (!result.thumbnail)
      DebugTrace("save slot %d: the thumbnail could not be written [%s]", index + 1,
                 Base::File::TraceName(files.thumbnail).c_str());
  }
  return result;
}

bool WriteSlotName(const std::string& folder, int index, CGameData& record, const std::string& name) {
  const SlotFiles files = FileNames(folder, index);
  if (files.record.empty()) return false;
  record.m_Name = FitName(name);
  if (record.Save(files.record, false)) return true;
  DebugTrace("save slot %d: the name could not be written [%s]", index + 1,
             Base::File::TraceName(files.record).c_str());
  return false;
}

std::string FitName(const std::string& name) {
  if (name.size() <= kNameBytes) return name;
  std::size_t end = 0;
  while (end < name.size()) {
    const std::size_t step = platform::IsShiftJisLead(static_cast<unsigned char>(name[end])) ? 2 : 1;
    if (end + step > kNameCutBytes) break;
    end += step;
  }
  return name.substr(0, end) + kEllipsis;
}

}  // namespace VeskGameSDK4th::GameLibrary::save_slots
