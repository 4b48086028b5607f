// Spans of upright pictures (v constant along the row) sampled by blending the
// two texel rows once per column: the same bytes as sampling every pixel on
// its own, in the span kernel and through whole draws.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/d3d8/d3d8_hooks.h"
#include "platform/d3d8/d3d8_test_support.h"
#include "platform/d3d8/raster/d3d8_rasterizer_internal.h"
#include "platform/d3d8/raster/d3d8_rasterizer_simd.h"
#include "platform/d3d8/raster/d3d8_texel_rows.h"
#include "platform/d3d8/reuse/d3d8_frame_reuse.h"
#include "platform/win32/processor.h"

namespace {

namespace rs = platform::raster_simd;
using d3d8_test::Hash;
using d3d8_test::TL1;

bool HasAvx2() { return (platform::ProcessorFeatures() & platform::kProcessorAVX2) != 0; }

struct Picture {
  int w, h;
  std::vector<std::uint32_t> texels;
};

Picture MakePicture(int w, int h) {
  Picture p{w, h, {}};
  // Rows of three extra texels: the pitch is not the width.
  p.texels.resize(static_cast<std::size_t>(w + 3) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w + 3; ++x) p.texels[static_cast<std::size_t>(y) * (w + 3) + x] = Hash(x, y);
  return p;
}

rs::SpanTexture SpanOf(const Picture& p, bool wrap, bool linear, bool x8) {
  rs::SpanTexture t;
  t.bits = reinterpret_cast<const BYTE*>(p.texels.data());
  t.pitch = (p.w + 3) * 4;
  t.w = p.w;
  t.h = p.h;
  t.wrap_u = t.wrap_v = wrap;
  t.wmask = p.w - 1;
  t.hmask = p.h - 1;
  t.linear = linear;
  t.alpha_or = x8 ? 0xFF000000u : 0u;
  return t;
}

// The one-pixel sampler of the texture t describes.
platform::raster::Sampler OnePixelOf(const rs::SpanTexture& t, bool x8) {
  platform::raster::Sampler one;
  one.bits = t.bits;
  one.pitch = t.pitch;
  one.w = t.w;
  one.h = t.h;
  one.format = x8 ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8;
  one.bpp = 4;
  one.wrap_u = one.wrap_v = t.wrap_u;
  one.wmask = t.wrap_u ? t.w - 1 : -1;
  one.hmask = t.wrap_u ? t.h - 1 : -1;
  one.linear = t.linear;
  one.present = true;
  return one;
}

// The span sampled pixel by pixel, and through the row form when it takes the
// span; false when it does not.
// A span's coordinates over a w x h picture: its first pixel x0 at texel
// (s0, t0), stepping (step_s, step_t) texels a pixel along the row.
rs::SpanCoords TurnedCoords(float w, float h, float s0, float t0, float step_s, float step_t, int x0) {
  rs::SpanCoords c;
  c.ub = step_s / w;
  c.vb = step_t / h;
  c.urow = s0 / w - c.ub * static_cast<float>(x0);
  c.vrow = t0 / h - c.vb * static_cast<float>(x0);
  return c;
}

// How many of the eight-pixel span sampler's pixels differ from the
// one-pixel sampler's over the span.
std::size_t DifferFromOnePixel(const rs::SpanTexture& t, bool x8, const rs::SpanCoords& c, int x0, int n) {
  const platform::raster::Sampler one = OnePixelOf(t, x8);
  std::vector<std::uint32_t> spans(static_cast<std::size_t>(n), 0x5A5A5A5Au);
  rs::SampleSpanAvx2(t, c, x0, n, spans.data());
  std::size_t differ = 0;
  for (int i = 0; i < n; ++i) {
    const float fx = static_cast<float>(x0 + i);
    differ += spans[static_cast<std::size_t>(i)] != one.Sample(c.urow + c.ub * fx, c.vrow + c.vb * fx);
  }
  return differ;
}

// The same for the 512-bit sampler, counting too a pixel either side of the
// span that its tail's store changed.
std::size_t WideDifferFromOnePixel(const rs::SpanTexture& t, bool x8, const rs::SpanCoords& c, int x0, int n) {
  const platform::raster::Sampler one = OnePixelOf(t, x8);
  std::vector<std::uint32_t> spans(static_cast<std::size_t>(n) + 2, 0x5A5A5A5Au);
  rs::SampleSpanAvx512(t, c, x0, n, spans.data() + 1);
  std::size_t differ = (spans.front() != 0x5A5A5A5Au) + (spans.back() != 0x5A5A5A5Au);
  for (int i = 0; i < n; ++i) {
    const float fx = static_cast<float>(x0 + i);
    differ += spans[static_cast<std::size_t>(i) + 1] != one.Sample(c.urow + c.ub * fx, c.vrow + c.vb * fx);
  }
  return differ;
}

// A gathered row anywhere from 8 pixels left of the target's column 10 on,
// up to 40 pixels long (mostly short), split anywhere along it.
void PlaceRow(std::mt19937& rng, rs::PairRowSpan* r) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  r->x0 = static_cast<int>(unit(rng) * 40.0f) - 8;
  r->n = 1 + static_cast<int>(unit(rng) * unit(rng) * 40.0f);
  r->split = r->x0 + static_cast<int>(unit(rng) * static_cast<float>(r->n + 1));
}

// One side of a gathered row over a w x h picture: turned any way, 0.3 to
// 3.3 texels a pixel, starting anywhere up to a few texels beside it.
void TurnSide(std::mt19937& rng, float w, float h, int side, rs::PairRowSpan* r) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float texels = 0.3f + 3.0f * unit(rng), turn = 6.2831853f * unit(rng);
  const float s0 = -4.0f + unit(rng) * (w + 8.0f), t0 = -3.0f + unit(rng) * (h + 6.0f);
  r->ub[side] = texels * std::cos(turn) / w;
  r->vb[side] = texels * std::sin(turn) / h;
  r->urow[side] = s0 / w - r->ub[side] * static_cast<float>(r->x0);
  r->vrow[side] = t0 / h - r->vb[side] * static_cast<float>(r->x0);
}

bool Compare(const rs::SpanTexture& t, const rs::SpanCoords& c, int x0, int n, std::size_t* differ) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(n), 0x5A5A5A5Au), rows(pixels);
  rs::SetRowSpanSampling(false);
  rs::SampleSpanAvx2(t, c, x0, n, pixels.data());
  rs::SetRowSpanSampling(true);
  const bool taken = rs::SampleRowSpanAvx2(t, c, x0, n, rows.data());
  std::vector<std::uint32_t> dispatched(pixels.size(), 0xA5A5A5A5u);
  rs::SampleSpanAvx2(t, c, x0, n, dispatched.data());
  *differ = 0;
  for (int i = 0; i < n; ++i) *differ += (taken && rows[i] != pixels[i]) + (dispatched[i] != pixels[i]);
  return taken;
}

TEST(SpanRows, RowFormGivesThePerPixelSpansBytes) {
  if (!HasAvx2()) GTEST_SKIP() << "no AVX2";
  const Picture pow2 = MakePicture(64, 32), odd = MakePicture(100, 60), thin = MakePicture(1, 3);
  struct Case {
    const char* name;
    const Picture* picture;
    bool wrap;
    float scale;   // texels per pixel, across
    float left;    // texel position of pixel 0
    float top;     // texel position of the row
  };
  const Case cases[] = {
      {"enlarged twice", &odd, false, 0.5f, 3.25f, 10.5f},
      {"1280 shown at 800", &odd, false, 1.6f, 0.5f, 17.8f},
      {"800 shown at 1280", &odd, false, 0.625f, 0.5f, 33.3f},
      {"shrunk to half", &pow2, false, 2.0f, 0.0f, 5.0f},
      {"shrunk near a quarter", &pow2, true, 3.9f, -7.1f, 2.7f},
      {"one to one, off by a third", &odd, false, 1.0f, 20.37f, 9.5f},
      {"one to one, rows off", &odd, false, 1.0f, 0.5f, 9.81f},
      {"on texel centres", &pow2, true, 1.0f, 0.5f, 4.5f},
      {"mirrored", &odd, false, -1.6f, 99.9f, 40.2f},
      {"mirrored, enlarged", &odd, false, -0.7f, 99.9f, 40.2f},
      {"to scale, mirrored", &pow2, true, -1.0f, 40.5f, 3.5f},
      {"enlarged, wrapped across", &pow2, true, 0.9f, -30.3f, 12.6f},
      {"past every edge", &odd, false, 1.3f, -40.0f, -3.0f},
      {"below the last row", &odd, false, 0.7f, 60.0f, 59.9f},
      {"wrapped across", &pow2, true, 1.45f, -100.3f, -0.4f},
      {"wrapped below", &pow2, true, 0.8f, 10.0f, 31.7f},
      {"one texel wide", &thin, false, 0.3f, -0.2f, 1.2f},
      // Four times the size: each pixel's weights repeat every four pixels,
      // the first of them at each quarter of a texel.
      {"enlarged four times, on a texel", &pow2, false, 0.25f, 0.5f, 6.5f},
      {"enlarged four times, a quarter on", &pow2, false, 0.25f, 2.75f, 6.2f},
      {"enlarged four times, half on", &pow2, true, 0.25f, 3.0f, 6.2f},
      {"enlarged four times, three quarters on", &pow2, false, 0.25f, 3.25f, 30.9f},
      {"enlarged four times, between quarters", &pow2, false, 0.25f, -1.375f, 0.2f},
  };
  const struct {
    int x0, n;
  } spans[] = {{0, 1}, {3, 7}, {17, 300}, {5, 700}};
  // The filtered rows of enlarged pictures with the 512-bit kernels too,
  // where the processor has them.
  std::vector<bool> wides = {false};
  if (platform::ProcessorFeatures() & platform::kProcessorAVX512BW) wides.push_back(true);
  for (const Case& c : cases)
    for (bool linear : {false, true})
      for (bool x8 : {false, true})
        for (bool wide : wides)
          for (const auto& span : spans) {
            rs::SpanTexture t = SpanOf(*c.picture, c.wrap, linear, x8);
            t.wide = wide;
            const float w = static_cast<float>(c.picture->w), h = static_cast<float>(c.picture->h);
            const rs::SpanCoords coords{c.left / w, c.scale / w, c.top / h, 0.0f, 1.0f, 0.0f, false};
            std::size_t differ = 0;
            EXPECT_TRUE(Compare(t, coords, span.x0, span.n, &differ)) << c.name;
            EXPECT_EQ(differ, 0u) << c.name << (linear ? ", LINEAR" : ", POINT") << (x8 ? ", X8" : ", A8")
                                  << (wide ? ", 512-bit" : "") << ", " << span.n << " pixels from " << span.x0;
          }
}

