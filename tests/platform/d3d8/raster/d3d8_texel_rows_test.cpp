// Rows of texels drawn 1:1 onto a 32-bit target: the AVX2 and the 512-bit
// kernels give the bytes their form describes, one pixel at a time, for every
// form, for rows of whole groups, part groups and both, over groups of alpha
// 255, of alpha 0, of mixed alpha and of alpha 255 and 0 mixed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8_test_support.h"
#include "platform/d3d8/raster/d3d8_texel_rows.h"
#include "platform/win32/processor.h"

namespace {

namespace rs = platform::raster_simd;
using d3d8_test::Hash;

std::uint32_t Mul255(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

std::uint32_t Channels(std::uint32_t a, std::uint32_t b, std::uint32_t (*op)(std::uint32_t, std::uint32_t)) {
  std::uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) out |= op((a >> sh) & 255, (b >> sh) & 255) << sh;
  return out;
}

// One pixel as the form describes it; d: the target's pixel before.
std::uint32_t Model(const rs::TexelRowForm& f, std::uint32_t texel, std::uint32_t d) {
  std::uint32_t s = texel | f.texel_or;
  if (f.modulate != 0xFFFFFFFFu) s = Channels(s, f.modulate, Mul255);
  s |= f.source_or;
  if (!f.blend) return s | f.target_or;
  d |= f.target_or;
  const std::uint32_t a = s >> 24;
  std::uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    const std::uint32_t v = Mul255((s >> sh) & 255, a) + Mul255((d >> sh) & 255, 255 - a);
    out |= (v > 255 ? 255 : v) << sh;
  }
  return out | f.target_or;
}

// A row whose groups of sixteen (and so of eight) are opaque, clear, mixed
// or opaque and clear pixels mixed, in turn, from the start of the buffer.
std::uint32_t Texel(int x, int row) {
  const std::uint32_t h = Hash(x, row);
  const int kind = (x / 16 + row) % 4;
  const std::uint32_t alpha = kind == 0 ? 0xFFu : kind == 1 ? 0u : kind == 2 ? h >> 24 : (h >> 24 & 1u) * 0xFFu;
  return (alpha << 24) | (h & 0x00FFFFFFu);
}

struct Kernels {
  const char* name;
  decltype(&rs::TexelRowAvx2) row;
  decltype(&rs::TexelOverRowAvx2) over;
  decltype(&rs::TexelOver2RowAvx2) over2;
};

std::vector<Kernels> AvailableKernels() {
  std::vector<Kernels> out;
  const unsigned f = platform::ProcessorFeatures();
  if (f & platform::kProcessorAVX2)
    out.push_back({"AVX2", rs::TexelRowAvx2, rs::TexelOverRowAvx2, rs::TexelOver2RowAvx2});
  if ((f & platform::kProcessorAVX2) && (f & platform::kProcessorAVX512BW))
    out.push_back({"AVX-512", rs::TexelRowAvx512, rs::TexelOverRowAvx512, rs::TexelOver2RowAvx512});
  if ((f & platform::kProcessorAVX2) && (f & platform::kProcessorAVX512BW) && (f & platform::kProcessorAVX512VBMI))
    out.push_back({"AVX-512 VBMI", rs::TexelRowAvx512Vbmi, rs::TexelOverRowAvx512Vbmi, rs::TexelOver2RowAvx512});
  return out;
}

std::vector<rs::TexelRowForm> Forms() {
  std::vector<rs::TexelRowForm> forms;
  for (std::uint32_t texel_or : {0u, 0xFF000000u})
    for (std::uint32_t modulate : {0xFFFFFFFFu, 0x80FFFFFFu, 0x00FFFFFFu, 0xFF80C040u})
      for (std::uint32_t target_or : {0u, 0xFF000000u})
        for (bool blend : {false, true}) {
          rs::TexelRowForm f;
          f.texel_or = texel_or;
          f.modulate = modulate;
          // An opaque picture under an opaque colour is or'ed to alpha 255.
          f.source_or = texel_or != 0 && (modulate >> 24) == 255 ? 0xFF000000u : 0u;
          f.target_or = target_or;
          f.blend = blend;
          forms.push_back(f);
        }
  return forms;
}

std::string Describe(const rs::TexelRowForm& f) {
  char text[96];
  std::snprintf(text, sizeof text, "texel_or %08x modulate %08x source_or %08x target_or %08x blend %d", f.texel_or,
                f.modulate, f.source_or, f.target_or, f.blend);
  return text;
}

