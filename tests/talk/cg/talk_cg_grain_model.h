// A plain model of the grain fields of the sand and rain layers, written
// from their formulas and driven by its own generator, for golden runs.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/random.h"
#include "talk/cg/talk_cg_image_sand.h"

namespace cg_test {

using VeskGameSDK4th::Base::CRandom;
using VeskGameSDK4th::GameLibrary::CG_GRAIN;

// The 512-entry 16.16 sine table, computed here.
inline std::int64_t Sine(std::int64_t i) {
  static const std::vector<std::int64_t> table = [] {
    std::vector<std::int64_t> t(512);
    for (int k = 0; k < 512; ++k) t[k] = static_cast<std::int64_t>(std::sin(2.0 * M_PI * k / 512.0) * 65536.0);
    return t;
  }();
  // The mask wraps the index, negative ones included, so callers add quarter turns (128) without
  // reducing: 500 + 384 = 884 reads entry 372.
  return table[static_cast<std::size_t>(i & 511)];
}

// The order of draws from random is part of the model: moving one draw changes the values that
// follow it, and ExpectSameGrains compares grain by grain.
struct GrainModel {
  enum Kind { kSand, kRain, kSpray };
  Kind kind = kSand;
  int speedBase = 0, turn = 0, limit = 0, centerX = 0, centerY = 0;
  double centerScale = 1.0;  // spray centre by screen size
  CRandom random;
  std::vector<CG_GRAIN> grains;

  // With speedBase 800, and NextBelow(n) giving 0 to n - 1, image 0 gets 600 to 999, image 1 300
  // to 499 and image 2 166 to 365.
  std::int32_t SpeedOf(std::uint32_t image) {
    const int b = speedBase;
    if (image == 0) return static_cast<std::int32_t>(random.NextBelow(b / 2) + b - b / 4);
    if (image == 1) return static_cast<std::int32_t>(random.NextBelow(b / 4) + b / 2 - b / 8);
    return static_cast<std::int32_t>(random.NextBelow(b / 4) + b / 3 - b / 8);
  }
  static int Margin(float scale) { return static_cast<int>(scale * 64.0 * 2); }

  void Spawn() {
    CG_GRAIN g;
    g.image = random.Next() % 3;
    if (kind == kSpray) {
      g.direction = static_cast<int>(random.Next() & 511);
    } else {
      // Sand heads within -20 to 19 steps of direction 0, rain within -10 to 0. Negative values
      // move up by 512, so -5 becomes 507 and direction / 128 in Update gives 3, not 0.
      int d = kind == kSand ? static_cast<int>(random.Next() % 40) - 20 : static_cast<int>(random.Next() % 11) - 10;
      if (d < 0) d += 512;
      g.direction = d;
    }
    g.scale = static_cast<float>((random.Next() % 20480) / 1024.0);
    if (kind == kSand) {
      const int m = Margin(g.scale);
      const std::uint32_t side = random.Next() & 3;
      // The comma joins both assignments under the one if.
      if (side == 0) g.x = -m, g.y = static_cast<int>(random.Next() % 600);
      if (side == 1) g.x = m + 800, g.y = static_cast<int>(random.Next() % 600);
      if (side == 2) g.x = static_cast<int>(random.Next() % 800), g.y = -m;
      if (side == 3) g.x = static_cast<int>(random.Next() % 800), g.y = m + 600;
      // Positions are held in sixteenths of a pixel; Update divides by 16 for drawX and drawY.
      g.x *= 16;
      g.y *= 16;
    } else if (kind == kRain) {
      const std::uint32_t side = random.Next() & 3;
      if (side == 0) g.x = -888, g.y = static_cast<int>(random.Next() % 1080) - 108;
      if (side == 1) g.x = 2168, g.y = static_cast<int>(random.Next() % 1080) - 108;
      if (side == 2) g.x = static_cast<int>(random.Next() % 1920) - 192, g.y = -888;
      if (side == 3) g.x = static_cast<int>(random.Next() % 1920) - 192, g.y = 1608;
      g.x *= 16;
      g.y *= 16;
    } else {
      // The head starts 128 behind the tail: at speed 100 both gain 2 per update, so the head
      // reaches 0 after 64 updates.
      g.headAlpha = -128;
      g.tailAlpha = 0;
      const int cx = static_cast<int>(centerX * centerScale), cy = static_cast<int>(centerY * centerScale);
      const std::uint32_t j = random.Next(), k = random.Next();
      g.x = (cx + static_cast<int>(j % 20) - 212) * 16;
      g.y = (cy + static_cast<int>(k % 20) - 10) * 16;
    }
    g.speed = SpeedOf(g.image);
    if (kind == kSand) g.swayStep = static_cast<int>(random.Next() & (g.image == 0 ? 7 : g.image == 1 ? 3 : 1));
    if (kind == kSpray) g.swayPhase = static_cast<int>(random.Next() & 511);
    grains.push_back(g);
  }

