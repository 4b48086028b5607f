// The aura layer on a 1280 x 720 software device: the flame step over eight
// 160 x 720 strips against a memcpy of the same bytes, and a whole frame of
// the layer (picture, outline, strips) against a copy of one back buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_app.h"
#include "base/app_manager.h"
#include "base/file/data_path.h"
#include "base/window.h"
#include "graphics/d3d_device.h"
#include "graphics/draw_frame.h"
#include "platform/d3d8/d3d8_hooks.h"
#include "platform/win32/messages.h"
#include "talk/config_data.h"
#include "talk/talk_cg_image_aura.h"
#include "talk/talk_cg_image_manager.h"

namespace {

using namespace VeskGameSDK4th::Base;
using namespace VeskGameSDK4th::Base::Graphics;
using VeskGameSDK4th::GameLibrary::CAura;
using VeskGameSDK4th::GameLibrary::CConfigData;
using VeskGameSDK4th::GameLibrary::CTalkCgImageAura;
using VeskGameSDK4th::GameLibrary::CTalkCgImageManager;
using VeskGameSDK4th::GameLibrary::CTexturePool;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kStrips = 8;

bool WriteBmp(const std::string& path, std::uint8_t shade) {
  const int rowBytes = (kWidth * 3 + 3) & ~3;
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(rowBytes) * kHeight;
  std::vector<std::uint8_t> bmp(54 + dataBytes, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<std::uint32_t>(bmp.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, kWidth);
  put32(22, kHeight);
  bmp[26] = 1;
  bmp[28] = 24;
  put32(34, dataBytes);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &bmp[54 + static_cast<std::size_t>(y) * rowBytes + x * 3];
      p[0] = static_cast<std::uint8_t>(x * shade / kWidth);
      p[1] = static_cast<std::uint8_t>(y * shade / kHeight);
      p[2] = shade;
    }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bmp.data(), 1, bmp.size(), file) == bmp.size();
  std::fclose(file);
  return written;
}

class AuraBench {
 public:
  AuraBench() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::SetD3DRasterThreads(0);
    const std::string folder = (std::filesystem::temp_directory_path() / "vesk_bench_aura").string();
    std::filesystem::create_directories(folder);
    File::SetGameFolder(folder);
    WriteBmp(folder + "/a.bmp", 160);
    WriteBmp(folder + "/a_ol.bmp", 40);
    std::string description = "aura\n#aura_pos\n";
    for (int i = 0; i < kStrips; ++i)
      description += std::to_string(kHeight) + " " + std::to_string(i * 160) + " " + std::to_string(i * 160 + 160) + "\n";
    if (std::FILE* file = std::fopen((folder + "/a.txt").c_str(), "wb")) {
      std::fwrite(description.data(), 1, description.size(), file);
      std::fclose(file);
    }
    CWindowInfo info;
    info.m_ClassName = "TalkCgAuraBenchmark";
    info.m_Width = kWidth;
    info.m_Height = kHeight;
    m_Window.Create(info);
    platform::PumpThreadMessages();
    CAppManager::GetInstance()->RegisterApp(&m_App);
    m_pFrame = std::make_unique<CDirect3DDrawFrame>();
    m_pFrame->Initialize();
    m_Config.Reset();
    m_Config.m_ScreenWidth = kWidth;
    m_Config.m_ScreenHeight = kHeight;
    m_Config.m_Config[1] = 1;
    m_pManager = std::make_unique<CTalkCgImageManager>(&m_Config, &m_Pool);
    m_pLayer = std::make_unique<CTalkCgImageAura>();
    m_pLayer->SetConfig(&m_Config);
    m_pLayer->SetManager(m_pManager.get());
    m_bLoaded = m_pLayer->Load("a.bmp", 0) && m_pLayer->GetAura().GetStrips().size() == kStrips;
    m_pLayer->FinishFadeIn();
  }
  ~AuraBench() {
    m_pLayer.reset();
    m_pManager.reset();
    m_pFrame.reset();
    CAppManager::GetInstance()->UnregisterApp(&m_App);
    m_Window.Destroy();
  }
  bool IsLoaded() const { return m_bLoaded; }
  void FlameStep(int phase) {
    for (int i = 0; i < kStrips; ++i) CAura::FlameStep(m_pLayer->GetAura().GetTexture(i), phase, 128, 0);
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
  bench_support::BenchApp m_App{&m_Window};
  std::unique_ptr<CDirect3DDrawFrame> m_pFrame;
  CConfigData m_Config;
  CTexturePool m_Pool;
  std::unique_ptr<CTalkCgImageManager> m_pManager;
  std::unique_ptr<CTalkCgImageAura> m_pLayer;
  bool m_bLoaded = false;
};

void CopyScreen(benchmark::State& state) {
  std::vector<std::uint32_t> a(kWidth * kHeight, 0x12345678u), b(kWidth * kHeight);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}

void BM_AuraFlameStep(benchmark::State& state) {
  AuraBench bench;
  if (!bench.IsLoaded()) state.SkipWithError("the aura did not load");
  int phase = 0;
  for (auto _ : state) {
    bench.FlameStep(phase);
    phase = (phase + 1) & 1023;
    benchmark::ClobberMemory();
  }
}
void BM_AuraFlameStep_Reference(benchmark::State& state) { CopyScreen(state); }

void BM_AuraFrame(benchmark::State& state) {
  AuraBench bench;
  if (!bench.IsLoaded()) state.SkipWithError("the aura did not load");
  for (auto _ : state) {
    bench.Frame();
    benchmark::ClobberMemory();
  }
}
void BM_AuraFrame_Reference(benchmark::State& state) { CopyScreen(state); }

}  // namespace

BENCHMARK(BM_AuraFlameStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AuraFlameStep_Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AuraFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_AuraFrame_Reference)->Unit(benchmark::kMicrosecond)->UseRealTime();
