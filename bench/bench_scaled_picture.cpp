// A full-screen 1280 x 720 picture drawn upright onto a window of another
// size, linearly filtered: what every layer costs when the game runs at
// 800 x 600 (shrunk to 0.625) or 1920 x 1080 (enlarged 1.5 times). One raster
// thread; the reference is a memcpy of one back buffer of the target's size.
#include <benchmark/benchmark.h>

#include "bench_fixture.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_hooks.h"

namespace {

constexpr UINT kPictureWidth = 1280, kPictureHeight = 720;

class ScaledPicture {
 public:
  ScaledPicture(UINT width, UINT height) : width_(width), height_(height) {
    d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    dev_ = bench_support::CreateRawDevice(d3d_, width, height);
    // The picture in a power-of-two texture, as the game's tiles hold it.
    dev_->CreateTexture(2048, 1024, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture_);
    D3DLOCKED_RECT lr{};
    texture_->LockRect(0, &lr, nullptr, 0);
    for (UINT y = 0; y < kPictureHeight; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch);
      for (UINT x = 0; x < kPictureWidth; ++x) row[x] = ((x * 3) & 255) << 16 | ((y * 5) & 255) << 8 | ((x ^ y) & 255);
    }
    texture_->UnlockRect(0);
  }
  ~ScaledPicture() {
    texture_->Release();
    dev_->Release();
    d3d_->Release();
  }

  // The picture over the whole target, as a layer modulated by its colour.
  void Draw() {
    dev_->BeginScene();
    bench_support::SetBlendedLayerStates(dev_, true);
    bench_support::SetModulatingStage(dev_, D3DTA_DIFFUSE);
    const float r = static_cast<float>(width_) - 0.5f, b = static_cast<float>(height_) - 0.5f;
    const float u = kPictureWidth / 2048.0f, v = kPictureHeight / 1024.0f;
    bench_support::RawVertex q[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 0},
                   {r, -0.5f, 0, 1, 0xFFFFFFFFu, u, 0},
                   {-0.5f, b, 0, 1, 0xFFFFFFFFu, 0, v},
                   {r, b, 0, 1, 0xFFFFFFFFu, u, v}};
    dev_->SetTexture(0, texture_);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(bench_support::RawVertex));
    dev_->SetTexture(0, nullptr);
    dev_->EndScene();
  }

 private:
  UINT width_, height_;
  IDirect3D8* d3d_ = nullptr;
  IDirect3DDevice8* dev_ = nullptr;
  IDirect3DTexture8* texture_ = nullptr;
};

void RunScaled(benchmark::State& state, UINT width, UINT height) {
  platform::SetD3DRasterThreads(1);
  {
    ScaledPicture scene(width, height);
    for (auto _ : state) {
      scene.Draw();
      benchmark::ClobberMemory();
    }
  }
  platform::SetD3DRasterThreads(0);
}

void BM_ScaledPictureTo800x600(benchmark::State& state) { RunScaled(state, 800, 600); }
void BM_ScaledPictureTo800x600_Reference(benchmark::State& state) { bench_support::BackBufferCopy(state, 800, 600); }
void BM_ScaledPictureTo1920x1080(benchmark::State& state) { RunScaled(state, 1920, 1080); }
void BM_ScaledPictureTo1920x1080_Reference(benchmark::State& state) { bench_support::BackBufferCopy(state, 1920, 1080); }

}  // namespace

BENCHMARK(BM_ScaledPictureTo800x600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaledPictureTo800x600_Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaledPictureTo1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaledPictureTo1920x1080_Reference)->Unit(benchmark::kMicrosecond);