// A piece found stepping a quarter texel is known again on the next row of
// the same picture; a row of another scale, start or width at the same
// pixels is not taken for it.
// The 512-bit filter across reads a group's sixteen texels in one load only
// where they lie within the row: rows ending just before an unreadable page,
// their last group reading the row's last texel, are filtered without a
// fault, every pixel c0 (256 - fx) + c1 fx - 32640 in the rows' order; in
// both forms of the filter where the processor has the byte one's VBMI.
TEST(SpanRows, TexelRowsFilteredAcrossReadNothingPastTheRowsEnd) {
  if ((platform::ProcessorFeatures() & platform::kProcessorAVX512BW) == 0) GTEST_SKIP() << "no AVX-512BW";
  const long page = sysconf(_SC_PAGESIZE);
  void* map = mmap(nullptr, static_cast<std::size_t>(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  char* const end = static_cast<char*>(map) + page;
  ASSERT_EQ(mprotect(end, static_cast<std::size_t>(page), PROT_NONE), 0);
  constexpr int kOrder[8] = {0, 1, 4, 5, 2, 3, 6, 7};
  std::vector<bool> forms = {false};
  if (platform::ProcessorFeatures() & platform::kProcessorAVX512VBMI) forms.push_back(true);
  for (bool bytes : forms) {
    for (int w : {9, 16, 17, 24, 40, 100}) {
      auto* row = reinterpret_cast<std::uint32_t*>(end) - w;
      for (int x = 0; x < w; ++x) row[x] = 0x01000000u * static_cast<std::uint32_t>(x * 37 + 5) ^ 0x00C3A512u * (x + 1);
      for (int step : {256, 192, 131}) {  // 1/256 texel a pixel: to scale, then enlarged
        for (std::uint32_t alpha_or : {0u, 0xFF000000u}) {
          // The last group's nine texels end at the row's last one.
          const int groups = 1 + (w - 9) * 256 / (8 * step);
          auto at = [&](int x) { return (w - 9) * 256 + (x - 8 * (groups - 1)) * step; };
          std::vector<rs::GroupPlan> plans(static_cast<std::size_t>(groups));
          std::vector<rs::GroupColumns> columns(plans.size());
          for (int g = 0; g < groups; ++g) {
            rs::GroupPlan& p = plans[static_cast<std::size_t>(g)];
            p.lo = at(8 * g) >> 8;
            for (int k = 0; k < 8; ++k) {
              const int a = at(8 * g + k), fx = a & 255;
              p.rel[k] = static_cast<std::uint8_t>((a >> 8) - p.lo);
              p.wx[k] = static_cast<std::uint16_t>((255 - fx) | fx << 8);
            }
          }
          rs::WidenPlansAvx512(plans.data(), 0, groups - 1, w, bytes, columns.data());
          std::vector<std::int16_t> out(static_cast<std::size_t>(groups) * 32);
          const auto* texels = reinterpret_cast<const unsigned char*>(row);
          ASSERT_EQ(rs::FilterPlannedAvx512(plans.data(), columns.data(), texels, texels, 0, groups - 1, alpha_or,
                                            bytes, out.data()),
                    groups);
          int differ = 0;
          for (int g = 0; g < groups; ++g)
            for (int s = 0; s < 8; ++s)
              for (int ch = 0; ch < 4; ++ch) {
                const int a = at(8 * g + kOrder[s]), fx = a & 255;
                const int c0 = static_cast<int>(((row[a >> 8] | alpha_or) >> (8 * ch)) & 255);
                const int c1 = static_cast<int>(((row[(a >> 8) + 1] | alpha_or) >> (8 * ch)) & 255);
                differ += out[static_cast<std::size_t>(g * 32 + s * 4 + ch)] != c0 * (256 - fx) + c1 * fx - 32640;
              }
          EXPECT_EQ(differ, 0) << w << " texels, step " << step << ", alpha or " << alpha_or
                               << (bytes ? ", byte form" : "");
        }
      }
    }
  }
  munmap(map, static_cast<std::size_t>(2 * page));
}

TEST(SpanRows, QuarterStepsAreKnownOnlyForTheirOwnPositions) {
  if (!HasAvx2()) GTEST_SKIP() << "no AVX2";
  const Picture narrow = MakePicture(64, 32), wide = MakePicture(128, 32);
  struct Row {
    const char* name;
    const Picture* picture;
    float scale, left;  // as the coordinates of a 64-texel picture
  };
  const Row rows[] = {
      {"four times", &narrow, 0.25f, 0.5f},        {"again, the next row", &narrow, 0.25f, 0.5f},
      {"another scale", &narrow, 0.5f, 0.5f},      {"four times", &narrow, 0.25f, 0.5f},
      {"another start", &narrow, 0.25f, 0.75f},    {"four times", &narrow, 0.25f, 0.5f},
      {"a wider picture", &wide, 0.25f, 0.5f},
  };
  float top = 3.3f;
  for (const Row& r : rows) {
    const rs::SpanTexture t = SpanOf(*r.picture, false, true, false);
    const rs::SpanCoords coords{r.left / 64.0f, r.scale / 64.0f, top / 32.0f, 0.0f, 1.0f, 0.0f, false};
    top += 1.1f;
    std::size_t differ = 0;
    EXPECT_TRUE(Compare(t, coords, 9, 600, &differ)) << r.name;
    EXPECT_EQ(differ, 0u) << r.name;
  }
}

// The pixels found stepping a quarter texel are known again for any piece
// within them: rows of a picture drawn about four times its size as two
// triangles, each row cut where they meet, the cut moving from row to row.
// At this scale the positions step 65 where x is 273 and 664 (64 elsewhere):
// pieces either side of such a step, even where they meet, are not one run
// of quarter steps. A row of another start comes between.
TEST(SpanRows, QuarterStepsAreKnownForPiecesCutAnywhere) {
  if (!HasAvx2()) GTEST_SKIP() << "no AVX2";
  const Picture picture = MakePicture(300, 32);
  const rs::SpanTexture t = SpanOf(picture, false, true, false);
  const int cuts[] = {273, 100, 664, 400, 273, 17, 700, 500, 300, 650, 200, 800, 272, 665};
  int row = 0;
  for (const int cut : cuts) {
    const float left = row % 5 == 4 ? 0.75f : 3.3f;
    const rs::SpanCoords coords{left / 300.0f, 0.25001f / 300.0f, (1.3f + row) / 32.0f, 0.0f, 1.0f, 0.0f, false};
    for (const auto& [x0, n] : {std::pair{0, cut}, std::pair{cut, 900 - cut}}) {
      std::size_t differ = 0;
      Compare(t, coords, x0, n, &differ);
      EXPECT_EQ(differ, 0u) << "row " << row << ", " << n << " pixels from " << x0;
    }
    ++row;
  }
}

// Coordinates from anywhere, the odd ones among them: whichever form takes the
// span, the bytes are those of the per-pixel form.
TEST(SpanRows, AnyCoordinatesGiveThePerPixelSpansBytes) {
  if (!HasAvx2()) GTEST_SKIP() << "no AVX2";
  const Picture picture = MakePicture(64, 32);
  std::mt19937 rng(52);
  std::uniform_real_distribution<float> scale(-5.0f, 5.0f), place(-3.0f, 3.0f);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float odd[] = {0.0f, -0.0f, inf, -inf, nan, 1e30f, -1e-30f};
  for (int k = 0; k < 400; ++k) {
    rs::SpanCoords c{place(rng), scale(rng) / 64.0f, place(rng), 0.0f, 1.0f, 0.0f, false};
    if (k % 10 == 0) c.urow = odd[(k / 10) % 7];
    if (k % 10 == 1) c.ub = odd[(k / 10) % 7];
    if (k % 10 == 2) c.vrow = odd[(k / 10) % 7];
    const bool wrap = (k & 4) != 0, linear = (k & 8) != 0;
    std::size_t differ = 0;
    Compare(SpanOf(picture, wrap, linear, (k & 16) != 0), c, k % 37, 1 + (k * 13) % 600, &differ);
    EXPECT_EQ(differ, 0u) << "case " << k << ": urow " << c.urow << ", ub " << c.ub << ", vrow " << c.vrow
                          << (wrap ? ", wrap" : ", clamp") << (linear ? ", LINEAR" : ", POINT");
  }
}

// Turned spans straight into the span sampler, against the one-pixel sampler:
// steps small enough for the texel window (within one or three rows a group
// of eight) and steeper or shrunk ones, either way along the row; spans
// wholly inside the picture, starting right at its first texel centre (where
// the quarter-texel rounding meets 0) or a hair before it, and crossing its
// edges.
TEST(SpanRows, TurnedSpansGiveTheOnePixelSamplersBytes) {
  if (!HasAvx2()) GTEST_SKIP() << "no AVX2";
  const Picture pow2 = MakePicture(64, 32), odd = MakePicture(100, 60);
  std::mt19937 rng(86);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float kPi = 3.14159265f;
  for (int k = 0; k < 600; ++k) {
    const Picture& p = (k & 1) ? odd : pow2;
    const bool wrap = (k & 1) == 0 && (k & 2) != 0, linear = (k % 7) != 0, x8 = (k & 4) != 0;
    const float w = static_cast<float>(p.w), h = static_cast<float>(p.h);
    // Texels per pixel and the turn: mostly within the window's reach.
    const float texels = k % 5 == 0 ? 0.3f + 2.5f * unit(rng) : 0.3f + 0.9f * unit(rng);
    const float turn = (k % 3 == 0 ? 2.0f * kPi : 0.6f) * (unit(rng) - 0.5f) + (k % 4 == 0 ? kPi : 0.0f);
    float step_s = texels * std::cos(turn), step_t = texels * std::sin(turn);
    const int x0 = static_cast<int>(unit(rng) * 40.0f), n = 1 + static_cast<int>(unit(rng) * 90.0f);
    // Where pixel x0 falls, in texels.
    float s0 = 0.5f + unit(rng) * (w - 1.0f), t0 = 0.5f + unit(rng) * (h - 1.0f);
    if (k % 6 == 1) s0 = 0.5f;
    if (k % 6 == 2) t0 = std::nextafter(0.5f, 0.0f);
    if (k % 6 == 3) s0 = -3.0f + unit(rng) * (w + 6.0f);
    if (k % 8 == 4) {
      // On a grid of 1/512 texel: many pixels exactly halfway between two
      // quarter-texel steps, where the rounding goes upwards.
      auto grid = [](float v, float g) { return std::floor(v * g) / g; };
      step_s = grid(step_s, 64.0f);
      step_t = grid(step_t, 64.0f);
      s0 = grid(s0, 512.0f);
      t0 = grid(t0, 512.0f);
    }
    rs::SpanCoords c = TurnedCoords(w, h, s0, t0, step_s, step_t, x0);
    c.uc = c.vb;  // rows below step across the turn: texels fetched ahead
    c.vc = -c.ub;
    const rs::SpanTexture t = SpanOf(p, wrap, linear, x8);
    EXPECT_EQ(DifferFromOnePixel(t, x8, c, x0, n), 0u)
        << "case " << k << ": " << texels << " texels a pixel, turned " << turn << " from " << s0
        << ", " << t0 << (wrap ? ", wrap" : ", clamp") << (linear ? ", LINEAR" : ", POINT") << (x8 ? ", X8" : ", A8");
  }
}

// Turned spans over pictures large enough for their texels to be fetched
// ahead, against the one-pixel sampler: the rows' steps either way down the
// picture (the window's next rows below or above it), runs reaching its top
// and bottom rows, where the place fetched ahead lies past the texture's
// bytes, and far-away or undefined steps down the rows.
TEST(SpanRows, TurnedSpansFetchedAheadGiveTheOnePixelSamplersBytes) {
  if (!HasAvx2()) GTEST_SKIP() << "no AVX2";
  const Picture pow2 = MakePicture(256, 128), odd = MakePicture(300, 90);
  std::mt19937 rng(98);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float kPi = 3.14159265f;
  for (int k = 0; k < 240; ++k) {
    const Picture& p = (k & 1) ? odd : pow2;
    const bool wrap = (k & 1) == 0 && (k % 6) == 2, x8 = (k & 4) != 0;
    const float w = static_cast<float>(p.w), h = static_cast<float>(p.h);
    // Within the window's reach (one or three rows a group), turned either way.
    const float texels = 0.3f + 0.9f * unit(rng);
    const float turn = 0.9f * (unit(rng) - 0.5f) + (k % 4 == 3 ? kPi : 0.0f);
    const float step_s = texels * std::cos(turn), step_t = texels * std::sin(turn);
    const int x0 = static_cast<int>(unit(rng) * 30.0f), n = 9 + static_cast<int>(unit(rng) * 200.0f);
    float s0 = 0.5f + unit(rng) * (w - 1.0f), t0 = 0.5f + unit(rng) * (h - 1.0f);
    if (k % 5 == 1) t0 = 0.5f + unit(rng) * 3.0f;  // by the top row
    if (k % 5 == 2) t0 = h - 0.5f - unit(rng) * 3.0f;  // by the bottom row
    rs::SpanCoords c = TurnedCoords(w, h, s0, t0, step_s, step_t, x0);
    // The next target row a texel or two on, down or up the picture.
    const float down = (k % 3 == 0 ? -1.0f : 1.0f) * (0.5f + 1.5f * unit(rng));
    c.uc = -c.vb * down;
    c.vc = c.ub * down;
    if (k % 10 == 7) c.vc = 1.0e30f;
    if (k % 10 == 9) c.uc = std::numeric_limits<float>::quiet_NaN();
    const rs::SpanTexture t = SpanOf(p, wrap, true, x8);
    EXPECT_EQ(DifferFromOnePixel(t, x8, c, x0, n), 0u)
        << "case " << k << ": " << texels << " texels a pixel, turned " << turn << " from " << s0
        << ", " << t0 << ", rows " << c.uc << ", " << c.vc << (wrap ? ", wrap" : ", clamp") << (x8 ? ", X8" : ", A8");
  }
}

// The 512-bit span sampler against the one-pixel sampler over turned spans:
// steps within the sixteen-column window's reach (one or three rows a group)
// and past it, either way along the row, wrapped and clamped, inside the
// picture and over its edges, groups of sixteen with every length of tail,
// and a picture large enough for its texels to be fetched ahead.
TEST(SpanRows, TurnedSpansSixteenPixelsAStepGiveTheOnePixelSamplersBytes) {
  if (!HasAvx2() || (platform::ProcessorFeatures() & platform::kProcessorAVX512BW) == 0)
    GTEST_SKIP() << "no AVX-512BW";
  const Picture pow2 = MakePicture(64, 32), odd = MakePicture(100, 60), large = MakePicture(256, 256);
  const Picture narrow = MakePicture(20, 4);
  const Picture* pictures[] = {&pow2, &odd, &large, &narrow};
  std::mt19937 rng(512);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float kPi = 3.14159265f;
  for (int k = 0; k < 800; ++k) {
    const Picture& p = *pictures[k % 4];
    const bool wrap = (k % 4 == 0) && (k & 4) != 0, linear = (k % 9) != 0, x8 = (k & 8) != 0;
    const float w = static_cast<float>(p.w), h = static_cast<float>(p.h);
    // Texels per pixel: mostly within the window (under 16 columns and 4
    // rows a group), some shrunk past it; turned a little or any way.
    const float texels = k % 5 == 0 ? 0.3f + 2.5f * unit(rng) : 0.2f + 0.85f * unit(rng);
    const float turn = (k % 3 == 0 ? 2.0f * kPi : 0.5f) * (unit(rng) - 0.5f) + (k % 7 == 3 ? kPi : 0.0f);
    const float step_s = texels * std::cos(turn), step_t = texels * std::sin(turn);
    const int x0 = static_cast<int>(unit(rng) * 50.0f) - 10;
    // Every tail length, over spans of one to a few dozen groups.
    const int n = 17 + (k % 16) + 16 * static_cast<int>(unit(rng) * (k % 2 ? 3.0f : 24.0f));
    float s0 = 0.5f + unit(rng) * (w - 1.0f), t0 = 0.5f + unit(rng) * (h - 1.0f);
    if (k % 6 == 1) s0 = 0.5f;
    if (k % 6 == 2) t0 = std::nextafter(0.5f, 0.0f);
    if (k % 6 == 3) s0 = -3.0f + unit(rng) * (w + 6.0f);
    if (k % 10 == 7) t0 = 1.0e7f;  // pinned
    rs::SpanCoords c = TurnedCoords(w, h, s0, t0, step_s, step_t, x0);
    c.uc = c.vb;
    c.vc = -c.ub;
    const rs::SpanTexture t = SpanOf(p, wrap, linear, x8);
    // One pixel past each end: the tail's store must leave it.
    EXPECT_EQ(WideDifferFromOnePixel(t, x8, c, x0, n), 0u) << "case " << k << ": " << p.w << " x " << p.h << ", " << texels << " texels a pixel, turned "
                          << turn << " from " << s0 << ", " << t0 << ", " << n << " pixels"
                          << (wrap ? ", wrap" : ", clamp") << (linear ? ", LINEAR" : ", POINT") << (x8 ? ", X8" : ", A8");
  }
}

// Spans whose first or last groups run beside an edge of the picture (the
// rest inside it), wrapped and clamped, across it and along it: the groups
// beside the edge take the loop with the pins, the others the inside loop,
// each pixel still the one-pixel sampler's.
TEST(SpanRows, TurnedSpansStartingOrEndingBesideAnEdgeGiveTheOnePixelSamplersBytes) {
  if (!HasAvx2() || (platform::ProcessorFeatures() & platform::kProcessorAVX512BW) == 0)
    GTEST_SKIP() << "no AVX-512BW";
  const Picture p = MakePicture(64, 32);
  const struct {
    float s0, t0, step_s, step_t;  // texels: the first pixel's place and the steps a pixel
  } cases[] = {
      {-5.0f, 10.0f, 1.7f, 0.2f},   // in from the left edge
      {0.2f, 10.0f, 0.9f, -0.1f},   // from within the left edge's half texel
      {60.0f, 10.0f, -1.3f, 0.15f}, // out across the left edge
      {20.0f, -3.0f, 0.6f, 0.4f},   // in from the top edge
      {20.0f, 12.0f, 0.5f, -0.35f}, // out across the top edge
      {-2.0f, -1.0f, 1.1f, 0.3f},   // in from the corner
  };
  for (bool wrap : {false, true})
    for (const auto& k : cases)
      for (int n : {40, 47, 64}) {
        rs::SpanCoords c;
        const int x0 = 7;
        c.ub = k.step_s / 64.0f;
        c.vb = k.step_t / 32.0f;
        c.urow = k.s0 / 64.0f - c.ub * static_cast<float>(x0);
        c.vrow = k.t0 / 32.0f - c.vb * static_cast<float>(x0);
        c.uc = c.vb;
        c.vc = -c.ub;
        const rs::SpanTexture t = SpanOf(p, wrap, true, false);
        EXPECT_EQ(WideDifferFromOnePixel(t, false, c, x0, n), 0u) << "from " << k.s0 << ", " << k.t0 << " by " << k.step_s << ", " << k.step_t << ", "
                              << n << " pixels" << (wrap ? ", wrap" : ", clamp");
      }
}

// x f / 255 rounded, as the blend stages work it out channel by channel.
std::uint32_t Mul255(std::uint32_t x, std::uint32_t f) { return ((x * f + 128u) * 257u) >> 16; }

// The 512-bit span blend against the one-pixel sampler with the texel
// modulated and blended by its alpha channel by channel: turned spans within
// the window's reach and past it, wrapped and clamped, over the picture's
// edges, every tail of a group of sixteen (and spans of one group, left to
// the eight-pixel blend), with and without modulation, onto either target
// format. The pixels either side of the span stay.
TEST(SpanRows, TurnedSpansBlendedSixteenPixelsAStepGiveTheOnePixelSamplersBytes) {
  if (!HasAvx2() || (platform::ProcessorFeatures() & platform::kProcessorAVX512BW) == 0)
    GTEST_SKIP() << "no AVX-512BW";
  const Picture pow2 = MakePicture(64, 32), odd = MakePicture(100, 60), large = MakePicture(256, 256);
  const Picture* pictures[] = {&pow2, &odd, &large};
  std::mt19937 rng(1616);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float kPi = 3.14159265f;
  for (int k = 0; k < 600; ++k) {
    const Picture& p = *pictures[k % 3];
    const bool wrap = k % 3 == 0 && (k & 4) != 0, x8 = (k & 8) != 0, modulate = (k & 16) != 0;
    const bool linear = k % 11 != 0;
    const float w = static_cast<float>(p.w), h = static_cast<float>(p.h);
    const float texels = k % 5 == 0 ? 0.3f + 2.5f * unit(rng) : 0.2f + 0.85f * unit(rng);
    const float turn = (k % 4 == 0 ? 2.0f * kPi : 0.5f) * (unit(rng) - 0.5f) + (k % 7 == 3 ? kPi : 0.0f);
    const int x0 = static_cast<int>(unit(rng) * 50.0f) - 10;
    const int n = 1 + (k % 16) + 16 * static_cast<int>(unit(rng) * (k % 2 ? 3.0f : 12.0f));
    float s0 = 0.5f + unit(rng) * (w - 1.0f), t0 = 0.5f + unit(rng) * (h - 1.0f);
    if (k % 6 == 1) s0 = 0.5f;
    if (k % 6 == 3) s0 = -3.0f + unit(rng) * (w + 6.0f);
    if (k % 6 == 5) t0 = -2.0f + unit(rng) * (h + 4.0f);
    rs::SpanCoords c;
    c.ub = texels * std::cos(turn) / w;
    c.vb = texels * std::sin(turn) / h;
    c.urow = s0 / w - c.ub * static_cast<float>(x0);
    c.vrow = t0 / h - c.vb * static_cast<float>(x0);
    c.uc = c.vb;
    c.vc = -c.ub;
    const rs::SpanTexture t = SpanOf(p, wrap, linear, x8);
    const platform::raster::Sampler one = OnePixelOf(t, x8);
    rs::SpanBlend blend;
    blend.modulate = modulate;
    blend.mod = Hash(k, 77) | (k & 32 ? 0u : 0xFF000000u);
    blend.dst_or = (k & 64) != 0 ? 0xFF000000u : 0u;
    std::vector<std::uint32_t> target(static_cast<std::size_t>(n) + 2);
    for (std::size_t i = 0; i < target.size(); ++i) target[i] = Hash(static_cast<int>(i), k);
    const std::vector<std::uint32_t> before = target;
    ASSERT_TRUE(rs::SampleBlendSpanAvx512(t, c, x0, n, blend, target.data() + 1));
    std::size_t differ = (target.front() != before.front()) + (target.back() != before.back());
    for (int i = 0; i < n; ++i) {
      const float fx = static_cast<float>(x0 + i);
      const std::uint32_t s = one.Sample(c.urow + c.ub * fx, c.vrow + c.vb * fx);
      const std::uint32_t d = before[static_cast<std::size_t>(i) + 1] | blend.dst_or;
      std::uint32_t m = 0;
      for (int sh = 0; sh < 32; sh += 8) {
        const std::uint32_t texel = (s >> sh) & 255u;
        m |= (modulate ? Mul255(texel, (blend.mod >> sh) & 255u) : texel) << sh;
      }
      const std::uint32_t a = m >> 24;
      std::uint32_t want = 0;
      for (int sh = 0; sh < 32; sh += 8) {
        const std::uint32_t v = Mul255((m >> sh) & 255u, a) + Mul255((d >> sh) & 255u, 255u - a);
        want |= (v > 255u ? 255u : v) << sh;
      }
      differ += target[static_cast<std::size_t>(i) + 1] != (want | blend.dst_or);
    }
    EXPECT_EQ(differ, 0u) << "case " << k << ": " << p.w << " x " << p.h << ", " << texels << " texels a pixel, turned "
                          << turn << " from " << s0 << ", " << t0 << ", " << n << " pixels"
                          << (wrap ? ", wrap" : ", clamp") << (linear ? ", LINEAR" : ", POINT")
                          << (x8 ? ", X8" : ", A8") << (modulate ? ", modulated" : "")
                          << (blend.dst_or ? ", onto X8" : ", onto A8");
  }
}

// The 512-bit pass over a thin quad's gathered short rows against the AVX2
// pass: rows of one pixel to a few dozen (so that pieces of eight pair
// within a row and across rows, and a last piece stands alone), each row's
// pixels split between two triangles' coordinates or all of one, turned any
// way over the picture's edges and inside it, wrapped and clamped, with a
// constant modulation or a per-pixel diffuse colour, onto either target
// format. Every target pixel, those between the rows too, ends the same.
TEST(SpanRows, GatheredShortRowsSixteenLanesAStepGiveTheEightLanePassBytes) {
  if (!HasAvx2() || (platform::ProcessorFeatures() & platform::kProcessorAVX512BW) == 0)
    GTEST_SKIP() << "no AVX-512BW";
  const Picture pow2 = MakePicture(64, 32), odd = MakePicture(100, 20), narrow = MakePicture(20, 4);
  const Picture* pictures[] = {&pow2, &odd, &narrow};
  std::mt19937 rng(2048);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  constexpr int kPitch = 96;
  for (int k = 0; k < 300; ++k) {
    const Picture& p = *pictures[k % 3];
    const bool wrap = k % 3 == 0 && (k & 4) != 0, x8 = (k & 8) != 0, diffuse = (k & 16) != 0;
    const float w = static_cast<float>(p.w), h = static_cast<float>(p.h);
    const rs::SpanTexture t = SpanOf(p, wrap, true, x8);
    rs::SpanBlend blend;
    blend.modulate = !diffuse && (k & 32) != 0;
    blend.mod = Hash(k, 5) | 0x80000000u;
    blend.dst_or = (k & 64) != 0 ? 0xFF000000u : 0u;
    const int count = 1 + k % 23;
    std::vector<std::uint32_t> target(static_cast<std::size_t>(kPitch) * count);
    for (std::size_t i = 0; i < target.size(); ++i) target[i] = Hash(static_cast<int>(i), k + 1);
    std::vector<std::uint32_t> wide = target;
    std::vector<rs::PairRowSpan> rows(static_cast<std::size_t>(count)), rows_wide(rows.size());
    for (int y = 0; y < count; ++y) {
      rs::PairRowSpan& r = rows[static_cast<std::size_t>(y)];
      PlaceRow(rng, &r);
      for (int side = 0; side < 2; ++side) {
        TurnSide(rng, w, h, side, &r);
        for (int ch = 0; ch < 4; ++ch) {
          r.crow[side][ch] = -20.0f + 300.0f * unit(rng);
          r.cstep[side][ch] = -8.0f + 16.0f * unit(rng);
        }
      }
      r.dst = target.data() + static_cast<std::size_t>(y) * kPitch + 10 + r.x0;
      rows_wide[static_cast<std::size_t>(y)] = r;
      rows_wide[static_cast<std::size_t>(y)].dst = wide.data() + (r.dst - target.data());
    }
    rs::SampleBlendRowsAvx2(t, rows.data(), count, blend, diffuse);
    rs::SampleBlendRowsAvx512(t, rows_wide.data(), count, blend, diffuse);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < target.size(); ++i) differ += target[i] != wide[i];
    EXPECT_EQ(differ, 0u) << "case " << k << ": " << p.w << " x " << p.h << ", " << count << " rows"
                          << (wrap ? ", wrap" : ", clamp") << (x8 ? ", X8" : ", A8")
                          << (diffuse ? ", diffuse" : blend.modulate ? ", modulated" : "")
                          << (blend.dst_or ? ", onto X8" : ", onto A8");
  }
}

// A place over a clamped 64 x 32 picture: texels across (s) and down (t) at
// a row's or span's first pixel, and a pixel on.
struct EdgePlace {
  float s0, t0, ds, dt;
};

// The places both 512-bit passes are asked first, then a test's own: far
// past the pins at 4e6 texels, a 1e12 texels away, and not numbers.
std::vector<EdgePlace> FarPlacesThen(std::initializer_list<EdgePlace> own) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<EdgePlace> places = {
      {3.9e6f, 5.0f, 2.0e4f, 0.3f},      {-3.9e6f, 5.0f, -2.0e4f, 0.3f}, {5.0f, 1.0e12f, 0.5f, 1.0e10f},
      {20.0f, -1.0e12f, 1.0f, -1.0e11f}, {nan, 5.0f, 0.5f, 0.2f},        {5.0f, 3.0f, 0.4f, nan},
  };
  places.insert(places.end(), own);
  return places;
}

