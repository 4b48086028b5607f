// Gaussian blur passes: the kernel, the quads and blends they draw, the
// states they put back, the picture's edges, the device's row path against
// its per-pixel path, and a device made again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "graphics/d3d_texture.h"
#include "platform/d3d8/d3d8_fast_path_hooks.h"
#include "platform/d3d8/raster/programs/d3d8_blur_rows.h"
#include "platform/d3d8/raster/programs/d3d8_program_rows.h"
#include "support/transition_driver.h"
#include "transitions/gaussian_blur.h"

namespace transition_test {
namespace {

using Pixels = std::vector<std::uint32_t>;

// A lockable A8R8G8B8 picture of w × h from fn; the texture's padding is a
// colour no blur of the picture could make.
constexpr std::uint32_t kLoud = 0xFFFF00FFu;
bool MakeSource(CD3DTexture* t, int w, int h, const std::function<std::uint32_t(int, int)>& fn) {
  t->SetManaged(false);
  if (!t->Create(w, h, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false) || !t->Lock()) return false;
  const SIZE size = t->GetTextureSize();
  auto* bits = static_cast<std::uint8_t*>(t->GetBits());
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < size.cx; ++x) {
      const std::uint32_t v = x < w && y < h ? fn(x, y) : kLoud;
      std::memcpy(bits + y * t->GetPitch() + x * 4, &v, 4);
    }
  t->Unlock();
  return true;
}

bool MakeTarget(CD3DTexture* t, int w, int h, std::uint32_t fill = 0xFF000000u) {
  t->SetManaged(false);
  return t->Create(w, h, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, true) && t->Fill(fill);
}

// The picture part of a texture's pixels.
Pixels Read(CD3DTexture* t) {
  const SIZE size = t->GetSize();
  Pixels out;
  IDirect3DSurface8* s = t->GetSurface();
  if (s == nullptr) return out;
  D3DLOCKED_RECT lr{};
  platform::D3DPeekSurface(s, &lr, nullptr);
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < size.cx; ++x) {
      std::uint32_t v;
      std::memcpy(&v, static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
      out.push_back(v);
    }
  s->Release();
  return out;
}

// The row counts are added to by each drawing thread sixteen rows at a time,
// so one draw of a small target shared by several threads may leave a count
// where it was; drawing the same again, up to eight times, moves it whatever
// the threads. Returns the pixels the draw gave (the same every time).
template <typename Draw>
Pixels DrawnCounted(int (*count)(), Draw draw) {
  const int before = count();
  const Pixels pixels = draw();
  for (int i = 1; i < 8 && count() == before; ++i) EXPECT_EQ(draw(), pixels);
  EXPECT_GT(count(), before);
  return pixels;
}

std::uint32_t Pattern(int x, int y) { return 0xFF000000u | PatternPixel(7, x, y); }

int Channel(std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 255); }

class GaussianBlurTest : public TransitionTest {
 protected:
  void TearDown() override {
    platform::SetD3DProgramRowPath(true);
    platform::SetD3DBlurPassRows(true);
    platform::SetD3DBlurTargetRows(true);
    platform::SetD3DRasterThreads(0);
    TransitionTest::TearDown();
  }
  // Draws recorded by one pass, with the destination blend each was drawn with.
  std::vector<DWORD> DrawBlends() {
    std::vector<DWORD> blends;
    DWORD dest = 0;
    for (const auto& c : platform::D3DRecordedCalls()) {
      if (c.call == "SetRenderState" && c.args.size() == 2 && c.args[0] == D3DRS_DESTBLEND) dest = c.args[1];
      if (c.call == "DrawPrimitive") blends.push_back(dest);
    }
    return blends;
  }
};

TEST(GaussianBlurKernelTest, RadiusAndWeightsFollowSigma) {
  const struct {
    double sigma;
    int radius;
  } cases[] = {{0.0, 0}, {0.3, 0}, {-5.0, 15}, {5.0, 15}, {24.0, 72}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sigma);
    const GaussianBlurKernel k = MakeGaussianBlurKernel(c.sigma);
    EXPECT_EQ(k.radius, c.radius);
    ASSERT_EQ(k.weights.size(), static_cast<std::size_t>(c.radius) + 1);
    EXPECT_EQ(k.weights[0], 1.0f);
    // Three sigmas hold all but 0.3 % of the continuous kernel.
    if (c.radius > 0) {
      EXPECT_NEAR(k.total / (std::sqrt(2.0 * M_PI) * std::fabs(c.sigma)), 0.997, 0.002);
    }
  }
  EXPECT_EQ(MakeGaussianBlurKernel(-5.0).weights, MakeGaussianBlurKernel(5.0).weights);
  EXPECT_EQ(MakeGaussianBlurKernel(0.0).total, 1.0f);
}

