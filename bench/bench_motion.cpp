// Motion textures on a 1280 x 720 software device: an 800 x 600 picture at
// its end pose, and the streak-noise kind half-way (v = 128) on a device with
// pixel shaders and on one without. Each has as reference one memcpy of a
// back buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_app.h"
#include "base/app_base.h"
#include "base/app_manager.h"
#include "base/window.h"
#include "gamebase/motion_texture_zyami.h"
#include "graphics/d3d_device.h"
#include "graphics/draw_frame.h"
#include "graphics/texture_multi.h"
#include "platform/d3d8/d3d8_hooks.h"
#include "platform/win32/messages.h"

namespace {

using namespace VeskGameSDK4th::Base;
using namespace VeskGameSDK4th::Base::Graphics;
using namespace VeskGameSDK4th::GameBase;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

using bench_support::BenchApp;

// A window, its device under the given pixel-shader support, and an
// 800 x 600 picture with detail in every texel.
class MotionBench {
 public:
  explicit MotionBench(bool pixelShader) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::SetD3DRasterThreads(0);
    platform::D3DCapsProfile profile = platform::DefaultCapsProfile();
    if (!pixelShader) profile.pixel_shader_version = 0;
    platform::InstallCapsProfile(profile);
    CWindowInfo info;
    info.m_ClassName = "MotionBenchmark";
    info.m_Width = kWidth;
    info.m_Height = kHeight;
    m_Window.Create(info);
    platform::PumpThreadMessages();
    CAppManager::GetInstance()->RegisterApp(&m_App);
    m_pFrame = std::make_unique<CDirect3DDrawFrame>();
    m_pFrame->Initialize();
    m_pPicture = std::make_unique<CTextureMulti>();
    m_pPicture->Create(800, 600, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
    const SIZE tiles = m_pPicture->GetTileCount();
    for (int r = 0; r < tiles.cy; ++r)
      for (int c = 0; c < tiles.cx; ++c) {
        CD3DTexture* tile = m_pPicture->GetTile(c, r);
        const SIZE size = m_pPicture->GetTileSize(c, r);
        if (!tile->Lock()) continue;
        auto* bits = static_cast<std::uint8_t*>(tile->GetBits());
        for (int y = 0; y < size.cy; ++y)
          for (int x = 0; x < size.cx; ++x) {
            const std::uint32_t v = 0xFF000000u | ((static_cast<std::uint32_t>(x * 7 + y * 13 + c * 31) & 0xFFu) << 8) |
                                    ((x / 16 + y / 16) & 1 ? 0xC00000u : 0x0000C0u);
            std::memcpy(bits + y * tile->GetPitch() + x * 4, &v, 4);
          }
        tile->Unlock();
      }
  }
  ~MotionBench() {
    m_pPicture.reset();
    m_pFrame.reset();
    CAppManager::GetInstance()->UnregisterApp(&m_App);
    m_Window.Destroy();
    platform::ResetCapsProfile();
  }
  void Draw(CMotionTextureBase& m) {
    CD3DDevice* device = m_pFrame->GetDevice();
    device->BeginScene();
    m.Draw();
    device->EndScene();
  }
  ITexture* Picture() { return m_pPicture.get(); }

 private:
  CGameWindow m_Window;
  BenchApp m_App{&m_Window};
  std::unique_ptr<CDirect3DDrawFrame> m_pFrame;
  std::unique_ptr<CTextureMulti> m_pPicture;
};

void BackBufferCopy(benchmark::State& state) {
  constexpr std::size_t kBytes = static_cast<std::size_t>(kWidth) * kHeight * 4;
  std::vector<std::uint8_t> from(kBytes, 0x5A), to(kBytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

void BM_MotionTexturePlain(benchmark::State& state) {
  MotionBench bench(true);
  CNullMotionTexture m;
  m.SetTexture(bench.Picture());
  m.SetPosition(240, 60);
  m.SetEnd();
  for (auto _ : state) bench.Draw(m);
}
BENCHMARK(BM_MotionTexturePlain)->Unit(benchmark::kMicrosecond);
void BM_MotionTexturePlain_Reference(benchmark::State& state) { BackBufferCopy(state); }
BENCHMARK(BM_MotionTexturePlain_Reference)->Unit(benchmark::kMicrosecond);

void StreakNoise(benchmark::State& state, bool pixelShader) {
  MotionBench bench(pixelShader);
  CZyamizyami1MotionTexture m;
  m.SetTexture(bench.Picture());
  m.SetPosition(240, 60);
  m.SetMotionTime(256);
  m.Play();
  for (int i = 0; i < 128; ++i) m.Update();
  for (auto _ : state) bench.Draw(m);
}

void BM_MotionTextureStreakNoise(benchmark::State& state) { StreakNoise(state, true); }
BENCHMARK(BM_MotionTextureStreakNoise)->Unit(benchmark::kMicrosecond);
void BM_MotionTextureStreakNoise_Reference(benchmark::State& state) { BackBufferCopy(state); }
BENCHMARK(BM_MotionTextureStreakNoise_Reference)->Unit(benchmark::kMicrosecond);

void BM_MotionTextureStreakNoiseSoftware(benchmark::State& state) { StreakNoise(state, false); }
BENCHMARK(BM_MotionTextureStreakNoiseSoftware)->Unit(benchmark::kMicrosecond);
void BM_MotionTextureStreakNoiseSoftware_Reference(benchmark::State& state) { BackBufferCopy(state); }
BENCHMARK(BM_MotionTextureStreakNoiseSoftware_Reference)->Unit(benchmark::kMicrosecond);

}  // namespace
