// Keys a test holds or presses for one update, standing in for a keyboard or
// the mouse's buttons behind a virtual key.
#pragma once

#include <array>
#include <cstddef>

#include "base/keyboard.h"

namespace vesk_test {

class TestKeys : public VeskGameSDK4th::Base::IKeyBase {
 public:
  bool Update() override { return true; }
  bool IsPush(int code) override { return push[static_cast<std::size_t>(code & 0xFF)]; }
  bool IsTrigger(int code) override { return trigger[static_cast<std::size_t>(code & 0xFF)]; }
  bool IsRelease(int /*code*/) override { return false; }
  std::array<bool, 256> push{};
  std::array<bool, 256> trigger{};
};

}  // namespace vesk_test