TEST_F(GaussianBlurTest, WideKernelDrawsGroupsOfFourAndPutsEveryStateBack) {
  MakeDevice();
  CD3DDevice* device = Device();
  CD3DTexture source, dest;
  ASSERT_TRUE(MakeSource(&source, 40, 24, Pattern));
  ASSERT_TRUE(MakeTarget(&dest, 40, 24));
  device->EnableLight(true);
  device->EnableAlphaBlend(false);
  device->SetRenderState(D3DCULL_CW);
  const CD3DViewport before = device->GetViewport();
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical);
    platform::D3DClearRecording();
    platform::D3DStartRecording();
    ASSERT_TRUE(vertical ? GaussianBlurVertical(device, &dest, &source, 24.0)
                         : GaussianBlurHorizontal(device, &dest, &source, 24.0));
    platform::D3DStopRecording();
    const std::vector<DWORD> blends = DrawBlends();
    ASSERT_EQ(blends.size(), 37u);
    EXPECT_EQ(blends[0], static_cast<DWORD>(D3DBLEND_ZERO));
    for (std::size_t i = 1; i < blends.size(); ++i) EXPECT_EQ(blends[i], static_cast<DWORD>(D3DBLEND_ONE)) << i;
    EXPECT_TRUE(device->IsLightEnabled());
    EXPECT_FALSE(device->IsAlphaBlendEnabled());
    EXPECT_EQ(device->GetRenderState(), static_cast<DWORD>(D3DCULL_CW));
    EXPECT_EQ(device->GetVertexShader(), 0u);
    EXPECT_EQ(device->GetPixelShader(), 0u);
    EXPECT_EQ(device->GetVertexBuffer(), nullptr);
    for (DWORD stage = 0; stage < 4; ++stage) EXPECT_EQ(device->GetTexture(stage), nullptr);
    const CD3DViewport after = device->GetViewport();
    EXPECT_EQ(std::memcmp(&before.Get(), &after.Get(), sizeof(D3DVIEWPORT8)), 0);
    // The back buffer is the target again.
    IDirect3DSurface8* target = device->GetRenderTargetSurface();
    IDirect3DSurface8* back = device->GetBackBuffer();
    EXPECT_EQ(target, back);
    target->Release();
    back->Release();
  }
}

TEST_F(GaussianBlurTest, NoBlurIsOneQuadAndAnExactCopy) {
  MakeDevice();
  CD3DTexture source, dest;
  ASSERT_TRUE(MakeSource(&source, 40, 24, Pattern));
  ASSERT_TRUE(MakeTarget(&dest, 40, 24));
  const Pixels expected = Read(&source);
  for (double sigma : {0.0, 0.3, -0.3}) {
    SCOPED_TRACE(sigma);
    ASSERT_TRUE(dest.Fill(0xFF000000u));
    platform::D3DClearRecording();
    platform::D3DStartRecording();
    ASSERT_TRUE(GaussianBlurHorizontal(Device(), &dest, &source, sigma));
    platform::D3DStopRecording();
    EXPECT_EQ(DrawBlends().size(), 1u);
    EXPECT_EQ(Read(&dest), expected);
  }
}

TEST_F(GaussianBlurTest, NegativeSigmaBlursLikeItsMagnitude) {
  MakeDevice();
  CD3DTexture source, a, b;
  ASSERT_TRUE(MakeSource(&source, 40, 24, Pattern));
  ASSERT_TRUE(MakeTarget(&a, 40, 24));
  ASSERT_TRUE(MakeTarget(&b, 40, 24));
  ASSERT_TRUE(GaussianBlurVertical(Device(), &a, &source, 5.0));
  ASSERT_TRUE(GaussianBlurVertical(Device(), &b, &source, -5.0));
  EXPECT_EQ(Read(&a), Read(&b));
  EXPECT_NE(Read(&a), Read(&source));
}

