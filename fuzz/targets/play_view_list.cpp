// The replay list "cfg\play_view2.ini": categories, thumbnails, start
// positions and unlocking scripts, read the way the list screen reads it.
// Input: the text.
#include <string>

#include "fuzz_target.h"
#include "screens/replay/play_view_list.h"
#include "talk/script_read_checker.h"

namespace {

void Run(const std::uint8_t* data, std::size_t size) {
  if (size > 0xFFFFFFFFu) return;
  vesk_fuzz::GameFolder& folder = vesk_fuzz::GameFolder::Get();
  folder.Reset();
  folder.Write("cfg/play_view2.ini", data, size);

  play_view::Lists lists;
  if (!play_view::LoadList(play_view::kListFile, &lists)) __builtin_trap();
  VeskGameSDK4th::GameLibrary::CScriptReadChecker reads;
  reads.Mark("scr\\a.txt", play_view::kScriptEndMark);
  std::size_t entries = 0, bytes = 0;
  for (const auto& list : lists)
    for (const PLAY_VIEW_INFO& entry : list) {
      ++entries;
      bytes += entry.thumbnail.size() + entry.note.size();
      for (const std::string& script : entry.scripts) bytes += script.size();
      play_view::IsUnlocked(entry, reads);
    }
  // Every entry takes a line of at least two bytes (a digit and a line end
  // or the text's end), and cleaning only removes bytes.
  if (entries > size || bytes > size) __builtin_trap();
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  return {
      vesk_fuzz::ToBytes("// the demo's list\n5\tthumb\\a.bmp\tnote\t60000\tscr\\a.txt\n"
                         "5, thumb\\b.bmp note 60100 scr\\b.txt scr\\c.txt scr\\d.txt 7 8 9 10\n"),
      vesk_fuzz::ToBytes("-1 x\r\n12 y\r\nx z\r\n0\r\n11 t n  \r\n3 t n 99999999999 s\r\n"),
      vesk_fuzz::ToBytes("5 \x83\x5C\x83\x2F.bmp \x82\xA0 1 scr\\\x83\x5C.txt\n5"),
  };
}

}  // namespace

VESK_FUZZ_TARGET(play_view_list, Run, Seeds)
