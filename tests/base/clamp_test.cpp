/*
 * Checks that narrowing a 64-bit number to int stops at the nearer end of the int range, with
 * inputs at, just past and far beyond both ends.
 */
#include "base/clamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using VeskGameSDK4th::Base::ClampToInt;

TEST(ClampToInt, SaturatesAtTheIntRangeInsteadOfWrapping) {
  // Kept in 64 bits so that kMax + 1 and kMin - 1 below do not overflow themselves.
  constexpr std::int64_t kMax = std::numeric_limits<int>::max();
  constexpr std::int64_t kMin = std::numeric_limits<int>::min();
  const struct {
    std::int64_t in;
    int out;
  } cases[] = {
      {0, 0},
      {-7, -7},
      {kMax, static_cast<int>(kMax)},
      {kMin, static_cast<int>(kMin)},
      {kMax + 1, static_cast<int>(kMax)},  // would wrap to the minimum
      {kMin - 1, static_cast<int>(kMin)},
      {std::int64_t{1} << 32, static_cast<int>(kMax)},  // would wrap to 0
      {std::numeric_limits<std::int64_t>::max(), static_cast<int>(kMax)},
      {std::numeric_limits<std::int64_t>::min(), static_cast<int>(kMin)},
  };
  // Prints the input on failure, because the cases share this one line.
  for (const auto& c : cases) EXPECT_EQ(ClampToInt(c.in), c.out) << c.in;
}