// A flat picture in a larger texture: whatever the padding holds, the blur
// keeps every pixel, edges included, at the picture's colour.
TEST_F(GaussianBlurTest, FlatPictureStaysFlatUpToItsEdges) {
  MakeDevice();
  CD3DDevice* device = Device();
  constexpr std::uint32_t kFlat = 0xC0805020u;
  for (bool linear : {false, true}) {
    SCOPED_TRACE(linear);
    CD3DTexture source, mid, dest;
    ASSERT_TRUE(MakeSource(&source, 40, 20, [](int, int) { return kFlat; }));
    ASSERT_TRUE(MakeTarget(&mid, 40, 20));
    ASSERT_TRUE(MakeTarget(&dest, 40, 20));
    const D3DTEXTUREFILTERTYPE filter = linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    device->SetTextureFilter(0, filter, filter);
    ASSERT_TRUE(GaussianBlurHorizontal(device, &mid, &source, 24.0));
    ASSERT_TRUE(GaussianBlurVertical(device, &dest, &mid, 24.0));
    // Each quad's sum is rounded to 8 bits before the next adds to it, and
    // the far tails round to nothing: two passes at sigma 24 lose a few
    // levels, but the same at every pixel.
    const Pixels out = Read(&dest);
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], out[0]) << "pixel " << i;
    for (int shift = 0; shift < 32; shift += 8) EXPECT_NEAR(Channel(out[0], shift), Channel(kFlat, shift), 6) << shift;
  }
}

TEST_F(GaussianBlurTest, WeakDeviceRefusesAndLeavesTheDestination) {
  platform::D3DCapsProfile threeStages = platform::DefaultCapsProfile();
  threeStages.max_texture_blend_stages = 3;
  platform::D3DCapsProfile noShaders = platform::DefaultCapsProfile();
  noShaders.pixel_shader_version = 0;
  for (const auto& profile : {threeStages, noShaders}) {
    MakeDevice(profile);
    CD3DTexture source, dest;
    ASSERT_TRUE(MakeSource(&source, 40, 24, Pattern));
    ASSERT_TRUE(MakeTarget(&dest, 40, 24, 0xFF123456u));
    EXPECT_FALSE(GaussianBlurHorizontal(Device(), &dest, &source, 4.0));
    EXPECT_FALSE(GaussianBlurVertical(Device(), &dest, &source, 4.0));
    for (std::uint32_t v : Read(&dest)) ASSERT_EQ(v, 0xFF123456u);
  }
  EXPECT_FALSE(GaussianBlurHorizontal(nullptr, nullptr, nullptr, 1.0));
}

// The destination texture is wider than its picture, so the quad sits at a
// sub-texel phase and LINEAR mixes neighbours: the row path must still give
// the per-pixel path's bytes, on one thread and on eight.
TEST_F(GaussianBlurTest, RowPathGivesThePerPixelPathsBytes) {
  MakeDevice();
  CD3DDevice* device = Device();
  for (int c = 0; c < 16; ++c) {
    // 24 rows in a texture of 32 put the rows at a phase too; 32 do not.
    const int height = (c & 1) ? 32 : 24;
    const int threads = (c & 2) ? 8 : 1;
    const bool linear = (c & 4) != 0;  // stages 0 and 2 LINEAR, 1 and 3 POINT
    const bool vertical = (c & 8) != 0;
    SCOPED_TRACE(testing::Message() << height << " rows, " << threads << " threads, linear " << linear
                                    << ", vertical " << vertical);
    CD3DTexture source, dest;
    ASSERT_TRUE(MakeSource(&source, 40, height, Pattern));
    ASSERT_TRUE(MakeTarget(&dest, 40, height));
    platform::SetD3DRasterThreads(threads);
    const D3DTEXTUREFILTERTYPE filter = linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    device->SetTextureFilter(0, filter, filter);
    device->SetTextureFilter(2, filter, filter);
    auto run = [&](bool rows) {
      platform::SetD3DProgramRowPath(rows);
      dest.Fill(0xFF000000u);
      EXPECT_TRUE(vertical ? GaussianBlurVertical(device, &dest, &source, 6.0)
                           : GaussianBlurHorizontal(device, &dest, &source, 6.0));
      return Read(&dest);
    };
    const int plans = platform::D3DProgramRowPlanCount();
    const Pixels rows = run(true);
    EXPECT_GT(platform::D3DProgramRowPlanCount(), plans);  // the row path did run
    EXPECT_EQ(rows, run(false));
  }
  device->SetTextureFilter(2, D3DTEXF_POINT, D3DTEXF_POINT);
}

