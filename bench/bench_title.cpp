// The title at 1280 x 720 on the software device: one frame (update and
// draw) of the waiting title with its background, three turning discs, the
// logo and the overlays, against copies of the back buffer, one for each
// full-screen layer's worth of pixels it draws (the background and the
// discs: about three screens). BM_TitleFrame's pictures are busy patterns
// (the discs' whole boxes are drawn again every frame); BM_TitleFramePlain's
// are planes of one colour with a frame and a few marks, as the demo's are
// (a repeated frame draws only the pixels the turning discs may change).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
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

// A plane of one colour (from the picture's number) with a frame, a mark at
// the top and a band of blocks across the middle, as a label.
void WritePlainPicture(const std::string& path, int width, int height, int number) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const std::uint32_t fill = 0x203040u + static_cast<std::uint32_t>(number) * 0x1C0B05u;
  const int frame = std::max(2, width / 40);
  vesk_test::WriteBytes(path, vesk_test::MakeBmp24(width, height, [=](int x, int y) -> std::uint32_t {
                          if (x < frame || y < frame || x >= width - frame || y >= height - frame) return 0x808080;
                          if (std::abs(2 * x - width) < width / 10 && y >= height / 16 && y < height / 4) return 0xF0D020;
                          const int cell = std::max(2, width / 80);
                          if (y >= height / 3 && y < height * 2 / 3 && x >= width / 6 && x < width * 5 / 6 &&
                              ((x / cell) * 7 + (y / cell) * 3) % 5 == 0)
                            return 0xC0C0C0;
                          return fill;
                        }));
}

void RunTitle(benchmark::State& state, bool plain) {
  bench_support::AppScreenBench bench(state, "TitleBenchmark", kWidth, kHeight, [plain](const std::string& folder) {
    if (!plain) {
      bench_support::WritePictures(folder, kPictures);
      return;
    }
    int number = 0;
    for (const bench_support::BenchPicture& p : kPictures)
      WritePlainPicture(folder + "/" + p.name, p.width, p.height, number++);
  });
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

void BM_TitleFrame(benchmark::State& state) { RunTitle(state, false); }
BENCHMARK(BM_TitleFrame)->Unit(benchmark::kMillisecond);

void BM_TitleFramePlain(benchmark::State& state) { RunTitle(state, true); }
BENCHMARK(BM_TitleFramePlain)->Unit(benchmark::kMillisecond);

void BM_TitleFramePlain_Reference(benchmark::State& state) {
  bench_support::BackBufferCopies(state, kWidth, kHeight, kFullScreenLayers);
}
BENCHMARK(BM_TitleFramePlain_Reference)->Unit(benchmark::kMillisecond);

void BM_TitleFrame_Reference(benchmark::State& state) {
  bench_support::BackBufferCopies(state, kWidth, kHeight, kFullScreenLayers);
}
BENCHMARK(BM_TitleFrame_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
