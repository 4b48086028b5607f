#include "talk/save_slots.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/debug_trace.h"
#include "base/file/archive.h"
#include "base/file/data_path.h"
#include "base/file/whole_file.h"
#include "base/path_util.h"
#include "base/string_util.h"
#include "platform/win32/shift_jis.h"

namespace VeskGameSDK4th::GameLibrary::save_slots {

namespace {

bool Exists(const std::string& path) {
  std::string native;
  bool isFolder = false;
  return !path.empty() && Base::File::ResolveExistingName(path, &native, &isFolder) && !isFolder;
}

// Digits of a slot number as NumberedFiles writes them: at least three, no
// leading zero beyond those, not 0.
bool IsSlotNumber(const std::string& digits) {
  if (digits.size() < 3 || digits.size() > 9) return false;
  if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
  if (digits.size() > 3 && digits[0] == '0') return false;
  return digits.find_first_not_of('0') != std::string::npos;
}

constexpr const char* kSlotEnds[] = {".sav", "s.sav", ".bmp"};  // record, snapshot, picture

// The slot number of a slot file's name, or empty.
std::string SlotDigits(const std::string& name) {
  if (name.compare(0, 4, "save") != 0) return {};
  for (const char* end : kSlotEnds) {
    const std::size_t n = std::char_traits<char>::length(end);
    if (name.size() <= 4 + n || name.compare(name.size() - n, n, end) != 0) continue;
    std::string digits = name.substr(4, name.size() - 4 - n);
    if (IsSlotNumber(digits)) return digits;
  }
  return {};
}

// A slot's files are one group: a save writes some of them and removes
// only the picture (a slot saved again without one).
std::vector<std::string> SlotGroupOf(const std::string& name) {
  const std::string digits = SlotDigits(name);
  std::vector<std::string> group;
  if (!digits.empty())
    for (const char* end : kSlotEnds) group.push_back("save" + digits + end);
  return group;
}

bool IsSlotPicture(const std::string& name) {
  return !SlotDigits(name).empty() && name.compare(name.size() - 4, 4, ".bmp") == 0;
}

// A save names its note after its record, or after its snapshot when it
// writes that alone. The picture, optional, is written and renamed first
// (WriteGroup), so that a rename of it that fails leaves the old slot whole,
// and a save's new files without their note show whether it was made.
std::vector<std::string> SlotRenameOrder(const std::string& first) {
  const std::string digits = SlotDigits(first);
  if (digits.empty()) return {};
  const std::string record = "save" + digits + kSlotEnds[0];
  const std::string snapshot = "save" + digits + kSlotEnds[1];
  if (first == record) return {"save" + digits + kSlotEnds[2], record, snapshot};
  if (first == snapshot) return {snapshot};
  return {};
}

const Base::File::GroupRules& SlotRules() {
  static const Base::File::GroupRules rules{&SlotGroupOf, &IsSlotPicture, &SlotRenameOrder};
  return rules;
}

// "picture", "choice snapshot" and "record" for a slot's files, joined.
std::string PartsInWords(const std::vector<std::string>& names) {
  std::string words;
  for (const char* end : {kSlotEnds[2], kSlotEnds[1], kSlotEnds[0]}) {
    const std::string ending = end;
    for (const std::string& name : names) {
      const std::string digits = SlotDigits(name);
      if (digits.empty() || name != "save" + digits + ending) continue;
      if (!words.empty()) words += " and ";
      words += ending == ".bmp" ? "picture" : ending == "s.sav" ? "choice snapshot" : "record";
    }
  }
  return words;
}

}  // namespace

std::string SlotFileToRead(const std::string& name) {
  std::string native;
  if (!Base::File::ResolveNameForWrite(name, &native)) return name;
  const std::string read = Base::File::GroupFileAsFinished(native, SlotRules());
  if (read == native) return name;
  return read.empty() ? std::string() : name + read.substr(native.size());
}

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
  if (files.record.empty()) return SlotState::kEmpty;
  const std::string recordFile = SlotFileToRead(files.record);
  const std::string selectionFile = SlotFileToRead(files.selection);
  if (!Exists(recordFile)) return SlotState::kEmpty;
  if (!record->Load(recordFile)) {
    DebugTrace("save slot %d: the record does not load; the slot is shown broken [%s]", index + 1,
               Base::File::TraceName(recordFile).c_str());
    return SlotState::kBroken;
  }
  if (Exists(selectionFile) && !selection->Load(selectionFile))
    DebugTrace("save slot %d: the choice snapshot does not load; the slot loads without it [%s]", index + 1,
               Base::File::TraceName(selectionFile).c_str());
  return SlotState::kSaved;
}

