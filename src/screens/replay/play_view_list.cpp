/*
 * Turns the replay list file into one list of entries per category and tells whether an entry is
 * unlocked. LoadList opens the file and hands the reader to ReadList, which passes its lines
 * through ParseLine and appends the accepted entries. Lines with an empty first field are passed
 * over without a trace, while a bad category is reported.
 */
#include "screens/replay/play_view_list.h"

#include <charconv>

#include "base/debug_trace.h"
#include "base/script_reader.h"
#include "talk/script_read_checker.h"

namespace play_view {

namespace {

// The whole field as a decimal int32; false for anything else.
bool ReadNumber(const std::string& field, std::int32_t* value) {
  const char* first = field.data();
  const char* last = first + field.size();
  // from_chars accepts no leading space or plus sign and fails on overflow. For "3x" it succeeds
  // but stops at the x, so the comparison with last is what refuses the field.
  const auto [end, error] = std::from_chars(first, last, *value);
  return error == std::errc() && end == last;
}

}  // namespace

bool ParseLine(const std::string (&fields)[kFieldCount], int* category, PLAY_VIEW_INFO* entry) {
  std::int32_t number = -1;
  // Returns before either output is written, so a refused line leaves the caller's values as they
  // were.
  if (!ReadNumber(fields[0], &number) || number < 0 || number >= kCategoryCount) return false;
  *category = number;
  *entry = PLAY_VIEW_INFO{};
  entry->thumbnail = fields[1];
  entry->note = fields[2];
  // An empty field is allowed and keeps the default of 0 without a trace.
  if (!fields[3].empty() && !ReadNumber(fields[3], &entry->startPosition)) {
    // A position that is no number starts nowhere; the main game ends such a replay at once.
    DebugTrace("play_view::ParseLine() start position \"%s\" is not a number; 0 is used", fields[3].c_str());
    entry->startPosition = 0;
  }
  // The scripts are fields 4 to 6; fields 7 to 9 are read from the line but not used.
  for (int i = 0; i < 3; ++i) entry->scripts[i] = fields[4 + i];
  return true;
}

void ReadList(VeskGameSDK4th::Base::CScriptReader& reader, const std::string& fileName, Lists* lists) {
  std::string fields[kFieldCount];
  while (reader.ReadLine(fields, kFieldCount)) {
    if (fields[0].empty()) continue;
    int category = 0;
    PLAY_VIEW_INFO entry;
    if (!ParseLine(fields, &category, &entry)) {
      DebugTrace("play_view::ReadList() %s, entry %d: category \"%s\" is not 0 to 11; the line is skipped",
                 fileName.c_str(), reader.GetLineCount(), fields[0].c_str());
      continue;
    }
    (*lists)[static_cast<std::size_t>(category)].push_back(std::move(entry));
  }
}

bool LoadList(const std::string& fileName, Lists* lists) {
  // Cleared before the file is opened, so a failed open cannot leave entries of an earlier list
  // behind.
  for (auto& list : *lists) list.clear();
  VeskGameSDK4th::Base::CScriptReader reader;
  if (!reader.Open(fileName)) {
    DebugTrace("play_view::LoadList() cannot open %s; the replay list is empty", fileName.c_str());
    return false;
  }
  ReadList(reader, fileName, lists);
  return true;
}

bool IsUnlocked(const PLAY_VIEW_INFO& entry, const VeskGameSDK4th::GameLibrary::CScriptReadChecker& reads) {
  // One finished script is enough. An entry whose three names are all empty stays locked.
  for (const std::string& script : entry.scripts)
    if (!script.empty() && reads.IsRead(kScriptEndMark, script)) return true;
  return false;
}

}  // namespace play_view