// Gathered short rows over a clamped picture whose places lie far past it
// (beyond the pins at 4e6 texels, out to infinity), are not numbers, or
// lie within a step of the first texel's centre, where the floor of a
// place just below it and its truncation part: the 512-bit pass gives the
// AVX2 pass's bytes there too, with and without a modulation.
TEST(SpanRows, GatheredShortRowsFarPastOrAtAClampedEdgeGiveTheEightLanePassBytes) {
  if (!HasAvx2() || (platform::ProcessorFeatures() & platform::kProcessorAVX512BW) == 0)
    GTEST_SKIP() << "no AVX-512BW";
  const Picture p = MakePicture(64, 32);
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<EdgePlace> places = FarPlacesThen({
      {inf, 5.0f, 0.0f, 0.1f},          {-inf, 5.0f, 0.0f, 0.1f},         {30.0f, inf, 0.2f, 0.0f},
      {0.4979f, 0.4979f, 3.0e-6f, 2.0e-6f}, {0.49806f, 9.0f, -4.0e-6f, 0.5f}, {9.0f, 0.49799f, 0.7f, 1.0e-6f},
      {63.49f, 31.49f, 0.003f, 0.002f}, {1.0e-30f, -1.0e-30f, 1.0e-31f, 0.0f}, {-0.004f, -0.3f, 0.0002f, 0.02f},
  });
  std::mt19937 rng(8192);
  constexpr int kPitch = 96, kCount = 6;
  int k = 0;
  for (const EdgePlace& at : places) {
    for (const bool modulate : {false, true}) {
      const rs::SpanTexture t = SpanOf(p, false, true, false);
      rs::SpanBlend blend;
      blend.modulate = modulate;
      blend.mod = Hash(k, 7) | 0x80000000u;
      std::vector<std::uint32_t> target(static_cast<std::size_t>(kPitch) * kCount);
      for (std::size_t i = 0; i < target.size(); ++i) target[i] = Hash(static_cast<int>(i), k + 11);
      std::vector<std::uint32_t> wide = target;
      std::vector<rs::PairRowSpan> rows(kCount), rows_wide(kCount);
      for (int y = 0; y < kCount; ++y) {
        rs::PairRowSpan& r = rows[static_cast<std::size_t>(y)];
        PlaceRow(rng, &r);
        for (int side = 0; side < 2; ++side) {
          // The second side a little further on, as a quad's other triangle.
          const float s0 = at.s0 + static_cast<float>(side) * at.ds, t0 = at.t0 + static_cast<float>(y) * at.dt;
          r.ub[side] = at.ds / 64.0f;
          r.vb[side] = at.dt / 32.0f;
          r.urow[side] = s0 / 64.0f - r.ub[side] * static_cast<float>(r.x0);
          r.vrow[side] = t0 / 32.0f - r.vb[side] * static_cast<float>(r.x0);
        }
        r.dst = target.data() + static_cast<std::size_t>(y) * kPitch + 10 + r.x0;
        rows_wide[static_cast<std::size_t>(y)] = r;
        rows_wide[static_cast<std::size_t>(y)].dst = wide.data() + (r.dst - target.data());
      }
      rs::SampleBlendRowsAvx2(t, rows.data(), kCount, blend, false);
      rs::SampleBlendRowsAvx512(t, rows_wide.data(), kCount, blend, false);
      std::size_t differ = 0;
      for (std::size_t i = 0; i < target.size(); ++i) differ += target[i] != wide[i];
      EXPECT_EQ(differ, 0u) << "place " << (&at - places.data()) << " (" << at.s0 << ", " << at.t0 << " + " << at.ds
                            << ", " << at.dt << " a pixel)" << (modulate ? ", modulated" : "");
      ++k;
    }
  }
}

