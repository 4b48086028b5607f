// The software device on a dummy window, a game folder with pictures, a
// configuration and a CG manager, for the tests of the CG layers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gamebase/texture_pool.h"
#include "platform/d3d8/d3d8_hooks.h"
#include "writers/bmp_writer.h"
#include "support/d3d_test_support.h"
#include "support/temp_game_folder.h"
#include "support/trace_capture.h"
#include "talk/config_data.h"
#include "talk/cg/talk_cg_image.h"
#include "talk/cg/talk_cg_image_manager.h"
#include "talk/config_slots.h"

namespace cg_test {

using VeskGameSDK4th::GameLibrary::CConfigData;
using VeskGameSDK4th::GameLibrary::CTalkCgImage;
using VeskGameSDK4th::GameLibrary::CTalkCgImageColor;
using VeskGameSDK4th::GameLibrary::CTalkCgImageManager;
using VeskGameSDK4th::GameLibrary::CTexturePool;
using VeskGameSDK4th::GameLibrary::ITalkCgImageTaskBase;
using VeskGameSDK4th::GameLibrary::TalkCgImageManagerData;

constexpr std::uint32_t kRed = 0xFF0000u;
constexpr std::uint32_t kGreen = 0x00FF00u;
constexpr std::uint32_t kBlue = 0x0000FFu;

// The profile fields smallMemory_, textureMemoryMb_ and noPixelShader_ are read once, in SetUp, so
// a test class has to set them before calling it. After that a test can write pictures to folder_,
// build layers through Manager(), draw them in InScene() and judge the pixels with Near() and
// LitBox().
class CgDeviceTest : public d3d_test::DeviceTest {
 protected:
  CgDeviceTest() {
    width_ = 160;
    height_ = 120;
  }
  void SetUp() override {
    // Set before the window's Direct3D object exists, which reads it.
    if (smallMemory_ || noPixelShader_) {
      platform::D3DCapsProfile profile = platform::DefaultCapsProfile();
      // The product is taken in 32 bits: the default 40 gives 41943040 bytes, while 4096 would
      // wrap to 0.
      if (smallMemory_) profile.texture_memory = textureMemoryMb_ * 1024u * 1024u;
      if (noPixelShader_) profile.pixel_shader_version = 0;
      platform::InstallCapsProfile(profile);
    }
    d3d_test::DeviceTest::SetUp();
    ASSERT_TRUE(MakeFrame());
    config_.Reset();
    config_.m_ScreenWidth = 1280;
    config_.m_ScreenHeight = 720;
    SetEffects(true);
    ASSERT_TRUE(Device()->ClearTarget(0xFF000000));
  }
  void TearDown() override {
    // The manager goes while the device is still up. Left to the fixture's destructor, it would
    // outlive the base's TearDown.
    manager_.reset();
    d3d_test::DeviceTest::TearDown();
  }

  CTalkCgImageManager& Manager() {
    // Built on the first call, so a test can still change config_ before the manager is given it.
    if (!manager_) manager_ = std::make_unique<CTalkCgImageManager>(&config_, &pool_);
    return *manager_;
  }
  void SetEffects(bool on) {
    config_.m_Config[VeskGameSDK4th::GameLibrary::kConfigEffects] = on ? 1 : 0;
    config_.NotifyUpdateConfig();
  }
  void WriteSolid(const std::string& name, int width, int height, std::uint32_t argb) {
    const std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height), argb);
    folder_.WriteBytes(name, vesk_test::MakeBmp(width, height, 24, pixels));
    folder_.WriteBytes(vesk_test::AlpName(name), vesk_test::MakeAlp(pixels));
  }
  // A failed clear or BeginScene leaves this function without calling draw, but the calling test
  // runs on. An ASSERT failing inside draw leaves only draw, so EndScene is still reached.
  template <class F>
  void InScene(F draw) {
    ASSERT_TRUE(Device()->ClearTarget(0xFF000000));
    ASSERT_TRUE(Device()->BeginScene());
    draw();
    ASSERT_TRUE(Device()->EndScene());
  }
  // Every channel within the tolerance.
  static bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    // The shifts are 0, 8 and 16, so alpha is ignored. The casts to int keep a smaller channel
    // minus a larger one negative instead of wrapping.
    for (int s = 0; s < 24; s += 8)
      if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > tolerance) return false;
    return true;
  }
  // The box of pixels that are not black: left, top, right, bottom (exclusive).
  RECT LitBox() {
    // The box starts inside out, so the first lit pixel sets all four sides: one at (5, 7) gives
    // 5, 7, 6, 8. A black frame returns left and top beyond right and bottom.
    RECT r{width_, height_, 0, 0};
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (BackPixel(x, y) != 0) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    return r;
  }

  bool smallMemory_ = false;
  std::uint32_t textureMemoryMb_ = 40;  // the profile installed when smallMemory_
  bool noPixelShader_ = false;          // a device that cannot blur
  vesk_test::TempGameFolder folder_;
  CConfigData config_;
  CTexturePool pool_;
  std::unique_ptr<CTalkCgImageManager> manager_;
};

}  // namespace cg_test
