// The transition figures on a 1280 x 720 back buffer, each against a memcpy
// of one back buffer: the fade's and the fade flash's draw at level 512 on
// captured pictures (about one blended full-screen quad), a whole runner
// frame of the fade as the task container drives it, and the motion blur at
// strength 200 (three blends and the copy), and the geometric families at
// level 512 (zoom, rotate-zoom, triangle break, blinds, mosaic, wave).
#include <benchmark/benchmark.h>

#include "transition_fixture.h"
#include "transitions/motion_blur3d.h"
#include "transitions/trans3d_factory.h"
#include "transitions/trans3d_blind.h"
#include "transitions/trans3d_mosaic.h"
#include "transitions/trans3d_simple.h"
#include "transitions/trans3d_triangle.h"
#include "transitions/trans3d_wave.h"
#include "transitions/trans3d_zoom.h"
#include "transitions/transiter3d.h"

namespace {

using namespace transition_bench;
using namespace VeskGameSDK4th::Base::Graphics::Graphics3D;

void BM_TransitionFade(benchmark::State& state) {
  TransitionFixture& f = TransitionFixture::Get();
  CTrans3DFade fade;
  for (auto _ : state) {
    f.Device()->BeginScene();
    benchmark::DoNotOptimize(fade.DrawOld(f.Device(), f.OldImage(), 512));
    f.Device()->EndScene();
  }
}
void BM_TransitionFade_Reference(benchmark::State& state) { BackBufferReference(state); }

void BM_TransitionFlushFade(benchmark::State& state) {
  TransitionFixture& f = TransitionFixture::Get();
  CTrans3DFlushFade flash;
  for (auto _ : state) {
    f.Device()->BeginScene();
    benchmark::DoNotOptimize(flash.Draw(f.Device(), 512));
    f.Device()->EndScene();
  }
}
void BM_TransitionFlushFade_Reference(benchmark::State& state) { BackBufferReference(state); }

void BM_TransitionRunner(benchmark::State& state) {
  TransitionFixture& f = TransitionFixture::Get();
  CD3DDevice* device = f.Device();
  CTrans3DFactory factory;
  CTransiter3D runner;
  runner.SetFactory(&factory);
  if (!runner.Create(1)) state.SkipWithError("no transition");
  for (auto _ : state) {
    device->BeginScene();
    device->ClearTarget(0xFF000000u);
    runner.BeginRenderOld();
    device->ClearTarget(0xFF000000u);
    f.DrawOldList();
    runner.EndRenderOld();
    runner.BeginRenderNew();
    device->ClearTarget(0xFF000000u);
    f.DrawNewList();
    runner.EndRenderNew();
    benchmark::DoNotOptimize(runner.Draw(512));
    device->EndScene();
  }
  runner.ReleaseTrans();
}
void BM_TransitionRunner_Reference(benchmark::State& state) { BackBufferReference(state); }

void BM_MotionBlur(benchmark::State& state) {
  TransitionFixture& f = TransitionFixture::Get();
  CMotionBlur3D blur;
  if (!blur._Create()) state.SkipWithError("no blur texture");
  blur.SetStrength(200);
  f.Device()->BeginScene();
  blur.Draw();  // the capture-only first frame
  f.Device()->EndScene();
  for (auto _ : state) {
    f.Device()->BeginScene();
    benchmark::DoNotOptimize(blur.Draw());
    f.Device()->EndScene();
  }
  blur.Clear();
}
void BM_MotionBlur_Reference(benchmark::State& state) { BackBufferReference(state); }

// One scene holding the transition's draw at level 512, with the pictures its
// image kind asks for; the scene ends in each iteration so that every draw
// reaches the pixels inside the timed loop; on the given raster threads (0:
// the processors the process may run on), the fixture's one thread again
// afterwards.
template <class Transition>
void RunTransition(benchmark::State& state, int threads = 1) {
  TransitionFixture& f = TransitionFixture::Get();
  CD3DDevice* device = f.Device();
  platform::SetD3DRasterThreads(threads);
  Transition transition;
  for (auto _ : state) {
    device->BeginScene();
    bool drawn = false;
    switch (transition.GetKind()) {
      case kTrans3DKindOld:
        drawn = transition.DrawOld(device, f.OldImage(), 512);
        break;
      case kTrans3DKindNew:
        drawn = transition.DrawNew(device, f.NewImage(), 512);
        break;
      case kTrans3DKindBoth:
        drawn = transition.DrawBoth(device, f.OldImage(), f.NewImage(), 512);
        break;
      default:
        drawn = transition.Draw(device, 512);
        break;
    }
    device->EndScene();
    benchmark::DoNotOptimize(drawn);
  }
  platform::SetD3DRasterThreads(1);
}

void BM_TransitionZoom(benchmark::State& state) { RunTransition<CTrans3DZoom3>(state); }
void BM_TransitionZoom_Reference(benchmark::State& state) { BackBufferReference(state); }
// On the raster threads a player's machine gives it (real time).
void BM_TransitionZoomAllThreads(benchmark::State& state) { RunTransition<CTrans3DZoom3>(state, 0); }
void BM_TransitionZoomAllThreads_Reference(benchmark::State& state) { BackBufferReference(state); }
void BM_TransitionRotateZoom(benchmark::State& state) { RunTransition<CTrans3DRotateZoom3>(state); }
void BM_TransitionRotateZoom_Reference(benchmark::State& state) { BackBufferReference(state); }
void BM_TransitionTriangleBreak(benchmark::State& state) { RunTransition<CTrans3DTriangleBreak1>(state); }
void BM_TransitionTriangleBreak_Reference(benchmark::State& state) { BackBufferReference(state); }
void BM_TransitionBlind(benchmark::State& state) { RunTransition<CTrans3DBlind3>(state); }
void BM_TransitionBlind_Reference(benchmark::State& state) { BackBufferReference(state); }
void BM_TransitionMosaic(benchmark::State& state) { RunTransition<CTrans3DMosaicFade3>(state); }
void BM_TransitionMosaic_Reference(benchmark::State& state) { BackBufferReference(state); }
void BM_TransitionWave(benchmark::State& state) { RunTransition<CTrans3DWave3>(state); }
void BM_TransitionWave_Reference(benchmark::State& state) { BackBufferReference(state); }

}  // namespace

BENCHMARK(BM_TransitionFade)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransitionFade_Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransitionFlushFade)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransitionFlushFade_Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransitionRunner)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransitionRunner_Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MotionBlur)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MotionBlur_Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransitionZoom)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransitionZoom_Reference)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransitionZoomAllThreads)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransitionZoomAllThreads_Reference)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransitionRotateZoom)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransitionRotateZoom_Reference)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransitionTriangleBreak)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransitionTriangleBreak_Reference)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransitionBlind)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransitionBlind_Reference)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransitionMosaic)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransitionMosaic_Reference)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransitionWave)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransitionWave_Reference)->Unit(benchmark::kMicrosecond)->UseRealTime();
