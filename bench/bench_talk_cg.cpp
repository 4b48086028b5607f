// A 1280 x 720 picture layer on a 1280 x 720 software device: drawn with the
// wave on (360 row-pair draws) against the same picture drawn once, whole.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <memory>

#include "bench_app.h"
#include "base/file/data_path.h"
#include "base/app_base.h"
#include "base/app_manager.h"
#include "base/window.h"
#include "graphics/d3d_device.h"
#include "graphics/draw_frame.h"
#include "platform/d3d8/d3d8_hooks.h"
#include "platform/win32/messages.h"
#include "talk/talk_cg_image.h"
#include "talk/talk_cg_image_anime.h"

namespace {

using namespace VeskGameSDK4th::Base;
using namespace VeskGameSDK4th::Base::Graphics;
using VeskGameSDK4th::GameLibrary::CTalkCgImage;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

using bench_support::BenchApp;

class LayerBench {
 public:
  explicit LayerBench(bool wave) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::SetD3DRasterThreads(0);
    CWindowInfo info;
    info.m_ClassName = "TalkCgBenchmark";
    info.m_Width = kWidth;
    info.m_Height = kHeight;
    m_Window.Create(info);
    platform::PumpThreadMessages();
    CAppManager::GetInstance()->RegisterApp(&m_App);
    m_pFrame = std::make_unique<CDirect3DDrawFrame>();
    m_pFrame->Initialize();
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
  ~LayerBench() {
    m_pLayer.reset();
    m_pFrame.reset();
    CAppManager::GetInstance()->UnregisterApp(&m_App);
    m_Window.Destroy();
  }
  void Frame() {
    CD3DDevice* device = m_pFrame->GetDevice();
    device->BeginScene();
    m_pLayer->Update();
    m_pLayer->Draw();
    device->EndScene();
  }

 private:
  CGameWindow m_Window;
  BenchApp m_App{&m_Window};
  std::unique_ptr<CDirect3DDrawFrame> m_pFrame;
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
    const int width = kCellWidth * kCells;
    const int rowBytes = (width * 3 + 3) & ~3;
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(rowBytes) * kCellHeight;
    std::vector<std::uint8_t> bmp(54 + dataBytes, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<std::uint32_t>(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, kCellHeight);
    bmp[26] = 1;
    bmp[28] = 24;
    put32(34, dataBytes);
    for (int y = 0; y < kCellHeight; ++y)
      for (int x = 0; x < width; ++x) {
        const std::uint32_t c = kCellColors[x / kCellWidth] + static_cast<std::uint32_t>(y % 16);
        std::uint8_t* p = &bmp[54 + static_cast<std::size_t>(y) * rowBytes + x * 3];
        p[0] = static_cast<std::uint8_t>(c);
        p[1] = static_cast<std::uint8_t>(c >> 8);
        p[2] = static_cast<std::uint8_t>(c >> 16);
      }
    std::FILE* file = std::fopen((folder + "/strip.bmp").c_str(), "wb");
    if (file == nullptr) return false;
    std::fwrite(bmp.data(), 1, bmp.size(), file);
    std::fclose(file);
    return true;
  }();
  (void)written;
}

class AnimeBench {
 public:
  explicit AnimeBench(bool reference) : m_bReference(reference) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::SetD3DRasterThreads(0);
    WriteStrip();
    CWindowInfo info;
    info.m_ClassName = "TalkCgAnimeBenchmark";
    info.m_Width = kWidth;
    info.m_Height = kHeight;
    m_Window.Create(info);
    platform::PumpThreadMessages();
    CAppManager::GetInstance()->RegisterApp(&m_App);
    m_pFrame = std::make_unique<CDirect3DDrawFrame>();
    m_pFrame->Initialize();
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
    m_pFrame.reset();
    CAppManager::GetInstance()->UnregisterApp(&m_App);
    m_Window.Destroy();
  }
  bool Ready() const { return m_bReference || m_bReady; }
  void Frame() {
    CD3DDevice* device = m_pFrame->GetDevice();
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
  CGameWindow m_Window;
  BenchApp m_App{&m_Window};
  std::unique_ptr<CDirect3DDrawFrame> m_pFrame;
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
