// A game application on a small headless window, with its own game and user
// folders, for the tests of the game's scenes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/app_manager.h"
#include "platform/win32/time.h"
#include "screens/app.h"
#include "support/bmp_writer.h"
#include "support/d3d_test_support.h"
#include "support/user_folder.h"

namespace screens_test {

class AppTest : public d3d_test::DeviceTest {
 protected:
  void SetUp() override {
    width_ = 640;
    height_ = 360;
    d3d_test::DeviceTest::SetUp();
    folder_ = std::make_unique<vesk_test::UserFolder>();
  }
  void TearDown() override {
    app_object_.reset();
    folder_.reset();
    d3d_test::DeviceTest::TearDown();
  }

  CApp& App() {
    if (!app_object_) app_object_ = std::make_unique<CApp>();
    return *app_object_;
  }
  int& Config(int i) { return App().m_ConfigData.m_Config[static_cast<std::size_t>(i)]; }

  // A picture of columns x rows equal cells of cell_w x cell_h, opaque.
  void WritePicture(const std::string& relative, int width, int height, std::uint32_t colour = 0xFFFFFFFF) {
    folder_->WriteBytes(relative, vesk_test::MakeBmp(width, height, 32,
                                                     std::vector<std::uint32_t>(width * height, colour)));
  }

  // The pixel of the application's back buffer (X8R8G8B8) at x, y.
  std::uint32_t AppPixel(int x, int y) {
    IDirect3DSurface8* bb = App().m_DrawFrame.GetDevice()->GetBackBuffer();
    D3DLOCKED_RECT lr{};
    platform::D3DPeekSurface(bb, &lr, nullptr);
    std::uint32_t v;
    std::memcpy(&v, static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
    bb->Release();
    return v & 0xFFFFFFu;
  }
  // Draws once inside a scene begun on a frame cleared to the colour.
  template <class F>
  void DrawFrame(std::uint32_t clear, F&& draw) {
    ASSERT_TRUE(App().m_DrawFrame.BeginScene());
    App().m_DrawFrame.Clear(clear);
    draw();
    App().m_DrawFrame.EndScene();
  }

  std::unique_ptr<vesk_test::UserFolder> folder_;
  std::unique_ptr<CApp> app_object_;
};

}  // namespace screens_test
