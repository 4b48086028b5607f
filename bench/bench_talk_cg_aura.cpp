// The aura layer on a 1280 x 720 software device: the flame step over eight
// 160 x 720 strips against a memcpy of the same bytes, and a whole frame of
// the layer (picture, outline, strips) against a copy of one back buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "base/file/data_path.h"
#include "bench_fixture.h"
#include "talk/config_data.h"
#include "talk/cg/talk_cg_image_aura.h"
#include "talk/cg/talk_cg_image_manager.h"

namespace {

using namespace VeskGameSDK4th::Base;
using namespace VeskGameSDK4th::Base::Graphics;
using VeskGameSDK4th::GameLibrary::CAura;
using VeskGameSDK4th::GameLibrary::CConfigData;
using VeskGameSDK4th::GameLibrary::CTalkCgImageAura;
using VeskGameSDK4th::GameLibrary::CTalkCgImageManager;
using VeskGameSDK4th::GameLibrary::CTexturePool;

// Builds a small game folder with a picture, its outline and a strip description, loads an aura
// layer from it, and times either the flame step alone or a full update and draw. AuraBench owns
// the whole chain of device, configuration, pool, manager and layer, where the layer works through
// pointers to the earlier ones. They must therefore be made in that order and taken down in
// reverse. Each timed benchmark is set against one screen copy.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kStrips = 8;

// Two channels ramp across and down the picture while the third stays at shade: with shade 160, x
// = 640 gives 80.
bool WriteBmp(const std::string& path, std::uint8_t shade) {
  return bench_support::WriteBmp24(path, kWidth, kHeight, [shade](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x * shade / kWidth);
    p[1] = static_cast<std::uint8_t>(y * shade / kHeight);
    p[2] = shade;
  });
}

class AuraBench {
 public:
  AuraBench() {
    const std::string folder = (std::filesystem::temp_directory_path() / "vesk_bench_aura").string();
    std::filesystem::create_directories(folder);
    File::SetGameFolder(folder);
    WriteBmp(folder + "/a.bmp", 160);
    WriteBmp(folder + "/a_ol.bmp", 40);
    std::string description = "aura\n#aura_pos\n";
    // Each row is a height, a left edge and a right edge: "720 0 160" first, "720 1120 1280" last.
    // The eight strips cover the width without gaps.
    for (int i = 0; i < kStrips; ++i)
      description += std::to_string(kHeight) + " " + std::to_string(i * 160) + " " + std::to_string(i * 160 + 160) + "\n";
    if (std::FILE* file = std::fopen((folder + "/a.txt").c_str(), "wb")) {
      std::fwrite(description.data(), 1, description.size(), file);
      std::fclose(file);
    }
    m_Config.Reset();
    m_Config.m_ScreenWidth = kWidth;
    m_Config.m_ScreenHeight = kHeight;
    m_Config.m_Config[1] = 1;
    m_pManager = std::make_unique<CTalkCgImageManager>(&m_Config, &m_Pool);
    m_pLayer = std::make_unique<CTalkCgImageAura>();
    // Configuration and manager are handed over before Load, so they are in place while the layer
    // loads.
    m_pLayer->SetConfig(&m_Config);
    m_pLayer->SetManager(m_pManager.get());
    // A picture that loads with a different number of strips counts as a failure, since FlameStep
    // indexes all kStrips of them.
    m_bLoaded = m_pLayer->Load("a.bmp", 0) && m_pLayer->GetAura().GetStrips().size() == kStrips;
    m_pLayer->FinishFadeIn();
  }
  ~AuraBench() {
    // The layer goes first because it was given a raw pointer to the manager, and the manager goes
    // before the configuration and pool it points to.
    m_pLayer.reset();
    m_pManager.reset();
  }
  bool IsLoaded() const { return m_bLoaded; }
  void FlameStep(int phase) {
    for (int i = 0; i < kStrips; ++i) CAura::FlameStep(m_pLayer->GetAura().GetTexture(i), phase, 128, 0);
  }
  void Frame() {
    CD3DDevice* device = m_Device.Device();
    device->BeginScene();
    m_pLayer->Update();
    m_pLayer->Draw();
    device->EndScene();
  }

 private:
  // Declared first, so the device exists before anything is loaded and is destroyed after
  // everything else.
  bench_support::BenchDevice m_Device{"TalkCgAuraBenchmark", kWidth, kHeight};
  CConfigData m_Config;
  CTexturePool m_Pool;
  std::unique_ptr<CTalkCgImageManager> m_pManager;
  std::unique_ptr<CTalkCgImageAura> m_pLayer;
  bool m_bLoaded = false;
};

// Eight strips of 160 x 720 have as many pixels as the 1280 x 720 screen, so one copy serves as
// the yardstick for both benchmarks.
void CopyScreen(benchmark::State& state) { bench_support::BackBufferCopy(state, kWidth, kHeight); }

void BM_AuraFlameStep(benchmark::State& state) {
  AuraBench bench;
  // After SkipWithError the timed loop makes no passes, so the strips are not touched when loading
  // failed.
  if (!bench.IsLoaded()) state.SkipWithError("the aura did not load");
  int phase = 0;
  for (auto _ : state) {
    bench.FlameStep(phase);
    // Keeps the phase in 0 to 1023; after 1023 it returns to 0.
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
// The frame pair is judged by wall-clock time, because CPU time would count the calling thread
// only.
BENCHMARK(BM_AuraFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_AuraFrame_Reference)->Unit(benchmark::kMicrosecond)->UseRealTime();
