/*
 * Picks a background or filter name from fixed tables, using a generator reseeded from the clock
 * at each call, and lists all the names that can come out. Both functions read the same two
 * tables, so a name added there, with its count raised, is both pickable and listed.
 */
#include "screens/system/random_background.h"

#include "base/debug_trace.h"
#include "platform/win32/time.h"

const char* const kRandomBackgroundNames[kRandomBackgroundCount] = {
    "bg\\bg_000_000_000.bmp", "bg\\bg_000_001_000.bmp", "bg\\bg_000_002_000.bmp", "bg\\bg_000_003_000.bmp",
    "bg\\bg_000_004_000.bmp", "bg\\bg_000_005_000.bmp", "bg\\bg_000_006_000.bmp", "bg\\bg_000_008_000.bmp",
    "bg\\bg_000_009_000.bmp", "bg\\bg_000_017_000.bmp", "bg\\bg_000_018_000.bmp", "bg\\bg_000_020_000.bmp",
    "bg\\bg_000_022_000.bmp", "bg\\bg_000_023_000.bmp", "bg\\bg_000_025_000.bmp",
};

const char* const kRandomFilterNames[kRandomFilterCount] = {
    "obj\\d002_000.bmp", "obj\\d002_001.bmp", "obj\\d002_002.bmp", "obj\\d002_003.bmp", "obj\\d002_004.bmp",
};

std::string PickRandomBackground(VeskGameSDK4th::Base::CRandom& random, int kind) {
  random.SetSeed(timeGetTime());
  const std::uint32_t r = random.Next();
  if (kind == kRandomBackground) {
    // The draw is unsigned, so the remainder is a valid index: a draw of 47 gives background 2,
    // and for a filter also 2.
    const char* name = kRandomBackgroundNames[r % kRandomBackgroundCount];
    DebugPrint("ランダムBg：%s", name);
    return name;
  }
  if (kind == kRandomFilter) {
    const char* name = kRandomFilterNames[r % kRandomFilterCount];
    DebugPrint("ランダムFilter：%s", name);
    return name;
  }
  DebugTrace("PickRandomBackground() no pictures of kind %d", kind);
  // The empty name means no picture, which screen::LoadPicture skips.
  return {};
}

std::vector<std::string> RandomBackgroundFixedFiles() {
  std::vector<std::string> files(std::begin(kRandomBackgroundNames), std::end(kRandomBackgroundNames));
  files.insert(files.end(), std::begin(kRandomFilterNames), std::end(kRandomFilterNames));
  return files;
}
