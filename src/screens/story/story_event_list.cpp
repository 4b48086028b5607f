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
  if (*begin == '+') ++begin;
  const auto [at, error] = std::from_chars(begin, end, *value);
  return error == std::errc() && at == end && begin != end;
}

}  // namespace

void CStoryEventList::Load(const std::string& path) {
  Clear();
  VeskGameSDK4th::Base::CScriptReader reader;
  if (!reader.Open(path)) return;
  Read(reader, path);
}

void CStoryEventList::Read(VeskGameSDK4th::Base::CScriptReader& reader, const std::string& source) {
  constexpr int kFields = 3 + 1 + STORY_EVENT::kMaxChoices + 1;
  std::string f[kFields];
  const char* name = source.c_str();
  while (reader.ReadLine(f, kFields)) {
    const int line = reader.GetLineCount();
    STORY_EVENT e;
    if (!ParseInt(f[0], &e.position)) {
      DebugTrace("%s entry %d: the story position \"%s\" is not a number; the entry is skipped", name, line,
                 f[0].c_str());
      continue;
    }
    const std::string kind = VeskGameSDK4th::Base::ToLowerSjis(f[1]);
    if (kind == "staffroll") {
      e.kind = STORY_EVENT::kStaffRoll;
    } else if (kind == "choice") {
      e.kind = STORY_EVENT::kChoice;
      e.sheet = f[2];
      if (e.sheet.empty() || !ParseInt(f[3], &e.columns) || e.columns < 1) {
        DebugTrace("%s entry %d: a choice needs its button sheet and its number of columns (1 or more); the "
                   "entry is skipped", name, line);
        continue;
      }
      bool good = true;
      while (e.count < STORY_EVENT::kMaxChoices && !f[4 + e.count].empty()) {
        int& cell = e.cells[e.count];
        if (!ParseInt(f[4 + e.count], &cell) || cell < 0 || cell >= e.columns) {
          DebugTrace("%s entry %d: the cell column \"%s\" of choice %d is not a column of the sheet (0 to %d); "
                     "the entry is skipped", name, line, f[4 + e.count].c_str(), e.count, e.columns - 1);
          good = false;
          break;
        }
        ++e.count;
      }
      if (!good) continue;
      if (e.count == 0) {
        DebugTrace("%s entry %d: a choice needs the cell column of 1 to 3 choices; the entry is skipped", name, line);
        continue;
      }
      if (!f[kFields - 1].empty())
        DebugTrace("%s entry %d: a choice has at most %d choices; the rest of the line is ignored", name, line,
                   STORY_EVENT::kMaxChoices);
    } else {
      DebugTrace("%s entry %d: unknown event \"%s\" (choice or staffroll); the entry is skipped", name, line,
                 f[1].c_str());
      continue;
    }
    if (Find(e.position) != nullptr) {
      DebugTrace("%s entry %d: story position %d already has an event; the entry is skipped", name, line,
                 e.position);
      continue;
    }
    m_Events.push_back(std::move(e));
  }
}

const STORY_EVENT* CStoryEventList::Find(int position) const {
  for (const STORY_EVENT& e : m_Events)
    if (e.position == position) return &e;
  return nullptr;
}
