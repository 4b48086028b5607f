// The files of the game's save slots, in one place for every save screen:
// the names of slot n in the save folder, writing a slot (both records and its
// thumbnail) and reading a slot back, with a slot
// whose record is damaged told apart from an empty one. A slot's files are
// written as one, so a kill leaves the old slot or the new one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/file/whole_file.h"
#include "talk/game_data.h"

namespace VeskGameSDK4th::GameLibrary::save_slots {

constexpr int kSlotCount = 100;
constexpr int kSlotsPerPage = 10;
constexpr int kPageCount = kSlotCount / kSlotsPerPage;
// The longest name a slot keeps, in bytes, and what a longer one is cut to
// before the ellipsis is added.
constexpr std::size_t kNameBytes = 30;
constexpr std::size_t kNameCutBytes = 28;
// "…" in Shift-JIS.
constexpr const char* kEllipsis = "\x81\x63";

// The save folder: "save" in the user folder.
std::string SaveFolder();

// While a replay plays, the game's own two records wait in the save folder
// under these names, for the main game to put back at the replay's end.
struct PlayViewFiles {
  std::string record;     // "play_view.sav"
  std::string selection;  // "play_view2.sav"
};
PlayViewFiles PlayViewFileNames(const std::string& folder);

struct SlotFiles {
  std::string record;     // "save%03d.sav": the game as it was saved
  std::string selection;  // "save%03ds.sav": the game at the last choice before
  std::string thumbnail;  // "save%03d.bmp": 24-bit picture of the moment
};

// The files of slot `index` (0 to 99, file numbers 001 to 100) in `folder`;
// all empty for an index out of range.
SlotFiles FileNames(const std::string& folder, int index);

// The files of slot number `number` (from 1, growing past three digits) in
// `folder`, for screens with more slots than 100; all empty below 1.
SlotFiles NumberedFiles(const std::string& folder, int number);

enum class SlotState {
  kEmpty,   // no record file
  kSaved,   // the record loaded
  kBroken,  // a record file is there but does not load
};

// Reads both records of a slot, as the slot reads (SlotFileToRead); each is
// cleared first. A second file that is missing or does not load leaves the
// second record cleared (the slot loads without its choice snapshot); a
// damaged one is traced.
SlotState ReadSlot(const std::string& folder, int index, CGameData* record, CGameData* selection);

// Reads one record file alone (cleared first), as the slot reads: empty when
// it is missing, broken (and traced) when it is there but does not load.
SlotState ReadRecord(const std::string& file, CGameData* record);

// The file that holds a slot file's content as the slot reads: while a save
// that could not be finished waits beside the slot, the new file it left
// (the next start, or the next save there, puts it in place), or empty when
// that save removes the file; otherwise the name itself.
std::string SlotFileToRead(const std::string& name);

// What the slot now holds: each file of the new save, and whether that save
// is unfinished (it reads as saved, and waits beside the slot's old files).
struct WriteResult {
  bool record = false;
  bool selection = false;
  bool thumbnail = false;
  bool unfinished = false;
};
// Writes the thumbnail picture to a path; false when nothing was written.
using ThumbnailWriter = std::function<bool(const std::string& path)>;

// Saves a slot: `record` stamped with the time, `selection` stamped and the
// thumbnail (when a writer is given), as one (WriteSlotParts). A thumbnail
// that cannot be made does not cost the save: the slot is written without
// one. Without a record only `selection` is written.
WriteResult WriteSlot(const std::string& folder, int index, CGameData* record, CGameData& selection,
                      const ThumbnailWriter& thumbnail);

// One file of a slot and the writer that makes it at the name it is given.
struct SlotPart {
  std::string name;
  std::function<bool(const std::string& name)> write;
  // A picture: when it cannot be made the slot is written without it (the
  // old one removed) rather than not at all.
  bool optional = false;
};
// Writes a slot's files (in `folder`, made when missing) as one: a kill or a
// failure at any moment leaves the old files or the new ones, never a mix
// (see Base::File::WriteFileGroup); an earlier save of the slot that could
// not be finished is finished first. Kept (the old files as they were) when
// a part that is not optional cannot be written, or that earlier save still
// cannot be finished; unfinished when a rename fails half way. Either is one
// line on stderr, and so is a picture the slot is saved without, and a save
// whose folder cannot be synced after it (a power cut may still take it). `made` (when given) tells each part's writer's own result.
Base::File::GroupWrite WriteSlotParts(const std::string& folder, std::vector<SlotPart> parts,
                                      std::vector<bool>* made = nullptr);

// The names of the save folder that slot writes make ("save001.sav",
// "save001s.sav", "save001.bmp", numbers from 001 growing past three digits):
// the only files the start-up recovery finishes or removes.
bool IsSlotFileName(const std::string& name);

// At start-up: finishes or undoes a slot write that a kill cut short and
// removes the temporary files such a kill leaves in the save folder; other
// files of the folder are left alone. A note that cannot be carried out as it
// stands (damaged, a folder at a pending name, a new file gone before its
// turn) is settled by the order a save writes and renames in (picture,
// record, snapshot; Base::File::RecoverFileGroups), so that the slot holds
// one save's files: a file whose save cannot be told goes, and where that is
// the record, the record stays alone. Each settling is written down
// ("save001.sav.settle") before its first change, so a start killed during
// it leaves it for the next start to carry out and say. A save that still
// cannot be finished (its note cannot be read, or a rename fails) or
// settled, one settled so that is undone for a folder at its pending name or
// left without a file, or a note's place taken by a folder, is one line on
// stderr, saying which save the slot holds and without what.
void RecoverSaveFolder(const std::string& folder);

// Gives the slot's record a new name (cut by FitName) and writes it without
// a new stamp, so its date and time stay (as WriteSlotParts writes).
bool WriteSlotName(const std::string& folder, int index, CGameData& record, const std::string& name);

// A name as a slot keeps it: up to 30 bytes as it is; a longer one cut to
// the whole Shift-JIS characters within its first 28 bytes, then "…".
std::string FitName(const std::string& name);

}  // namespace VeskGameSDK4th::GameLibrary::save_slots
