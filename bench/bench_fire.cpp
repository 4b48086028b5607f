// The staff roll's busiest credit page on a 1280 x 720 software device: one
// frame (update and draw) of page 2's eight flame lines, every emitter lit
// and its pool in its steady state, against one copy of the back buffer.
// BM_FireCreditPageScreen: the whole screen of that page as a player at
// 800 x 600 sees it, the panel, the overlay and the text lines under the
// flames, each frame cleared and drawn again; /1 while the panels
// cross-fade, /2 with the last line's flame in every other frame, /3 the
// cross-fade with two lines burning. BM_FireCreditPageChange: what a page
// change sets up and frees: the page's picture and its flame lines.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/file/data_path.h"
#include "gamebase/divide_texture.h"
#include "bench_fixture.h"
#include "graphics/d3d_device.h"
#include "screens/staff_roll/fire_emitter.h"
#include "screens/staff_roll/staff_roll_pages.h"
#include "screens/system/screen_common.h"
#include "writers/bmp_writer.h"
#include "writers/temp_folder.h"

namespace {

using namespace VeskGameSDK4th::Base;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kPage = 2;
constexpr int kFlameSide = 32;

// A soft round flame: bright in the middle, transparent at the rim.
void WriteFlame(const vesk_test::TempFolder& folder, const std::string& name) {
  std::vector<std::uint32_t> argb;
  for (int y = 0; y < kFlameSide; ++y)
    for (int x = 0; x < kFlameSide; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f) / kFlameSide * 2 - 1;
      const float dy = (static_cast<float>(y) + 0.5f) / kFlameSide * 2 - 1;
      const float f = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
      const auto a = static_cast<std::uint32_t>(255 * f);
      argb.push_back(a << 24 | 0xFF8020u);
    }
  std::vector<std::uint32_t> rgb;
  for (std::uint32_t p : argb) rgb.push_back(p & 0xFFFFFFu);
  folder.WriteBytes(name, vesk_test::MakeBmp(kFlameSide, kFlameSide, 24, rgb));
  folder.WriteBytes(vesk_test::AlpName(name), vesk_test::MakeAlp(argb));
}

void BM_FireCreditPageFrame(benchmark::State& state) {
  vesk_test::TempFolder folder;
  const std::string previous = File::GetGameFolder();
  File::SetGameFolder(folder.path());
  WriteFlame(folder, "effect/_fireS.bmp");
  {
    bench_support::BenchDevice bench("FireBenchmark", kWidth, kHeight);
    auto* d3d = bench.Device();
    if (d3d == nullptr) state.SkipWithError("no device");
    const staff_roll::CreditPage* page = staff_roll::GetCreditPage(kPage);
    CFireEmitterLine lines[staff_roll::kMaxLines];
    staff_roll::CreatePageFlames(kPage, 1.0f, 0, staff_roll::CreditFlameSettings(1.0f), lines);
    for (int i = 0; i < page->lines; ++i) {
      lines[i].SeedForTest(static_cast<std::uint32_t>(i * 100));
      lines[i].Light(1);
    }
    // Long enough for every pool to reach its steady state.
    for (int f = 0; f < 120; ++f)
      for (int i = 0; i < page->lines; ++i) lines[i].Update();
    for (auto _ : state) {
      for (int i = 0; i < page->lines; ++i) lines[i].Update();
      d3d->BeginScene();
      for (int i = 0; i < page->lines; ++i) lines[i].Draw();
      d3d->EndScene();
      benchmark::ClobberMemory();
    }
  }
  File::SetGameFolder(previous);
}
BENCHMARK(BM_FireCreditPageFrame)->Unit(benchmark::kMillisecond);

void BM_FireCreditPageFrame_Reference(benchmark::State& state) { bench_support::BackBufferCopy(state, kWidth, kHeight); }
BENCHMARK(BM_FireCreditPageFrame_Reference)->Unit(benchmark::kMillisecond);

