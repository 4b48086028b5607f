// The effect layers of a talk scene on a 1280 x 720 software device: one
// frame (update and draw) of noise, sand, rain, spray and a drifting
// particle system with fixed seeds and 64 x 64 pictures, each against one
// copy of a 1280 x 720 back buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/file/data_path.h"
#include "bench_fixture.h"
#include "gamebase/texture_pool.h"
#include "graphics/d3d_device.h"
#include "talk/config_data.h"
#include "talk/cg/talk_cg_image_manager.h"
#include "talk/cg/talk_cg_image_noise.h"
#include "talk/cg/talk_cg_image_particle.h"
#include "talk/cg/talk_cg_image_rain.h"
#include "talk/cg/talk_cg_image_sand.h"
#include "writers/bmp_writer.h"
#include "writers/temp_folder.h"

namespace {

using namespace VeskGameSDK4th::Base;
using namespace VeskGameSDK4th::Base::Graphics;
using namespace VeskGameSDK4th::GameLibrary;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A 24-bit picture with a soft pattern.
void WriteBmp(const vesk_test::TempFolder& folder, const std::string& name, int width, int height) {
  folder.WriteBytes(name, vesk_test::MakeBmp24(width, height, [](int x, int y) {
    return static_cast<std::uint32_t>((x ^ y) | 0x40) << 16 | static_cast<std::uint32_t>(y * 5 & 0xFF) << 8 |
           static_cast<std::uint32_t>(x * 3 & 0xFF);
  }));
}

class EffectBench {
 public:
  EffectBench() {
    m_Previous = File::GetGameFolder();
    File::SetGameFolder(m_Folder.path());
    for (int i = 0; i < 3; ++i) WriteBmp(m_Folder, "parts/0_000_00" + std::to_string(i) + ".bmp", 64, 64);
    for (int i = 0; i < 5; ++i) WriteBmp(m_Folder, "p" + std::to_string(i) + ".bmp", 64, 64);
    WriteBmp(m_Folder, "sys/rain.bmp", 404, 32);
    WriteBmp(m_Folder, "sys/noise2_small.bmp", 640, 360);

    m_Config.Reset();
    m_Config.m_ScreenWidth = kWidth;
    m_Config.m_ScreenHeight = kHeight;
    m_Config.m_Config[1] = 1;
    m_pManager = std::make_unique<CTalkCgImageManager>(&m_Config, &m_Pool);
  }
  ~EffectBench() {
    m_pLayer.reset();
    m_pManager.reset();
    File::SetGameFolder(m_Previous);
  }

  // The layer gets the configuration and the manager, then its creation.
  template <class Layer, class Build>
  void Make(Build build) {
    auto layer = std::make_unique<Layer>();
    layer->SetConfig(&m_Config);
    layer->SetManager(m_pManager.get());
    build(layer.get());
    m_pLayer = std::move(layer);
  }

  void Frame() {
    CD3DDevice* device = m_Device.Device();
    device->BeginScene();
    m_pLayer->Update();
    m_pLayer->Draw();
    device->EndScene();
  }

 private:
  vesk_test::TempFolder m_Folder;
  std::string m_Previous;
  bench_support::BenchDevice m_Device{"TalkCgEffectBenchmark", kWidth, kHeight};
  CConfigData m_Config;
  VeskGameSDK4th::GameBase::CTexturePool m_Pool;
  std::unique_ptr<CTalkCgImageManager> m_pManager;
  std::unique_ptr<ITalkCgImageTaskBase> m_pLayer;
};

template <class Layer, class Build>
void RunFrames(benchmark::State& state, Build build) {
  EffectBench bench;
  bench.Make<Layer>(build);
  for (auto _ : state) {
    bench.Frame();
    benchmark::ClobberMemory();
  }
}

void BackBufferCopy(benchmark::State& state) { bench_support::BackBufferCopy(state, kWidth, kHeight); }

void BM_NoiseFrame(benchmark::State& state) {
  RunFrames<CTalkCgImageNoise>(state, [](CTalkCgImageNoise* l) {
    l->Create(kWidth, kHeight);
    l->GetRandom().SetSeed(4357);
  });
}

void BM_SandFrame(benchmark::State& state) {
  RunFrames<CTalkCgImageSand>(state, [](CTalkCgImageSand* l) {
    l->GetRandom().SetSeed(4357);
    l->Create(64, 0, 200);
  });
}

void BM_RainFrame(benchmark::State& state) {
  RunFrames<CTalkCgImageRain>(state, [](CTalkCgImageRain* l) {
    l->GetRandom().SetSeed(4357);
    l->Create(64, 0, 600);
  });
}

void BM_RainExFrame(benchmark::State& state) {
  RunFrames<CTalkCgImageRainEx>(state, [](CTalkCgImageRainEx* l) {
    l->GetRandom().SetSeed(4357);
    l->Create(64, 600, 640, 360);
  });
}

void BM_ParticleFrame(benchmark::State& state) {
  RunFrames<CTalkCgImageParticle1>(state, [](CTalkCgImageParticle1* l) {
    ParticleInitializeInfo info;
    for (int i = 0; i < ParticleInitializeInfo::kImageCount; ++i) info.m_ImageName[i] = "p" + std::to_string(i) + ".bmp";
    info.m_Speed = 1.0f;
    info.m_Sway = 0.5f;
    info.m_Direction = 100;
    info.m_Amount = 1000;
    CParticleBase::ReseedRandomForTest(4357);
    // Class 5 (kind 4), pre-run as the manager does.
    l->Create(4, info);
    for (int i = 0; i < 1000; ++i) l->Update();
  });
}

void BM_NoiseFrame_Reference(benchmark::State& state) { BackBufferCopy(state); }
void BM_SandFrame_Reference(benchmark::State& state) { BackBufferCopy(state); }
void BM_RainFrame_Reference(benchmark::State& state) { BackBufferCopy(state); }
void BM_RainExFrame_Reference(benchmark::State& state) { BackBufferCopy(state); }
void BM_ParticleFrame_Reference(benchmark::State& state) { BackBufferCopy(state); }

}  // namespace

BENCHMARK(BM_NoiseFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_NoiseFrame_Reference)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SandFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SandFrame_Reference)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RainFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RainFrame_Reference)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RainExFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RainExFrame_Reference)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ParticleFrame_Reference)->Unit(benchmark::kMicrosecond)->UseRealTime();