  void Update() {
    // The size is tested before the batch, so a batch can pass the limit. With limit 1920 the
    // batch bound is 15 below 640 grains and 80 from there on, and at least 5 are made.
    if (static_cast<int>(grains.size()) <= limit) {
      const int l = static_cast<int>(grains.size()) < limit / 3 ? limit / 128 : limit / 24;
      const int n = std::max<int>(5, static_cast<int>(random.NextBelow(l)));
      for (int i = 0; i < n; ++i) Spawn();
    }
    for (CG_GRAIN& g : grains) {
      g.swayPhase += g.swayStep;
      if (g.swayPhase > 511) g.swayPhase -= 512;
      const std::int64_t w = (Sine(g.swayPhase) * g.swayAmount) >> 16;
      // Direction 0 moves right and 128 up: at direction 0 and speed 160, Sine(384) is -65536, so
      // x grows by 160, ten pixels.
      g.y += static_cast<std::int32_t>((Sine(g.direction + 256) * g.speed) >> 16);
      g.x -= static_cast<std::int32_t>((Sine(g.direction + 384) * g.speed) >> 16);
      // The sway shifts only the drawn position, at right angles to the motion, so x and y keep a
      // straight path.
      g.drawX = static_cast<std::int32_t>((g.x - ((Sine(g.direction) * w) >> 16)) / 16);
      g.drawY = static_cast<std::int32_t>((g.y + ((Sine(g.direction + 384) * w) >> 16)) / 16);
      if (g.speed == 0) g.alive = false;
      if (kind == kSpray) {
        g.headAlpha = static_cast<int>(g.headAlpha + g.speed / 50.0);
        g.tailAlpha = static_cast<int>(g.tailAlpha + g.speed / 50.0);
        if (g.headAlpha >= 256) g.headAlpha = 255;
        if (g.tailAlpha >= 256) g.tailAlpha = 255;
      }
      int left = -404, top = -404, right = 1684, bottom = 1124;
      if (kind == kSand) {
        const int m = Margin(g.scale);
        left = top = -m;
        right = m + 800;
        bottom = m + 600;
      }
      // The quadrant tells which two edges a grain is heading for; only those are tested, so one
      // that has just started outside the opposite edge survives.
      const int q = g.direction / 128;
      if ((q == 0 && (g.drawX > right || g.drawY < top)) || (q == 1 && (g.drawX < left || g.drawY < top)) ||
          (q == 2 && (g.drawX < left || g.drawY > bottom)) || (q == 3 && (g.drawX > right || g.drawY > bottom)))
        g.alive = false;
    }
    std::vector<CG_GRAIN> kept;
    for (const CG_GRAIN& g : grains)
      if (g.alive) kept.push_back(g);
    grains = kept;
  }
};

inline void ExpectSameGrains(const std::vector<CG_GRAIN>& actual, const std::vector<CG_GRAIN>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE(i);
    const CG_GRAIN &a = actual[i], &e = expected[i];
    EXPECT_EQ(a.image, e.image);
    EXPECT_EQ(a.x, e.x);
    EXPECT_EQ(a.y, e.y);
    EXPECT_EQ(a.direction, e.direction);
    EXPECT_EQ(a.speed, e.speed);
    EXPECT_EQ(a.swayPhase, e.swayPhase);
    EXPECT_EQ(a.swayStep, e.swayStep);
    EXPECT_EQ(a.drawX, e.drawX);
    EXPECT_EQ(a.drawY, e.drawY);
    EXPECT_EQ(a.headAlpha, e.headAlpha);
    EXPECT_EQ(a.tailAlpha, e.tailAlpha);
    EXPECT_EQ(a.scale, e.scale);
    // HasFailure covers the whole running test, so after an earlier failure only the first grain
    // is compared.
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace cg_test