// Every pixel of a run through the whole-row taps, those whose taps reach
// past the picture's sides too: pictures narrower than the taps (no pixel
// unclamped), wider than one row piece, odd sizes, each filter on each stage,
// translucent texels; byte for byte against the per-pixel path.
TEST_F(GaussianBlurTest, EdgeTapsGiveThePerPixelPathsBytes) {
  MakeDevice();
  CD3DDevice* device = Device();
  const struct {
    int width, height;
    double sigma;
    unsigned linear;  // stages that filter linearly, one bit each
    bool vertical;
  } cases[] = {{13, 9, 6.0, 0x0, false},  {13, 9, 6.0, 0xF, true},   {300, 20, 12.0, 0x1, false},
               {300, 20, 12.0, 0xF, false}, {37, 60, 2.5, 0x5, true},  {299, 11, 24.0, 0xA, false},
               {5, 40, 24.0, 0x1, true},    {70, 3, 1.0, 0x3, false},  {64, 24, 3.0, 0xF, false},
               {32, 20, 3.0, 0x1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", sigma " << c.sigma << ", linear "
                                    << c.linear << ", vertical " << c.vertical);
    CD3DTexture source, dest;
    ASSERT_TRUE(MakeSource(&source, c.width, c.height, [](int x, int y) {
      return (Pattern(x, y) & 0x00FFFFFFu) | static_cast<std::uint32_t>((x * 37 + y * 11) & 255) << 24;
    }));
    ASSERT_TRUE(MakeTarget(&dest, c.width, c.height));
    for (DWORD stage = 0; stage < 4; ++stage) {
      const D3DTEXTUREFILTERTYPE filter = (c.linear >> stage) & 1 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
      device->SetTextureFilter(stage, filter, filter);
    }
    auto run = [&](bool rows) {
      platform::SetD3DProgramRowPath(rows);
      dest.Fill(0xFF000000u);
      EXPECT_TRUE(c.vertical ? GaussianBlurVertical(device, &dest, &source, c.sigma)
                             : GaussianBlurHorizontal(device, &dest, &source, c.sigma));
      return Read(&dest);
    };
    const Pixels rows = run(true);
    EXPECT_EQ(rows, run(false));
  }
  platform::SetD3DProgramRowPath(true);
  for (DWORD stage = 0; stage < 4; ++stage) device->SetTextureFilter(stage, D3DTEXF_POINT, D3DTEXF_POINT);
}

// The quads' bytes go onto the target as they are made: the first replaces
// what is there, the others add with saturation (a white picture at sigma 2
// sums to 256 before the clamp), on either target format (X8R8G8B8 keeps its
// alpha at 255, a pass of one quad too); byte for byte against the per-pixel
// path.
TEST_F(GaussianBlurTest, QuadsAddOntoTheTargetWithSaturation) {
  MakeDevice();
  CD3DDevice* device = Device();
  platform::SetD3DRasterThreads(1);  // every row counted on this thread
  const struct {
    D3DFORMAT format;
    double sigma;
  } cases[] = {{D3DFMT_A8R8G8B8, 2.0}, {D3DFMT_X8R8G8B8, 2.0}, {D3DFMT_X8R8G8B8, 0.5}};
  for (const auto& c : cases) {
    for (const bool vertical : {false, true}) {
      SCOPED_TRACE(testing::Message() << "format " << c.format << ", sigma " << c.sigma << ", vertical " << vertical);
      CD3DTexture source, dest;
      // White but for a patterned block; alpha falls off to the right.
      ASSERT_TRUE(MakeSource(&source, 45, 30, [](int x, int y) {
        const std::uint32_t alpha = static_cast<std::uint32_t>(255 - x) << 24;
        return x >= 20 && x < 30 && y >= 10 && y < 20 ? (Pattern(x, y) & 0x00FFFFFFu) | alpha : 0x00FFFFFFu | alpha;
      }));
      dest.SetManaged(false);
      ASSERT_TRUE(dest.Create(45, 30, c.format, D3DPOOL_DEFAULT, true));
      auto run = [&](bool rows) {
        platform::SetD3DProgramRowPath(rows);
        dest.Fill(0xFF102030u);
        EXPECT_TRUE(vertical ? GaussianBlurVertical(device, &dest, &source, c.sigma)
                             : GaussianBlurHorizontal(device, &dest, &source, c.sigma));
        return Read(&dest);
      };
      const Pixels rows = DrawnCounted(platform::D3DBlurTargetRowCount, [&] { return run(true); });
      EXPECT_EQ(rows, run(false));
      EXPECT_EQ(rows[2 * 45 + 2] & 0x00FFFFFFu, 0x00FFFFFFu);
      if (c.format == D3DFMT_X8R8G8B8) {
        for (std::uint32_t v : rows) ASSERT_EQ(v >> 24, 255u);
      }
    }
  }
}

