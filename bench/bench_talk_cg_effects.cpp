// The effect layers of a talk scene on a 1280 x 720 software device: one
// frame (update and draw) of noise, sand, rain, spray and a drifting
// particle system with fixed seeds and 64 x 64 pictures, each against one
// copy of a 1280 x 720 back buffer.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/app_manager.h"
#include "base/file/data_path.h"
#include "base/window.h"
#include "bench_app.h"
#include "gamebase/texture_pool.h"
#include "graphics/d3d_device.h"
#include "graphics/draw_frame.h"
#include "platform/d3d8/d3d8_hooks.h"
#include "platform/win32/messages.h"
#include "talk/config_data.h"
#include "talk/cg/talk_cg_image_manager.h"
#include "talk/cg/talk_cg_image_noise.h"
#include "talk/cg/talk_cg_image_particle.h"
#include "talk/cg/talk_cg_image_rain.h"
#include "talk/cg/talk_cg_image_sand.h"

namespace {

using namespace VeskGameSDK4th::Base;
using namespace VeskGameSDK4th::Base::Graphics;
using namespace VeskGameSDK4th::GameLibrary;

// Times one update and draw of a single effect layer inside a hidden but complete game setup.
// EffectBench writes the pictures to a temporary folder, opens a window under the dummy drivers,
// registers an app, and then creates the draw frame, configuration and manager. RunFrames builds
// that setup, lets a small function create and seed the layer, and runs the timed loop over Frame.
// Setup and teardown stay outside the timing. The order of both matters, since later objects use
// the earlier ones.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A 24-bit picture with a soft pattern.
void WriteBmp(const std::string& path, int width, int height) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16. The
  // widths used here come out even without padding.
  const int row = (width * 3 + 3) & ~3;
  // The pixels start after a 14-byte file header and a 40-byte info header, 54 bytes in all.
  // Header fields not set below stay 0, which also means no compression.
  const std::uint32_t size = 54 + static_cast<std::uint32_t>(row * height);
  std::vector<std::uint8_t> b(size, 0);
  // The fields are copied bytewise because offsets such as 2 and 10 are not aligned for a 32-bit
  // write. The copy has the machine's byte order, which matches the file format on little-endian
  // machines.
  auto put32 = [&](int at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  // One colour plane and 24 bits a pixel. Both are 16-bit fields whose high byte is already 0.
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &b[54 + y * row + x * 3];
      // Blue, green, red is the file's order. The casts wrap at 256, so in the 404-wide picture x
      // = 86 gives 258 and is stored as 2. Red has 0x40 set and so is at least 64.
      p[0] = static_cast<std::uint8_t>(x * 3);
      p[1] = static_cast<std::uint8_t>(y * 5);
      p[2] = static_cast<std::uint8_t>((x ^ y) | 0x40);
    }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

class EffectBench {
 public:
  EffectBench() {
    // The drivers are chosen before the window is created, so the benchmark needs neither a
    // display nor a sound card.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::SetD3DRasterThreads(0);
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/vesk_bench_XXXXXX";
    if (mkdtemp(folder) != nullptr) m_Folder = folder;
    // Remembered so that the destructor can put the earlier game folder back for whatever runs
    // next in this process.
    m_Previous = File::GetGameFolder();
    File::SetGameFolder(m_Folder);
    for (int i = 0; i < 3; ++i) WriteBmp(m_Folder + "/parts/0_000_00" + std::to_string(i) + ".bmp", 64, 64);
    for (int i = 0; i < 5; ++i) WriteBmp(m_Folder + "/p" + std::to_string(i) + ".bmp", 64, 64);
    WriteBmp(m_Folder + "/sys/rain.bmp", 404, 32);
    WriteBmp(m_Folder + "/sys/noise2_small.bmp", 640, 360);

    CWindowInfo info;
    info.m_ClassName = "TalkCgEffectBenchmark";
    info.m_Width = kWidth;
    info.m_Height = kHeight;
    m_Window.Create(info);
    // Handles the messages queued by creating the window before the app and the draw frame come
    // into use.
    platform::PumpThreadMessages();
    // The manager is given the address of a member, so the destructor has to unregister the app
    // before that member is gone.
    CAppManager::GetInstance()->RegisterApp(&m_App);
    m_pFrame = std::make_unique<CDirect3DDrawFrame>();
    m_pFrame->Initialize();
    m_Config.Reset();
    m_Config.m_ScreenWidth = kWidth;
    m_Config.m_ScreenHeight = kHeight;
    m_Config.m_Config[1] = 1;
    m_pManager = std::make_unique<CTalkCgImageManager>(&m_Config, &m_Pool);
  }
  ~EffectBench() {
    // The reverse of the setup: the layer holds the manager's pointer, and layer and manager go
    // before the draw frame that supplies the device. The window is destroyed only after the app
    // is unregistered.
    m_pLayer.reset();
    m_pManager.reset();
    m_pFrame.reset();
    CAppManager::GetInstance()->UnregisterApp(&m_App);
    m_Window.Destroy();
    File::SetGameFolder(m_Previous);
    std::error_code ec;
    // The error-code form does not throw, which matters because an exception leaving a destructor
    // ends the program.
    std::filesystem::remove_all(m_Folder, ec);
  }

