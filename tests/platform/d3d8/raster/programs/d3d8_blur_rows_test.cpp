// A blur pass's quads over a row: the AVX2 and the 512-bit kernels give the
// bytes of the program's float steps, one pixel at a time, each quad rounded
// on its own and the sum saturated, for rows of whole groups, part groups and
// both; weights of a Gaussian, weights whose sums pass 255 (or 16 bits),
// weights that put every texel on a rounding step (the float steps decide
// there) and weights too coarse for the integer sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/d3d8/d3d8_test_support.h"
#include "platform/d3d8/raster/programs/d3d8_blur_rows.h"
#include "platform/win32/processor.h"

namespace {

namespace rs = platform::raster_simd;
using d3d8_test::Hash;

struct Kernel {
  const char* name;
  decltype(&rs::BlurPassRowAvx2) row;
};

std::vector<Kernel> AvailableKernels() {
  std::vector<Kernel> out;
  const unsigned f = platform::ProcessorFeatures();
  if (f & platform::kProcessorAVX2) out.push_back({"AVX2", rs::BlurPassRowAvx2});
  if ((f & platform::kProcessorAVX2) && (f & platform::kProcessorAVX512BW))
    out.push_back({"AVX-512", rs::BlurPassRowAvx512});
  return out;
}

// One channel of one quad as the program works it out in floats.
int FloatSteps(const std::uint32_t texels[4], const float (*weights)[4], int shift) {
  float acc = 0.0f;
  for (int s = 0; s < 4; ++s) {
    const float t = static_cast<float>((texels[s] >> shift) & 255) * (1.0f / 255.0f);
    acc = t * weights[s][shift / 8] + acc;
  }
  acc = std::min(std::max(acc, 0.0f), 1.0f);
  return static_cast<int>(acc * 255.0f + 0.5f);
}

enum class Weights { kGaussian, kBright, kOnSteps, kLarge, kCoarse };

// Quad q's weights (tap, channel).
void MakeWeights(Weights kind, int q, float out[4][4]) {
  for (int s = 0; s < 4; ++s)
    for (int c = 0; c < 4; ++c) {
      const int t = 4 * q + s - 18;  // taps around the middle of a sigma-12 kernel
      switch (kind) {
        case Weights::kGaussian:
          out[s][c] = static_cast<float>(std::exp(-t * t / 288.0) / 30.08);
          break;
        case Weights::kBright:  // sums of about 1.2, channels apart
          out[s][c] = 0.3f + 0.01f * static_cast<float>(c) - 0.002f * static_cast<float>(s);
          break;
        case Weights::kOnSteps:  // 150 times 0.53 on tap 0: the float steps round down
          out[s][c] = s == 0 ? 0.53f : 0.0f;
          break;
        case Weights::kLarge:  // sums far past 16 bits before the saturation
          out[s][c] = 40.0f * static_cast<float>(s + 1);
          break;
        case Weights::kCoarse:  // too large to scale to 16 bits with room
          out[s][c] = 40.3f * static_cast<float>(s + 1);
          break;
      }
    }
}

TEST(BlurPassRowTest, KernelsGiveEachQuadsFloatStepsSummedAndSaturated) {
  const std::vector<Kernel> kernels = AvailableKernels();
  if (kernels.empty()) GTEST_SKIP() << "no AVX2";
  const struct {
    int count, n;
    Weights weights;
    bool first_adds;
    std::uint32_t dst_or;
  } cases[] = {{19, 320, Weights::kGaussian, false, 0u},        {19, 37, Weights::kGaussian, true, 0xFF000000u},
               {3, 5, Weights::kBright, true, 0u},              {3, 300, Weights::kBright, false, 0xFF000000u},
               {2, 47, Weights::kOnSteps, true, 0u},            {1, 16, Weights::kOnSteps, false, 0u},
               {2, 29, Weights::kLarge, false, 0u},             {1, 8, Weights::kLarge, true, 0xFF000000u},
               {2, 40, Weights::kCoarse, true, 0u},
               {platform::kMaxBlurPassQuads, 33, Weights::kOnSteps, true, 0u}};
  for (const auto& c : cases) {
    const int n = c.n;
    // Each stage's row exactly n long, so a read past it shows under the
    // sanitizers. Where the weights put them on a rounding step, most texels
    // are 150 in every channel: there the integer sum, margin and all, gives
    // one more than the float steps.
    std::vector<std::vector<std::uint32_t>> rows(static_cast<std::size_t>(4 * c.count));
    for (std::size_t k = 0; k < rows.size(); ++k)
      for (int x = 0; x < n; ++x) {
        const std::uint32_t h = Hash(x + static_cast<int>(k) * 3, static_cast<int>(k) + 7);
        rows[k].push_back(c.weights == Weights::kOnSteps && h % 4 != 0 ? 0x96969696u : h);
      }
    std::vector<float> weight_store(static_cast<std::size_t>(16 * c.count));
    std::vector<platform::BlurPassTaps> taps(static_cast<std::size_t>(c.count));
    for (int q = 0; q < c.count; ++q) {
      auto* w = reinterpret_cast<float(*)[4]>(weight_store.data() + 16 * q);
      MakeWeights(c.weights, q, w);
      taps[q].weights = w;
      taps[q].add = q > 0 || c.first_adds;
      for (int s = 0; s < 4; ++s) taps[q].rows[s] = rows[static_cast<std::size_t>(4 * q + s)].data();
    }
    std::vector<std::uint32_t> before(static_cast<std::size_t>(n));
    for (int x = 0; x < n; ++x) before[x] = Hash(x, 99) & 0x7F7F7F7Fu;
    std::vector<std::uint32_t> expected(before.size());
    for (int x = 0; x < n; ++x) {
      std::uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        int sum = 0;
        for (int q = 0; q < c.count; ++q) {
          std::uint32_t texels[4];
          for (int s = 0; s < 4; ++s) texels[s] = taps[q].rows[s][x];
          const int v = FloatSteps(texels, taps[q].weights, shift);
          sum = taps[q].add ? sum + v : v;
          if (q == 0 && taps[q].add) sum += static_cast<int>(((before[x] | c.dst_or) >> shift) & 255);
        }
        out |= static_cast<std::uint32_t>(std::min(sum, 255)) << shift;
      }
      expected[x] = out | c.dst_or;
    }
    for (const Kernel& k : kernels) {
      SCOPED_TRACE(testing::Message() << k.name << ", " << c.count << " quads, " << n << " pixels, weights "
                                      << static_cast<int>(c.weights) << ", first adds " << c.first_adds);
      std::vector<std::uint32_t> dst = before;
      dst.push_back(0x12345678u);  // one past the run: left alone
      k.row(taps.data(), c.count, n, dst.data(), c.dst_or);
      EXPECT_EQ(dst.back(), 0x12345678u);
      dst.pop_back();
      for (int x = 0; x < n; ++x) ASSERT_EQ(dst[x], expected[x]) << "pixel " << x;
    }
  }
}

}  // namespace