// Taps summed straight onto the target give the bytes of the program's row
// and the blend, on either target format and over rows split among threads;
// turned off, no row is drawn that way.
TEST_F(GaussianBlurTest, TargetRowsGiveTheProgramRowsBytes) {
  MakeDevice();
  CD3DDevice* device = Device();
  for (const D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8})
    for (const int threads : {1, 4})
      for (const bool vertical : {false, true}) {
        SCOPED_TRACE(testing::Message() << "format " << format << ", threads " << threads << ", vertical "
                                        << vertical);
        platform::SetD3DRasterThreads(threads);
        CD3DTexture source, dest;
        ASSERT_TRUE(MakeSource(&source, 61, 37, [](int x, int y) {
          const std::uint32_t alpha = static_cast<std::uint32_t>(255 - 4 * x) << 24;
          return (x >= 12 && x < 33 && y >= 6 && y < 21 ? 0xFFFFFFFFu : Pattern(x, y)) & (0x00FFFFFFu | alpha);
        }));
        dest.SetManaged(false);
        ASSERT_TRUE(dest.Create(61, 37, format, D3DPOOL_DEFAULT, true));
        auto run = [&](bool onto_target) {
          platform::SetD3DBlurTargetRows(onto_target);
          dest.Fill(0xFF102030u);
          EXPECT_TRUE(vertical ? GaussianBlurVertical(device, &dest, &source, 3.0)
                               : GaussianBlurHorizontal(device, &dest, &source, 3.0));
          return Read(&dest);
        };
        const Pixels onto = DrawnCounted(platform::D3DBlurTargetRowCount, [&] { return run(true); });
        const int drawn = platform::D3DBlurTargetRowCount();
        EXPECT_EQ(onto, run(false));
        EXPECT_EQ(platform::D3DBlurTargetRowCount(), drawn);
      }
  platform::SetD3DBlurTargetRows(true);
}

