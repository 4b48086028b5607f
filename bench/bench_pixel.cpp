// Software pixel engine figures on a 1280 x 720 picture; each pair's reference
// moves the same destination bytes with memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "pixel/blend_table.h"
#include "pixel/convert_rows.h"
#include "pixel/copy_blit.h"

using namespace VeskGameSDK4th::Base::Graphics;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

std::vector<BYTE> RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<BYTE> v(n);
  for (auto& b : v) b = static_cast<BYTE>(rng());
  return v;
}

void BM_ConvertR8G8B8ToA8R8G8B8(benchmark::State& state) {
  auto src = RandomBytes(std::size_t(kWidth) * 3 * kHeight, 1);
  std::vector<BYTE> dst(std::size_t(kWidth) * 4 * kHeight);
  for (auto _ : state) {
    DispatchConvertRows(dst.data(), kWidth * 4, D3DFMT_A8R8G8B8, src.data(), kWidth * 3, D3DFMT_R8G8B8, kWidth,
                        kHeight);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(dst.size()));
}
BENCHMARK(BM_ConvertR8G8B8ToA8R8G8B8);

void BM_CopyA8R8G8B8(benchmark::State& state) {
  auto src = RandomBytes(std::size_t(kWidth) * 4 * kHeight, 2);
  std::vector<BYTE> dst(src.size());
  const RECT all{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    DispatchCopyBlit(dst.data(), kWidth * 4, D3DFMT_A8R8G8B8, nullptr, 0, src.data(), kWidth * 4, D3DFMT_A8R8G8B8,
                     nullptr, 0, false, kWidth, kHeight, kWidth, kHeight, 0, 0, all, all);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(dst.size()));
}
BENCHMARK(BM_CopyA8R8G8B8);

// memcpy of the destination's bytes: the floor both figures above are set against.
void MemcpyReference(benchmark::State& state) {
  auto src = RandomBytes(std::size_t(kWidth) * 4 * kHeight, 3);
  std::vector<BYTE> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), dst.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(dst.size()));
}
void BM_ConvertR8G8B8ToA8R8G8B8_Reference(benchmark::State& state) { MemcpyReference(state); }
BENCHMARK(BM_ConvertR8G8B8ToA8R8G8B8_Reference);
void BM_CopyA8R8G8B8_Reference(benchmark::State& state) { MemcpyReference(state); }
BENCHMARK(BM_CopyA8R8G8B8_Reference);

}  // namespace