// Row lengths: a part group alone, whole groups of eight and sixteen, and
// whole groups with a part group after them.
constexpr int kLengths[] = {1, 7, 8, 13, 16, 23, 32, 47, 48, 61, 100};

TEST(TexelRows, KernelsGiveTheFormsBytes) {
  const std::vector<Kernels> kernels = AvailableKernels();
  if (kernels.empty()) GTEST_SKIP() << "no AVX2";
  // Guard pixels after the row show a kernel writing past its end.
  constexpr std::uint32_t kGuard = 0x5AA55AA5u;
  for (const Kernels& k : kernels)
    for (const rs::TexelRowForm& f : Forms())
      for (int n : kLengths)
        for (bool ahead : {false, true}) {
          SCOPED_TRACE(testing::Message() << k.name << ", " << Describe(f) << ", " << n << " pixels, ahead " << ahead);
          std::vector<std::uint32_t> src(static_cast<std::size_t>(n)), dst(static_cast<std::size_t>(n) + 16, kGuard);
          std::vector<std::uint32_t> next(static_cast<std::size_t>(n), 0);
          for (int x = 0; x < n; ++x) {
            src[x] = Texel(x, n);
            dst[x] = Hash(n, x) ^ 0x00800000u;
          }
          std::vector<std::uint32_t> expected(dst);
          for (int x = 0; x < n; ++x) expected[x] = Model(f, src[x], dst[x]);
          k.row(dst.data(), src.data(), n, f, ahead ? next.data() : nullptr);
          int differ = 0;
          for (std::size_t i = 0; i < dst.size(); ++i) differ += dst[i] != expected[i];
          EXPECT_EQ(differ, 0);
        }
}

TEST(TexelRows, OverRowsTakeTheTargetFromTheCopysTexels) {
  const std::vector<Kernels> kernels = AvailableKernels();
  if (kernels.empty()) GTEST_SKIP() << "no AVX2";
  constexpr std::uint32_t kGuard = 0x5AA55AA5u;
  for (const Kernels& k : kernels)
    for (const rs::TexelRowForm& f : Forms()) {
      if (!f.blend) continue;
      for (int n : kLengths)
        // The copy's or includes the target's (they draw onto one target).
        for (std::uint32_t under_or : {f.target_or, 0xFF000000u}) {
          SCOPED_TRACE(testing::Message() << k.name << ", " << Describe(f) << ", " << n << " pixels, under_or "
                                          << std::hex << under_or);
          std::vector<std::uint32_t> src(static_cast<std::size_t>(n)), under(src), next(src);
          // The target holds other bytes: only under's may be read.
          std::vector<std::uint32_t> dst(static_cast<std::size_t>(n) + 16, kGuard);
          for (int x = 0; x < n; ++x) {
            src[x] = Texel(x, n + 1);
            under[x] = Hash(x, 77 * n);
            dst[x] = 0x12345678u;
          }
          std::vector<std::uint32_t> expected(dst);
          for (int x = 0; x < n; ++x) expected[x] = Model(f, src[x], under[x] | under_or);
          k.over(dst.data(), src.data(), under.data(), n, f, under_or, next.data(), next.data());
          int differ = 0;
          for (std::size_t i = 0; i < dst.size(); ++i) differ += dst[i] != expected[i];
          EXPECT_EQ(differ, 0);
        }
    }
}

