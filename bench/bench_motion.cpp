// Motion textures on a 1280 x 720 software device: an 800 x 600 picture at
// its end pose, and the streak-noise kind half-way (v = 128) on a device with
// pixel shaders and on one without. Each has as reference one memcpy of a
// back buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "bench_fixture.h"
#include "gamebase/motion_texture_zyami.h"
#include "graphics/texture_multi.h"

namespace {

using namespace VeskGameSDK4th::Base;
using namespace VeskGameSDK4th::Base::Graphics;
using namespace VeskGameSDK4th::GameBase;

// Each benchmark builds a MotionBench, hands its picture to a motion texture and brings that to a
// fixed pose, all before timing starts. The timed loop then calls MotionBench::Draw alone. Update
// is not called there, so every iteration draws the same pose. The references copy all 1280 x 720
// pixels, while the picture covers 800 x 600 of them, about half.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;


// A window, its device under the given pixel-shader support, and an
// 800 x 600 picture with detail in every texel.
class MotionBench {
 public:
  explicit MotionBench(bool pixelShader) : m_Device("MotionBenchmark", kWidth, kHeight, Caps(pixelShader)) {
    m_pPicture = std::make_unique<CTextureMulti>();
    m_pPicture->Create(800, 600, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
    const SIZE tiles = m_pPicture->GetTileCount();
    for (int r = 0; r < tiles.cy; ++r)
      for (int c = 0; c < tiles.cx; ++c) {
        // The picture may be split into tiles, each locked and filled by itself. x and y restart
        // at 0 in each tile, and c * 31 shifts the green from one tile column to the next.
        CD3DTexture* tile = m_pPicture->GetTile(c, r);
        const SIZE size = m_pPicture->GetTileSize(c, r);
        if (!tile->Lock()) continue;
        auto* bits = static_cast<std::uint8_t*>(tile->GetBits());
        for (int y = 0; y < size.cy; ++y)
          for (int x = 0; x < size.cx; ++x) {
            // Green changes with every texel, and red or blue alternates in 16 x 16 blocks. In
            // tile column 0, x = 16, y = 0 gives green 112 (0x70) in a red block: 0xFFC07000.
            const std::uint32_t v = 0xFF000000u | ((static_cast<std::uint32_t>(x * 7 + y * 13 + c * 31) & 0xFFu) << 8) |
                                    ((x / 16 + y / 16) & 1 ? 0xC00000u : 0x0000C0u);
            std::memcpy(bits + y * tile->GetPitch() + x * 4, &v, 4);
          }
        tile->Unlock();
      }
  }
  void Draw(CMotionTextureBase& m) {
    CD3DDevice* device = m_Device.Device();
    device->BeginScene();
    m.Draw();
    device->EndScene();
  }
  ITexture* Picture() { return m_pPicture.get(); }

 private:
  // Static, because it runs in the initialiser of m_Device, before any member exists.
  static platform::D3DCapsProfile Caps(bool pixelShader) {
    platform::D3DCapsProfile profile = platform::DefaultCapsProfile();
    if (!pixelShader) profile.pixel_shader_version = 0;
    return profile;
  }

  // Declared before the picture, so that the picture is destroyed while its device still exists.
  bench_support::BenchDevice m_Device;
  std::unique_ptr<CTextureMulti> m_pPicture;
};

void BackBufferCopy(benchmark::State& state) { bench_support::BackBufferCopy(state, kWidth, kHeight); }

void BM_MotionTexturePlain(benchmark::State& state) {
  MotionBench bench(true);
  CNullMotionTexture m;
  m.SetTexture(bench.Picture());
  // Centres the picture: (1280 - 800) / 2 = 240 and (720 - 600) / 2 = 60.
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
  // 128 of the 256 steps of motion time, taken outside the measured loop.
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
