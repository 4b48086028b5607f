// Each iteration is one scene, so its recorded draws reach the pixels (and
// release their temporaries) inside the timed loop.
//
// The blur and rule-fade figures on the transition fixture (1280 x 720,
// captured pictures), each against a memcpy of one back buffer. Blur3's draw
// at level 512 (the device path: two shrinks, four Gaussian passes at sigma
// 12, two stretches) on the processors the process may run on and on two
// raster threads (real time), and on one raster thread. The rule fade's draw
// at level 512 on the program path (the picture read POINT, and LINEAR) and on
// the mask path (edge width 128).
// The Gaussian figure runs a horizontal and a vertical pass at sigma 24 on
// 320 x 180 through the device against a plain two-pass convolution with the
// same weights.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file/data_path.h"
#include "bench_fixture.h"
#include "transition_fixture.h"
#include "transitions/gaussian_blur.h"
#include "transitions/trans3d_bitmap_fade.h"
#include "transitions/trans3d_blur.h"
#include "writers/bmp_writer.h"
#include "writers/read_file.h"

namespace {

using namespace transition_bench;
using namespace VeskGameSDK4th::Base::Graphics::Graphics3D;

// Blur3 at level 512 on the given raster threads (0: the processors the
// process may run on); the fixture's one thread again afterwards.
void TransitionBlur(benchmark::State& state, int threads) {
  TransitionFixture& f = TransitionFixture::Get();
  platform::SetD3DRasterThreads(threads);
  CTrans3DBlur3 blur;
  for (auto _ : state) {
    f.Device()->BeginScene();
    benchmark::DoNotOptimize(blur.DrawBoth(f.Device(), f.OldImage(), f.NewImage(), 512));
    f.Device()->EndScene();
  }
  platform::SetD3DRasterThreads(1);
}
void BM_TransitionBlur(benchmark::State& state) { TransitionBlur(state, 0); }
void BM_TransitionBlur_Reference(benchmark::State& state) { BackBufferReference(state); }
// On one thread: the cost of the passes themselves, whatever the machine's load.
void BM_TransitionBlurOneThread(benchmark::State& state) { TransitionBlur(state, 1); }
void BM_TransitionBlurOneThread_Reference(benchmark::State& state) { BackBufferReference(state); }
// On two raster threads (real time): a two-core machine's frame, measured
// under an affinity of two processors.
void BM_TransitionBlurTwoThreads(benchmark::State& state) { TransitionBlur(state, 2); }
void BM_TransitionBlurTwoThreads_Reference(benchmark::State& state) { BackBufferReference(state); }

// A screen-sized gradient rule in a folder of its own, loaded once.
bool LoadRule() {
  static const bool loaded = [] {
    const std::string folder = (std::filesystem::temp_directory_path() / "vesk_bench_rule").string();
    std::filesystem::create_directories(folder);
    VeskGameSDK4th::Base::File::SetGameFolder(folder);
    const bool written =
        vesk_test::WriteBytes(folder + "/rule.bmp", vesk_test::MakeBmp24(kWidth, kHeight, [](int x, int y) {
                                const auto v = static_cast<std::uint32_t>((x * 255 / kWidth + y * 64 / kHeight) & 255);
                                return v * 0x010101u;
                              }));
    return written && LoadBitmapFadeRule("rule.bmp", kWidth, kHeight);
  }();
  return loaded;
}

// The fade draws with the picture stage's filter as the device has it: the
// figure sets it (POINT, the device's own, or LINEAR, as a blur or a fading
// motion picture leaves it), whatever ran before, and puts POINT back.
void RuleFade(benchmark::State& state, int edge, D3DTEXTUREFILTERTYPE filter = D3DTEXF_POINT) {
  TransitionFixture& f = TransitionFixture::Get();
  if (!LoadRule()) state.SkipWithError("no rule");
  GetSharedBitmapFadeInfo()->SetVagueness(static_cast<BYTE>(edge));
  f.Device()->SetTextureFilter(0, filter, filter);
  CTrans3DBitmapFade fade;
  for (auto _ : state) {
    f.Device()->BeginScene();
    benchmark::DoNotOptimize(fade.DrawOld(f.Device(), f.OldImage(), 512));
    f.Device()->EndScene();
  }
  f.Device()->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
  GetSharedBitmapFadeInfo()->SetVagueness(255);
}

void BM_TransitionBitmapFade(benchmark::State& state) { RuleFade(state, 255); }
void BM_TransitionBitmapFade_Reference(benchmark::State& state) { BackBufferReference(state); }
void BM_TransitionBitmapFadeLinear(benchmark::State& state) { RuleFade(state, 255, D3DTEXF_LINEAR); }
void BM_TransitionBitmapFadeLinear_Reference(benchmark::State& state) { BackBufferReference(state); }
void BM_TransitionBitmapFadeSoftware(benchmark::State& state) { RuleFade(state, 128); }
void BM_TransitionBitmapFadeSoftware_Reference(benchmark::State& state) { BackBufferReference(state); }

constexpr int kBlurWidth = 320;
constexpr int kBlurHeight = 180;

void BM_GaussianBlur(benchmark::State& state) {
  TransitionFixture& f = TransitionFixture::Get();
  CD3DDevice* device = f.Device();
  CD3DTexture a, b;
  a.SetManaged(false);
  b.SetManaged(false);
  if (!a.Create(kBlurWidth, kBlurHeight, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, true) ||
      !b.Create(kBlurWidth, kBlurHeight, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, true))
    state.SkipWithError("no textures");
  // The shrunk old picture, as the blur transitions draw it.
  device->BeginScene();
  if (device->SetRenderTargetTexture(&b))
    f.OldImage()->DrawStretch(0.0f, 0.0f, kBlurWidth, kBlurHeight, 0.0f, 0.0f, kWidth, kHeight, 0xFFFFFFFFu);
  device->DefaultRenderTargetAndZBuffer();
  device->SetDefaultViewport();
  device->EndScene();
  for (auto _ : state) {
    device->BeginScene();
    benchmark::DoNotOptimize(GaussianBlurHorizontal(device, &a, &b, 24.0));
    benchmark::DoNotOptimize(GaussianBlurVertical(device, &b, &a, 24.0));
    device->EndScene();
  }
}

// The same two passes as a plain float convolution with the same weights,
// edges clamped.
void BM_GaussianBlur_Reference(benchmark::State& state) {
  const GaussianBlurKernel kernel = MakeGaussianBlurKernel(24.0);
  const int r = kernel.radius;
  std::vector<float> weights(static_cast<std::size_t>(2 * r + 1));
  for (int i = -r; i <= r; ++i) weights[static_cast<std::size_t>(i + r)] = kernel.weights[std::abs(i)] / kernel.total;
  const std::size_t n = static_cast<std::size_t>(kBlurWidth) * kBlurHeight;
  std::vector<std::uint32_t> picture(n), middle(n), out(n);
  for (std::size_t i = 0; i < n; ++i) picture[i] = static_cast<std::uint32_t>(i * 0x9E3779B1u) | 0xFF000000u;
  auto pass = [&](const std::vector<std::uint32_t>& from, std::vector<std::uint32_t>& to, int dx, int dy) {
    for (int y = 0; y < kBlurHeight; ++y)
      for (int x = 0; x < kBlurWidth; ++x) {
        float sum[4] = {};
        for (int t = -r; t <= r; ++t) {
          const int sx = std::clamp(x + t * dx, 0, kBlurWidth - 1), sy = std::clamp(y + t * dy, 0, kBlurHeight - 1);
          const std::uint32_t c = from[static_cast<std::size_t>(sy) * kBlurWidth + sx];
          const float w = weights[static_cast<std::size_t>(t + r)];
          for (int ch = 0; ch < 4; ++ch) sum[ch] += static_cast<float>((c >> (8 * ch)) & 255) * w;
        }
        std::uint32_t v = 0;
        for (int ch = 0; ch < 4; ++ch)
          v |= static_cast<std::uint32_t>(std::clamp(sum[ch] + 0.5f, 0.0f, 255.0f)) << (8 * ch);
        to[static_cast<std::size_t>(y) * kBlurWidth + x] = v;
      }
  };
  for (auto _ : state) {
    pass(picture, middle, 1, 0);
    pass(middle, out, 0, 1);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_TransitionBlur)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransitionBlur_Reference)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransitionBlurOneThread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransitionBlurOneThread_Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransitionBlurTwoThreads)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransitionBlurTwoThreads_Reference)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransitionBitmapFade)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransitionBitmapFade_Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransitionBitmapFadeLinear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransitionBitmapFadeLinear_Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransitionBitmapFadeSoftware)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransitionBitmapFadeSoftware_Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GaussianBlur)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GaussianBlur_Reference)->Unit(benchmark::kMicrosecond);
