// Software transition rasterisers on 1280 x 720 pictures, each set against
// memcpy of the destination's bytes: the dithers and the block dissolve onto
// an A8R8G8B8 texture from a display-format capture at level 512, the streaks
// between display-format pictures at the transitions' middle (768) and
// between A8R8G8B8 pictures as the motion textures draw them (1000).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench_fixture.h"
#include "pixel/blend_table.h"
#include "pixel/transitions/transition_blit.h"

using namespace VeskGameSDK4th::Base::Graphics;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

using bench_support::RandomBytes;

void RunTransition(benchmark::State& state, TransitionDispatcher dispatch, D3DFORMAT dstFormat, D3DFORMAT srcFormat,
                   int level) {
  InitBlendTables();
  auto src = RandomBytes(std::size_t(kWidth) * 4 * kHeight, 1);
  if (srcFormat == D3DFMT_A8R8G8B8)  // a picture: mostly opaque
    for (std::size_t i = 3; i < src.size(); i += 4) src[i] = 255;
  std::vector<BYTE> dst(std::size_t(kWidth) * 4 * kHeight, 0);
  const RECT all{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    dispatch(dst.data(), src.data(), dstFormat, srcFormat, nullptr, nullptr, false, 0, kWidth * 4, kWidth * 4, 0, 0,
             level, kWidth, kHeight, kWidth, kHeight, 0, 0, all, all);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(dst.size()));
}

void MemcpyReference(benchmark::State& state) {
  auto src = RandomBytes(std::size_t(kWidth) * 4 * kHeight, 3);
  std::vector<BYTE> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(dst.size()));
}

void BM_Bit1Blit(benchmark::State& s) { RunTransition(s, DispatchBit1Blit, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, 512); }
void BM_Bit2Blit(benchmark::State& s) { RunTransition(s, DispatchBit2Blit, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, 512); }
void BM_Bit3Blit(benchmark::State& s) { RunTransition(s, DispatchBit3Blit, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, 512); }
void BM_ZyamiZyami1Blit(benchmark::State& s) {
  RunTransition(s, DispatchZyamiZyami1Blit, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 768);
}
void BM_ZyamiZyami2Blit(benchmark::State& s) {
  RunTransition(s, DispatchZyamiZyami2Blit, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 768);
}
void BM_ZyamiZyami1BlitA8R8G8B8(benchmark::State& s) {
  RunTransition(s, DispatchZyamiZyami1Blit, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 1000);
}
void BM_ZyamiZyami2BlitA8R8G8B8(benchmark::State& s) {
  RunTransition(s, DispatchZyamiZyami2Blit, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 1000);
}

// Each figure is the pair's ratio in one run; the references are alike.
// Names made here: BM_Bit1Blit_Reference, BM_Bit2Blit_Reference, BM_Bit3Blit_Reference,
// BM_ZyamiZyami1Blit_Reference, BM_ZyamiZyami2Blit_Reference,
// BM_ZyamiZyami1BlitA8R8G8B8_Reference and BM_ZyamiZyami2BlitA8R8G8B8_Reference.
#define VESK_TRANSITION_BENCH(Name)                                          \
  BENCHMARK(Name);                                                          \
  void Name##_Reference(benchmark::State& state) { MemcpyReference(state); } \
  BENCHMARK(Name##_Reference);
VESK_TRANSITION_BENCH(BM_Bit1Blit)
VESK_TRANSITION_BENCH(BM_Bit2Blit)
VESK_TRANSITION_BENCH(BM_Bit3Blit)
VESK_TRANSITION_BENCH(BM_ZyamiZyami1Blit)
VESK_TRANSITION_BENCH(BM_ZyamiZyami2Blit)
VESK_TRANSITION_BENCH(BM_ZyamiZyami1BlitA8R8G8B8)
VESK_TRANSITION_BENCH(BM_ZyamiZyami2BlitA8R8G8B8)
#undef VESK_TRANSITION_BENCH

}  // namespace
