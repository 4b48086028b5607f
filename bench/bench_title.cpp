// The title at 1280 x 720 on the software device: one frame (update and
// draw) of the waiting title with its background, three turning discs, the
// logo and the overlays, against copies of the back buffer, one for each
// full-screen layer's worth of pixels it draws (the background and the
// discs: about three screens).
#include <string>
#include <vector>

#include "screen_fixture.h"
#include "screens/app.h"
#include "screens/title/title_scene.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFullScreenLayers = 3;

// The title's pictures at the demo's sizes.
const std::vector<bench_support::BenchPicture> kPictures = {
    {"obj/d000_000.bmp", 1280, 720}, {"obj/a002_001.bmp", 1280, 12},  {"obj/m000_000.bmp", 1280, 240},
    {"obj/d000_001.bmp", 612, 110},  {"obj/d000_002.bmp", 334, 50},   {"obj/d000_003.bmp", 578, 150},
    {"obj/d000_004.bmp", 1200, 200}, {"obj/d000_005.bmp", 1000, 200}, {"obj/d000_006.bmp", 720, 40},
    {"obj/d000_007.bmp", 600, 40},   {"obj/d001_000.bmp", 640, 640},  {"obj/d001_001.bmp", 960, 960},
    {"obj/d001_002.bmp", 480, 480},
};

void BM_TitleFrame(benchmark::State& state) {
  bench_support::AppScreenBench bench(state, "TitleBenchmark", kWidth, kHeight,
                                      [](const std::string& folder) { bench_support::WritePictures(folder, kPictures); });
  if (!bench.IsReady()) return;
  // The application makes its own device on the window.
  CApp app;
  CTitleScene title;
  title.SetOwner(&app);
  title.OnAdd();
  // The logo waits for a key after its fade-in.
  for (int i = 0; i < 70; ++i) title.Update();
  auto* d3d = app.m_DrawFrame.GetDevice();
  if (d3d == nullptr) {
    state.SkipWithError("no device");
    return;
  }
  bench_support::RunSceneFrames(state, d3d, title, [] {}, false);
}
BENCHMARK(BM_TitleFrame)->Unit(benchmark::kMillisecond);

void BM_TitleFrame_Reference(benchmark::State& state) {
  bench_support::BackBufferCopies(state, kWidth, kHeight, kFullScreenLayers);
}
BENCHMARK(BM_TitleFrame_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
