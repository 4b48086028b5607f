#include "screens/system/screen_files.h"

#include <algorithm>

#include "base/debug_trace.h"
#include "base/file/data_path.h"
#include "base/file/file.h"

namespace screen {

// Kept beside the names in each screen's code; a screen that adds a fixed
// name adds it here.
const char* const kFixedFiles[] = {
    // The application: title music, system sounds.
    "bgm\\bgm09.ogg", "sys\\001.ogg", "sys\\002.ogg", "sys\\004.ogg",
    // The list screens' cascade.
    "sc\\sc_000_000_000.bmp", "obj\\d002_000.bmp", "sc\\sc_000_001_000.bmp", "obj\\d002_001.bmp",
    "sc\\sc_000_002_000.bmp", "obj\\d002_002.bmp", "sc\\sc_000_003_000.bmp", "obj\\d002_003.bmp",
    "sc\\sc_000_004_000.bmp", "obj\\d002_004.bmp", "obj\\f002_000.bmp",
    // The gallery.
    "obj\\d003_000.bmp", "obj\\f001_000.bmp", "obj\\e001_003.bmp", "obj\\f000_000.bmp", "obj\\e002_002.bmp",
    "obj\\f000_002.bmp",
    // The choice frame.
    "obj\\a003_001.bmp", "se\\se_bun01.ogg", "se\\se_kin01.ogg",
    // The configuration screen.
    "obj\\h001_000.bmp", "obj\\h002_000.bmp", "obj\\h003_000.bmp", "obj\\h004_000.bmp", "obj\\h000_000.bmp",
    "obj\\h000_001.bmp", "obj\\h001_001.bmp", "obj\\h001_002.bmp", "obj\\h001_003.bmp", "obj\\h001_007.bmp",
    "obj\\h003_001.bmp", "obj\\h004_001.bmp", "obj\\h004_003.bmp", "obj\\h001_010.bmp", "obj\\h001_006.bmp",
    "obj\\h001_005.bmp", "obj\\h001_004.bmp", "obj\\h005_000.bmp", "obj\\h005_001.bmp", "obj\\e001_001.bmp",
    "bgm\\bgm01.ogg", "se\\se_707.ogg", "voice\\zeb0_0000.ogg", "voice\\zeb9_0002.ogg", "obj\\h001_008.bmp",
    "obj\\h002_001.bmp", "obj\\h003_002.bmp", "obj\\h004_002.bmp",
    // The confirmation window.
    "se\\se_533b.ogg", "se\\se_531.ogg",
    "obj\\a003_000.bmp", "obj\\a003_002.bmp",
    // The save and load screen.
    "obj\\e003_000.bmp", "obj\\e002_000.bmp", "obj\\e002_001.bmp",
    // The story's replayable parts.
    "scr\\ep_08_00_06.txt", "scr\\ep_08_00_12.txt",
    // The choice.
    "obj\\a003_003.bmp",
    // The staff roll.
    "obj\\n000_000.bmp", "obj\\d000_003.bmp", "effect\\_fireL.bmp", "bgm\\bgm29.ogg", "obj\\n002_000.bmp",
    "obj\\n002_001.bmp", "obj\\n002_002.bmp", "obj\\n002_003.bmp", "obj\\n002_004.bmp", "obj\\n002_005.bmp",
    "obj\\n002_006.bmp", "obj\\n002_007.bmp",
    // The full-size viewer.
    "obj\\i000_000.bmp", "obj\\i000_001.bmp", "obj\\i000_002.bmp", "obj\\i000_003.bmp", "obj\\i000_004.bmp",
    // The menu bar.
    "obj\\e001_000.bmp", "obj\\e001_002.bmp",
    // The replay list.
    "cfg\\play_view2.ini",
    // The system screens' random backgrounds and filters.
    "bg\\bg_000_000_000.bmp", "bg\\bg_000_001_000.bmp", "bg\\bg_000_002_000.bmp", "bg\\bg_000_003_000.bmp",
    "bg\\bg_000_004_000.bmp", "bg\\bg_000_005_000.bmp", "bg\\bg_000_006_000.bmp", "bg\\bg_000_008_000.bmp",
    "bg\\bg_000_009_000.bmp", "bg\\bg_000_017_000.bmp", "bg\\bg_000_018_000.bmp", "bg\\bg_000_020_000.bmp",
    "bg\\bg_000_022_000.bmp", "bg\\bg_000_023_000.bmp", "bg\\bg_000_025_000.bmp",
    // The 4:3 band.
    "obj\\m000_000.bmp",
    // The screen-size preview.
    "obj\\a004_002.bmp", "obj\\a004_001.bmp", "obj\\h001_009.bmp", "obj\\a004_000.bmp",
    // The sound room.
    "obj\\g000_000.bmp", "obj\\g000_001.bmp", "obj\\g001_000.bmp", "obj\\g001_001.bmp", "obj\\g002_000.bmp",
    "obj\\g002_001.bmp", "obj\\g002_002.bmp", "obj\\g003_000.bmp", "obj\\g003_001.bmp", "obj\\g003_002.bmp",
    // The staff roll's credit pages.
    "obj\\n001_041.bmp", "obj\\n001_042.bmp", "obj\\n001_043.bmp", "obj\\n001_044.bmp", "obj\\n001_045.bmp",
    "obj\\n001_046.bmp", "obj\\n001_047.bmp", "obj\\n001_048.bmp", "obj\\n001_049.bmp", "obj\\n001_050.bmp",
    "obj\\n001_051.bmp",
    // The staff roll's flames.
    "effect\\_fireS.bmp",
    // The start-up screen.
    "obj\\a000_000.bmp", "obj\\a001_000.bmp", "obj\\a001_001.bmp", "obj\\a001_002.bmp", "obj\\a001_003.bmp",
    "obj\\a002_000.bmp", "obj\\a002_001.bmp",
    // The story's events.
    "cfg\\story_event.ini",
    // The system screens' frame and emblem.
    "obj\\e000_000.bmp", "obj\\e000_001.bmp",
    // The logo.
    "obj\\b000_001.bmp", "obj\\b000_000.bmp", "obj\\c000_000.bmp", "obj\\c000_001.bmp",
    // The title.
    "obj\\d000_000.bmp", "obj\\d000_001.bmp", "obj\\d000_002.bmp", "obj\\d000_004.bmp", "obj\\d000_005.bmp",
    "obj\\d000_006.bmp", "obj\\d000_007.bmp", "obj\\d001_000.bmp", "obj\\d001_001.bmp", "obj\\d001_002.bmp",
    // The story's parts.
    "scr\\ep_08_00_00.txt", "scr\\ep_08_00_01.txt", "scr\\ep_08_00_02.txt", "scr\\ep_08_00_03.txt",
    "scr\\ep_08_00_04.txt", "scr\\ep_08_00_05.txt", "scr\\ep_08_00_06.txt", "scr\\ep_08_00_07.txt",
    "scr\\ep_08_00_08.txt", "scr\\ep_08_00_09.txt", "scr\\ep_08_00_10.txt", "scr\\ep_08_00_11.txt",
    "scr\\ep_08_00_12.txt", "scr\\ep_08_00_13.txt",
};
const std::size_t kFixedFileCount = sizeof kFixedFiles / sizeof kFixedFiles[0];

}  // namespace screen

namespace screen {

std::vector<std::string> MissingFixedFiles() {
  std::vector<std::string> missing;
  for (std::size_t i = 0; i < kFixedFileCount; ++i) {
    const std::string name = kFixedFiles[i];
    if (std::find(missing.begin(), missing.end(), name) != missing.end()) continue;
    VeskGameSDK4th::Base::File::CFile file;
    if (file.Load(name) != 1) missing.push_back(name);
  }
  return missing;
}

void ReportMissingFixedFiles() {
  const std::string folder = VeskGameSDK4th::Base::File::GetGameFolder();
  for (const std::string& name : MissingFixedFiles())
    MakerTrace("vesk: %s has no %s (a fixed file of the game's screens)", folder.c_str(), name.c_str());
}

void ReportUndrawableScreen(const char* screen, const std::vector<std::string>& missing) {
  if (missing.empty()) return;
  std::string names;
  for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
  MakerTrace("vesk: %s cannot draw: %s %s not load from %s", screen, names.c_str(),
             missing.size() == 1 ? "does" : "do", VeskGameSDK4th::Base::File::GetGameFolder().c_str());
}

}  // namespace screen
