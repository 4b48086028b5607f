// The files of the game's save slots, in one place for every save screen:
// the names of slot n in the save folder, writing a slot (both records, then
// its thumbnail, each through a temporary file and a rename, so that a
// failed save leaves the old slot whole) and reading a slot back, with a slot
// whose record is damaged told apart from an empty one.
#pragma once

#include <functional>
#include <string>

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

// Reads both records of a slot; each is cleared first. A second file that is
// missing or does not load leaves the second record cleared (the slot loads
// without its choice snapshot); a damaged one is traced.
SlotState ReadSlot(const std::string& folder, int index, CGameData* record, CGameData* selection);

// Reads one record file alone (cleared first): empty when it is missing,
// broken (and traced) when it is there but does not load.
SlotState ReadRecord(const std::string& file, CGameData* record);

struct WriteResult {
  bool record = false;
  bool selection = false;
  bool thumbnail = false;
};
// Writes the thumbnail picture to a path; false when nothing was written.
using ThumbnailWriter = std::function<bool(const std::string& path)>;

// Saves a slot: `record` (when given) stamped with the time, then `selection`
// stamped, then the thumbnail (when a writer is given and the record was
// written). Each file is written whole or not at all.
WriteResult WriteSlot(const std::string& folder, int index, CGameData* record, CGameData& selection,
                      const ThumbnailWriter& thumbnail);

// Gives the slot's record a new name (cut by FitName) and writes it without
// a new stamp, so its date and time stay.
bool WriteSlotName(const std::string& folder, int index, CGameData& record, const std::string& name);

// A name as a slot keeps it: up to 30 bytes as it is; a longer one cut to
// the whole Shift-JIS characters within its first 28 bytes, then "…".
std::string FitName(const std::string& name);

}  // namespace VeskGameSDK4th::GameLibrary::save_slots
