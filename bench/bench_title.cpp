// The title at 1280 x 720 on the software device: one frame (update and
// draw) of the waiting title with its background, three turning discs, the
// logo and the overlays, against copies of the back buffer, one for each
// full-screen layer's worth of pixels it draws (the background and the
// discs: about three screens).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/file/data_path.h"
#include "bench_fixture.h"
#include "screens/app.h"
#include "screens/title/title_scene.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFullScreenLayers = 3;

// The title's pictures at the demo's sizes.
void WritePictures(const std::string& folder) {
  const struct {
    const char* name;
    int width, height;
  } pictures[] = {
      {"obj/d000_000.bmp", 1280, 720}, {"obj/a002_001.bmp", 1280, 12},  {"obj/m000_000.bmp", 1280, 240},
      {"obj/d000_001.bmp", 612, 110},  {"obj/d000_002.bmp", 334, 50},   {"obj/d000_003.bmp", 578, 150},
      {"obj/d000_004.bmp", 1200, 200}, {"obj/d000_005.bmp", 1000, 200}, {"obj/d000_006.bmp", 720, 40},
      {"obj/d000_007.bmp", 600, 40},   {"obj/d001_000.bmp", 640, 640},  {"obj/d001_001.bmp", 960, 960},
      {"obj/d001_002.bmp", 480, 480},
  };
  std::filesystem::create_directories(folder + "/obj");
  for (const auto& p : pictures)
    bench_support::WriteBmp24(folder + "/" + p.name, p.width, p.height, [](int x, int row, std::uint8_t* bgr) {
      bgr[0] = static_cast<std::uint8_t>(x * 3);
      bgr[1] = static_cast<std::uint8_t>(row * 5);
      bgr[2] = static_cast<std::uint8_t>((x ^ row) | 0x40);
    });
}

void BM_TitleFrame(benchmark::State& state) {
  char folder[] = "/tmp/vesk_bench_title_XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string previous = VeskGameSDK4th::Base::File::GetGameFolder();
  WritePictures(folder);
  setenv("XDG_DATA_HOME", (std::string(folder) + "/home").c_str(), 1);
  VeskGameSDK4th::Base::File::SetGameFolder(folder);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  platform::SetD3DRasterThreads(0);
  VeskGameSDK4th::Base::CWindowInfo info;
  info.m_ClassName = "TitleBenchmark";
  info.m_Width = kWidth;
  info.m_Height = kHeight;
  VeskGameSDK4th::Base::CGameWindow window;
  window.Create(info);
  platform::PumpThreadMessages();
  bench_support::BenchApp base(&window);
  VeskGameSDK4th::Base::CAppManager::GetInstance()->RegisterApp(&base);
  {
    // The application makes its own device on the window.
    CApp app;
    CTitleScene title;
    title.SetOwner(&app);
    title.OnAdd();
    // The logo waits for a key after its fade-in.
    for (int i = 0; i < 70; ++i) title.Update();
    auto* d3d = app.m_DrawFrame.GetDevice();
    if (d3d == nullptr) state.SkipWithError("no device");
    for (auto _ : state) {
      title.Update();
      d3d->BeginScene();
      title.Draw();
      d3d->EndScene();
      benchmark::ClobberMemory();
    }
  }
  VeskGameSDK4th::Base::CAppManager::GetInstance()->UnregisterApp(&base);
  window.Destroy();
  VeskGameSDK4th::Base::File::SetGameFolder(previous);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_TitleFrame)->Unit(benchmark::kMillisecond);

void BM_TitleFrame_Reference(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(kWidth) * kHeight * 4;
  std::vector<std::uint8_t> from(bytes, 0x5A), to(bytes, 0);
  for (auto _ : state) {
    for (int i = 0; i < kFullScreenLayers; ++i) {
      std::memcpy(to.data(), from.data(), bytes);
      benchmark::DoNotOptimize(to.data());
      benchmark::ClobberMemory();
    }
  }
}
BENCHMARK(BM_TitleFrame_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
