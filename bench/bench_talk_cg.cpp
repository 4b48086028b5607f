// A 1280 x 720 picture layer on a 1280 x 720 software device: drawn with the
// wave on (360 row-pair draws) against the same picture drawn once, whole.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "base/file/data_path.h"
#include "bench_fixture.h"
#include "platform/d3d8/d3d8_hooks.h"
#include "talk/cg/talk_cg_image.h"
#include "talk/cg/talk_cg_image_anime.h"
#include "writers/bmp_writer.h"
#include "writers/read_file.h"

namespace {

using namespace VeskGameSDK4th::Base;
using namespace VeskGameSDK4th::Base::Graphics;
using VeskGameSDK4th::GameLibrary::CTalkCgImage;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

using bench_support::BenchDevice;

class LayerBench {
 public:
  explicit LayerBench(bool wave) {
    m_pLayer = std::make_unique<CTalkCgImage>();
    m_pLayer->Create(kWidth, kHeight, 0);
    m_pLayer->GetTexture()->Fill(0xFF3070B0u);
    m_pLayer->FinishFadeIn();
    if (wave) {
      m_pLayer->SetWave(true);
      m_pLayer->SetWaveAmplitude(8);
      m_pLayer->SetWaveFrequency(4);
      m_pLayer->SetWaveSpeed(3);
    }
  }
  void SetBlur(int blur) { m_pLayer->SetBlur(blur); }
  void Frame() {
    CD3DDevice* device = m_Device.Device();
    device->BeginScene();
    m_pLayer->Update();
    m_pLayer->Draw();
    device->EndScene();
  }

 private:
  BenchDevice m_Device{"TalkCgBenchmark", kWidth, kHeight};
  std::unique_ptr<CTalkCgImage> m_pLayer;
};

void BM_WaveLayerFrame(benchmark::State& state) {
  LayerBench bench(true);
  for (auto _ : state) bench.Frame();
}
BENCHMARK(BM_WaveLayerFrame)->Unit(benchmark::kMicrosecond);

void BM_WaveLayerFrame_Reference(benchmark::State& state) {
  LayerBench bench(false);
  for (auto _ : state) bench.Frame();
}
BENCHMARK(BM_WaveLayerFrame_Reference)->Unit(benchmark::kMicrosecond);

// The same layer at its strongest blur (255), frame after frame, on one
// raster thread (the figure is this thread's CPU time), against one copy of
// the back buffer. A frame within 16.7 ms is a core's 60 frames a second.
void BM_BlurLayerFrame(benchmark::State& state) {
  platform::SetD3DRasterThreads(1);
  {
    LayerBench bench(false);
    bench.SetBlur(255);
    for (auto _ : state) bench.Frame();
  }
  platform::SetD3DRasterThreads(0);
}
BENCHMARK(BM_BlurLayerFrame)->Unit(benchmark::kMicrosecond);

void BM_BlurLayerFrame_Reference(benchmark::State& state) {
  bench_support::BackBufferCopy(state, kWidth, kHeight);
}
BENCHMARK(BM_BlurLayerFrame_Reference)->Unit(benchmark::kMicrosecond);

// A cross-fading frame animation: four 400 x 600 cells at speed -4 on a
// 1280 x 720 back buffer, updated and drawn each frame; against the same two
// cells drawn straight to the back buffer with the same alphas.
constexpr int kCellWidth = 400;
constexpr int kCellHeight = 600;
constexpr int kCells = 4;
constexpr std::uint32_t kCellColors[kCells] = {0xC03020u, 0x20C040u, 0x3040C0u, 0xC0C020u};

// The strip in a folder of its own, written once as a 24-bit BMP.
void WriteStrip() {
  static const bool written = [] {
    const std::string folder = (std::filesystem::temp_directory_path() / "vesk_bench_anime").string();
    std::filesystem::create_directories(folder);
    VeskGameSDK4th::Base::File::SetGameFolder(folder);
    return vesk_test::WriteBytes(folder + "/strip.bmp",
                                 vesk_test::MakeBmp24(kCellWidth * kCells, kCellHeight, [](int x, int y) {
                                   return kCellColors[x / kCellWidth] + static_cast<std::uint32_t>(y % 16);
                                 }));
  }();
  (void)written;
}

class AnimeBench {
 public:
  explicit AnimeBench(bool reference) : m_bReference(reference) {
    WriteStrip();
    if (reference) {
      for (int i = 0; i < 2; ++i) {
        m_pCells[i] = std::make_unique<CTalkCgImage>();
        m_pCells[i]->Create(kCellWidth, kCellHeight, 0);
        m_pCells[i]->GetTexture()->Fill(0xFF000000u | kCellColors[i]);
        m_pCells[i]->SetPosition(100, 60);
        m_pCells[i]->FinishFadeIn();
      }
    } else {
      m_pAnime = std::make_unique<VeskGameSDK4th::GameLibrary::CTalkCgImageAnime>();
      m_bReady = m_pAnime->Create("strip.bmp", kCells, true);
      m_pAnime->SetSpeed(-4);
      m_pAnime->SetPosition(100, 60);
      m_pAnime->FinishFadeIn();
    }
  }
  ~AnimeBench() {
    m_pAnime.reset();
    for (auto& cell : m_pCells) cell.reset();
  }
  bool Ready() const { return m_bReference || m_bReady; }
  void Frame() {
    CD3DDevice* device = m_Device.Device();
    device->BeginScene();
    if (m_bReference) {
      m_Step = (m_Step + 1) % 4;
      m_pCells[0]->SetAlpha(255);
      m_pCells[0]->Draw();
      m_pCells[1]->SetAlpha(m_Step * 255 / 4);
      m_pCells[1]->Draw();
    } else {
      m_pAnime->Update();
      m_pAnime->Draw();
    }
    device->EndScene();
  }

 private:
  bool m_bReference;
  bool m_bReady = false;
  int m_Step = 0;
  BenchDevice m_Device{"TalkCgAnimeBenchmark", kWidth, kHeight};
  std::unique_ptr<VeskGameSDK4th::GameLibrary::CTalkCgImageAnime> m_pAnime;
  std::unique_ptr<CTalkCgImage> m_pCells[2];
};

void BM_AnimeCrossFadeFrame(benchmark::State& state) {
  AnimeBench bench(false);
  if (!bench.Ready()) {
    state.SkipWithError("the strip did not load");
    return;
  }
  for (auto _ : state) bench.Frame();
}
BENCHMARK(BM_AnimeCrossFadeFrame)->Unit(benchmark::kMicrosecond);

void BM_AnimeCrossFadeFrame_Reference(benchmark::State& state) {
  AnimeBench bench(true);
  for (auto _ : state) bench.Frame();
}
BENCHMARK(BM_AnimeCrossFadeFrame_Reference)->Unit(benchmark::kMicrosecond);

}  // namespace