// A pass's quads draw each row of the target together, each quad's bytes
// rounded on their own and their sum saturated once: against drawing the
// quads one after the other and against the per-pixel path, on either target
// format, with rows not a whole number of eight pixels, quads that saturate
// (white at sigma 2 sums to 256), many quads (sigma 12), rows split
// over threads, and stages of either filter.
TEST_F(GaussianBlurTest, PassQuadsDrawEachRowTogether) {
  MakeDevice();
  CD3DDevice* device = Device();
  const struct {
    int width, height;
    D3DFORMAT format;
    double sigma;
    bool vertical, linear;
    int threads;
  } cases[] = {{45, 30, D3DFMT_A8R8G8B8, 2.0, false, false, 1}, {45, 30, D3DFMT_X8R8G8B8, 2.0, true, false, 1},
               {83, 52, D3DFMT_A8R8G8B8, 12.0, false, true, 1},  {83, 52, D3DFMT_X8R8G8B8, 12.0, true, true, 1},
               {64, 40, D3DFMT_A8R8G8B8, 6.0, true, true, 4},    {64, 40, D3DFMT_A8R8G8B8, 6.0, false, false, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", format " << c.format << ", sigma "
                                    << c.sigma << ", vertical " << c.vertical << ", linear " << c.linear);
    platform::SetD3DRasterThreads(c.threads);
    device->SetTextureFilter(0, c.linear ? D3DTEXF_LINEAR : D3DTEXF_POINT, c.linear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    CD3DTexture source, dest;
    // A pattern with a white block, alpha falling off to the right.
    ASSERT_TRUE(MakeSource(&source, c.width, c.height, [](int x, int y) {
      const std::uint32_t alpha = static_cast<std::uint32_t>(255 - 3 * x) << 24;
      return (x >= 10 && x < 30 && y >= 8 && y < 20 ? 0xFFFFFFFFu : Pattern(x, y)) & (0x00FFFFFFu | alpha);
    }));
    dest.SetManaged(false);
    ASSERT_TRUE(dest.Create(c.width, c.height, c.format, D3DPOOL_DEFAULT, true));
    auto run = [&](bool rows, bool together) {
      platform::SetD3DProgramRowPath(rows);
      platform::SetD3DBlurPassRows(together);
      dest.Fill(0xFF102030u);
      EXPECT_TRUE(c.vertical ? GaussianBlurVertical(device, &dest, &source, c.sigma)
                             : GaussianBlurHorizontal(device, &dest, &source, c.sigma));
      return Read(&dest);
    };
    const Pixels rows = DrawnCounted(platform::D3DBlurPassRowCount, [&] { return run(true, true); });
    const Pixels one_by_one = run(true, false);
    EXPECT_EQ(rows, one_by_one);
    EXPECT_EQ(rows, run(false, false));
  }
  platform::SetD3DBlurPassRows(true);
  device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
}

// The rows a pass keeps of its source (one filtered copy read by every quad)
// last one pass only: the same texture with new pixels is read afresh.
TEST_F(GaussianBlurTest, KeptSourceRowsFollowTheSourcesPixels) {
  MakeDevice();
  CD3DDevice* device = Device();
  platform::SetD3DRasterThreads(1);
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);  // as the blur transition leaves it
  CD3DTexture source, dest;
  ASSERT_TRUE(MakeSource(&source, 40, 24, Pattern));
  ASSERT_TRUE(MakeTarget(&dest, 40, 24));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(source.Lock());
    auto* bits = static_cast<std::uint8_t*>(source.GetBits());
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 40; ++x) {
        const std::uint32_t v = Pattern(x * (round + 1), y + round) ^ static_cast<std::uint32_t>(round * 0x5A3C17);
        std::memcpy(bits + y * source.GetPitch() + x * 4, &v, 4);
      }
    source.Unlock();
    for (const bool vertical : {false, true}) {
      auto run = [&](bool rows) {
        platform::SetD3DProgramRowPath(rows);
        dest.Fill(0xFF000000u);
        EXPECT_TRUE(vertical ? GaussianBlurVertical(device, &dest, &source, 5.0)
                             : GaussianBlurHorizontal(device, &dest, &source, 5.0));
        return Read(&dest);
      };
      const int kept = platform::D3DKeptProgramRowCount();
      const Pixels rows = run(true);
      EXPECT_GT(platform::D3DKeptProgramRowCount(), kept);
      EXPECT_EQ(rows, run(false));
    }
  }
  device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
}

TEST_F(GaussianBlurTest, PassesWorkOnADeviceMadeAgain) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    MakeDevice();
    CD3DTexture source, dest;
    ASSERT_TRUE(MakeSource(&source, 40, 24, Pattern));
    ASSERT_TRUE(MakeTarget(&dest, 40, 24));
    ASSERT_TRUE(GaussianBlurHorizontal(Device(), &dest, &source, 0.0));
    EXPECT_EQ(Read(&dest), Read(&source));
    ASSERT_TRUE(GaussianBlurVertical(Device(), &dest, &source, 0.0));
    EXPECT_EQ(Read(&dest), Read(&source));
    dest.Release();
    source.Release();
    frame_.reset();  // the device and the shaders made on it go
  }
}

TEST_F(GaussianBlurTest, ScaledPassShrinksThePictureAndGivesThePoolTextureBack) {
  MakeDevice();
  CD3DDevice* device = Device();
  CTextureMulti picture;
  ASSERT_TRUE(FillPattern(&picture, 64, 48, 3));
  ASSERT_TRUE(picture.Fill(0xFF406080u));
  CD3DTexture dest;
  ASSERT_TRUE(MakeTarget(&dest, 16, 12));
  const int pooled = device->GetTexturePool().GetTextureCount();
  ASSERT_TRUE(GaussianBlurHorizontalScaled(device, &dest, 2.0, &picture));
  EXPECT_EQ(device->GetTexturePool().GetTextureCount(), pooled);
  for (std::uint32_t v : Read(&dest))
    for (int shift = 0; shift < 24; shift += 8) ASSERT_NEAR(Channel(v, shift), Channel(0x406080u, shift), 2);
  EXPECT_FALSE(GaussianBlurHorizontalScaled(device, &dest, 2.0, nullptr));
}

}  // namespace
}  // namespace transition_test
