// The transitions drawn by the software kernels, each a draw at level 512 on
// captured 1280 x 720 pictures against a memcpy of one back buffer: the
// ordered dither and the random blocks (read-back, clear, kernel, one blended
// quad), the row streaks through the device's pixel program, and the same
// streaks through the software kernel (the path a device without ps.1.4
// takes; here reached by a pixel program that failed to assemble). The device
// records draws and makes their pixels when they are needed, so every frame
// ends by locking the back buffer, as presenting it would.
#include <benchmark/benchmark.h>

#include "transition_fixture.h"
#include "transitions/trans3d_bit.h"
#include "transitions/trans3d_zyami.h"

namespace {

using namespace transition_bench;
using namespace VeskGameSDK4th::Base::Graphics::Graphics3D;

void DrawOldAt512(benchmark::State& state, ITrans3DBase& trans) {
  TransitionFixture& f = TransitionFixture::Get();
  for (auto _ : state) {
    f.Device()->BeginScene();
    if (!trans.DrawOld(f.Device(), f.OldImage(), 512)) state.SkipWithError("not drawn");
    f.Device()->EndScene();  // the frame's pixels made, without presenting them
  }
}

void DrawBothAt512(benchmark::State& state, ITrans3DBase& trans) {
  TransitionFixture& f = TransitionFixture::Get();
  for (auto _ : state) {
    f.Device()->BeginScene();
    if (!trans.DrawBoth(f.Device(), f.OldImage(), f.NewImage(), 512)) state.SkipWithError("not drawn");
    f.Device()->EndScene();  // the frame's pixels made, without presenting them
  }
}

void BM_TransitionDither(benchmark::State& state) {
  CTrans3DBit1 dither;
  DrawOldAt512(state, dither);
}
void BM_TransitionDither_Reference(benchmark::State& state) { BackBufferReference(state); }

void BM_TransitionDitherBlocks(benchmark::State& state) {
  CTrans3DBit3 blocks;
  DrawOldAt512(state, blocks);
}
void BM_TransitionDitherBlocks_Reference(benchmark::State& state) { BackBufferReference(state); }

void BM_TransitionStreakNoise(benchmark::State& state) {
  TransitionFixture::Get();
  CTrans3DZyamiZyami1 streaks;
  DrawBothAt512(state, streaks);
}
void BM_TransitionStreakNoise_Reference(benchmark::State& state) { BackBufferReference(state); }

void BM_TransitionStreakNoiseSoftware(benchmark::State& state) {
  TransitionFixture::Get();
  platform::D3DFailNextCalls("CreatePixelShader", D3DERR_INVALIDCALL);
  CTrans3DZyamiZyami1 streaks;
  platform::D3DClearInjectedFailures();
  DrawBothAt512(state, streaks);
}
void BM_TransitionStreakNoiseSoftware_Reference(benchmark::State& state) { BackBufferReference(state); }

}  // namespace

BENCHMARK(BM_TransitionDither)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransitionDither_Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransitionDitherBlocks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransitionDitherBlocks_Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransitionStreakNoise)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransitionStreakNoise_Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransitionStreakNoiseSoftware)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransitionStreakNoiseSoftware_Reference)->Unit(benchmark::kMicrosecond);
