// The staff roll's busiest credit page on a 1280 x 720 software device: one
// frame (update and draw) of page 2's eight flame lines, every emitter lit
// and its pool in its steady state, against one copy of the back buffer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/file/data_path.h"
#include "bench_fixture.h"
#include "graphics/d3d_device.h"
#include "screens/staff_roll/fire_emitter.h"
#include "screens/staff_roll/staff_roll_pages.h"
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

}  // namespace
