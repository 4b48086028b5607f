// A typical 1280 x 720 frame through the software Direct3D 8 device: an
// opaque background, three alpha-blended 600 x 700 pictures, a half
// transparent 1280 x 200 window and forty 24 x 24 glyphs. The reference is a
// memcpy of one back buffer.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_fixture.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_hooks.h"

namespace {

// Scene owns a raw device and six textures and draws either a layered frame or one rotated
// background. RunScene sets the raster thread count, builds a Scene outside the timing and calls
// the chosen draw method once per iteration. Each picture lies in the top left corner of a
// power-of-two texture, so both draw paths scale their texture coordinates to the filled part.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

using bench_support::RawVertex;

// The smallest power of two not below v: 1280 gives 2048, 720 gives 1024 and 24 gives 32. Zero
// gives 1, and v must not exceed 2^31, the largest power a UINT holds.
UINT Pow2(UINT v) {
  UINT p = 1;
  while (p < v) p *= 2;
  return p;
}

// The size is that of the picture, not of the larger texture around it. Copies share the pointer
// without counting a reference; Scene releases each texture once.
struct Picture {
  IDirect3DTexture8* texture = nullptr;
  UINT width = 0, height = 0;
};

class Scene {
 public:
  Scene() {
    d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    // The device has to exist before the first Make call, which creates its texture on it.
    dev_ = bench_support::CreateRawDevice(d3d_, kWidth, kHeight);
    background_ = Make(kWidth, kHeight, D3DFMT_X8R8G8B8, 255);
    for (auto& p : pictures_) p = Make(600, 700, D3DFMT_A8R8G8B8, -1);
    window_ = Make(kWidth, 200, D3DFMT_A8R8G8B8, 200);
    glyph_ = Make(24, 24, D3DFMT_A8R8G8B8, -1);
  }
  ~Scene() {
    // Textures go first, then the device, then the Direct3D object that created it.
    for (Picture* p : {&background_, &pictures_[0], &pictures_[1], &pictures_[2], &window_, &glyph_})
      p->texture->Release();
    dev_->Release();
    d3d_->Release();
  }

  // The background turned by a few degrees and scaled up, linearly filtered:
  // what the zoom and rotate transitions draw every frame.
  void DrawRotated() {
    dev_->BeginScene();
    bench_support::SetBlendedLayerStates(dev_, true);
    // Cosine and sine of ten degrees, both times 1.2, so one rotation step also scales about the
    // screen's centre.
    const float c = 0.98481f * 1.2f, sn = 0.17365f * 1.2f, cx = kWidth / 2.0f, cy = kHeight / 2.0f;
    float u = static_cast<float>(background_.width) / Pow2(background_.width);
    float v = static_cast<float>(background_.height) / Pow2(background_.height);
    auto corner = [&](float x, float y, float tu, float tv) {
      float dx = x - cx, dy = y - cy;
      // The corner (0, 0) lands near (-42, -199), outside the back buffer, so clipping is part of
      // the timed work. The half pixel lines texel centres up with Direct3D 8's pixel centres.
      return RawVertex{cx + dx * c - dy * sn - 0.5f, cy + dx * sn + dy * c - 0.5f, 0, 1, 0xFFFFFFFF, tu, tv};
    };
    RawVertex q[4] = {corner(0, 0, 0, 0), corner(kWidth, 0, u, 0), corner(0, kHeight, 0, v),
                      corner(kWidth, kHeight, u, v)};
    dev_->SetTexture(0, background_.texture);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(RawVertex));
    // A bound texture is referenced by the device, so unbinding leaves Scene with the only
    // reference to release.
    dev_->SetTexture(0, nullptr);
    dev_->EndScene();
  }

  void DrawFrame() {
    dev_->BeginScene();
    bench_support::SetBlendedLayerStates(dev_, false);
    bench_support::SetModulatingStage(dev_, D3DTA_CURRENT);
    // Later draws blend over earlier ones, so the order is from back to front. The pictures are
    // 600 wide at steps of 300, so two of them overlap between x = 340 and x = 940.
    Draw(background_, 0, 0, 0xFFFFFFFF);
    Draw(pictures_[0], 40, 10, 0xFFFFFFFF);
    Draw(pictures_[1], 340, 10, 0xFFFFFFFF);
    Draw(pictures_[2], 640, 10, 0xFFFFFFFF);
    Draw(window_, 0, 520, 0x80FFFFFF);
    // Two rows of twenty: glyph 39 is in column 19 of row 1, at (554, 590).
    for (int i = 0; i < 40; ++i) Draw(glyph_, 60.0f + (i % 20) * 26.0f, 560.0f + (i / 20) * 30.0f, 0xFFFFFFFF);
    dev_->SetTexture(0, nullptr);
    dev_->EndScene();
  }

