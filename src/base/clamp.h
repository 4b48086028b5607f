// Narrowing that saturates instead of wrapping: values from scripts, saves
// and products of settings may lie outside the int range.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace VeskGameSDK4th::Base {

inline int ClampToInt(std::int64_t v) {
  return static_cast<int>(
      std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace VeskGameSDK4th::Base
