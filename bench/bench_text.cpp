// A message typing in on a 1280 x 720 software device: three lines of 60
// full-width characters, one a frame, each fading in over 8 frames; one
// update and draw per iteration while the text types. The reference is one
// memcpy of the back buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_app.h"
#include "base/app_base.h"
#include "base/app_manager.h"
#include "base/window.h"
#include "gamebase/string_texture.h"
#include "graphics/d3d_device.h"
#include "graphics/draw_frame.h"
#include "platform/d3d8/d3d8_hooks.h"
#include "platform/win32/messages.h"

namespace {

using namespace VeskGameSDK4th::Base;
using namespace VeskGameSDK4th::Base::Graphics;
using namespace VeskGameSDK4th::GameBase;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

using bench_support::BenchApp;

void BM_StringTextureTyping(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  platform::SetD3DRasterThreads(0);
  CGameWindow window;
  BenchApp app(&window);
  CWindowInfo info;
  info.m_ClassName = "TextBenchmark";
  info.m_Width = kWidth;
  info.m_Height = kHeight;
  window.Create(info);
  platform::PumpThreadMessages();
  CAppManager::GetInstance()->RegisterApp(&app);
  {
    auto frame = std::make_unique<CDirect3DDrawFrame>();
    frame->Initialize();
    CD3DDevice* device = frame->GetDevice();

    // 60 different hiragana, so that no glyph repeats.
    std::string message;
    for (int i = 0; i < 60; ++i) {
      message += static_cast<char>(0x82);
      message += static_cast<char>(0x9F + i);
    }
    CStringTexture text;
    text.GetFont().m_Width = 0;
    text.GetFont().m_Height = 28;
    text.SetShowMotionKind(1);
    text.SetShowMotionTime(8);
    text.SetShowWait(1);
    text.SetPosition(100, 500);
    text.SetString(message);
    text.Show();
    for (auto _ : state) {
      if (!text.IsShowing()) {
        text.Clear();
        text.Show();
      }
      text.Update();
      device->BeginScene();
      text.Draw();
      device->EndScene();
    }
  }
  CAppManager::GetInstance()->UnregisterApp(&app);
  window.Destroy();
}
BENCHMARK(BM_StringTextureTyping)->Unit(benchmark::kMicrosecond);

void BM_StringTextureTyping_Reference(benchmark::State& state) {
  constexpr std::size_t kBytes = static_cast<std::size_t>(kWidth) * kHeight * 4;
  std::vector<std::uint8_t> from(kBytes, 0x5A), to(kBytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StringTextureTyping_Reference)->Unit(benchmark::kMicrosecond);

}  // namespace
