#include "sound/sound_group.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using VeskGameSDK4th::Base::VolumeLevel;

// A setting is held to 0..100 before it is scaled, so no value of a damaged
// configuration or a script wraps around.
TEST(SoundGroup, VolumeLevelHoldsTheSettingBeforeScaling) {
  struct Case {
    long long percent;
    int scale, level;
  };
  const Case cases[] = {
      {60, 1000, 600}, {33, 500, 165}, {100, 600, 600},       {0, 900, 0},
      {101, 1000, 1000}, {INT_MAX, 500, 500}, {INT_MIN, 1000, 0}, {-1, 1000, 0},
      {50, INT_MAX, INT_MAX / 2}, {50, -5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VolumeLevel(c.percent, c.scale), c.level) << c.percent << " " << c.scale;
}

}  // namespace
