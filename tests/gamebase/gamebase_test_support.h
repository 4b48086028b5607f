// The software device on a dummy window, a temporary game folder to write
// pictures into, and back-buffer helpers, for the tests of this folder that
// need real textures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/d3d_test_support.h"
#include "support/temp_game_folder.h"
#include "writers/bmp_writer.h"

namespace gamebase_test {

class GameBaseDeviceTest : public d3d_test::DeviceTest {
 protected:
  void SetUp() override {
    d3d_test::DeviceTest::SetUp();
    ASSERT_TRUE(MakeFrame());
    ASSERT_TRUE(Device()->ClearTarget(0xFF000000));
  }
  // Writes name (24-bit BMP) and its ".alp" companion into the game folder;
  // pixels are 0xAARRGGBB, top row first.
  void WritePicture(const std::string& name, int width, int height, const std::vector<std::uint32_t>& pixels) {
    folder_.WriteBytes(name, vesk_test::MakeBmp(width, height, 24, pixels));
    folder_.WriteBytes(vesk_test::AlpName(name), vesk_test::MakeAlp(pixels));
  }
  // One colour for every pixel of a width x height picture.
  void WriteSolid(const std::string& name, int width, int height, std::uint32_t argb) {
    WritePicture(name, width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), argb));
  }
  template <class F>
  void InScene(F draw) {
    ASSERT_TRUE(Device()->BeginScene());
    draw();
    ASSERT_TRUE(Device()->EndScene());
  }

  vesk_test::TempGameFolder folder_;
};

}  // namespace gamebase_test