SlotState ReadRecord(const std::string& name, CGameData* record) {
  record->Clear();
  const std::string file = name.empty() ? name : SlotFileToRead(name);
  if (!Exists(file)) return SlotState::kEmpty;
  if (record->Load(file)) return SlotState::kSaved;
  DebugTrace("save slot: the record does not load; the slot is shown empty [%s]", Base::File::TraceName(file).c_str());
  record->Clear();
  return SlotState::kBroken;
}

namespace {

// What a part's writer did: -1 not tried, 0 failed, 1 made; why it failed
// when it left an errno.
struct PartMade {
  int made = -1;
  int error = 0;
};

// Writes `parts` as one group; `removed` are names of the slot removed with
// it (a picture the new slot has none of).
Base::File::GroupWriteResult WriteGroup(const std::vector<SlotPart>& parts, const std::vector<std::string>& removed,
                                        std::vector<PartMade>* made) {
  std::vector<Base::File::GroupFile> group;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const SlotPart& part = parts[i];
    Base::File::GroupFile file;
    const std::string pending = part.name + ".new";
    if (!Base::File::ResolveNameForWrite(part.name, &file.native) ||
        !Base::File::ResolveNameForWrite(pending, &file.pending)) {
      DebugTrace("save slot: the folder cannot be written [%s]", part.name.c_str());
      return {Base::File::GroupWrite::kKept, "its folder cannot be written"};
    }
    // A picture reads only under its own name, never from the pending file
    // of a group that cannot finish.
    file.renameFirst = part.optional;
    file.write = [&part, pending, made, i] {
      errno = 0;
      const bool ok = part.write && part.write(pending);
      (*made)[i] = {ok ? 1 : 0, ok ? 0 : errno};
      return ok;
    };
    group.push_back(std::move(file));
  }
  for (const std::string& name : removed) {
    Base::File::GroupFile file;
    if (!Base::File::ResolveNameForWrite(name, &file.native))
      return {Base::File::GroupWrite::kKept, "its folder cannot be written"};
    group.push_back(std::move(file));
  }
  Base::File::GroupWriteResult written = Base::File::WriteFileGroup(group, SlotRules());
  // The renames happened behind the file layer's listings.
  Base::File::FlushFolderCache();
  return written;
}

}  // namespace

bool IsSlotFileName(const std::string& name) { return !SlotDigits(name).empty(); }