// A picture of w x h of plain colour with a patterned band, opaque, or with
// the alpha of `alpha` (x, y).
template <typename Alpha>
void WritePicture(const vesk_test::TempFolder& folder, const std::string& name, int w, int h, std::uint32_t colour,
                  Alpha&& alpha, bool translucent) {
  std::vector<std::uint32_t> rgb, argb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = ((x / 16 + y / 16) % 2 ? colour : colour ^ 0x203040u) & 0xFFFFFFu;
      rgb.push_back(c);
      argb.push_back(static_cast<std::uint32_t>(alpha(x, y)) << 24 | c);
    }
  folder.WriteBytes(name, vesk_test::MakeBmp(w, h, 24, rgb));
  if (translucent) folder.WriteBytes(vesk_test::AlpName(name), vesk_test::MakeAlp(argb));
}

// One measured frame: its own function, so that an instruction count
// (callgrind --toggle-collect='*ScreenFrame*') takes the frames alone.
template <typename Frame>
[[gnu::noinline]] void ScreenFrame(Frame& frame) {
  frame();
}

void BM_FireCreditPageScreen(benchmark::State& state) {
  constexpr int kScreenWidth = 800, kScreenHeight = 600;
  constexpr float kScale = static_cast<float>(kScreenWidth) / 1280.0f;
  namespace Graphics = VeskGameSDK4th::Base::Graphics;
  vesk_test::TempFolder folder;
  const std::string previous = File::GetGameFolder();
  File::SetGameFolder(folder.path());
  WriteFlame(folder, "effect/_fireS.bmp");
  WritePicture(folder, "obj/panel.bmp", 653, 720, 0x6080A0u, [](int, int) { return 255; }, false);
  WritePicture(folder, "obj/panel2.bmp", 653, 720, 0xA08060u, [](int, int) { return 255; }, false);
  // A border with an open middle.
  WritePicture(folder, "obj/overlay.bmp", 1280, 720, 0x302010u,
               [](int x, int y) { return x < 6 || y < 6 || x >= 1274 || y >= 714 ? 255 : 0; }, true);
  // Eight rows of text: bars on a clear ground.
  WritePicture(folder, "obj/text.bmp", 440, 320, 0xF0F0F0u,
               [](int x, int y) { return y % 40 >= 12 && y % 40 < 28 && x % 12 < 8 ? 255 : 0; }, true);
  {
    bench_support::BenchDevice bench("FireScreenBenchmark", kScreenWidth, kScreenHeight);
    auto* d3d = bench.Device();
    if (d3d == nullptr) state.SkipWithError("no device");
    const bool crossFade = state.range(0) == 1 || state.range(0) == 3;
    // Argument 3: two lines' flames burning (the third and fourth), as most
    // of a page's time.
    const bool two = state.range(0) == 3;
    // Argument 2: the last line's flame lit one frame and out the next.
    const bool blink = state.range(0) == 2;
    int step = 0, frames = 0;
    Graphics::CTextureMulti panel, panel2, overlay, text;
    for (auto [picture, file] : {std::pair{&panel, "obj/panel.bmp"}, std::pair{&panel2, "obj/panel2.bmp"},
                                 std::pair{&overlay, "obj/overlay.bmp"}, std::pair{&text, "obj/text.bmp"}})
      if (!picture->CreateFromFile(file, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) state.SkipWithError(file);
    VeskGameSDK4th::GameBase::CDivideTexture cells;
    const staff_roll::CreditPage* page = staff_roll::GetCreditPage(kPage);
    cells.Set(&text, 1, page->lines);
    CFireEmitterLine lines[staff_roll::kMaxLines];
    staff_roll::CreatePageFlames(kPage, kScale, 2, staff_roll::CreditFlameSettings(kScale), lines);
    for (int i = 0; i < page->lines; ++i) {
      lines[i].SeedForTest(static_cast<std::uint32_t>(i * 100));
      lines[i].Light(1);
    }
    for (int f = 0; f < 120; ++f)
      for (int i = 0; i < page->lines; ++i) lines[i].Update();
    const D3DMATRIX scale = screen::ScaleMatrix(kScale);
    auto frame = [&] {
      for (int i = 0; i < page->lines; ++i) lines[i].Update();
      d3d->BeginScene();
      d3d->ClearTarget(0xFF000000u);
      d3d->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
      const D3DMATRIX place = screen::PlaceMatrix(kScale, 627.0f, 0.0f);
      if (crossFade) {
        // The next panel fading in over the last, a step a frame.
        const std::uint32_t a = 255u - static_cast<std::uint32_t>(step++ % 120) * 2u;
        panel.DrawTransform(place, 0.0f, 0.0f, a << 24 | 0xFFFFFFu);
        panel2.DrawTransform(place, 0.0f, 0.0f, (255u - a) << 24 | 0xFFFFFFu);
      } else {
        panel.DrawTransform(place, 0.0f, 0.0f, 0xFFFFFFFFu);
      }
      overlay.DrawTransform(scale, 0.0f, 0.0f, 0xFFFFFFFFu);
      for (int i = 0; i < page->lines; ++i) {
        cells.DrawCellMatrix(scale, static_cast<float>(staff_roll::kTextX) * kScale,
                             staff_roll::TextY(page->line[i].row) * kScale, 0xFEFEFEFEu, 0, i);
        if ((!blink || i + 1 < page->lines || frames % 2 == 0) && (!two || i == 2 || i == 3)) lines[i].Draw();
      }
      ++frames;
      d3d->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
      d3d->EndScene();
      d3d->Present();
    };
    // A few frames first, so that every measured one repeats the last.
    for (int f = 0; f < 4; ++f) frame();
    for (auto _ : state) {
      ScreenFrame(frame);
      benchmark::ClobberMemory();
    }
  }
  File::SetGameFolder(previous);
}
// Argument 1: a frame of the panels' cross-fade, the next one fading in;
// 2: a frame with one flame line more or fewer than the last (a line lit or
// gone out changes the frame's draw count); 3: the cross-fade while two
// lines burn.
BENCHMARK(BM_FireCreditPageScreen)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_FireCreditPageScreen_Reference(benchmark::State& state) { bench_support::BackBufferCopy(state, 800, 600); }
BENCHMARK(BM_FireCreditPageScreen_Reference)->Unit(benchmark::kMillisecond);

// One page change: the last page's picture and flame lines freed, the next
// page's loaded and made (its own function, so that an instruction count
// takes it alone: callgrind --toggle-collect='*PageChange*').
[[gnu::noinline]] void PageChange(VeskGameSDK4th::Base::Graphics::CTextureMulti& picture,
                                  std::unique_ptr<CFireEmitterLine[]>& lines, float scale) {
  const staff_roll::CreditPage* page = staff_roll::GetCreditPage(kPage);
  picture.Release();
  lines.reset();
  picture.CreateFromFile("obj/text.bmp", D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
  lines = std::make_unique<CFireEmitterLine[]>(static_cast<std::size_t>(page->lines));
  staff_roll::CreatePageFlames(kPage, scale, 2, staff_roll::CreditFlameSettings(scale), lines.get());
}

void BM_FireCreditPageChange(benchmark::State& state) {
  constexpr float kScale = 800.0f / 1280.0f;
  vesk_test::TempFolder folder;
  const std::string previous = File::GetGameFolder();
  File::SetGameFolder(folder.path());
  WriteFlame(folder, "effect/_fireS.bmp");
  WritePicture(folder, "obj/text.bmp", 440, 320, 0xF0F0F0u,
               [](int x, int y) { return y % 40 >= 12 && y % 40 < 28 && x % 12 < 8 ? 255 : 0; }, true);
  {
    bench_support::BenchDevice bench("FirePageBenchmark", 800, 600);
    if (bench.Device() == nullptr) state.SkipWithError("no device");
    VeskGameSDK4th::Base::Graphics::CTextureMulti picture;
    std::unique_ptr<CFireEmitterLine[]> lines;
    PageChange(picture, lines, kScale);
    for (auto _ : state) {
      PageChange(picture, lines, kScale);
      benchmark::ClobberMemory();
    }
    lines.reset();
  }
  File::SetGameFolder(previous);
}
BENCHMARK(BM_FireCreditPageChange)->Unit(benchmark::kMillisecond);

void BM_FireCreditPageChange_Reference(benchmark::State& state) { bench_support::BackBufferCopy(state, 800, 600); }
BENCHMARK(BM_FireCreditPageChange_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