  // The layer gets the configuration and the manager, then its creation.
  template <class Layer, class Build>
  void Make(Build build) {
    // The layer stays local until build has run, and only then becomes the one that Frame uses. A
    // second Make would destroy the earlier layer at the move.
    auto layer = std::make_unique<Layer>();
    layer->SetConfig(&m_Config);
    layer->SetManager(m_pManager.get());
    build(layer.get());
    m_pLayer = std::move(layer);
  }

  void Frame() {
    CD3DDevice* device = m_pFrame->GetDevice();
    device->BeginScene();
    m_pLayer->Update();
    m_pLayer->Draw();
    device->EndScene();
  }

 private:
  std::string m_Folder;
  std::string m_Previous;
  CGameWindow m_Window;
  bench_support::BenchApp m_App{&m_Window};
  std::unique_ptr<CDirect3DDrawFrame> m_pFrame;
  CConfigData m_Config;
  VeskGameSDK4th::GameBase::CTexturePool m_Pool;
  std::unique_ptr<CTalkCgImageManager> m_pManager;
  std::unique_ptr<ITalkCgImageTaskBase> m_pLayer;
};

template <class Layer, class Build>
void RunFrames(benchmark::State& state, Build build) {
  // A new setup for each run, so no layer starts from the state another one left behind.
  EffectBench bench;
  bench.Make<Layer>(build);
  for (auto _ : state) {
    bench.Frame();
    benchmark::ClobberMemory();
  }
}

void BackBufferCopy(benchmark::State& state) {
  // The copy is 1280 * 720 * 4 = 3686400 bytes. The source is filled with a value so that its
  // pages are really in memory before timing begins.
  std::vector<std::uint32_t> a(kWidth * kHeight, 0x12345678u), b(kWidth * kHeight);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}

void BM_NoiseFrame(benchmark::State& state) {
  RunFrames<CTalkCgImageNoise>(state, [](CTalkCgImageNoise* l) {
    l->Create(kWidth, kHeight);
    // Seeded after Create here, so the timed frames start from a known generator state whatever
    // Create may have drawn from it.
    l->GetRandom().SetSeed(4357);
  });
}

void BM_SandFrame(benchmark::State& state) {
  RunFrames<CTalkCgImageSand>(state, [](CTalkCgImageSand* l) {
    // Seeded before Create, so anything Create draws at random is also the same in every run.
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
    // The names must match the p0.bmp, p1.bmp and so on that the EffectBench constructor wrote to
    // the game folder.
    for (int i = 0; i < ParticleInitializeInfo::kImageCount; ++i) info.m_ImageName[i] = "p" + std::to_string(i) + ".bmp";
    info.m_Speed = 1.0f;
    info.m_Sway = 0.5f;
    info.m_Direction = 100;
    info.m_Amount = 1000;
    // This is a static call on the particle base class, not on the layer, and it has to come
    // before Create and the updates for them to repeat exactly.
    CParticleBase::ReseedRandomForTest(4357);
    // Class 5 (kind 4), pre-run as the manager does.
    l->Create(4, info);
    // These updates run inside build, before the timed loop, so their cost is not counted and the
    // first timed frame shows a system already in motion.
    for (int i = 0; i < 1000; ++i) l->Update();
  });
}

void BM_NoiseFrame_Reference(benchmark::State& state) { BackBufferCopy(state); }
void BM_SandFrame_Reference(benchmark::State& state) { BackBufferCopy(state); }
void BM_RainFrame_Reference(benchmark::State& state) { BackBufferCopy(state); }
void BM_RainExFrame_Reference(benchmark::State& state) { BackBufferCopy(state); }
void BM_ParticleFrame_Reference(benchmark::State& state) { BackBufferCopy(state); }

}  // namespace

// Wall-clock time for effects and copies alike, since drawing may be shared among raster threads
// whose work the calling thread's CPU time would not show.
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