Base::File::GroupWrite WriteSlotParts(const std::string& folder, std::vector<SlotPart> parts, std::vector<bool>* made) {
  using Base::File::GroupWrite;
  Base::File::CreateDataFolderTree(folder);
  Base::File::TakeUnsaidSaveFailure();
  std::vector<PartMade> result(parts.size());
  Base::File::GroupWriteResult written = WriteGroup(parts, {}, &result);
  std::vector<std::size_t> left;  // pictures the slot is saved without
  if (written.state == GroupWrite::kKept) {
    // Optional parts whose writer failed are left out, and their old files
    // removed in the same group: an old picture must not stand beside the
    // new record. Anything else failing fails the save.
    std::vector<SlotPart> kept;
    std::vector<std::size_t> keptAt;
    std::vector<std::string> dropped;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (parts[i].optional && result[i].made == 0) {
        DebugTrace("save slot: a picture could not be written; the slot is saved without it [%s]",
                   parts[i].name.c_str());
        dropped.push_back(parts[i].name);
        left.push_back(i);
      } else {
        kept.push_back(parts[i]);
        keptAt.push_back(i);
      }
    }
    if (!dropped.empty() && !kept.empty()) {
      std::vector<PartMade> again(kept.size());
      written = WriteGroup(kept, dropped, &again);
      for (std::size_t k = 0; k < kept.size(); ++k) result[keptAt[k]] = again[k];
    }
  }
  if (made != nullptr) {
    made->assign(parts.size(), false);
    for (std::size_t i = 0; i < parts.size(); ++i) (*made)[i] = result[i].made == 1;
  }
  // The player is told: a save that did not happen, or is only half in
  // place, must never look like one that did. A file whose writer failed
  // has said why already.
  const std::string shown = parts.empty() ? std::string() : Base::UserFileInWords(parts[0].name);
  // A slot saved without its picture shows an empty frame: the player is
  // told why, as for any other file of a save.
  if (written.state != GroupWrite::kKept)
    for (const std::size_t i : left)
      MakerTrace("vesk: cannot save %s: %s; the slot is saved without it", Base::UserFileInWords(parts[i].name).c_str(),
                 result[i].error != 0 ? std::strerror(result[i].error) : "the picture cannot be made");
  if (written.state == GroupWrite::kUnfinished)
    MakerTrace("vesk: the save to %s is not finished: %s; the slot reads as the new save, and the next start or save "
               "there puts it in place",
               shown.c_str(), written.problem.c_str());
  else if (written.state == GroupWrite::kKept && !written.problem.empty())
    MakerTrace("vesk: cannot save %s: %s; the slot stays as it was", shown.c_str(), written.problem.c_str());
  else if (written.state == GroupWrite::kKept) {
    // A writer that failed said why on stderr only the first time in its
    // folder: each later save the player makes is still said.
    if (const std::string why = Base::File::TakeUnsaidSaveFailure(); !why.empty())
      MakerTrace("vesk: cannot save %s: %s; the slot stays as it was", shown.c_str(), why.c_str());
  }
  if (written.state != GroupWrite::kKept && !written.unsynced.empty())
    MakerTrace("vesk: the save to %s may not survive a power loss: %s", shown.c_str(), written.unsynced.c_str());
  return written.state;
}

