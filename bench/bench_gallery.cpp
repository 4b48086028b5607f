// The CG gallery and its viewer at 1280 x 720 on the software device. A
// frame (update and draw) of the gallery while pages change through the
// cascade, against copies of the back buffer, one for each full-screen
// layer's worth of pixels it draws (background, filter, half-screen panel,
// frame overlay and the twelve cells: about four screens); and a frame of the
// viewer panning a 1600-wide picture, against one copy (the picture; the
// panel is a fifth of a screen).
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "screen_fixture.h"
#include "screens/app.h"
#include "screens/gallery/cg_view_scene.h"
#include "screens/gallery/inner_cg_view_scene.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

void WriteGame(const std::string& folder) {
  bench_support::WritePictures(folder, {
      {"bg/bg_000_000_000.bmp", 1280, 960}, {"obj/d002_000.bmp", 1280, 720}, {"obj/e000_000.bmp", 1280, 720},
      {"obj/e000_001.bmp", 600, 100},       {"obj/d003_000.bmp", 1280, 360}, {"obj/f001_000.bmp", 600, 360},
      {"obj/e001_003.bmp", 580, 200},       {"obj/f000_000.bmp", 224, 700},  {"obj/e002_002.bmp", 140, 18},
      {"obj/f000_002.bmp", 12, 18},         {"obj/f002_000.bmp", 1280, 88},  {"obj/e001_000.bmp", 177, 720},
      {"obj/e001_001.bmp", 1350, 280},      {"obj/e001_002.bmp", 1350, 40},  {"obj/i000_000.bmp", 1280, 151},
      {"obj/i000_001.bmp", 240, 32},        {"obj/i000_002.bmp", 200, 28},   {"obj/i000_003.bmp", 600, 300},
      {"obj/i000_004.bmp", 900, 40},        {"cg/wide.bmp", 1600, 720},
  });
  std::filesystem::create_directories(folder + "/cfg");
  std::string table;
  for (int i = 0; i < 24; ++i) {
    bench_support::WritePicture(folder + "/cg/t" + std::to_string(i) + ".bmp", 160, 90);
    table += "#p 5 cg\\t" + std::to_string(i) + ".bmp\nx x " + (i == 0 ? std::string("cg\\wide.bmp") : "cg\\p.bmp") +
             "\n##\n";
  }
  vesk_test::WriteBytes(folder + "/cfg/cg_view.ini", std::vector<std::uint8_t>(table.begin(), table.end()));
}

// Runs `body` with an application on a 1280 x 720 window, in a game folder
// of its own holding the gallery's pictures and a table of 24 items.
void RunScene(benchmark::State& state, const std::function<void(CApp&, benchmark::State&)>& body) {
  bench_support::AppScreenBench bench(state, "GalleryBenchmark", kWidth, kHeight, WriteGame);
  if (!bench.IsReady()) return;
  CApp app;
  // Every other item seen: half the cells unlocked.
  for (int i = 0; i < 24; i += 2) app.m_ConfigData.SetCgViewSeen(i == 0 ? "cg\\wide.bmp" : "cg\\p.bmp");
  if (app.m_DrawFrame.GetDevice() == nullptr)
    state.SkipWithError("no device");
  else
    body(app, state);
}

// Drawing is finished by the present.
template <typename Before>
void Frames(benchmark::State& state, CApp& app, IGameTask& scene, Before before) {
  bench_support::RunSceneFrames(state, app.m_DrawFrame.GetDevice(), scene, before, true);
}

void BM_CgGalleryCascadeFrame(benchmark::State& state) {
  RunScene(state, [](CApp& app, benchmark::State& s) {
    CCgViewScene gallery;
    gallery.SetOwner(&app);
    gallery.OnAdd();
    int page = 0;
    Frames(s, app, gallery, [&] {
      if (gallery.GetCascade().IsRunning()) return;
      page = 1 - page;
      gallery.ChangePage(page);
    });
  });
}
BENCHMARK(BM_CgGalleryCascadeFrame)->Unit(benchmark::kMillisecond);

void BM_CgGalleryCascadeFrame_Reference(benchmark::State& state) {
  bench_support::BackBufferCopies(state, kWidth, kHeight, 4);
}
BENCHMARK(BM_CgGalleryCascadeFrame_Reference)->Unit(benchmark::kMillisecond);

void BM_CgViewerPanFrame(benchmark::State& state) {
  RunScene(state, [](CApp& app, benchmark::State& s) {
    app.m_CgViewCategory = 5;
    app.m_CgViewIndex = 0;
    CInnerCgViewScene viewer;
    viewer.SetOwner(&app);
    viewer.OnAdd();
    if (viewer.GetPictureSize().cx != 1600) s.SkipWithError("the wide picture did not load");
    Frames(s, app, viewer, [] {});
  });
}
BENCHMARK(BM_CgViewerPanFrame)->Unit(benchmark::kMillisecond);

void BM_CgViewerPanFrame_Reference(benchmark::State& state) { bench_support::BackBufferCopy(state, kWidth, kHeight); }
BENCHMARK(BM_CgViewerPanFrame_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
