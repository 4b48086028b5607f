/*
 * Turns the text lines of the event list into STORY_EVENT entries and looks them up by story
 * position. Load empties the list first, so a file that does not open leaves it empty, and then
 * hands the reader to Read. Read checks a line completely before storing it, so a rejected line
 * leaves nothing behind and reading goes on with the next one.
 */
#include "screens/story/story_event_list.h"

#include <charconv>

#include "base/debug_trace.h"
#include "base/script_reader.h"
#include "base/string_util.h"

namespace {

// The whole field is a decimal number that fits an int.
bool ParseInt(const std::string& field, int* value) {
  if (field.empty()) return false;
  const char* begin = field.data();
  const char* end = begin + field.size();
  // std::from_chars takes a minus sign but no plus, so the plus is stepped over here: "+5" gives
  // 5, and a lone "+" leaves nothing to parse and fails.
  if (*begin == '+') ++begin;
  const auto [at, error] = std::from_chars(begin, end, *value);
  // Requiring the parse to stop at the end refuses "12a", and a number too large for an int comes
  // back as an error.
  return error == std::errc() && at == end && begin != end;
}

// A line that cannot be used, said on stderr and in the log at the file's
// line: the list is read again each time the main game starts, so once. A
// line is skipped for one reason, and may also be cut ("cut").
void SayBadLine(const std::string& source, int line, const std::string& text, const char* kind = "skipped") {
  if (FirstReportOf("story event\n" + source + ":" + std::to_string(line) + "\n" + kind))
    MakerTrace("vesk: %s line %d: %s", source.c_str(), line, text.c_str());
}

}  // namespace

void CStoryEventList::Load(const std::string& path) {
  Clear();
  VeskGameSDK4th::Base::CScriptReader reader;
  if (!reader.Open(path)) return;
  Read(reader, path);
}

// Adds to the entries already held; only Load clears them first.
void CStoryEventList::Read(VeskGameSDK4th::Base::CScriptReader& reader, const std::string& source) {
  // Eight fields: position, kind, sheet, columns, three cells in f[4] to f[6], and f[7], which
  // exists only to notice a fourth cell.
  constexpr int kFields = 3 + 1 + STORY_EVENT::kMaxChoices + 1;
  std::string f[kFields];
  while (reader.ReadLine(f, kFields)) {
    const int line = reader.GetLineNumber();
    STORY_EVENT e;
    if (!ParseInt(f[0], &e.position)) {
      SayBadLine(source, line, "the story position \"" + f[0] + "\" is not a number; the entry is skipped");
      continue;
    }
    const std::string kind = VeskGameSDK4th::Base::ToLowerSjis(f[1]);
    if (kind == "staffroll") {
      e.kind = STORY_EVENT::kStaffRoll;
    } else if (kind == "choice") {
      e.kind = STORY_EVENT::kChoice;
      e.sheet = f[2];
      if (e.sheet.empty() || !ParseInt(f[3], &e.columns) || e.columns < 1) {
        SayBadLine(source, line,
                   "a choice needs its button sheet and its number of columns (1 or more); the entry is skipped");
        continue;
      }
      bool good = true;
      // The count is also the index of the next cell, and its limit is tested first, so f[7] is
      // never read as a cell. With 3 columns the cells 0 to 2 pass and 3 drops the whole entry.
      // The first empty field ends the list.
      while (e.count < STORY_EVENT::kMaxChoices && !f[4 + e.count].empty()) {
        int& cell = e.cells[e.count];
        if (!ParseInt(f[4 + e.count], &cell) || cell < 0 || cell >= e.columns) {
          SayBadLine(source, line,
                     "the cell column \"" + f[4 + e.count] + "\" of choice " + std::to_string(e.count) +
                         " is not a column of the sheet (0 to " + std::to_string(e.columns - 1) +
                         "); the entry is skipped");
          good = false;
          break;
        }
        ++e.count;
      }
      // The break above leaves only the cell loop, so the flag carries the rejection out to the
      // line loop.
      if (!good) continue;
      if (e.count == 0) {
        SayBadLine(source, line, "a choice needs the cell column of 1 to 3 choices; the entry is skipped");
        continue;
      }
      // Unlike the other reports this one does not skip: the entry is kept with its first three
      // cells.
      if (!f[kFields - 1].empty())
        SayBadLine(source, line,
                   "a choice has at most " + std::to_string(STORY_EVENT::kMaxChoices) +
                       " choices; the rest of the line is ignored",
                   "cut");
    } else {
      SayBadLine(source, line, "unknown event \"" + f[1] + "\" (choice or staffroll); the entry is skipped");
      continue;
    }
    // The first usable line for a position wins. As this test comes last, a line rejected earlier
    // does not occupy its position.
    if (Find(e.position) != nullptr) {
      SayBadLine(source, line,
                 "story position " + std::to_string(e.position) + " already has an event; the entry is skipped");
      continue;
    }
    m_Events.push_back(std::move(e));
  }
}

const STORY_EVENT* CStoryEventList::Find(int position) const {
  // Positions are unique in the list, so the first match is the only one. The pointer leads into
  // the vector and must not be kept across a later Load, Read or Clear.
  for (const STORY_EVENT& e : m_Events)
    if (e.position == position) return &e;
  return nullptr;
}
