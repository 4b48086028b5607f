// A window registered as the test thread's application, with the device of
// the graphics layer built on it; everything global is put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/app_base.h"
#include "base/app_manager.h"
#include "base/window.h"
#include "graphics/d3d_device.h"
#include "graphics/d3d_surface.h"
#include "graphics/device_reference.h"
#include "graphics/direct3d8.h"
#include "graphics/draw_frame.h"
#include "platform/d3d8/d3d8_hooks.h"
#include "platform/d3d8/window_bridge.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"
#include "support/stub_app.h"
#include "support/trace_capture.h"

namespace d3d_test {

using namespace VeskGameSDK4th::Base;
using namespace VeskGameSDK4th::Base::Graphics;

// SetUp provides only the window and the registered application. A test that needs a device calls
// MakeFrame itself and checks its result, so it can first change the platform's settings or inject
// failures.
class DeviceTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;

  void SetUp() override {
    CWindowInfo info;
    info.m_ClassName = "GraphicsDeviceTest";
    info.m_Width = width_;
    info.m_Height = height_;
    ASSERT_TRUE(window_.Create(info));
    // Handles the messages left by creating the window before the application is registered.
    Pump();
    CAppManager::GetInstance()->RegisterApp(&app_);
  }
  void TearDown() override {
    // The frame goes first, while its window and application still exist.
    frame_.reset();
    CAppManager::GetInstance()->UnregisterApp(&app_);
    window_.Destroy();
    Pump();
    // This platform state lives outside the fixture, so it would otherwise carry over into the
    // next test.
    platform::ResetCapsProfile();
    platform::D3DClearInjectedFailures();
    platform::D3DStopRecording();
    platform::D3DClearRecording();
    platform::ResetWindowBridge();
  }
  static void Pump() { platform::PumpThreadMessages(); }

  // Builds the draw frame (and with it the window's device).
  bool MakeFrame() {
    frame_ = std::make_unique<CDirect3DDrawFrame>();
    return frame_->Initialize();
  }
  // Null until MakeFrame has been called.
  CD3DDevice* Device() { return frame_ ? frame_->GetDevice() : nullptr; }
  HWND Hwnd() { return window_.GetHWnd(); }

  // The pixel of the back buffer (X8R8G8B8) at x, y.
  std::uint32_t BackPixel(int x, int y) {
    IDirect3DSurface8* bb = Device()->GetBackBuffer();
    D3DLOCKED_RECT lr{};
    platform::D3DPeekSurface(bb, &lr, nullptr);
    std::uint32_t v;
    // Rows are Pitch bytes apart, which may exceed width * 4. With a pitch of 256, pixel (3, 2)
    // starts at byte 2 * 256 + 3 * 4 = 524.
    std::memcpy(&v, static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
    bb->Release();
    // Drops the unused X byte, so results compare directly with 0x00RRGGBB.
    return v & 0xFFFFFFu;
  }
  std::vector<std::string> Calls(const char* name) {
    std::vector<std::string> out;
    for (const auto& c : platform::D3DRecordedCalls())
      if (c.call == name) out.push_back(c.Text());
    return out;
  }

  // SetUp reads both sizes, so a derived fixture must change them in its constructor.
  int width_ = kWidth;
  int height_ = kHeight;
  CGameWindow window_;
  // Holds the address of window_, so it has to be declared after it.
  vesk_test::StubApp app_{&window_};
  std::unique_ptr<CDirect3DDrawFrame> frame_;
};

}  // namespace d3d_test