// Turned spans over a clamped picture whose places lie far past it (beyond
// the pins, out to infinity), are not numbers, or lie within a step of the
// first texel's centre, across the window's sizes: the 512-bit sampler
// stores and blends the AVX2 sampler's bytes there too.
TEST(SpanRows, TurnedSpansFarPastOrAtAClampedEdgeGiveTheEightPixelSamplersBytes) {
  if (!HasAvx2() || (platform::ProcessorFeatures() & platform::kProcessorAVX512BW) == 0)
    GTEST_SKIP() << "no AVX-512BW";
  const Picture p = MakePicture(64, 32);
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<EdgePlace> places = FarPlacesThen({
      {inf, 5.0f, 0.5f, 0.1f},           {-inf, 5.0f, 0.5f, 0.1f},            {30.0f, inf, 0.2f, 0.1f},
      {0.4979f, 0.4979f, 3.0e-6f, 2.0e-6f}, {0.49806f, 9.0f, -4.0e-6f, 0.05f},  {9.0f, 0.49799f, 0.7f, 1.0e-6f},
      {-6.0f, -1.0f, 0.6f, 0.1f},        {70.0f, 34.0f, -0.9f, -0.15f},       {-0.004f, 30.0f, 1.9f, 0.2f},
      {60.0f, 0.2f, -1.9f, 0.05f},
  });
  int k = 0;
  // A short span takes the held loop whole, a long one only in its groups
  // beside an edge.
  for (const int kN : {53, 157}) {
    for (const EdgePlace& at : places) {
      for (const bool modulate : {false, true}) {
        const rs::SpanTexture t = SpanOf(p, false, true, false);
        const int x0 = 7 - k;
        rs::SpanCoords c;
        c.ub = at.ds / 64.0f;
        c.vb = at.dt / 32.0f;
        c.urow = at.s0 / 64.0f - c.ub * static_cast<float>(x0);
        c.vrow = at.t0 / 32.0f - c.vb * static_cast<float>(x0);
        std::vector<std::uint32_t> narrow(kN, 0x5A5A5A5Au), wide(kN, 0xA5A5A5A5u);
        rs::SampleSpanAvx2(t, c, x0, kN, narrow.data());
        rs::SampleSpanAvx512(t, c, x0, kN, wide.data());
        rs::SpanBlend blend;
        blend.modulate = modulate;
        blend.mod = Hash(k, 9) | 0x80000000u;
        std::vector<std::uint32_t> under(kN);
        for (int i = 0; i < kN; ++i) under[static_cast<std::size_t>(i)] = Hash(i, k + 13);
        std::vector<std::uint32_t> under_wide = under;
        const bool blended = rs::SampleBlendSpanAvx2(t, c, x0, kN, blend, under.data());
        const bool blended_wide = rs::SampleBlendSpanAvx512(t, c, x0, kN, blend, under_wide.data());
        std::size_t differ = 0;
        for (int i = 0; i < kN; ++i) {
          differ += narrow[static_cast<std::size_t>(i)] != wide[static_cast<std::size_t>(i)];
          differ += under[static_cast<std::size_t>(i)] != under_wide[static_cast<std::size_t>(i)];
        }
        EXPECT_EQ(blended, blended_wide) << "place " << (&at - places.data());
        EXPECT_EQ(differ, 0u) << kN << " pixels, place " << (&at - places.data()) << " (" << at.s0 << ", " << at.t0
                              << " + " << at.ds << ", " << at.dt << " a pixel)" << (modulate ? ", modulated" : "");
        ++k;
      }
    }
  }
}

// Gathered short rows under a diffuse colour that fades by its alpha alone
// (red, green and blue 255 on both sides): the pass told so multiplies only
// the texels' alpha, and gives the bytes of the full per-channel pass, with
// eight lanes and with sixteen, LINEAR and POINT, onto either format.
TEST(SpanRows, GatheredShortRowsUnderAWhiteColourGiveTheFullDiffusePassBytes) {
  if (!HasAvx2()) GTEST_SKIP() << "no AVX2";
  const bool wide = (platform::ProcessorFeatures() & platform::kProcessorAVX512BW) != 0;
  const Picture pow2 = MakePicture(64, 32), odd = MakePicture(100, 20);
  std::mt19937 rng(4096);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  constexpr int kPitch = 96;
  for (int k = 0; k < 64; ++k) {
    const Picture& p = (k & 1) != 0 ? odd : pow2;
    const bool linear = (k & 2) == 0, x8 = (k & 4) != 0;
    const float w = static_cast<float>(p.w), h = static_cast<float>(p.h);
    const rs::SpanTexture t = SpanOf(p, false, linear, x8);
    rs::SpanBlend blend;
    blend.dst_or = (k & 8) != 0 ? 0xFF000000u : 0u;
    const int count = 1 + k % 19;
    std::vector<std::uint32_t> full(static_cast<std::size_t>(kPitch) * count);
    for (std::size_t i = 0; i < full.size(); ++i) full[i] = Hash(static_cast<int>(i), k + 3);
    std::vector<std::uint32_t> white = full, white_wide = full;
    std::vector<rs::PairRowSpan> rows(static_cast<std::size_t>(count));
    for (int y = 0; y < count; ++y) {
      rs::PairRowSpan& r = rows[static_cast<std::size_t>(y)];
      PlaceRow(rng, &r);
      for (int side = 0; side < 2; ++side) {
        TurnSide(rng, w, h, side, &r);
        // Alpha anywhere, past 0 and 255 too; the rest white.
        r.crow[side][0] = -20.0f + 300.0f * unit(rng);
        r.cstep[side][0] = -8.0f + 16.0f * unit(rng);
        for (int ch = 1; ch < 4; ++ch) {
          r.crow[side][ch] = 255.0f;
          r.cstep[side][ch] = 0.0f;
        }
      }
    }
    auto draw = [&](std::vector<std::uint32_t>* target, bool only_alpha, bool sixteen) {
      std::vector<rs::PairRowSpan> at = rows;
      for (rs::PairRowSpan& r : at) r.dst = target->data() + (&r - at.data()) * kPitch + 10 + r.x0;
      (sixteen ? rs::SampleBlendRowsAvx512 : rs::SampleBlendRowsAvx2)(t, at.data(), count, blend, true, only_alpha);
    };
    draw(&full, false, false);
    draw(&white, true, false);
    if (wide) draw(&white_wide, true, true);
    std::size_t differ = 0, differ_wide = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
      differ += full[i] != white[i];
      differ_wide += wide && full[i] != white_wide[i];
    }
    EXPECT_EQ(differ, 0u) << "case " << k << ", eight lanes";
    EXPECT_EQ(differ_wide, 0u) << "case " << k << ", sixteen lanes";
  }
}

// A span under a diffuse colour fading by its alpha alone (red, green and
// blue 255, no step) multiplies only the texels' alpha, and gives the bytes
// of the full per-channel pass (taken for a step too small to move them).
TEST(SpanRows, SpansUnderAWhiteColourGiveTheFullDiffusePassBytes) {
  if (!HasAvx2()) GTEST_SKIP() << "no AVX2";
  const Picture odd = MakePicture(100, 20);
  std::mt19937 rng(512);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int k = 0; k < 32; ++k) {
    const rs::SpanTexture t = SpanOf(odd, (k & 1) != 0, (k & 2) == 0, (k & 4) != 0);
    const int n = 1 + static_cast<int>(unit(rng) * 150.0f), x0 = static_cast<int>(unit(rng) * 20.0f);
    const float texels = 0.3f + 3.0f * unit(rng), turn = 6.2831853f * unit(rng);
    rs::SpanCoords c{};
    c.ub = texels * std::cos(turn) / 100.0f;
    c.vb = texels * std::sin(turn) / 20.0f + 0.001f;
    c.urow = unit(rng) - c.ub * static_cast<float>(x0);
    c.vrow = unit(rng) - c.vb * static_cast<float>(x0);
    rs::SpanDiffuse white, full;
    white.row[0] = full.row[0] = -20.0f + 300.0f * unit(rng);
    white.step[0] = full.step[0] = -4.0f + 8.0f * unit(rng);
    for (int ch = 1; ch < 4; ++ch) {
      white.row[ch] = full.row[ch] = 255.0f;
      full.step[ch] = 1e-7f;
    }
    white.dst_or = full.dst_or = (k & 8) != 0 ? 0xFF000000u : 0u;
    std::vector<std::uint32_t> a(200), b;
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = Hash(static_cast<int>(i), k);
    b = a;
    ASSERT_TRUE(rs::SampleDiffuseBlendSpanAvx2(t, c, full, x0, n, a.data() + x0));
    ASSERT_TRUE(rs::SampleDiffuseBlendSpanAvx2(t, c, white, x0, n, b.data() + x0));
    std::size_t differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
    EXPECT_EQ(differ, 0u) << "case " << k;
  }
}

// A triangle of one colour keeps it as an A8R8G8B8 value, each channel
// rounded to the nearest byte (halves up) and held within 0 .. 255: a NaN
// or anything not above 0 gives 0. Each value is tried in every channel,
// the others holding their own markers.
TEST(TriangleSetup, OneColourRoundsEachChannelToItsByte) {
  platform::RasterState st;
  st.cull = D3DCULL_NONE;
  st.clip = RECT{0, 0, 16, 16};
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    std::uint32_t byte;
  } cases[] = {{-1.0f, 0},     {nan, 0},        {-inf, 0},    {0.0f, 0},     {0.49f, 0},   {0.5f, 1},
               {100.4f, 100},  {100.5f, 101},   {254.49f, 254}, {254.5f, 255}, {255.0f, 255}, {300.0f, 255},
               {inf, 255}};
  const std::uint32_t markers[4] = {0x11, 0x22, 0x33, 0x44};  // a r g b
  for (const auto& c : cases)
    for (int ch = 0; ch < 4; ++ch) {
      float channel[4];
      for (int k = 0; k < 4; ++k) channel[k] = k == ch ? c.value : static_cast<float>(markers[k]);
      platform::RasterVertex v[3];
      const float corner[3][2] = {{1, 1}, {12, 2}, {3, 11}};
      for (int i = 0; i < 3; ++i) {
        v[i].x = corner[i][0];
        v[i].y = corner[i][1];
        v[i].a = channel[0];
        v[i].r = channel[1];
        v[i].g = channel[2];
        v[i].b = channel[3];
      }
      platform::raster::Tri t;
      ASSERT_TRUE(platform::raster::SetupTri(st, &v[0], &v[1], &v[2], &t));
      std::uint32_t want = 0;
      for (int k = 0; k < 4; ++k) want |= (k == ch ? c.byte : markers[k]) << (24 - 8 * k);
      EXPECT_EQ(t.color, want) << "channel " << ch << " at " << c.value;
    }
}

// Under perspective (1/w unlike at the corners) a colour's planes are of
// the colour times 1/w: over the plane of 1/w, each gives back each
// corner's own colour there.
TEST(TriangleSetup, PerspectiveColourPlanesGiveTheCornersColours) {
  platform::RasterState st;
  st.cull = D3DCULL_NONE;
  st.clip = RECT{0, 0, 16, 16};
  platform::RasterVertex v[3];
  const float corner[3][2] = {{1, 1}, {12, 2}, {3, 11}}, rhw[3] = {1.0f, 0.5f, 0.125f};
  const float colour[3][4] = {{255, 10, 200, 40}, {30, 250, 0, 120}, {128, 60, 90, 255}};  // a r g b
  for (int i = 0; i < 3; ++i) {
    v[i].x = corner[i][0];
    v[i].y = corner[i][1];
    v[i].rhw = rhw[i];
    v[i].a = colour[i][0];
    v[i].r = colour[i][1];
    v[i].g = colour[i][2];
    v[i].b = colour[i][3];
  }
  platform::raster::Tri t;
  ASSERT_TRUE(platform::raster::SetupTri(st, &v[0], &v[1], &v[2], &t));
  ASSERT_TRUE(t.perspective);
  ASSERT_FALSE(t.const_color);
  auto at = [](const platform::raster::Plane& p, const float* xy) { return p.a + p.b * xy[0] + p.c * xy[1]; };
  for (int i = 0; i < 3; ++i)
    for (int ch = 0; ch < 4; ++ch)
      EXPECT_NEAR(at(t.col[ch], corner[i]) / at(t.q, corner[i]), colour[i][ch], 0.01f) << i << " " << ch;
}