void RecoverSaveFolder(const std::string& folder) {
  std::string native;
  bool isFolder = false;
  if (!Base::File::ResolveExistingName(folder, &native, &isFolder) || !isFolder) return;
  // Each slot is said once its files are settled, so that a start killed
  // before it is said leaves it for the next start to say.
  const auto tell = [&folder, &native](const Base::File::StandingGroup& group) {
    // The settings are read more than once at a start: each is said once.
    if (!FirstReportOf("standing save\n" + native + "/" + group.note + "|" + std::to_string(group.state) + "|" +
                       group.problem))
      return;
    // Named by the slot's record, whichever file names the note.
    const std::string slot = SlotDigits(group.note.substr(0, group.note.rfind('.')));
    const std::string shown = Base::UserFileInWords(folder + "\\save" + slot + ".sav");
    // What the slot holds after the start, in one line: one save's files,
    // and what it is without.
    const std::string without = group.without.empty() ? std::string() : ", without its " + PartsInWords(group.without);
    const std::string stays =
        group.stays.empty() ? std::string() : "; " + group.stays + ", and that file is of the other save";
    using Base::File::StandingGroup;
    switch (group.state) {
      case StandingGroup::kUnfinished:
        MakerTrace("vesk: the save to %s is not finished: %s; the slot reads as that save, and the next start or "
                   "save there tries again",
                   shown.c_str(), group.problem.c_str());
        break;
      case StandingGroup::kUndone:
        if (without.empty() && stays.empty())
          MakerTrace("vesk: the save to %s is undone: %s; the slot stays as it was", shown.c_str(),
                     group.problem.c_str());
        else
          MakerTrace("vesk: the save to %s is undone: %s; the slot holds the earlier save%s%s", shown.c_str(),
                     group.problem.c_str(), without.c_str(), stays.c_str());
        break;
      case StandingGroup::kFinished:
        MakerTrace("vesk: the save to %s is finished: %s; the slot holds that save%s%s", shown.c_str(),
                   group.problem.c_str(), without.c_str(), stays.c_str());
        break;
      case StandingGroup::kAlone:
        // Its record may be of either save: nothing of the other stays beside it.
        if (group.firstThere)
          MakerTrace("vesk: the save to %s cannot be told finished or undone: %s; the slot holds the record of one "
                     "of the two saves alone%s%s",
                     shown.c_str(), group.problem.c_str(), without.c_str(), stays.c_str());
        else
          MakerTrace("vesk: the save to %s cannot be told finished or undone: %s; the slot is left empty%s",
                     shown.c_str(), group.problem.c_str(), stays.c_str());
        break;
      case StandingGroup::kEither:
        // A save of one file (a new name, a snapshot alone): either way the
        // slot holds one save's files.
        MakerTrace(
            "vesk: the save to %s cannot be told finished or undone: %s; the slot holds that save or the "
            "earlier one, which differ only in its %s",
            shown.c_str(), group.problem.c_str(), PartsInWords({group.note.substr(0, group.note.rfind('.'))}).c_str());
        break;
      case StandingGroup::kUnsettled:
        MakerTrace("vesk: the save to %s cannot be settled: %s; the slot is left as it stands, and the next start "
                   "tries again",
                   shown.c_str(), group.problem.c_str());
        break;
      case StandingGroup::kBlocked:
        MakerTrace("vesk: %s cannot be saved: %s; remove it to save there", shown.c_str(), group.problem.c_str());
        break;
    }
  };
  Base::File::RecoverFileGroups(native, SlotRules(), tell);
  Base::File::FlushFolderCache();
}

WriteResult WriteSlot(const std::string& folder, int index, CGameData* record, CGameData& selection,
                      const ThumbnailWriter& thumbnail) {
  WriteResult result;
  const SlotFiles files = FileNames(folder, index);
  if (files.record.empty()) return result;
  std::vector<SlotPart> parts;
  if (record != nullptr)
    parts.push_back({files.record, [&](const std::string& name) { return record->Save(name, true); }});
  parts.push_back({files.selection, [&](const std::string& name) { return selection.Save(name, true); }});
  if (record != nullptr && thumbnail) parts.push_back({files.thumbnail, thumbnail, true});
  std::vector<bool> made;
  const Base::File::GroupWrite state = WriteSlotParts(folder, parts, &made);
  if (state == Base::File::GroupWrite::kKept) {
    DebugTrace("save slot %d: the slot could not be written and stays as it was [%s]", index + 1,
               Base::File::TraceName(files.record).c_str());
    return result;
  }
  result.unfinished = state == Base::File::GroupWrite::kUnfinished;
  result.record = record != nullptr;
  result.selection = true;
  result.thumbnail = record != nullptr && thumbnail && made.back();
  return result;
}

bool WriteSlotName(const std::string& folder, int index, CGameData& record, const std::string& name) {
  const SlotFiles files = FileNames(folder, index);
  if (files.record.empty()) return false;
  record.m_Name = FitName(name);
  // As one group, so that an unfinished save of the slot is finished first
  // rather than put over the new name later.
  const auto write = [&record](const std::string& file) { return record.Save(file, false); };
  if (WriteSlotParts(folder, {{files.record, write}}) != Base::File::GroupWrite::kKept) return true;
  DebugTrace("save slot %d: the name could not be written [%s]", index + 1,
             Base::File::TraceName(files.record).c_str());
  return false;
}

std::string SaveFolder() { return Base::CollapseBackslashes(Base::GetUserDataDirectory() + "\\save"); }

PlayViewFiles PlayViewFileNames(const std::string& folder) {
  return {Base::FormatString("%s\\play_view.sav", folder.c_str()), Base::FormatString("%s\\play_view2.sav", folder.c_str())};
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