// Forms that fade only the alpha, over rows whose groups share one alpha
// (a faded picture, a window) and change it group by group, half a group
// in, or after a long stretch of alphas that vary pixel by pixel: every
// kernel gives the form's bytes, in place and over a copy.
TEST(TexelRows, FadedAlphasGiveTheFormsBytesGroupByGroup) {
  const std::vector<Kernels> kernels = AvailableKernels();
  if (kernels.empty()) GTEST_SKIP() << "no AVX2";
  constexpr std::uint32_t kGuard = 0x5AA55AA5u;
  std::vector<rs::TexelRowForm> forms;
  for (std::uint32_t modulate : {0x00FFFFFFu, 0x80FFFFFFu, 0xFEFFFFFFu})
    for (std::uint32_t texel_or : {0u, 0xFF000000u})
      for (std::uint32_t source_or : {0u, 0x01000000u, 0x00000080u}) {
        rs::TexelRowForm f;
        f.texel_or = texel_or;
        f.modulate = modulate;
        f.source_or = source_or;
        f.target_or = 0xFF000000u;
        f.blend = true;
        forms.push_back(f);
      }
  // The alpha of pixel x in each kind of row.
  auto alpha = [](int kind, int x) -> std::uint32_t {
    switch (kind) {
      case 0: return 200;                                    // one alpha throughout
      case 1: return (x / 16 * 37) & 255;                    // a new one each group
      case 2: return ((x + 8) / 16 * 91) & 255;              // a new one half a group in
      default: return x < 400 ? Hash(x, 3) >> 24 : 90;      // pixel by pixel, then one
    }
  };
  for (const Kernels& k : kernels)
    for (const rs::TexelRowForm& f : forms)
      for (int kind = 0; kind < 4; ++kind)
        for (int n : {5, 48, 61, 640}) {
          SCOPED_TRACE(testing::Message() << k.name << ", " << Describe(f) << ", kind " << kind << ", " << n
                                          << " pixels");
          std::vector<std::uint32_t> src(static_cast<std::size_t>(n)), under(src), next(src);
          std::vector<std::uint32_t> dst(static_cast<std::size_t>(n) + 16, kGuard);
          for (int x = 0; x < n; ++x) {
            src[x] = alpha(kind, x) << 24 | (Hash(x, n) & 0x00FFFFFFu);
            under[x] = Hash(x, 5 * n);
            dst[x] = Hash(n, x);
          }
          std::vector<std::uint32_t> in_place(dst);
          for (int x = 0; x < n; ++x) in_place[x] = Model(f, src[x], dst[x]);
          std::vector<std::uint32_t> row(dst);
          k.row(row.data(), src.data(), n, f, next.data());
          int differ = 0;
          for (std::size_t i = 0; i < row.size(); ++i) differ += row[i] != in_place[i];
          EXPECT_EQ(differ, 0) << "in place";
          for (std::uint32_t under_or : {0u, 0xFF000000u}) {
            row = dst;
            std::vector<std::uint32_t> expected(dst);
            for (int x = 0; x < n; ++x) expected[x] = Model(f, src[x], under[x] | under_or);
            k.over(row.data(), src.data(), under.data(), n, f, under_or, next.data(), next.data());
            differ = 0;
            for (std::size_t i = 0; i < row.size(); ++i) differ += row[i] != expected[i];
            EXPECT_EQ(differ, 0) << "over a copy, under_or " << std::hex << under_or;
          }
        }
}

// Two pictures over a copy in one pass: the bytes of the first blended over
// the copy's texels and the second blended over that, for every pair of
// blending forms and both kinds of texel row under each.
TEST(TexelRows, TwoRowsOverTheCopyGiveTheBytesOfOneAfterTheOther) {
  const std::vector<Kernels> kernels = AvailableKernels();
  if (kernels.empty()) GTEST_SKIP() << "no AVX2";
  constexpr std::uint32_t kGuard = 0x5AA55AA5u;
  std::vector<rs::TexelRowForm> forms;
  for (const rs::TexelRowForm& f : Forms())
    if (f.blend) forms.push_back(f);
  for (const Kernels& k : kernels)
    for (const rs::TexelRowForm& f : forms)
      for (const rs::TexelRowForm& g : forms)
        for (int n : kLengths) {
          const std::uint32_t under_or = f.target_or;
          SCOPED_TRACE(testing::Message() << k.name << ", under: " << Describe(f) << ", over: " << Describe(g)
                                          << ", " << n << " pixels");
          std::vector<std::uint32_t> src(static_cast<std::size_t>(n)), top(src), under(src), next(src);
          std::vector<std::uint32_t> dst(static_cast<std::size_t>(n) + 16, kGuard);
          for (int x = 0; x < n; ++x) {
            src[x] = Texel(x, n + 1);
            // Offset by a group: each kind of group of the one under lies
            // under each kind of the other.
            top[x] = Texel(x + 16 * (n % 3), n + 2) ^ 0x00404040u;
            under[x] = Hash(x, 77 * n);
            dst[x] = 0x12345678u;
          }
          std::vector<std::uint32_t> expected(dst);
          for (int x = 0; x < n; ++x) expected[x] = Model(g, top[x], Model(f, src[x], under[x] | under_or));
          k.over2(dst.data(), src.data(), top.data(), under.data(), n, f, g, under_or, next.data(), next.data(),
                  next.data());
          int differ = 0;
          for (std::size_t i = 0; i < dst.size(); ++i) differ += dst[i] != expected[i];
          EXPECT_EQ(differ, 0);
        }
}

}  // namespace