// The copy form read straight from stage 0 for a diffuse colour: each of
// the colour and the alpha the texel selected, or the texel modulated by
// the diffuse or current colour or the texture factor (no argument
// modifier), else generic.
platform::raster::CopyMode StageZeroCopyForm(const platform::RasterState& st, std::uint32_t diffuse,
                                             std::uint32_t* mod) {
  using platform::raster::CopyMode;
  const platform::RasterStage& s = st.stages[0];
  auto constant = [&](DWORD arg, std::uint32_t* out) {
    if (arg & (D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) return false;
    const DWORD a = arg & D3DTA_SELECTMASK;
    if (a != D3DTA_DIFFUSE && a != D3DTA_CURRENT && a != D3DTA_TFACTOR) return false;
    *out = a == D3DTA_TFACTOR ? st.texture_factor : diffuse;
    return true;
  };
  // The part's multiplier of the texel, or false where it has none.
  auto part = [&](DWORD op, DWORD arg1, DWORD arg2, std::uint32_t* out) {
    *out = 0xFFFFFFFFu;
    if (op == D3DTOP_SELECTARG1) return arg1 == D3DTA_TEXTURE;
    if (op == D3DTOP_SELECTARG2) return arg2 == D3DTA_TEXTURE;
    if (op != D3DTOP_MODULATE) return false;
    return (arg1 == D3DTA_TEXTURE && constant(arg2, out)) || (arg2 == D3DTA_TEXTURE && constant(arg1, out));
  };
  std::uint32_t colour, alpha;
  if (!part(s.color_op, s.color_arg1, s.color_arg2, &colour) || !part(s.alpha_op, s.alpha_arg1, s.alpha_arg2, &alpha))
    return CopyMode::kGeneric;
  *mod = (colour & 0x00FFFFFFu) | (alpha & 0xFF000000u);
  return *mod == 0xFFFFFFFFu ? CopyMode::kIdentity : CopyMode::kModulate;
}

// A one-colour triangle over a texture takes its copy form (how stage 0
// modulates the texel) from the state's facts worked out once a state: the
// form stage 0 gives for its colour, over texels selected, modulated by
// the diffuse or current colour or the texture factor, with argument
// modifiers and other operations generic.
TEST(TriangleSetup, CopyFormIsTheStatesForTheColour) {
  platform::RasterState st;
  st.cull = D3DCULL_NONE;
  st.clip = RECT{0, 0, 16, 16};
  st.texture_factor = 0x5A3C7E91u;
  const std::uint32_t texel = 0;
  st.stages[0].has_texture = true;
  st.stages[0].sampler.bits = reinterpret_cast<const BYTE*>(&texel);
  st.stages[0].sampler.width = st.stages[0].sampler.height = 1;
  st.stages[0].sampler.pitch = 4;
  const struct {
    DWORD op, arg1, arg2;
  } parts[] = {{D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
               {D3DTOP_SELECTARG2, D3DTA_DIFFUSE, D3DTA_TEXTURE},
               {D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE},
               {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
               {D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE},
               {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR},
               {D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_TEXTURE},
               {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE | D3DTA_COMPLEMENT},
               {D3DTOP_MODULATE, D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE, D3DTA_TEXTURE},
               {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TEXTURE},
               {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE},
               {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE}};
  const float colours[2][4] = {{255, 255, 255, 255}, {0x80, 0xC8, 0x21, 0x07}};  // a r g b
  int seen[3] = {};
  for (const auto& colour : parts)
    for (const auto& alpha : parts)
      for (const auto& c : colours) {
        if (colour.op == D3DTOP_DISABLE) continue;  // no stage: no texel to copy
        platform::RasterStage& s0 = st.stages[0];
        s0.color_op = colour.op;
        s0.color_arg1 = colour.arg1;
        s0.color_arg2 = colour.arg2;
        s0.alpha_op = alpha.op;
        s0.alpha_arg1 = alpha.arg1;
        s0.alpha_arg2 = alpha.arg2;
        platform::RasterVertex v[3];
        const float corner[3][2] = {{1, 1}, {12, 2}, {3, 11}};
        for (int i = 0; i < 3; ++i) {
          v[i].x = corner[i][0];
          v[i].y = corner[i][1];
          v[i].a = c[0];
          v[i].r = c[1];
          v[i].g = c[2];
          v[i].b = c[3];
        }
        platform::raster::Tri t;
        ASSERT_TRUE(platform::raster::SetupTri(st, &v[0], &v[1], &v[2], &t));
        std::uint32_t mod = 0xFFFFFFFFu;
        const auto mode = StageZeroCopyForm(st, t.color, &mod);
        EXPECT_EQ(t.copy_mode, static_cast<int>(mode)) << colour.op << " " << alpha.op;
        EXPECT_EQ(t.copy_mod, mod) << colour.op << " " << alpha.op;
        ++seen[static_cast<int>(mode)];
      }
  // Every form is met: identity, modulation and generic.
  for (int m = 0; m < 3; ++m) EXPECT_GT(seen[m], 0) << m;
}

// The quad walker against the pair walker: a quad's two triangles (either
// diagonal, either winding, corners anywhere including off the clip and on
// the pixel grid, some long enough that the doubles would not hold their
// edges' numbers) give the same pieces row by row, over all rows or a band,
// in blocks of any size; it declines triangles that share no edge or have a
// flat one.
// The corners, in strip order, of a quad about (cx, cy) reaching len along
// the direction `turn` and wid across it either way.
std::array<std::array<float, 2>, 4> ThinQuadCorners(float cx, float cy, float len, float wid, float turn) {
  const float ax = std::cos(turn), ay = std::sin(turn);
  return {{{cx - ax * len - ay * wid, cy - ay * len + ax * wid},
           {cx + ax * len - ay * wid, cy + ay * len + ax * wid},
           {cx - ax * len + ay * wid, cy - ay * len - ax * wid},
           {cx + ax * len + ay * wid, cy + ay * len - ax * wid}}};
}

// How many of the rows' two pieces the quad walker, asked `block` rows at a
// time, gives otherwise than the pair walker asked row by row.
int DifferingPieces(platform::raster::QuadSpanWalker& quad, platform::raster::PairSpanWalker& pair, const RECT& clip,
                    int block) {
  using platform::raster::QuadSpanWalker;
  int differ = 0;
  for (int y0 = pair.first(); y0 <= pair.last(); y0 += block) {
    const int n = std::min(block, pair.last() - y0 + 1);
    std::int32_t lo[2][QuadSpanWalker::kBlock], hi[2][QuadSpanWalker::kBlock];
    quad.Rows(y0, n, clip, lo, hi);
    for (int i = 0; i < n; ++i) {
      bool has[2];
      std::int64_t l[2], r[2];
      pair.Next(y0 + i, clip, has, l, r);
      for (int j = 0; j < 2; ++j)
        differ += has[j] != (lo[j][i] <= hi[j][i]) || (has[j] && (l[j] != lo[j][i] || r[j] != hi[j][i]));
    }
  }
  return differ;
}

TEST(SpanRows, QuadWalkerGivesThePairWalkersPieces) {
  using platform::raster::PairSpanWalker;
  using platform::raster::QuadSpanWalker;
  using platform::raster::Tri;
  std::mt19937 rng(4242);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  platform::RasterState st;
  st.cull = D3DCULL_NONE;
  st.clip = RECT{3, 2, 60, 90};
  int walked = 0;
  for (int k = 0; k < 400; ++k) {
    // A thin turned quad: a centre, a length, a width and a turn; some on
    // whole or half pixels; some far larger than the clip.
    const float cx = -10.0f + 80.0f * unit(rng), cy = -10.0f + 110.0f * unit(rng);
    const bool huge = k % 8 == 7;
    const float len = huge ? 7.0e5f : 2.0f + 60.0f * unit(rng), wid = huge ? 6.0e5f : 0.5f + 8.0f * unit(rng);
    const float turn = k % 9 == 0 ? 0.0f : 6.2831853f * unit(rng);
    std::array<std::array<float, 2>, 4> corner = ThinQuadCorners(cx, cy, len, wid, turn);
    if (k % 5 == 1)
      for (auto& c : corner) c[0] = std::round(c[0] * 2.0f) * 0.5f, c[1] = std::round(c[1] * 2.0f) * 0.5f;
    // The fifth corner: the third moved a little, for two triangles that
    // share no edge.
    platform::RasterVertex v[5];
    for (int i = 0; i < 4; ++i) {
      v[i].x = corner[i][0];
      v[i].y = corner[i][1];
    }
    v[4].x = corner[2][0] + 0.3f;
    v[4].y = corner[2][1] + 0.2f;
    // A strip's two triangles (0 1 2, 1 3 2), or the other diagonal, or two
    // that share no edge.
    const int order[3][6] = {{0, 1, 2, 1, 3, 2}, {0, 1, 3, 0, 3, 2}, {0, 1, 2, 1, 3, 4}};
    const int* o = order[k % 3];
    Tri t[2];
    if (!platform::raster::SetupTri(st, &v[o[0]], &v[o[1]], &v[o[2]], &t[0]) ||
        !platform::raster::SetupTri(st, &v[o[3]], &v[o[4]], &v[o[5]], &t[1]))
      continue;
    const int a = k % 4 == 0 ? 20 + k % 7 : 0, b = k % 4 == 0 ? a + 11 : 1000;
    QuadSpanWalker quad;
    const bool flat = t[0].e[0].dy == 0 || t[0].e[1].dy == 0 || t[0].e[2].dy == 0 || t[1].e[0].dy == 0 ||
                      t[1].e[1].dy == 0 || t[1].e[2].dy == 0;
    const bool taken = quad.Init(t[0], t[1], a, b);
    EXPECT_EQ(taken, !flat && k % 3 != 2) << "case " << k;
    if (!taken) continue;
    ++walked;
    PairSpanWalker pair(t[0], t[1], a, b);
    ASSERT_EQ(quad.first(), pair.first()) << "case " << k;
    ASSERT_EQ(quad.last(), pair.last()) << "case " << k;
    const int differ = DifferingPieces(quad, pair, st.clip, 1 + (k * 7) % QuadSpanWalker::kBlock);
    EXPECT_EQ(differ, 0) << "case " << k << ": corners " << corner[0][0] << ", " << corner[0][1] << " ...";
  }
  EXPECT_GT(walked, 100);
}

// A quad walker set up once for all its rows, then narrowed to one band of
// them (as each raster band takes a draw), gives the pieces of the pair
// walker set up for that band, band by band down the quad: thin quads
// turned anywhere, and quads too large for the doubles.
TEST(SpanRows, QuadWalkerNarrowedToABandGivesThatBandsPieces) {
  using platform::raster::PairSpanWalker;
  using platform::raster::QuadSpanWalker;
  using platform::raster::Tri;
  std::mt19937 rng(977);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  platform::RasterState st;
  st.cull = D3DCULL_NONE;
  st.clip = RECT{3, 2, 60, 90};
  int bands = 0;
  for (int k = 0; k < 200; ++k) {
    const float cx = -10.0f + 80.0f * unit(rng), cy = -10.0f + 110.0f * unit(rng);
    const bool huge = k % 6 == 5;
    const float len = huge ? 7.0e5f : 2.0f + 60.0f * unit(rng), wid = huge ? 6.0e5f : 0.5f + 8.0f * unit(rng);
    const float turn = 0.1f + 6.0f * unit(rng);
    const std::array<std::array<float, 2>, 4> corner = ThinQuadCorners(cx, cy, len, wid, turn);
    platform::RasterVertex v[4];
    for (int i = 0; i < 4; ++i) {
      v[i].x = corner[i][0];
      v[i].y = corner[i][1];
    }
    Tri t[2];
    if (!platform::raster::SetupTri(st, &v[0], &v[1], &v[2], &t[0]) ||
        !platform::raster::SetupTri(st, &v[1], &v[3], &v[2], &t[1]))
      continue;
    QuadSpanWalker whole;
    const int top = std::min(t[0].y0, t[1].y0), bottom = std::max(t[0].y1, t[1].y1);
    if (!whole.Init(t[0], t[1], top, bottom)) continue;
    const int height = 1 + k % 23;
    int differ = 0;
    for (int a = top; a <= bottom; a += height) {
      const int b = std::min(bottom, a + height - 1);
      QuadSpanWalker quad;
      quad.Narrow(whole, a, b);
      PairSpanWalker pair(t[0], t[1], a, b);
      ASSERT_EQ(quad.first(), pair.first()) << "case " << k << " band " << a;
      ASSERT_EQ(quad.last(), pair.last()) << "case " << k << " band " << a;
      ++bands;
      differ += DifferingPieces(quad, pair, st.clip, QuadSpanWalker::kBlock);
    }
    EXPECT_EQ(differ, 0) << "case " << k << (huge ? " (huge)" : "");
  }
  EXPECT_GT(bands, 500);
}

// Upright pictures' rows share their pixels' positions, which the row form
// keeps from call to call: spans of pictures that start alike but step
// differently, spans over part of those already seen and past them, each the
// per-pixel bytes.
TEST(SpanRows, KeptPositionsFollowTheCoordinates) {
  if (!HasAvx2()) GTEST_SKIP() << "no AVX2";
  const Picture odd = MakePicture(100, 60);
  struct Step {
    float urow, ub;
    int x0, n;
  };
  const Step steps[] = {{0.01f, 0.004f, 0, 100},  {0.01f, 0.0045f, 0, 100}, {0.01f, 0.004f, 50, 150},
                        {0.01f, 0.004f, 20, 130}, {0.01f, 0.0045f, 10, 60}, {0.02f, 0.004f, 0, 100},
                        {0.01f, 0.004f, 3, 197},  {-0.0f, 0.004f, 0, 40},   {0.0f, 0.0041f, 0, 40}};
  for (bool linear : {false, true}) {
    const rs::SpanTexture t = SpanOf(odd, false, linear, false);
    for (const Step& s : steps) {
      const rs::SpanCoords c{s.urow, s.ub, 0.3f, 0.0f, 1.0f, 0.0f, false};
      std::size_t differ = 0;
      EXPECT_TRUE(Compare(t, c, s.x0, s.n, &differ));
      EXPECT_EQ(differ, 0u) << (linear ? "LINEAR" : "POINT") << " urow " << s.urow << " ub " << s.ub << " from "
                            << s.x0;
    }
  }
}

class SpanRowDraws : public d3d8_test::DeviceFixture {
 protected:
  // A w x h back buffer under the modulated, blended states the scenes start from.
  void Open(int w, int h) {
    ReleaseKept();
    Make(platform::DefaultCapsProfile(), static_cast<UINT>(w), static_cast<UINT>(h));
    d3d8_test::SetModulatedBlendStates(dev_);
    w_ = w;
    h_ = h;
  }
  void ClearTarget(DWORD color = 0xFF304050u) { dev_->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0); }
  struct Blend {
    BOOL on;
    DWORD src, dst;
  };
  void BlendState(const Blend& b) { BlendState(b.on, b.src, b.dst); }
  void BlendState(BOOL on, DWORD src, DWORD dst) {
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, on);
    dev_->SetRenderState(D3DRS_SRCBLEND, src);
    dev_->SetRenderState(D3DRS_DESTBLEND, dst);
  }
  // Stage 1 multiplies the colour by `picture` and keeps stage 0's alpha;
  // nullptr turns it off.
  void SecondStage(IDirect3DTexture8* picture) {
    dev_->SetTexture(1, picture);
    if (picture == nullptr) {
      dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
      dev_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
      return;
    }
    dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    dev_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
  }
  void TearDown() override {
    ReleaseKept();
    d3d8_test::DeviceFixture::TearDown();
  }
  // A texture the fixture releases when the test ends or the device is made anew.
  IDirect3DTexture8* Kept(IDirect3DTexture8* t) {
    kept_.push_back(t);
    return t;
  }
  void ReleaseKept() {
    for (IDirect3DTexture8* t : kept_) t->Release();
    kept_.clear();
  }
  // A picture of hashed texels.
  IDirect3DTexture8* Picture(UINT w, UINT h, D3DFORMAT f) {
    IDirect3DTexture8* t = Kept(Texture(w, h, f, D3DPOOL_MANAGED));
    Fill32(Level0(t), Hash);
    return t;
  }
  // The back buffer, kept alive by the device.
  IDirect3DSurface8* BackBuffer() {
    IDirect3DSurface8* bb = nullptr;
    dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb);
    bb->Release();
    return bb;
  }
  void States(DWORD filter, DWORD address) {
    for (DWORD s : {0u, 1u}) {
      dev_->SetTextureStageState(s, D3DTSS_MINFILTER, filter);
      dev_->SetTextureStageState(s, D3DTSS_MAGFILTER, filter);
      dev_->SetTextureStageState(s, D3DTSS_ADDRESSU, address);
      dev_->SetTextureStageState(s, D3DTSS_ADDRESSV, address);
    }
  }
  // An upright quad, its corners' colours given (equal: a constant colour).
  void Quad(float l, float t, float r, float b, float u0, float v0, float u1, float v1, DWORD top, DWORD bottom) {
    TL1 v[4] = {{l, t, 0, 1, top, u0, v0}, {r, t, 0, 1, top, u1, v0}, {l, b, 0, 1, bottom, u0, v1},
                {r, b, 0, 1, bottom, u1, v1}};
    dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TL1));
  }
  // A 128 x 20 part of a 128 x 32 streak picture turned by `degrees` about
  // (cx, cy), `scale` times as long and 0.3 times as wide, its colour going
  // from `head` to `tail` along it.
  void Streak(float degrees, float scale, float cx, float cy, DWORD head, DWORD tail) {
    const float a = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(a), sn = std::sin(a);
    auto corner = [&](float x, float y, float u, float v) {
      const float dx = (x - 64.0f) * scale, dy = (y - 10.0f) * 0.3f;
      return TL1{cx + dx * c - dy * sn, cy + dx * sn + dy * c, 0, 1, x == 0 ? head : tail, u, v};
    };
    TL1 v[4] = {corner(0, 0, 0, 0), corner(128, 0, 1, 0), corner(0, 20, 0, 20.0f / 32),
                corner(128, 20, 1, 20.0f / 32)};
    dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TL1));
  }
  // One frame of draw() over the target cleared to `clear`, under `filter`
  // and `address`, kept in `out` (read from `target` where given).
  void ClearedFrame(std::vector<std::uint32_t>& out, DWORD filter, DWORD address, const std::function<void()>& draw,
                    IDirect3DSurface8* target = nullptr, DWORD clear = 0xFF304050u) {
    States(filter, address);
    ClearedScene(draw, clear);
    KeepFrame(out, target);
  }
  // The frame of draw() over the back buffer cleared, the states as they are.
  std::vector<std::uint32_t> ClearedFrame(const std::function<void()>& draw) {
    ClearedScene(draw);
    std::vector<std::uint32_t> out;
    KeepFrame(out);
    return out;
  }
  void ClearedScene(const std::function<void()>& draw, DWORD clear = 0xFF304050u) {
    ClearTarget(clear);
    dev_->BeginScene();
    draw();
    dev_->EndScene();
  }
  // Appends the pixels of `target` (the back buffer if nullptr), row by row.
  void KeepFrame(std::vector<std::uint32_t>& out, IDirect3DSurface8* target = nullptr) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) out.push_back(target != nullptr ? Pixel32(target, x, y) : BackPixel(x, y));
  }
  // The frame scene() gives after change() alters its picture's texels,
  // through the span rows and through the one-pixel sampler (AVX2 off), on
  // one raster thread, every frame drawn in full: how many pixels differ.
  // The scene is drawn once before the change, so that anything kept from
  // that frame would show.
  template <class Scene, class Change>
  std::size_t DifferAfterChange(Scene scene, Change change) {
    const FullFrames full;
    const unsigned features = platform::ProcessorFeatures();
    scene();
    change();
    const std::vector<std::uint32_t> spans = scene();
    platform::ForceProcessorFeatures(features & ~platform::kProcessorAVX2);
    const std::vector<std::uint32_t> pixels = scene();
    platform::ForceProcessorFeatures(features);
    return d3d8_test::Differ(spans, pixels);
  }
  // Every frame drawn in full rather than taken from the last one, on one
  // raster thread, while it lives.
  struct FullFrames {
    FullFrames() {
      platform::SetD3DFrameReuse(false);
      platform::SetD3DRasterThreads(1);
    }
    ~FullFrames() {
      platform::SetD3DRasterThreads(0);
      platform::SetD3DFrameReuse(true);
    }
    FullFrames(const FullFrames&) = delete;
    FullFrames& operator=(const FullFrames&) = delete;
  };
  // The scene's frames through the span rows, on each of the raster thread
  // counts given, with the AVX2 kernels and (where the processor has them)
  // the 512-bit ones, against the one-pixel sampler's (AVX2 off, one
  // thread), every frame drawn in full rather than taken from the last one.
  // scene(out) keeps its frames in out; stage 0's picture is taken away
  // after each run.
  template <class Scene>
  void ExpectTheOnePixelSamplersBytes(Scene scene, std::initializer_list<int> thread_counts) {
    auto frames = [&] {
      std::vector<std::uint32_t> out;
      scene(out);
      dev_->SetTexture(0, nullptr);
      return out;
    };
    const FullFrames full;
    const unsigned features = platform::ProcessorFeatures();
    platform::ForceProcessorFeatures(features & ~platform::kProcessorAVX2);
    const std::vector<std::uint32_t> pixels = frames();
    std::vector<unsigned> kernels = {features & ~platform::kProcessorAVX512BW};
    if (features & platform::kProcessorAVX512VBMI) kernels.push_back(features & ~platform::kProcessorAVX512VBMI);
    if (features & platform::kProcessorAVX512BW) kernels.push_back(features);
    for (unsigned kernel : kernels) {
      platform::ForceProcessorFeatures(kernel);
      for (int threads : thread_counts) {
        platform::SetD3DRasterThreads(threads);
        EXPECT_EQ(d3d8_test::Differ(frames(), pixels), 0u) << threads << " threads"
                              << (kernel == features                                     ? ""
                                  : (kernel & platform::kProcessorAVX512BW) != 0 ? ", VBMI off"
                                                                                 : ", 512-bit rows off");
      }
    }
    platform::ForceProcessorFeatures(features);
  }

  int w_ = 0, h_ = 0;
  std::vector<IDirect3DTexture8*> kept_;
};

