// The configuration screen at 1280 x 720 on the software device: one frame
// (update and draw) with its background, filter, four panels, eight sliders,
// some sixty buttons and the frame, against copies of the back buffer, one
// for each full-screen layer's worth of pixels it draws (background, filter,
// frame and the panels together: about four screens).
#include <string>
#include <vector>

#include "screen_fixture.h"
#include "screens/app.h"
#include "screens/config/config_scene.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFullScreenLayers = 4;

// The screen's pictures at the demo's sizes.
const std::vector<bench_support::BenchPicture> kPictures = {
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

void BM_ConfigFrame(benchmark::State& state) {
  bench_support::AppScreenBench bench(state, "ConfigBenchmark", kWidth, kHeight,
                                      [](const std::string& folder) { bench_support::WritePictures(folder, kPictures); });
  if (!bench.IsReady()) return;
  CApp app;
  CConfigScene config;
  config.SetOwner(&app);
  config.OnAdd();
  state.counters["load_ms"] = static_cast<double>(config.GetLoadMilliseconds());
  // The emblem's turn is over.
  for (int i = 0; i < 20; ++i) config.Update();
  auto* d3d = app.m_DrawFrame.GetDevice();
  if (d3d == nullptr) {
    state.SkipWithError("no device");
    return;
  }
  bench_support::RunSceneFrames(state, d3d, config, [] {}, false);
}
BENCHMARK(BM_ConfigFrame)->Unit(benchmark::kMillisecond);

void BM_ConfigFrame_Reference(benchmark::State& state) {
  bench_support::BackBufferCopies(state, kWidth, kHeight, kFullScreenLayers);
}
BENCHMARK(BM_ConfigFrame_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
