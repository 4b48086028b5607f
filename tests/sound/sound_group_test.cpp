#include "sound/sound_group.h"

#include <gtest/gtest.h>

#include <climits>
#include <utility>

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

// The two-cell frames' level: the setting raised by 1.8 and truncated takes
// the system sounds' scale after the setting is held to 0..100.
TEST(SoundGroup, CellFrameLevelRaisesTheSettingBeforeItsScale) {
  using VeskGameSDK4th::Base::CellFrameVolumeLevel;
  const std::pair<long long, int> cases[] = {{1, 5},     {3, 25},    {55, 495},  {99, 890},
                                             {100, 900}, {101, 900}, {-1, 0},    {INT_MIN, 0}};
  for (const auto& [percent, level] : cases) EXPECT_EQ(CellFrameVolumeLevel(percent), level) << percent;
}

}  // namespace