// Pictures scaled, shifted and mirrored as the game draws its layers on a
// smaller or larger window: a modulated picture, one under a colour that
// changes down the quad, and two stages reading the same picture.
TEST_F(SpanRowDraws, UprightPicturesGiveThePerPixelSpansBytes) {
  if (!HasAvx2()) GTEST_SKIP() << "no AVX2";
  Open(320, 200);
  IDirect3DTexture8* a8 = Picture(128, 64, D3DFMT_A8R8G8B8);
  IDirect3DTexture8* x8 = Picture(200, 120, D3DFMT_X8R8G8B8);
  auto scene = [&] {
    std::vector<std::uint32_t> out;
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR})
      for (DWORD address : {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP}) {
        ClearedFrame(out, filter, address, [&] {
          dev_->SetTexture(0, x8);
          // 200 x 120 shown at 0.625, and at 1.6 (partly off the target).
          Quad(-0.5f, -0.5f, 124.5f, 74.5f, 0, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu);
          Quad(130.3f, 60.7f, 450.3f, 252.7f, 0, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu);
          dev_->SetTexture(0, a8);
          // One to one off by a part of a texel; mirrored and faded; a colour
          // that changes down the quad.
          Quad(10.2f, 80.6f, 138.2f, 144.6f, 0, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu);
          Quad(300.0f, 5.0f, 150.0f, 85.0f, -0.3f, 0.2f, 1.4f, 1.1f, 0xC0FF8040u, 0xC0FF8040u);
          Quad(20.0f, 150.0f, 260.0f, 198.0f, 0, 0, 2.0f, 0.5f, 0xFFFFFFFFu, 0x40208040u);
          // Two stages on the same picture: its alpha over its own colour.
          SecondStage(a8);
          Quad(200.5f, 100.5f, 310.5f, 190.5f, 0.1f, 0.1f, 0.9f, 0.7f, 0xE0FFFFFFu, 0xE0FFFFFFu);
          SecondStage(nullptr);
        });
      }
    dev_->SetTexture(0, nullptr);
    return out;
  };
  rs::SetRowSpanSampling(false);
  platform::SetD3DRasterThreads(1);
  const std::vector<std::uint32_t> pixels = scene();
  rs::SetRowSpanSampling(true);
  for (int threads : {1, 8}) {
    platform::SetD3DRasterThreads(threads);
    EXPECT_EQ(d3d8_test::Differ(scene(), pixels), 0u) << threads << " threads";
  }
}

// Pictures turned and scaled, as the zoom and rotate transitions and the
// title's discs draw them: the span sampler (eight pixels at a time, texels
// fetched ahead) gives the bytes of the one-pixel sampler the device uses
// without AVX2, on one raster thread and on eight.
TEST_F(SpanRowDraws, TurnedPicturesGiveTheOnePixelSamplersBytes) {
  if (!HasAvx2()) GTEST_SKIP() << "no AVX2";
  Open(320, 200);
  IDirect3DTexture8* a8 = Picture(128, 64, D3DFMT_A8R8G8B8);
  IDirect3DTexture8* x8 = Picture(256, 128, D3DFMT_X8R8G8B8);
  struct Turn {
    float degrees, scale;  // texels per pixel: 1 / scale
    float cx, cy;          // the picture's centre on the target
  };
  const Turn turns[] = {{10.0f, 1.2f, 160.0f, 100.0f}, {-33.0f, 0.6f, 140.0f, 90.0f}, {90.0f, 2.5f, 170.0f, 110.0f},
                        {200.0f, 1.0f, 150.5f, 99.5f}, {0.7f, 0.625f, 160.0f, 100.0f}};
  auto quad = [&](const Turn& turn, float w, float h, float u0, float v0, float u1, float v1, DWORD color) {
    const float a = turn.degrees * 3.14159265f / 180.0f;
    const float c = std::cos(a) * turn.scale, sn = std::sin(a) * turn.scale;
    auto corner = [&](float x, float y, float u, float v) {
      const float dx = x - w / 2, dy = y - h / 2;
      return TL1{turn.cx + dx * c - dy * sn, turn.cy + dx * sn + dy * c, 0, 1, color, u, v};
    };
    TL1 v[4] = {corner(0, 0, u0, v0), corner(w, 0, u1, v0), corner(0, h, u0, v1), corner(w, h, u1, v1)};
    dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TL1));
  };
  auto scene = [&](std::vector<std::uint32_t>& out) {
    for (const Turn& turn : turns)
      for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR})
        for (DWORD address : {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP}) {
          ClearedFrame(out, filter, address, [&] {
            // An opaque picture over the whole target, its coordinates past
            // the edges; a translucent one under a colour.
            dev_->SetTexture(0, x8);
            quad(turn, 360.0f, 240.0f, -0.2f, -0.1f, 1.3f, 1.15f, 0xFFFFFFFFu);
            dev_->SetTexture(0, a8);
            quad(turn, 128.0f, 64.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0xC0FF8040u);
          });
        }
  };
  ExpectTheOnePixelSamplersBytes(scene, {1, 8});
}

