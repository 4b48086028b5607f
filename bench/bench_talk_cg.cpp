// A 1280 x 720 picture layer on a 1280 x 720 software device: drawn with the
// wave on (360 row-pair draws) against the same picture drawn once, whole.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bench_app.h"
#include "base/app_base.h"
#include "base/app_manager.h"
#include "base/window.h"
#include "graphics/d3d_device.h"
#include "graphics/draw_frame.h"
#include "platform/d3d8/d3d8_hooks.h"
#include "platform/win32/messages.h"
#include "talk/talk_cg_image.h"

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

}  // namespace
