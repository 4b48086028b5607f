// The story's events: at story positions the game's maker lists in
// "cfg\story_event.ini", the main game brings up a choice or the staff roll
// when the script before that position ends, instead of playing the next
// script. One line per event, fields separated by blanks or commas:
//   P choice SHEET COLUMNS CELL0 [CELL1 [CELL2]]
//   P staffroll
// P is the story position about to play; a choice's SHEET is the picture of
// its buttons, COLUMNS the sheet's columns and CELLi the column of choice i's
// cell (the number of cells is the number of choices, 1 to 3). "//" starts a
// comment. A line that cannot be used is said on stderr at its line and
// skipped.
#pragma once

#include <string>
#include <vector>

namespace VeskGameSDK4th::Base {
class CScriptReader;
}

struct STORY_EVENT {
  // The kinds are the main game's inner scene kinds that show them.
  enum Kind : int { kChoice = 3, kStaffRoll = 4 };
  static constexpr int kMaxChoices = 3;

  int position = 0;
  Kind kind = kChoice;
  // Choice only.
  std::string sheet;
  int columns = 0;
  int count = 0;
  int cells[kMaxChoices] = {};
};

class CStoryEventList {
 public:
  static constexpr const char* kFile = "cfg\\story_event.ini";

  // Reads the list, replacing what was read before. A missing file is an
  // empty list, not a fault.
  void Load(const std::string& path = kFile);
  // Reads the lines of a reader; `source` names it in traces.
  void Read(VeskGameSDK4th::Base::CScriptReader& reader, const std::string& source);
  void Clear() { m_Events.clear(); }

  // The event listed for a story position, or null.
  const STORY_EVENT* Find(int position) const;
  const std::vector<STORY_EVENT>& GetEvents() const { return m_Events; }

 private:
  std::vector<STORY_EVENT> m_Events;
};
