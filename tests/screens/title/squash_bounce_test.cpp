#include "screens/title/squash_bounce.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The title's bounce.
CSquashBounce TitleBounce() {
  CSquashBounce b;
  b.m_AutoMode = 2;
  b.m_AmplitudeX = b.m_AmplitudeY = 1.5f;
  b.m_DecayX = b.m_DecayY = 0.5f;
  b.m_Period = 120;
  b.m_Bounces = 9;
  return b;
}

struct Leg {
  int frames;
  int peakX, peakY;  // the scale reached at the end of a leg away from 1000
};

// Legs as the frames between changes of direction, and each outward peak.
std::vector<Leg> RunLegs(CSquashBounce& b) {
  std::vector<Leg> legs;
  int frames = 0, direction = b.GetDirection(), count = b.GetBounceCount();
  for (int i = 0; i < 1000 && b.IsActive(); ++i) {
    const int x = b.GetScaleX(), y = b.GetScaleY();
    b.Update();
    if (b.GetDirection() != direction || b.GetBounceCount() != count || !b.IsActive()) {
      legs.push_back({frames, direction == -1 ? x : 0, direction == -1 ? y : 0});
      frames = 0;
      direction = b.GetDirection();
      count = b.GetBounceCount();
    }
    if (b.IsActive()) ++frames;
  }
  return legs;
}

TEST(SquashBounce, LegsShortenAndAmplitudesFallToOne) {
  CSquashBounce b = TitleBounce();
  // On request only: idle frames start nothing.
  for (int i = 0; i < 600; ++i) b.Update();
  EXPECT_FALSE(b.IsActive());
  EXPECT_EQ(b.GetScaleX(), 1000);
  b.Start();
  ASSERT_TRUE(b.IsActive());
  const std::vector<Leg> legs = RunLegs(b);
  // Away and back for the first squash, then nine bounces.
  ASSERT_EQ(legs.size(), 20u);
  // period / bounces = 13: 6 frames for the first two legs, then 13 / (count + 2).
  const int frames[] = {6, 6, 4, 4, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  for (std::size_t i = 0; i < legs.size(); ++i) EXPECT_EQ(legs[i].frames, frames[i]) << i;
  // Squash first (wide and low), then stretch and squash in turn, each
  // amplitude 1/18 nearer to 1.
  struct Peak {
    int x, y;
  };
  const Peak peaks[] = {{1500, 666}, {692, 1444}, {1388, 720}, {750, 1333}, {1277, 782},
                        {818, 1222}, {1166, 857}, {900, 1111}, {1055, 947}, {1000, 1000}};
  for (std::size_t k = 0; k < std::size(peaks); ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(legs[2 * k].peakX, peaks[k].x, 1);
    EXPECT_NEAR(legs[2 * k].peakY, peaks[k].y, 1);
  }
  EXPECT_EQ(b.GetScaleX(), 1000);
  EXPECT_EQ(b.GetScaleY(), 1000);
  // A new request while it runs is ignored; after the end it starts again.
  b.Start();
  b.Update();
  b.Start();
  EXPECT_EQ(b.GetBounceCount(), 0);
}

TEST(SquashBounce, AutomaticModeStartsAfterTheIdleFrames) {
  CSquashBounce b;  // the defaults: by itself after 480 frames, 10-frame legs
  for (int i = 0; i < 479; ++i) b.Update();
  EXPECT_FALSE(b.IsActive());
  b.Update();
  EXPECT_TRUE(b.IsActive());
  b.Update();
  EXPECT_GT(b.GetScaleX(), 1000);
  EXPECT_LT(b.GetScaleY(), 1000);
}

}  // namespace