// Pictures without alpha (or with alpha 255 everywhere), scaled or turned,
// whose sampled texels a copying state writes straight into the target's
// rows: every other blend still blends them with what lies below, as the
// one-pixel sampler's draws do.
TEST_F(SpanRowDraws, PicturesWithoutAlphaBlendAsTheirStateSays) {
  if (!HasAvx2()) GTEST_SKIP() << "no AVX2";
  Open(320, 200);
  IDirect3DTexture8* a8 = Picture(128, 64, D3DFMT_A8R8G8B8);
  IDirect3DTexture8* x8 = Picture(200, 120, D3DFMT_X8R8G8B8);
  // Alpha 255 everywhere: the device finds it out from the picture's second draw on.
  IDirect3DTexture8* solid = Kept(Texture(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
  Fill32(Level0(solid), [](int x, int y) { return Hash(x, y) | 0xFF000000u; });
  const Blend blends[] = {{FALSE, D3DBLEND_ONE, D3DBLEND_ZERO},
                          {TRUE, D3DBLEND_ONE, D3DBLEND_ZERO},
                          {TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                          {TRUE, D3DBLEND_ONE, D3DBLEND_ONE},
                          {TRUE, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
                          {TRUE, D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCCOLOR}};
  auto scene = [&](std::vector<std::uint32_t>& out) {
    for (const Blend& b : blends)
      for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        ClearedFrame(out, filter, D3DTADDRESS_CLAMP, [&] {
          // What lies below: a picture with alpha over the whole target.
          BlendState(TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
          dev_->SetTexture(0, a8);
          Quad(-0.5f, -0.5f, 319.5f, 199.5f, 0, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu);
          BlendState(b);
          dev_->SetTexture(0, x8);
          // Enlarged upright, and turned by ten degrees at 1.2.
          Quad(10.3f, 5.7f, 170.3f, 101.7f, 0.1f, 0.1f, 0.9f, 0.9f, 0xFFFFFFFFu, 0xFFFFFFFFu);
          const float c = 0.98481f * 1.2f, sn = 0.17365f * 1.2f;
          auto corner = [&](float x, float y, float u, float v) {
            const float dx = x - 50.0f, dy = y - 30.0f;
            return TL1{230.0f + dx * c - dy * sn, 130.0f + dx * sn + dy * c, 0, 1, 0xFFFFFFFFu, u, v};
          };
          TL1 turned[4] = {corner(0, 0, 0, 0), corner(100, 0, 1, 0), corner(0, 60, 0, 1), corner(100, 60, 1, 1)};
          dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, turned, sizeof(TL1));
          dev_->SetTexture(0, solid);
          Quad(180.6f, 8.2f, 310.6f, 98.2f, 0, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu);
        });
      }
  };
  ExpectTheOnePixelSamplersBytes(scene, {1});
}

// Thin streaks shrunk and turned at many angles over an opaque picture, as
// the spray of rain draws them (rows of a few pixels, where a quad's two
// triangles meet in one pass), some faded and overlapping, one opaque
// streak among them cutting the rows of those below it: the batch skips
// hidden spans, and gives the bytes of the one-pixel sampler on one raster
// thread and on eight.
TEST_F(SpanRowDraws, ThinTurnedStreaksOverAnOpaquePictureGiveTheOnePixelSamplersBytes) {
  if (!HasAvx2()) GTEST_SKIP() << "no AVX2";
  Open(320, 200);
  IDirect3DTexture8* streak = Picture(128, 32, D3DFMT_A8R8G8B8);
  IDirect3DTexture8* x8 = Picture(64, 32, D3DFMT_X8R8G8B8);
  auto drop = [&](float degrees, float cx, float cy, DWORD color) {
    const float a = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(a), sn = std::sin(a);
    // 128 x 20 texels shown at 0.5 x 0.3.
    auto corner = [&](float x, float y, float u, float v) {
      const float dx = (x - 64.0f) * 0.5f, dy = (y - 10.0f) * 0.3f;
      return TL1{cx + dx * c - dy * sn, cy + dx * sn + dy * c, 0, 1, color, u, v};
    };
    TL1 v[4] = {corner(0, 0, 0, 0), corner(128, 0, 1, 0), corner(0, 20, 0, 20.0f / 32),
                corner(128, 20, 1, 20.0f / 32)};
    dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TL1));
  };
  int hidden = 0;
  auto scene = [&](std::vector<std::uint32_t>& out) {
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR})
      for (DWORD address : {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP}) {
        States(filter, address);
        dev_->BeginScene();
        const int before = platform::D3DHiddenSpanBatchCount();
        dev_->SetTexture(0, x8);
        Quad(-0.5f, -0.5f, 319.5f, 199.5f, 0, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu);
        dev_->SetTexture(0, streak);
        for (int i = 0; i < 24; ++i) {
          const float degrees = static_cast<float>(i * 37 % 360) + 0.3f * static_cast<float>(i);
          drop(degrees, 60.0f + static_cast<float>(i % 6) * 41.3f, 40.0f + static_cast<float>(i / 6) * 37.7f,
               i % 3 == 0 ? 0xFFFFFFFFu : 0x90FFFFFFu);
          if (i == 11) {
            dev_->SetTexture(0, x8);
            drop(20.0f, 150.0f, 90.0f, 0xFFFFFFFFu);
            dev_->SetTexture(0, streak);
          }
        }
        dev_->EndScene();
        hidden += platform::D3DHiddenSpanBatchCount() - before;
        KeepFrame(out);
      }
  };
  ExpectTheOnePixelSamplersBytes(scene, {1, 8});
  EXPECT_GT(hidden, 0);
}

// Streaks under a colour of alpha 0 (drops of the spray not yet faded in),
// at many angles, over a back buffer whose unused bytes hold anything or are
// mostly set: they blend to nothing, and the back buffer gets only those
// bytes set where they cover it, as the one-pixel sampler gives it. Two
// frames, POINT then LINEAR, each over the back buffer filled anew.
TEST_F(SpanRowDraws, StreaksOfAlphaZeroLeaveTheTargetAsTheOnePixelSamplerDoes) {
  if (!HasAvx2()) GTEST_SKIP() << "no AVX2";
  using Pattern = std::uint32_t (*)(int, int);
  struct Case {
    const char* name;
    Pattern patterns[2];  // each frame's back buffer
    std::function<void(int round)> draw;
  };
  const Case cases[] = {
      // Short and long, some over a faded one, the unused bytes holding
      // anything.
      {"few streaks, unused bytes anything",
       {Hash, Hash},
       [&](int) {
         auto drop = [&](float degrees, float scale, float cx, float cy, DWORD color) {
           Streak(degrees, scale, cx, cy, color, color);
         };
         drop(30.0f, 0.5f, 160.0f, 100.0f, 0x90FFFFFFu);
         for (int i = 0; i < 18; ++i) {
           const float degrees = static_cast<float>(i * 41 % 360) + 0.7f * static_cast<float>(i);
           drop(degrees, i % 4 == 0 ? 1.6f : 0.5f, 50.0f + static_cast<float>(i % 6) * 45.1f,
                40.0f + static_cast<float>(i / 6) * 55.3f, i % 5 == 0 ? 0x00FF8040u : 0x00FFFFFFu);
         }
       }},
      // A spray's many streaks among a few faded in (some evenly, some from
      // head to tail), the unused bytes set but for single pixels scattered
      // over the rows (the first and last of a row among them) and a stretch
      // of rows that holds anything: rows that hold the byte throughout are
      // read once and then left alone, the rest set where the streaks cover
      // them; the second frame, over other such pixels, sees nothing of the
      // first's rows. Rows 120..127 hold anything; else one row in five
      // misses the byte at one pixel, which lies at either end of the row
      // for some.
      {"many streaks, unused bytes mostly set",
       {+[](int x, int y) {
          const bool missing = (y >= 120 && y < 128) || (y % 5 == 2 && x == (y * 37 + (y % 3) * 300) % 320);
          return missing ? Hash(x, y) & 0x7FFFFFFFu : Hash(x, y) | 0xFF000000u;
        },
        +[](int x, int y) {
          const bool missing = (y >= 120 && y < 128) || (y % 5 == 4 && x == (y % 2 == 0 ? 319 : (y * 53) % 320));
          return missing ? Hash(x + 7, y) & 0x7FFFFFFFu : Hash(x + 7, y) | 0xFF000000u;
        }},
       [&](int round) {
         for (int i = 0; i < 90; ++i) {
           const float degrees = static_cast<float>(i * 47 % 360) + 0.3f * static_cast<float>(i);
           const float cx = 10.0f + static_cast<float>(i * 71 % 300) + 0.37f * static_cast<float>(round);
           const float cy = 5.0f + static_cast<float>(i * 29 % 190);
           const float scale = i % 9 == 0 ? 1.6f : 0.5f;
           if (i % 7 == 3)
             Streak(degrees, scale, cx, cy, 0x90FFFFFFu, 0x90FFFFFFu);
           else if (i % 11 == 5)
             Streak(degrees, scale, cx, cy, 0xC0FFFFFFu, 0x10FF8040u);
           else if (i % 11 == 8)
             Streak(degrees, scale, cx, cy, 0x00FFFFFFu, 0xA0FFFFFFu);
           else
             Streak(degrees, scale, cx, cy, 0x00FFFFFFu, 0x00FFFFFFu);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(320, 200);
    IDirect3DTexture8* streak = Picture(128, 32, D3DFMT_A8R8G8B8);
    auto scene = [&](std::vector<std::uint32_t>& out) {
      IDirect3DSurface8* bb = BackBuffer();
      for (int round = 0; round < 2; ++round) {
        States(round == 0 ? D3DTEXF_POINT : D3DTEXF_LINEAR, D3DTADDRESS_CLAMP);
        Fill32(bb, c.patterns[round]);
        dev_->BeginScene();
        dev_->SetTexture(0, streak);
        c.draw(round);
        dev_->EndScene();
        KeepFrame(out);
      }
    };
    ExpectTheOnePixelSamplersBytes(scene, {1, 8});
  }
}

// Enlarged upright pictures under LINEAR, as the zoom transitions draw them
// over each other: an opaque one, then others faded by a white colour (or a
// nearly white one, or over a picture with alpha) over it, each row of them
// put onto the target as it is filtered. The bytes of the one-pixel sampler,
// on one raster thread and on eight.
TEST_F(SpanRowDraws, EnlargedPicturesFadedOverEachOtherGiveTheOnePixelSamplersBytes) {
  if (!HasAvx2()) GTEST_SKIP() << "no AVX2";
  Open(320, 200);
  IDirect3DTexture8* old_picture = Picture(256, 160, D3DFMT_X8R8G8B8);
  IDirect3DTexture8* new_picture = Picture(200, 120, D3DFMT_X8R8G8B8);
  IDirect3DTexture8* a8 = Picture(128, 64, D3DFMT_A8R8G8B8);
  const DWORD fades[] = {0x00FFFFFFu, 0x01FFFFFFu, 0x80FFFFFFu, 0xFEFFFFFFu, 0x80FFFFFEu, 0xC0FF8040u};
  auto scene = [&](std::vector<std::uint32_t>& out) {
    for (DWORD fade : fades)
      for (DWORD address : {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP}) {
        ClearedFrame(out, D3DTEXF_LINEAR, address, [&] {
          // The old picture at 1.35 about the centre, the new one at 1.15
          // (and past the target's edges), a mirrored one at 2.5 over part.
          dev_->SetTexture(0, old_picture);
          Quad(-12.7f, -8.3f, 332.9f, 207.7f, 0, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu);
          dev_->SetTexture(0, new_picture);
          Quad(-70.4f, -40.6f, 389.6f, 235.4f, 0, 0, 1, 1, fade, fade);
          Quad(250.2f, 10.5f, 30.7f, 190.1f, 0.1f, 0.1f, 0.5f, 0.45f, fade, fade);
          // A picture with alpha: faded, its texels' alpha counts too.
          dev_->SetTexture(0, a8);
          Quad(40.3f, 30.8f, 290.3f, 170.8f, 0, 0, 1, 1, fade, fade);
        });
      }
  };
  ExpectTheOnePixelSamplersBytes(scene, {1, 8});
}

// An opaque enlarged picture with faded ones over part of its rows and
// columns, each row of both put on in one pass: starting and ending inside a
// group of eight pixels, within one group, beside the opaque picture's left
// or right part, and reaching past its edge; on the back buffer and on a
// target with alpha (which the fade's alpha reaches). The bytes of the
// one-pixel sampler.
TEST_F(SpanRowDraws, FadedPicturesOverPartOfAnEnlargedOneGiveTheOnePixelSamplersBytes) {
  if (!HasAvx2()) GTEST_SKIP() << "no AVX2";
  Open(320, 200);
  IDirect3DTexture8* old_picture = Picture(256, 160, D3DFMT_X8R8G8B8);
  IDirect3DTexture8* new_picture = Picture(200, 120, D3DFMT_X8R8G8B8);
  IDirect3DTexture8* with_alpha = Kept(Texture(320, 200, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET));
  IDirect3DSurface8* back = BackBuffer();
  struct Over {
    float l, t, r, b;
  };
  // The opaque picture spans 20.3 .. 290.6 across.
  const Over overs[] = {{33.3f, 10.2f, 201.7f, 150.9f}, {23.6f, 40.5f, 29.2f, 90.5f},
                        {20.3f, 5.5f, 77.4f, 60.1f},    {250.8f, 100.4f, 290.6f, 190.2f},
                        {-15.2f, 20.5f, 120.1f, 80.3f}, {270.5f, 60.7f, 330.0f, 199.5f}};
  auto scene = [&](std::vector<std::uint32_t>& out) {
    for (IDirect3DSurface8* target : {back, Level0(with_alpha)}) {
      for (const Over& o : overs) {
        dev_->SetRenderTarget(target, nullptr);
        ClearedFrame(
            out, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP,
            [&] {
              dev_->SetTexture(0, old_picture);
              Quad(20.3f, -8.3f, 290.6f, 207.7f, 0, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu);
              dev_->SetTexture(0, new_picture);
              // Enlarged by 1.25 from its corner.
              Quad(o.l, o.t, o.r, o.b, 0, 0, (o.r - o.l) / 250.0f, (o.b - o.t) / 150.0f, 0x80FFFFFFu, 0x80FFFFFFu);
            },
            target);
      }
    }
    dev_->SetRenderTarget(back, nullptr);
  };
  ExpectTheOnePixelSamplersBytes(scene, {1, 8});
}

// Texel rows filtered across are kept for the rest of a frame's draws, not
// from one frame to the next: a picture of a few rows (all of them kept at
// once), drawn again after its texels change, shows the new texels.
TEST_F(SpanRowDraws, FilteredTexelRowsFollowTheirTexelsFromFrameToFrame) {
  if (!HasAvx2()) GTEST_SKIP() << "no AVX2";
  Open(320, 200);
  IDirect3DTexture8* x8 = Picture(16, 4, D3DFMT_X8R8G8B8);
  auto scene = [&] {
    return ClearedFrame([&] {
      dev_->SetTexture(0, x8);
      Quad(-0.5f, -0.5f, 319.5f, 199.5f, 0, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu);
      Quad(7.3f, 3.1f, 300.3f, 190.6f, 0, 0, 1, 1, 0x80FFFFFFu, 0x80FFFFFFu);
    });
  };
  States(D3DTEXF_LINEAR, D3DTADDRESS_CLAMP);
  EXPECT_EQ(DifferAfterChange(scene, [&] { Fill32(Level0(x8), [](int x, int y) { return Hash(x * 5 + 3, y + 11); }); }),
            0u);
  dev_->SetTexture(0, nullptr);
}

// Enlarged upright pictures keep their sampled rows while the frame's draws
// run: drawn again with the same coordinates after their texels change, they
// show the new texels, as the one-pixel sampler does.
TEST_F(SpanRowDraws, EnlargedPicturesShowTheirTexelsAfterTheyChange) {
  if (!HasAvx2()) GTEST_SKIP() << "no AVX2";
  Open(320, 200);
  IDirect3DTexture8* x8 = Picture(40, 25, D3DFMT_X8R8G8B8);
  auto scene = [&] {
    return ClearedFrame([&] {
      dev_->SetTexture(0, x8);
      // Eight times over the whole target, and one texel row of it stretched
      // over every row, faded.
      Quad(-0.5f, -0.5f, 319.5f, 199.5f, 0, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu);
      Quad(2.3f, -0.5f, 300.3f, 199.5f, 0, 0.4f, 1, 0.4f, 0x80FFC0FFu, 0x80FFC0FFu);
    });
  };
  int version = 0;
  for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
    States(filter, D3DTADDRESS_CLAMP);
    auto change = [&] {
      Fill32(Level0(x8), ++version == 1 ? +[](int x, int y) { return Hash(x * 3 + 1, y + 5); }
                                        : +[](int x, int y) { return Hash(x + 9, y * 7 + 2); });
    };
    EXPECT_EQ(DifferAfterChange(scene, change), 0u) << (filter == D3DTEXF_POINT ? "POINT" : "LINEAR");
  }
  dev_->SetTexture(0, nullptr);
}

// Quads whose two triangles share their coordinate planes (pictures moved by
// part of a pixel, scaled, mirrored, partly off the target, over each other)
// have each row drawn as one span: the bytes of drawing the triangles as two
// draws, under POINT and LINEAR, added, blended and copied. A quad leaning
// across the rows (its triangles' planes differ) keeps its two pieces.
TEST_F(SpanRowDraws, QuadsDrawnAsOneSpanARowGiveTheirTrianglesBytes) {
  Open(320, 200);
  IDirect3DTexture8* a8 = Picture(64, 64, D3DFMT_A8R8G8B8);
  IDirect3DTexture8* x8 = Picture(100, 60, D3DFMT_X8R8G8B8);
  const Blend blends[] = {{TRUE, D3DBLEND_SRCCOLOR, D3DBLEND_ONE},
                          {TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                          {FALSE, D3DBLEND_ONE, D3DBLEND_ZERO}};
  // Corners in strip order: top left, top right, bottom left, bottom right.
  auto quad = [&](bool apart, const TL1 (&v)[4]) {
    dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    if (!apart) {
      dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TL1));
      return;
    }
    const TL1 first[3] = {v[0], v[1], v[2]}, second[3] = {v[1], v[2], v[3]};
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, first, sizeof(TL1));
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, second, sizeof(TL1));
  };
  auto upright = [&](bool apart, float l, float t, float r, float b, float u0, float u1, DWORD color) {
    const TL1 v[4] = {{l, t, 0, 1, color, u0, 0}, {r, t, 0, 1, color, u1, 0}, {l, b, 0, 1, color, u0, 1},
                      {r, b, 0, 1, color, u1, 1}};
    quad(apart, v);
  };
  auto scene = [&](bool apart) {
    std::vector<std::uint32_t> out;
    for (const Blend& blend : blends)
      for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        BlendState(blend);
        ClearedFrame(out, filter, D3DTADDRESS_CLAMP, [&] {
          dev_->SetTexture(0, a8);
          upright(apart, 10.37f, 20.81f, 74.37f, 84.81f, 0, 1, 0xFF909090u);
          upright(apart, 50.6f, 40.2f, 114.6f, 104.2f, 0, 1, 0xFFFFFFFFu);  // over the first
          upright(apart, -30.25f, 150.5f, 33.75f, 214.5f, 0, 1, 0xC0FF8040u);
          upright(apart, 300.0f, 90.0f, 160.0f, 130.0f, 0, 1, 0xFFFFFFFFu);  // mirrored
          dev_->SetTexture(0, x8);
          upright(apart, 140.4f, 5.6f, 265.4f, 80.6f, 0, 1, 0xFFFFFFFFu);  // enlarged
          upright(apart, 200.1f, 120.9f, 250.1f, 150.9f, 0.1f, 0.9f, 0xFF40FF80u);
          // Leaning: the bottom edge shifted right of the top one.
          const TL1 lean[4] = {{170.0f, 150.0f, 0, 1, 0xFFFFFFFFu, 0, 0}, {230.0f, 150.0f, 0, 1, 0xFFFFFFFFu, 1, 0},
                               {190.0f, 195.0f, 0, 1, 0xFFFFFFFFu, 0, 1}, {240.0f, 195.0f, 0, 1, 0xFFFFFFFFu, 1, 1}};
          quad(apart, lean);
        });
      }
    dev_->SetTexture(0, nullptr);
    return out;
  };
  const FullFrames full;
  const unsigned features = platform::ProcessorFeatures();
  const std::vector<std::uint32_t> pixels = scene(true);
  for (unsigned kernel : {features, features & ~platform::kProcessorAVX2})
    for (int threads : {1, 8}) {
      platform::ForceProcessorFeatures(kernel);
      platform::SetD3DRasterThreads(threads);
      EXPECT_EQ(d3d8_test::Differ(scene(false), pixels), 0u)
          << threads << " threads" << (kernel == features ? "" : ", AVX2 off");
    }
  platform::ForceProcessorFeatures(features);
}

