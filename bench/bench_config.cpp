// The configuration screen at 1280 x 720 on the software device: one frame
// (update and draw) with its background, filter, four panels, eight sliders,
// some sixty buttons and the frame, against copies of the back buffer, one
// for each full-screen layer's worth of pixels it draws (background, filter,
// frame and the panels together: about four screens).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file/data_path.h"
#include "bench_fixture.h"
#include "screens/app.h"
#include "screens/config_scene.h"
#include "writers/bmp_writer.h"
#include "writers/read_file.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFullScreenLayers = 4;

// The screen's pictures at the demo's sizes.
void WritePictures(const std::string& folder) {
  const struct {
    const char* name;
    int width, height;
  } pictures[] = {
      {"bg/bg_000_000_000.bmp", 1280, 960}, {"obj/d002_000.bmp", 1280, 720}, {"obj/e000_000.bmp", 1280, 720},
      {"obj/e000_001.bmp", 600, 100},       {"obj/e001_000.bmp", 177, 720},  {"obj/e001_001.bmp", 1350, 280},
      {"obj/e001_002.bmp", 1350, 40},       {"obj/h001_000.bmp", 520, 355}, {"obj/h002_000.bmp", 520, 240},
      {"obj/h003_000.bmp", 520, 160},       {"obj/h004_000.bmp", 520, 400}, {"obj/h000_000.bmp", 330, 240},
      {"obj/h000_001.bmp", 360, 30},        {"obj/h001_001.bmp", 1040, 120}, {"obj/h001_002.bmp", 208, 120},
      {"obj/h001_003.bmp", 60, 100},        {"obj/h001_007.bmp", 300, 120}, {"obj/h003_001.bmp", 936, 120},
      {"obj/h004_001.bmp", 416, 120},       {"obj/h004_003.bmp", 28, 120},  {"obj/h001_010.bmp", 400, 12},
      {"obj/h001_006.bmp", 400, 12},        {"obj/h001_005.bmp", 400, 12},  {"obj/h001_004.bmp", 12, 24},
      {"obj/e002_002.bmp", 140, 20},        {"obj/h001_008.bmp", 1920, 24}, {"obj/h002_001.bmp", 720, 24},
      {"obj/h003_002.bmp", 720, 24},        {"obj/h004_002.bmp", 1680, 24}, {"obj/h005_000.bmp", 1000, 560},
      {"obj/h005_001.bmp", 2400, 750},      {"obj/h001_009.bmp", 180, 170},
  };
  for (const auto& p : pictures) {
    std::filesystem::create_directories(std::filesystem::path(folder + "/" + p.name).parent_path());
    vesk_test::WriteBytes(folder + "/" + p.name, vesk_test::MakeBmp24(p.width, p.height, [](int x, int y) {
                            return static_cast<std::uint32_t>((x ^ y) | 0x40) << 16 |
                                   static_cast<std::uint32_t>(y * 5 & 0xFF) << 8 | static_cast<std::uint32_t>(x * 3 & 0xFF);
                          }));
  }
}

void BM_ConfigFrame(benchmark::State& state) {
  char folder[] = "/tmp/vesk_bench_config_XXXXXX";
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
  info.m_ClassName = "ConfigBenchmark";
  info.m_Width = kWidth;
  info.m_Height = kHeight;
  VeskGameSDK4th::Base::CGameWindow window;
  window.Create(info);
  platform::PumpThreadMessages();
  vesk_test::StubApp base(&window);
  VeskGameSDK4th::Base::CAppManager::GetInstance()->RegisterApp(&base);
  {
    CApp app;
    CConfigScene config;
    config.SetOwner(&app);
    config.OnAdd();
    state.counters["load_ms"] = static_cast<double>(config.GetLoadMilliseconds());
    // The emblem's turn is over.
    for (int i = 0; i < 20; ++i) config.Update();
    auto* d3d = app.m_DrawFrame.GetDevice();
    if (d3d == nullptr) state.SkipWithError("no device");
    for (auto _ : state) {
      config.Update();
      d3d->BeginScene();
      config.Draw();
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
BENCHMARK(BM_ConfigFrame)->Unit(benchmark::kMillisecond);

void BM_ConfigFrame_Reference(benchmark::State& state) {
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
BENCHMARK(BM_ConfigFrame_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
