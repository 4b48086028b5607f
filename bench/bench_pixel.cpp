// Software pixel engine figures on 1280 x 720 pictures. The conversion and copy
// are set against memcpy of the destination's bytes, the blends against
// pixman's OVER composite of the same pictures.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include <pixman.h>

#include "bench_fixture.h"
#include "pixel/blend_blit.h"
#include "pixel/blend_table.h"
#include "pixel/convert_rows.h"
#include "pixel/copy_blit.h"

using namespace VeskGameSDK4th::Base::Graphics;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

using bench_support::RandomBytes;

void BM_ConvertR8G8B8ToA8R8G8B8(benchmark::State& state) {
  // The rows are tightly packed: 1280 pixels of 3 bytes make a pitch of 3840, the same kWidth * 3
  // that the conversion is given below.
  auto src = RandomBytes(std::size_t(kWidth) * 3 * kHeight, 1);
  std::vector<BYTE> dst(std::size_t(kWidth) * 4 * kHeight);
  for (auto _ : state) {
    DispatchConvertRows(dst.data(), kWidth * 4, D3DFMT_A8R8G8B8, src.data(), kWidth * 3, D3DFMT_R8G8B8, kWidth,
                        kHeight);
    // Passing the pointer out and clobbering memory makes the compiler assume that the pixels are
    // read, so no pass of the loop can be dropped as a dead store.
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  // The destination's bytes are counted, 1280 * 4 * 720 = 3,686,400 a pass, not the smaller
  // 2,764,800 of the source, so the rate compares directly with the memcpy reference.
  state.SetBytesProcessed(state.iterations() * int64_t(dst.size()));
}
BENCHMARK(BM_ConvertR8G8B8ToA8R8G8B8);

void BM_CopyA8R8G8B8(benchmark::State& state) {
  auto src = RandomBytes(std::size_t(kWidth) * 4 * kHeight, 2);
  std::vector<BYTE> dst(src.size());
  // Right and bottom are exclusive, so this rectangle covers the whole picture and clips nothing.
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

// A translucent picture (every alpha from 0 to 255) over an opaque one.
struct BlendPictures {
  std::vector<BYTE> src = RandomBytes(std::size_t(kWidth) * 4 * kHeight, 4);
  std::vector<BYTE> dst = RandomBytes(std::size_t(kWidth) * 4 * kHeight, 5);
};

// The tables are filled before the timed loop, so their cost stays out of the figure. The
// destination is not restored between passes: each one blends the same source over the previous
// result, just as BlendPixman does.
void BlendOurs(benchmark::State& state, int opacity) {
  InitBlendTables();
  BlendPictures p;
  const RECT all{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    DispatchBlendBlit(p.dst.data(), p.src.data(), D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, nullptr, nullptr, false, 0,
                      kWidth * 4, kWidth * 4, 0, 0, opacity, kWidth, kHeight, kWidth, kHeight, 0, 0, all, all);
    benchmark::DoNotOptimize(p.dst.data());
    benchmark::ClobberMemory();
  }
  // An item is one pixel, 921,600 a pass. The product starts from the 64-bit iteration count, so
  // it is not computed in int.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BlendPixman(benchmark::State& state, int opacity) {
  BlendPictures p;
  // Pixman works directly on the caller's pixels and does not copy them, so p must outlive both
  // images. The stride is in bytes.
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                                 reinterpret_cast<uint32_t*>(p.src.data()), kWidth * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight,
                                                 reinterpret_cast<uint32_t*>(p.dst.data()), kWidth * 4);
  pixman_image_t* mask = nullptr;
  // At full opacity the mask stays null and pixman composites without one, so the 255 run does not
  // pay for a multiplication by a constant.
  if (opacity < 255) {
    // Pixman colours have 16 bits a channel; multiplying by 257 spreads 0..255 over the full
    // range, so 128 becomes 32896 and 255 would become 65535. Only the alpha matters in a mask
    // without component alpha.
    const pixman_color_t constant{0, 0, 0, static_cast<uint16_t>(opacity * 257)};
    mask = pixman_image_create_solid_fill(&constant);
  }
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::DoNotOptimize(p.dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  // Unreferencing frees the image objects only; the pixels still belong to the vectors in p.
  if (mask) pixman_image_unref(mask);
  pixman_image_unref(dst);
  pixman_image_unref(src);
}

void BM_BlendA8R8G8B8OverX8R8G8B8(benchmark::State& state) { BlendOurs(state, 255); }
BENCHMARK(BM_BlendA8R8G8B8OverX8R8G8B8);
void BM_BlendA8R8G8B8OverX8R8G8B8_Reference(benchmark::State& state) { BlendPixman(state, 255); }
BENCHMARK(BM_BlendA8R8G8B8OverX8R8G8B8_Reference);
void BM_BlendA8R8G8B8OverX8R8G8B8Half(benchmark::State& state) { BlendOurs(state, 128); }
BENCHMARK(BM_BlendA8R8G8B8OverX8R8G8B8Half);
void BM_BlendA8R8G8B8OverX8R8G8B8Half_Reference(benchmark::State& state) { BlendPixman(state, 128); }
BENCHMARK(BM_BlendA8R8G8B8OverX8R8G8B8Half_Reference);

}  // namespace
