// The replay list file: one replayable story scene a line, sorted into
// twelve categories, each with a thumbnail, the story position the replay
// starts at and up to three talk scripts whose end unlocks it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace VeskGameSDK4th::Base {
class CScriptReader;
}
namespace VeskGameSDK4th::GameLibrary {
class CScriptReadChecker;
}

struct PLAY_VIEW_INFO {
  std::string thumbnail;
  std::string note;  // kept with the entry; the list screen does not show it
  std::int32_t startPosition = 0;
  std::string scripts[3];  // an empty name is ignored
};

namespace play_view {

constexpr int kCategoryCount = 12;
constexpr int kFieldCount = 10;
constexpr int kSlotsPerPage = 12;
constexpr int kPageCount = 3;
constexpr const char* kListFile = "cfg\\play_view2.ini";
constexpr const char* kSys1ListFile = "sys_1\\cfg\\play_view2.ini";
// The talk manager marks this id read when a script runs to its end.
constexpr std::uint32_t kScriptEndMark = 0xFFFFFFFEu;

using Lists = std::array<std::vector<PLAY_VIEW_INFO>, kCategoryCount>;

// One line's fields: the entry and its category. False when field 0 is not
// a category number from 0 to 11 (a maker's mistake: the line is skipped).
bool ParseLine(const std::string (&fields)[kFieldCount], int* category, PLAY_VIEW_INFO* entry);
// Appends every line of the reader to the lists, in file order; bad lines
// are traced with the file name and their line and skipped.
void ReadList(VeskGameSDK4th::Base::CScriptReader& reader, const std::string& fileName, Lists* lists);
// Empties the lists and reads the file; false (lists empty) when it does not open.
bool LoadList(const std::string& fileName, Lists* lists);
// The list of the game or, when bit 0 of the sys_1 global is set, of the alternative content.
inline const char* ListFileName(std::int32_t sys1Global) { return (sys1Global & 1) != 0 ? kSys1ListFile : kListFile; }

// Unlocked when one of the entry's scripts has been played to its end.
bool IsUnlocked(const PLAY_VIEW_INFO& entry, const VeskGameSDK4th::GameLibrary::CScriptReadChecker& reads);
// Page 0 is always offered; a later page when the category reaches it.
inline bool IsPageOffered(int page, int count) { return page == 0 || count > kSlotsPerPage * page; }

}  // namespace play_view
