// A message typing in on a 1280 x 720 software device: three lines of 60
// full-width characters, one a frame, each fading in over 8 frames; one
// update and draw per iteration while the text types. The reference is one
// memcpy of the back buffer.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_fixture.h"
#include "gamebase/string_texture.h"
#include "graphics/d3d_device.h"

namespace {

using namespace VeskGameSDK4th::Base;
using namespace VeskGameSDK4th::Base::Graphics;
using namespace VeskGameSDK4th::GameBase;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

void BM_StringTextureTyping(benchmark::State& state) {
  bench_support::BenchDevice bench("TextBenchmark", kWidth, kHeight);
  CD3DDevice* device = bench.Device();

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
BENCHMARK(BM_StringTextureTyping)->Unit(benchmark::kMicrosecond);

void BM_StringTextureTyping_Reference(benchmark::State& state) { bench_support::BackBufferCopy(state, kWidth, kHeight); }
BENCHMARK(BM_StringTextureTyping_Reference)->Unit(benchmark::kMicrosecond);

}  // namespace