 private:
  // Picture in a power-of-two texture; alpha < 0 gives a varying alpha.
  Picture Make(UINT w, UINT h, D3DFORMAT format, int alpha) {
    Picture p;
    p.width = w;
    p.height = h;
    dev_->CreateTexture(Pow2(w), Pow2(h), 1, 0, format, D3DPOOL_MANAGED, &p.texture);
    D3DLOCKED_RECT lr{};
    p.texture->LockRect(0, &lr, nullptr, 0);
    // Only the picture's own w x h texels are written; the rest of the texture is left as created.
    for (UINT y = 0; y < h; ++y) {
      // Rows are stepped by the pitch the lock returns, which may be more than four bytes times
      // the width.
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch);
      for (UINT x = 0; x < w; ++x) {
        // The varying alpha changes from texel to texel, so blending meets many different values:
        // x = 10, y = 5 gives 85.
        std::uint32_t a = alpha >= 0 ? static_cast<std::uint32_t>(alpha) : (x * 7 + y * 3) & 255;
        row[x] = (a << 24) | ((x * 3) & 255) << 16 | ((y * 5) & 255) << 8 | ((x ^ y) & 255);
      }
    }
    p.texture->UnlockRect(0);
    return p;
  }

  void Draw(const Picture& p, float x, float y, DWORD color) {
    // For a 24 x 24 glyph in a 32 x 32 texture u and v are 0.75, which keeps the quad off the
    // unwritten texels.
    float u = static_cast<float>(p.width) / static_cast<float>(Pow2(p.width));
    float v = static_cast<float>(p.height) / static_cast<float>(Pow2(p.height));
    float r = x + static_cast<float>(p.width), b = y + static_cast<float>(p.height);
    // The corners run top left, top right, bottom left, bottom right, the order in which a strip
    // makes two triangles of them.
    RawVertex q[4] = {{x - 0.5f, y - 0.5f, 0, 1, color, 0, 0},
                   {r - 0.5f, y - 0.5f, 0, 1, color, u, 0},
                   {x - 0.5f, b - 0.5f, 0, 1, color, 0, v},
                   {r - 0.5f, b - 0.5f, 0, 1, color, u, v}};
    dev_->SetTexture(0, p.texture);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(RawVertex));
  }

  IDirect3D8* d3d_ = nullptr;
  IDirect3DDevice8* dev_ = nullptr;
  Picture background_, pictures_[3], window_, glyph_;
};

// The scene's draw on the given raster threads (0: the machine's own count).
void RunScene(benchmark::State& state, int threads, void (Scene::*draw)()) {
  platform::SetD3DRasterThreads(threads);
  Scene scene;
  for (auto _ : state) {
    (scene.*draw)();
    benchmark::ClobberMemory();
  }
  // The thread count outlives the scene, so it is put back for the benchmarks that follow.
  platform::SetD3DRasterThreads(0);
}
void RunFrames(benchmark::State& state, int threads) { RunScene(state, threads, &Scene::DrawFrame); }
void RunRotated(benchmark::State& state, int threads) { RunScene(state, threads, &Scene::DrawRotated); }
void BackBufferCopy(benchmark::State& state) { bench_support::BackBufferCopy(state, kWidth, kHeight); }

void BM_RotatedPicture(benchmark::State& state) { RunRotated(state, 0); }
// On one thread: the cost of the filtering itself, whatever the machine's load.
void BM_RotatedPictureOneThread(benchmark::State& state) { RunRotated(state, 1); }

void BM_FrameOneThread(benchmark::State& state) { RunFrames(state, 1); }
void BM_FrameOneThread_Reference(benchmark::State& state) { BackBufferCopy(state); }
void BM_FrameAllThreads(benchmark::State& state) { RunFrames(state, 0); }
void BM_FrameAllThreads_Reference(benchmark::State& state) { BackBufferCopy(state); }
void BM_RotatedPicture_Reference(benchmark::State& state) { BackBufferCopy(state); }
void BM_RotatedPictureOneThread_Reference(benchmark::State& state) { BackBufferCopy(state); }

}  // namespace

BENCHMARK(BM_FrameOneThread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameOneThread_Reference)->Unit(benchmark::kMicrosecond);
// Measured in real time, because the default CPU time covers the calling thread and would miss
// work done on other raster threads.
BENCHMARK(BM_FrameAllThreads)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FrameAllThreads_Reference)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RotatedPicture)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RotatedPicture_Reference)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RotatedPictureOneThread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RotatedPictureOneThread_Reference)->Unit(benchmark::kMicrosecond);