// Small particles added by their own colour (a flame's), their short rows
// sampled, modulated and added in one pass: the bytes of the one-pixel
// sampler, for pictures shrunk, to scale, enlarged, mirrored, turned and
// partly off the target, under colours of every alpha, from a picture half
// of whose texels are 0 (a group of them adds nothing) and one without alpha,
// with rows on either side of the short rows' length, onto the back buffer
// and onto a target with alpha of its own.
TEST_F(SpanRowDraws, SmallAddedParticlesGiveTheOnePixelSamplersBytes) {
  if (!HasAvx2()) GTEST_SKIP() << "no AVX2";
  Open(160, 120);
  IDirect3DTexture8* flame = Kept(Texture(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
  Fill32(Level0(flame), [](int x, int y) { return x < 16 ? 0u : Hash(x, y); });
  IDirect3DTexture8* x8 = Picture(16, 16, D3DFMT_X8R8G8B8);
  // A target with alpha of its own, whose alpha the source's adds to.
  IDirect3DTexture8* a8_target = Kept(Texture(160, 120, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET));
  IDirect3DSurface8* back = BackBuffer();
  const DWORD colors[] = {0xFFFFFFFFu, 0x80FFFFFFu, 0x00FFFFFFu, 0xC0FF8040u};
  auto scene = [&](std::vector<std::uint32_t>& out) {
    for (IDirect3DSurface8* target : {back, Level0(a8_target)}) {
      for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR})
        for (DWORD address : {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP}) {
          dev_->SetRenderTarget(target, nullptr);
          dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
          dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
          ClearedFrame(
              out, filter, address,
              [&] {
                for (int i = 0; i < 48; ++i) {
                  dev_->SetTexture(0, i % 5 == 4 ? x8 : flame);
                  // Sides of 2 to 47 pixels, overlapping, some past the edges.
                  const float side = 2.0f + static_cast<float>((i * 7) % 46);
                  const float l = static_cast<float>((i * 37) % 170) - 12.3f;
                  const float t = static_cast<float>((i * 23) % 130) - 9.6f;
                  const DWORD c = colors[i % 4];
                  if (i % 7 == 3) {
                    // Turned by a quarter of a right angle.
                    const float h = side * 0.5f, cx = l + h, cy = t + h, k = 0.9239f * h, m = 0.3827f * h;
                    const TL1 v[4] = {{cx - k + m, cy - m - k, 0, 1, c, 0, 0}, {cx + k + m, cy + m - k, 0, 1, c, 1, 0},
                                      {cx - k - m, cy - m + k, 0, 1, c, 0, 1}, {cx + k - m, cy + m + k, 0, 1, c, 1, 1}};
                    dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
                    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TL1));
                  } else if (i % 3 == 2) {
                    Quad(l + side, t, l, t + side, -0.2f, 0.1f, 1.3f, 0.9f, c, c);  // mirrored, past the picture
                  } else {
                    Quad(l, t, l + side, t + side, 0, 0, 1, 1, c, c);
                  }
                }
              },
              target, 0x60304050u);
        }
    }
    dev_->SetRenderTarget(back, nullptr);
  };
  ExpectTheOnePixelSamplersBytes(scene, {1, 8});
}

// POINT pictures moved by part of a pixel are copied texel for texel: the
// bytes of the same quads sampled pixel by pixel (a second stage multiplying
// by white keeps them off the copy), copied and added, at shifts across a
// texel and near its edges.
TEST_F(SpanRowDraws, PointPicturesShiftedByPartOfAPixelAreCopiedAsSampled) {
  Open(320, 200);
  IDirect3DTexture8* a8 = Picture(64, 64, D3DFMT_A8R8G8B8);
  IDirect3DTexture8* white = Kept(Texture(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
  Fill32(Level0(white), [](int, int) { return 0xFFFFFFFFu; });
  const float shifts[] = {0.0f, 0.1f, 0.37f, 0.499f, 0.5f, 0.501f, 0.75f, 0.9995f};
  auto scene = [&](bool sampled) {
    std::vector<std::uint32_t> out;
    States(D3DTEXF_POINT, D3DTADDRESS_CLAMP);
    if (sampled) {
      SecondStage(white);
    }
    for (DWORD add : {FALSE, TRUE}) {
      BlendState(add, D3DBLEND_SRCCOLOR, D3DBLEND_ONE);
      ClearTarget();
      dev_->BeginScene();
      dev_->SetTexture(0, a8);
      int i = 0;
      for (float sx : shifts)
        for (float sy : {0.0f, 0.3f, 0.5f, 0.8f}) {
          const float l = static_cast<float>(i % 4) * 75.0f + sx, t = static_cast<float>(i / 4 % 3) * 62.0f + sy;
          ++i;
          Quad(l, t, l + 64.0f, t + 64.0f, 0, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu);
        }
      dev_->EndScene();
      KeepFrame(out);
    }
    dev_->SetTexture(0, nullptr);
    SecondStage(nullptr);
    return out;
  };
  const FullFrames full;
  const std::vector<std::uint32_t> pixels = scene(true);
  EXPECT_EQ(d3d8_test::Differ(scene(false), pixels), 0u);
}

}  // namespace

// A triangle without perspective has the 1/w plane {1, 0, 0} that solving
// for it gives bit for bit, the zeros' signs too (the set-up takes them as
// products rather than quotients): triangles turned every way, wound either
// way round (the set-up then swaps two corners).
TEST(SpanRows, AFlatTrianglesOneOverWPlaneIsTheSolvedOneBitForBit) {
  using platform::raster::Tri;
  platform::RasterState st;
  st.cull = D3DCULL_NONE;
  st.clip = RECT{0, 0, 200, 200};
  int negative_zeros = 0, positive_zeros = 0;
  for (int k = 0; k < 48; ++k) {
    const double turn = 0.37 + 6.2831853 * k / 24.0;
    const float cx = 100.0f, cy = 100.0f;
    auto corner = [&](double along, double across) {
      platform::RasterVertex v;
      v.x = cx + static_cast<float>(along * std::cos(turn) - across * std::sin(turn));
      v.y = cy + static_cast<float>(along * std::sin(turn) + across * std::cos(turn));
      return v;
    };
    platform::RasterVertex v[3] = {corner(-30, -7), corner(25, -3), corner(-4, 19)};
    if (k >= 24) std::swap(v[1], v[2]);
    // The corners as the set-up solves over them: wound clockwise.
    const platform::RasterVertex* w[3] = {&v[0], &v[1], &v[2]};
    const double area = (static_cast<double>(v[1].x) - v[0].x) * (static_cast<double>(v[2].y) - v[0].y) -
                        (static_cast<double>(v[2].x) - v[0].x) * (static_cast<double>(v[1].y) - v[0].y);
    if (area < 0) std::swap(w[1], w[2]);
    const double x0 = w[0]->x, y0 = w[0]->y, dx1 = w[1]->x - x0, dy1 = w[1]->y - y0, dx2 = w[2]->x - x0,
                 dy2 = w[2]->y - y0, det = dx1 * dy2 - dx2 * dy1;
    const double d = 1.0 - 1.0;
    const double b = (d * dy2 - d * dy1) / det, c = (d * dx1 - d * dx2) / det;
    const float solved[3] = {static_cast<float>(1.0 - b * x0 - c * y0), static_cast<float>(b), static_cast<float>(c)};
    Tri t;
    ASSERT_TRUE(platform::raster::SetupTri(st, &v[0], &v[1], &v[2], &t)) << "case " << k;
    ASSERT_FALSE(t.perspective);
    const float got[3] = {t.q.a, t.q.b, t.q.c};
    EXPECT_EQ(std::memcmp(got, solved, sizeof(got)), 0)
        << "case " << k << ": " << got[1] << " " << got[2] << " against " << solved[1] << " " << solved[2];
    (std::signbit(b) ? negative_zeros : positive_zeros)++;
  }
  // Both signs of zero were met.
  EXPECT_GT(negative_zeros, 0);
  EXPECT_GT(positive_zeros, 0);
}
