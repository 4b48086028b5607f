// The story's event list: CStoryEventList reads "cfg\story_event.ini" from
// the game folder. Input: the file's text.
#include <string>

#include "fuzz_target.h"
#include "screens/story/story_event_list.h"

namespace {

void Run(const std::uint8_t* data, std::size_t size) {
  if (size > 0xFFFFFFFFu) return;
  vesk_fuzz::GameFolder& folder = vesk_fuzz::GameFolder::Get();
  folder.Reset();
  folder.Write("cfg/story_event.ini", data, size);
  CStoryEventList list;
  list.Load();
  for (const STORY_EVENT& e : list.GetEvents()) {
    // Compares addresses, so if two events shared a position, Find could return only one of them
    // and the other would trap.
    if (list.Find(e.position) != &e) __builtin_trap();  // one event per position
    if (e.kind != STORY_EVENT::kChoice) continue;
    // The count is bounded here before the loop below uses it to index cells.
    if (e.sheet.empty() || e.columns < 1 || e.count < 1 || e.count > STORY_EVENT::kMaxChoices) __builtin_trap();
    // Cells are zero-based columns of the sheet: with 3 columns, 0 to 2 pass and 3 traps.
    for (int i = 0; i < e.count; ++i)
      if (e.cells[i] < 0 || e.cells[i] >= e.columns) __builtin_trap();
  }
}

// The first text is separated by blanks, the second mixes in commas and CRLF, and the third holds
// odd lines: a position that is no number, an unknown kind, position 9 repeated, and positions at
// and past the int limits.
std::vector<vesk_fuzz::Bytes> Seeds() {
  return {
      vesk_fuzz::ToBytes("// events\n1 choice obj\\choice.bmp 3 0 1 2\n999 staffroll\n"),
      vesk_fuzz::ToBytes("5,choice,sel.bmp,2,1\r\n6 choice s.bmp 1 0 0 0 0\n7 choice s.bmp 0 0\n"),
      vesk_fuzz::ToBytes("x choice\n8 choice s.bmp 2 2\n9 dance\n9 staffroll\n9 staffroll\n-2147483648 choice a 1 0\n"
                         "99999999999 staffroll\n"),
  };
}

}  // namespace

VESK_FUZZ_TARGET(story_event_list, Run, Seeds)
