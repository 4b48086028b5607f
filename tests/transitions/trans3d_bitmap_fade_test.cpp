// Rule-image fade: the ramp, the mask writers by format, the path a device
// and a rule choose, both paths through the frame driver, and the rule
// loader's failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d8/raster/programs/d3d8_mask_rows.h"
#include "platform/d3d8/raster/programs/d3d8_program_rows.h"
#include "platform/d3d8/reuse/d3d8_frame_reuse.h"
#include "support/temp_game_folder.h"
#include "support/transition_driver.h"
#include "transitions/trans3d_bitmap_fade.h"
#include "writers/bmp_writer.h"

namespace transition_test {
namespace {

// A rule of 8 × 8 blocks whose value climbs to the right and downwards.
std::uint32_t BlockRule(int x, int y) {
  const std::uint32_t v = static_cast<std::uint32_t>((x / 8) * 5 + (y / 8) * 3) & 255u;
  return v * 0x010101u;
}

class BitmapFadeTest : public TransitionTest {
 protected:
  BitmapFadeTest() {
    width_ = 640;
    height_ = 480;
  }
  void TearDown() override {
    platform::SetD3DProgramRowPath(true);
    platform::SetD3DMaskRowPath(true);
    platform::SetD3DRasterThreads(0);
    ReleaseBitmapFadeRule();
    GetSharedBitmapFadeInfo()->SetVagueness(255);
    GetSharedBitmapFadeTexture()->Release();
    TransitionTest::TearDown();
  }

 public:
  // Writes a 24-bit rule picture into the game folder.
  void WriteRule(const char* name, int w, int h, std::uint32_t (*fn)(int, int)) {
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels.push_back(fn(x, y));
    m_Folder.WriteBytes(name, vesk_test::MakeBmp(w, h, 24, pixels));
  }

 protected:
  // How the fade drew one frame: the program's quad, the mask's quad or the
  // plain fade's textured quad.
  enum class Path { kProgram, kMask, kPlain, kNone };
  Path RecordPath(TransitionDriver& driver, int level) {
    platform::D3DClearRecording();
    platform::D3DStartRecording();
    driver.RunFrame(level);
    platform::D3DStopRecording();
    Path path = Path::kNone;
    for (const auto& c : platform::D3DRecordedCalls()) {
      if (c.call == "DrawPrimitive") path = Path::kProgram;
      if (c.call == "DrawPrimitiveUP" && c.args.size() >= 3 && c.args[2] == 36) path = Path::kMask;
    }
    if (path == Path::kNone) {
      // The runner's own draws come first; the fade's plain quad is the last.
      const auto calls = platform::D3DRecordedCalls();
      for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->call == "DrawPrimitiveUP") {
          DWORD color;
          std::memcpy(&color, it->vertices.data() + 16, 4);
          if (color == ((255u - (static_cast<DWORD>(level) >> 2)) << 24 | 0xFFFFFFu)) path = Path::kPlain;
          break;
        }
    }
    return path;
  }

  vesk_test::TempGameFolder m_Folder;
};

TEST(BitmapFadeRampTest, RampFollowsLevelAndEdge) {
  BYTE ramp[256];
  for (int level : {0, 1, 256, 512, 1000}) {
    SCOPED_TRACE(level);
    BuildBitmapFadeRamp(ramp, 255, 255, level);
    for (int v = 0; v < 256; ++v) ASSERT_EQ(ramp[v], std::clamp(255 - 511 * level / 1024 + v, 0, 255)) << v;
  }
  // Edge 0: a hard edge at level / 4.
  BuildBitmapFadeRamp(ramp, 0, 255, 512);
  for (int v = 0; v < 256; ++v) ASSERT_EQ(ramp[v], v >= 128 ? 255 : 0) << v;
  // Level 1024 (and anything above) leaves nothing, whatever the edge.
  for (int edge : {0, 64, 255})
    for (int level : {1024, 5000}) {
      BuildBitmapFadeRamp(ramp, edge, 255, level);
      for (int v = 0; v < 256; ++v) ASSERT_EQ(ramp[v], 0) << edge << " " << v;
    }
  // A narrower edge steepens the ramp: at edge 127 it climbs two a step.
  BuildBitmapFadeRamp(ramp, 127, 255, 512);
  for (int v = 0; v < 256; ++v) ASSERT_EQ(ramp[v], std::clamp(2 * v - 127, 0, 255)) << v;
  // A smaller opacity offset raises the whole ramp.
  BuildBitmapFadeRamp(ramp, 255, 0, 1024);
  for (int v = 0; v < 256; ++v) ASSERT_EQ(ramp[v], std::clamp(v - 1, 0, 255)) << v;
}

TEST_F(BitmapFadeTest, MaskWritesAlphaOnlyAndOnlyWhereTheFormatHasIt) {
  WriteRule("rule.bmp", 16, 16, [](int x, int y) { return static_cast<std::uint32_t>(x * 16 + y) * 0x010101u; });
  ASSERT_TRUE(LoadBitmapFadeRule("rule.bmp", 0, 0));
  BYTE ramp[256];
  BuildBitmapFadeRamp(ramp, 255, 255, 300);
  const struct {
    D3DFORMAT format;
    int bytes;
  } formats[] = {{D3DFMT_R8G8B8, 3},   {D3DFMT_A8R8G8B8, 4}, {D3DFMT_X8R8G8B8, 4}, {D3DFMT_R5G6B5, 2},
                 {D3DFMT_X1R5G5B5, 2}, {D3DFMT_A1R5G5B5, 2}, {D3DFMT_A4R4G4B4, 2}, {D3DFMT_R3G3B2, 1},
                 {D3DFMT_A8R3G3B2, 2}, {D3DFMT_X4R4G4B4, 2}};
  constexpr int kW = 8, kH = 8;
  for (const auto& f : formats) {
    SCOPED_TRACE(f.format);
    const int pitch = kW * f.bytes + 4;
    std::vector<BYTE> bits(static_cast<std::size_t>(pitch) * kH, 0x5A);
    ASSERT_TRUE(BuildBitmapFadeMask(bits.data(), f.format, pitch, kW, kH, RECT{0, 0, kW, kH}, 255, 300));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const BYTE a = ramp[(2 * x) * 16 + 2 * y];
        const BYTE* p = bits.data() + y * pitch + x * f.bytes;
        std::uint32_t v = 0;
        std::memcpy(&v, p, static_cast<std::size_t>(f.bytes));
        std::uint32_t expected = 0;
        std::memset(&expected, 0x5A, static_cast<std::size_t>(f.bytes));
        switch (f.format) {
          case D3DFMT_A8R8G8B8: expected = (expected & 0x00FFFFFFu) | static_cast<std::uint32_t>(a) << 24; break;
          case D3DFMT_A1R5G5B5: expected = (expected & 0x7FFFu) | (a != 0 ? 0x8000u : 0u); break;
          case D3DFMT_A4R4G4B4: expected = (expected & 0x0FFFu) | static_cast<std::uint32_t>(a >> 4) << 12; break;
          case D3DFMT_A8R3G3B2: expected = (expected & 0x00FFu) | static_cast<std::uint32_t>(a) << 8; break;
          default: break;
        }
        ASSERT_EQ(v, expected) << x << "," << y;
      }
    // The padding beyond each row stays as it was.
    for (int y = 0; y < kH; ++y)
      for (int i = kW * f.bytes; i < pitch; ++i) ASSERT_EQ(bits[static_cast<std::size_t>(y * pitch + i)], 0x5A);
  }
  // Another format and no map at all are refused.
  std::vector<BYTE> bits(64);
  EXPECT_FALSE(BuildBitmapFadeMask(bits.data(), D3DFMT_UNKNOWN, 8, 2, 2, RECT{0, 0, 2, 2}, 255, 300));
  ReleaseBitmapFadeRule();
  EXPECT_FALSE(BuildBitmapFadeMask(bits.data(), D3DFMT_A8R8G8B8, 8, 2, 2, RECT{0, 0, 2, 2}, 255, 300));
}

// A rule made for a smaller screen: the mask reads the map at twice its own
// coordinates, which wrap instead of running past the map.
TEST_F(BitmapFadeTest, SmallMapRepeatsAcrossTheMask) {
  WriteRule("rule.bmp", 10, 6, [](int x, int y) { return static_cast<std::uint32_t>(x * 20 + y) * 0x010101u; });
  ASSERT_TRUE(LoadBitmapFadeRule("rule.bmp", 0, 0));
  const CBitmapFadeInfo* info = GetSharedBitmapFadeInfo();
  ASSERT_EQ(info->GetWidth(), 10);
  BYTE ramp[256];
  BuildBitmapFadeRamp(ramp, 255, 255, 512);
  constexpr int kW = 32, kH = 20;
  std::vector<std::uint32_t> mask(kW * kH, 0);
  ASSERT_TRUE(BuildBitmapFadeMask(mask.data(), D3DFMT_A8R8G8B8, kW * 4, kW, kH, RECT{0, 0, kW, kH}, 255, 512));
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const BYTE v = info->GetMap()[((2 * y) % 6) * info->GetPitch() + (2 * x) % 10];
      ASSERT_EQ(mask[static_cast<std::size_t>(y * kW + x)] >> 24, ramp[v]) << x << "," << y;
    }
}

TEST_F(BitmapFadeTest, FailedLoadLeavesNoMap) {
  WriteRule("rule.bmp", 16, 16, BlockRule);
  MakeDevice();
  ASSERT_TRUE(LoadBitmapFadeRule("rule.bmp", 64, 32));
  EXPECT_EQ(GetSharedBitmapFadeInfo()->GetWidth(), 64);
  EXPECT_FALSE(LoadBitmapFadeRule("missing.bmp", 64, 32));
  EXPECT_EQ(GetSharedBitmapFadeInfo()->GetMap(), nullptr);
  m_Folder.Write("broken.bmp", "BM not a picture");
  EXPECT_FALSE(LoadBitmapFadeRule("broken.bmp", 64, 32));
  EXPECT_EQ(GetSharedBitmapFadeInfo()->GetMap(), nullptr);
}

// The program reads the rule from the texture's alpha: a rule without an
// alpha companion must still carry its blue there.
TEST_F(BitmapFadeTest, RuleTextureHoldsBlueAsAlpha) {
  WriteRule("rule.bmp", 16, 16, [](int x, int) { return static_cast<std::uint32_t>(x * 16); });
  MakeDevice();
  ASSERT_TRUE(LoadBitmapFadeRule("rule.bmp", 0, 0));
  CD3DTexture* texture = GetSharedBitmapFadeTexture();
  ASSERT_TRUE(texture->IsCreated());
  ASSERT_TRUE(texture->Lock());
  const auto* bits = static_cast<const BYTE*>(texture->GetBits());
  for (int x = 0; x < 16; ++x) EXPECT_EQ(bits[5 * texture->GetPitch() + x * 4 + 3], x * 16) << x;
  texture->Unlock();
}

TEST_F(BitmapFadeTest, PathFollowsDeviceRuleAndEdge) {
  // Small enough for the rule texture on every device here.
  WriteRule("rule.bmp", 64, 64, BlockRule);
  platform::D3DCapsProfile oneStage = platform::DefaultCapsProfile();
  oneStage.max_texture_blend_stages = 1;
  platform::D3DCapsProfile ps11 = platform::DefaultCapsProfile();
  ps11.pixel_shader_version = D3DPS_VERSION(1, 1);
  const struct {
    const char* name;
    platform::D3DCapsProfile profile;
    bool rule;
    int edge;
    bool failProgram;
    Path path;
  } cases[] = {
      {"program", platform::DefaultCapsProfile(), true, 255, false, Path::kProgram},
      {"soft edge", platform::DefaultCapsProfile(), true, 200, false, Path::kMask},
      {"ps 1.1", ps11, true, 255, false, Path::kMask},
      {"program failed", platform::DefaultCapsProfile(), true, 255, true, Path::kMask},
      {"no rule", platform::DefaultCapsProfile(), false, 255, false, Path::kPlain},
      {"one stage", oneStage, true, 255, false, Path::kPlain},
      {"tiled", Profile(512), true, 255, false, Path::kPlain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDevice(c.profile);
    if (c.rule) {
      ASSERT_TRUE(LoadBitmapFadeRule("rule.bmp", 640, 480));
    }
    GetSharedBitmapFadeInfo()->SetVagueness(static_cast<BYTE>(c.edge));
    if (c.failProgram) platform::D3DFailNextCalls("CreatePixelShader", D3DERR_INVALIDCALL);
    CTrans3DFactory factory;
    CTransiter3D runner;
    runner.SetFactory(&factory);
    TransitionDriver driver(Device(), &runner);
    ASSERT_TRUE(runner.Create(2));
    platform::D3DClearInjectedFailures();
    EXPECT_EQ(RecordPath(driver, 512), c.path);
    runner.ReleaseTrans();
    ReleaseBitmapFadeRule();
    GetSharedBitmapFadeTexture()->Release();
  }
}

// Both paths with a rule of flat 8 × 8 blocks: halfway neither picture, the
// end the new one, and the two paths agree at the middle level.
TEST_F(BitmapFadeTest, BothPathsDissolveAlikeAndEndOnTheNewPicture) {
  WriteRule("rule.bmp", 640, 480, BlockRule);
  platform::D3DCapsProfile ps11 = platform::DefaultCapsProfile();
  ps11.pixel_shader_version = D3DPS_VERSION(1, 1);
  std::vector<Frame> halves;
  for (const auto& profile : {platform::DefaultCapsProfile(), ps11}) {
    MakeDevice(profile);
    ASSERT_TRUE(LoadBitmapFadeRule("rule.bmp", 640, 480));
    CTrans3DFactory factory;
    CTransiter3D runner;
    runner.SetFactory(&factory);
    TransitionDriver driver(Device(), &runner);
    const Frame oldPicture = driver.OldPicture();
    const Frame newPicture = driver.NewPicture();
    ASSERT_TRUE(runner.Create(2));
    EXPECT_EQ(driver.RunFrame(0), oldPicture);
    halves.push_back(driver.RunFrame(512));
    EXPECT_GT(CountDiffering(halves.back(), oldPicture), 0);
    EXPECT_GT(CountDiffering(halves.back(), newPicture), 0);
    EXPECT_EQ(driver.RunFrame(1024), newPicture);
    runner.ReleaseTrans();
    GetSharedBitmapFadeTexture()->Release();
  }
  // Alpha 1 - (2L - rule) as floats against the integer ramp: a step apart.
  int far = 0;
  for (std::size_t i = 0; i < halves[0].size(); ++i)
    for (int shift = 0; shift < 24; shift += 8) {
      const int a = static_cast<int>((halves[0][i] >> shift) & 255), b = static_cast<int>((halves[1][i] >> shift) & 255);
      far += std::abs(a - b) > 2;
    }
  EXPECT_EQ(far, 0);
}

// The program's full-screen quad takes the device's row path; it must give
// the per-pixel path's bytes, on one thread and on eight.
TEST_F(BitmapFadeTest, ProgramRowsGiveThePerPixelPathsBytes) {
  WriteRule("rule.bmp", 640, 480, [](int x, int y) { return static_cast<std::uint32_t>((x * 3 + y * 7) & 255) * 0x010101u; });
  MakeDevice();
  ASSERT_TRUE(LoadBitmapFadeRule("rule.bmp", 640, 480));
  CTrans3DFactory factory;
  CTransiter3D runner;
  runner.SetFactory(&factory);
  TransitionDriver driver(Device(), &runner);
  ASSERT_TRUE(runner.Create(2));
  for (int threads : {1, 8})
    for (int level : {1, 300, 512, 700, 1000}) {
      // LINEAR stages at the quad's sub-texel phase mix neighbours; at 700
      // only the picture's does (as a blur leaves stage 0).
      const bool linear = level == 300 || level == 1000;
      SCOPED_TRACE(testing::Message() << threads << " threads, level " << level);
      platform::SetD3DRasterThreads(threads);
      for (DWORD stage : {0u, 1u}) {
        const D3DTEXTUREFILTERTYPE filter = linear || (level == 700 && stage == 0) ? D3DTEXF_LINEAR : D3DTEXF_POINT;
        Device()->SetTextureFilter(stage, filter, filter);
      }
      platform::SetD3DProgramRowPath(true);
      const int plans = platform::D3DProgramRowPlanCount();
      const Frame rows = driver.RunFrame(level);
      EXPECT_GT(platform::D3DProgramRowPlanCount(), plans);
      platform::SetD3DProgramRowPath(false);
      EXPECT_EQ(rows, driver.RunFrame(level));
    }
  for (DWORD stage : {0u, 1u}) Device()->SetTextureFilter(stage, D3DTEXF_POINT, D3DTEXF_POINT);
  runner.ReleaseTrans();
}

// The mask path's frames through the mask rows and through the stages' rows
// they replace, byte for byte: rules of blocks, of fine diagonals and one
// repeated from a small picture, hard to soft edges, the mask stage POINT and
// LINEAR (the fade leaves the filter as the device has it).
void CheckMaskRowsAgainstStageRows(BitmapFadeTest* test, CD3DDevice* device, bool doubled) {
  const struct {
    const char* name;
    int w, h;  // of the picture; the map takes the screen's size, or its own for 0
    std::uint32_t (*fn)(int, int);
    bool screen;
  } rules[] = {
      {"blocks", 640, 480, BlockRule, true},
      {"diagonals", 640, 480, [](int x, int y) { return static_cast<std::uint32_t>((x * 3 + y * 7) & 255) * 0x010101u; },
       true},
      {"small, repeated", 10, 6, [](int x, int y) { return static_cast<std::uint32_t>(x * 20 + y * 9) * 0x010101u; },
       false},
  };
  int width = 0, height = 0;
  device->GetBackBufferSize(&width, &height);
  for (const auto& rule : rules) {
    SCOPED_TRACE(rule.name);
    test->WriteRule("rule.bmp", rule.w, rule.h, rule.fn);
    ASSERT_TRUE(LoadBitmapFadeRule("rule.bmp", rule.screen ? width : 0, rule.screen ? height : 0));
    CTrans3DFactory factory;
    CTransiter3D runner;
    runner.SetFactory(&factory);
    TransitionDriver driver(device, &runner);
    ASSERT_TRUE(runner.Create(2));
    for (int edge : {0, 64, 128, 254})
      for (D3DTEXTUREFILTERTYPE filter : {D3DTEXF_POINT, D3DTEXF_LINEAR})
        for (int level : {1, 300, 512, 1000}) {
          SCOPED_TRACE(testing::Message() << "edge " << edge << ", filter " << filter << ", level " << level);
          GetSharedBitmapFadeInfo()->SetVagueness(static_cast<BYTE>(edge));
          device->SetTextureFilter(0, filter, filter);
          platform::SetD3DMaskRowPath(true);
          const int plans = platform::D3DMaskRowPlanCount(), doubles = platform::D3DMaskRowDoubleCount();
          const Frame rows = driver.RunFrame(level);
          EXPECT_GT(platform::D3DMaskRowPlanCount(), plans);
          EXPECT_EQ(platform::D3DMaskRowDoubleCount() > doubles, doubled);
          platform::SetD3DMaskRowPath(false);
          EXPECT_EQ(rows, driver.RunFrame(level));
        }
    device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
    runner.ReleaseTrans();
    ReleaseBitmapFadeRule();
  }
}

TEST_F(BitmapFadeTest, MaskRowsGiveTheStageRowsBytes) {
  MakeDevice();
  CheckMaskRowsAgainstStageRows(this, Device(), true);
}

// An odd screen: the mask (half of it, rounded down) is stretched a little
// more than twice, and read by spans.
class OddBitmapFadeTest : public BitmapFadeTest {
 protected:
  OddBitmapFadeTest() {
    width_ = 331;
    height_ = 203;
  }
};

TEST_F(OddBitmapFadeTest, MaskRowsGiveTheStageRowsBytes) {
  MakeDevice();
  CheckMaskRowsAgainstStageRows(this, Device(), false);
}

// The fade as it was drawn before its new picture was kept: straight onto
// the screen.
class ScreenBitmapFade : public CTrans3DBitmapFade {
 public:
  bool KeepsNewPicture() override { return false; }
};

class ScreenFadeFactory : public ITrans3DFactory {
 public:
  ITrans3DBase* Create(int) override { return new ScreenBitmapFade; }
  void Destroy(ITrans3DBase* trans) override { delete trans; }
};

// Every byte of the back buffer, the X byte too.
std::vector<std::uint32_t> BackBufferBytes(CD3DDevice* device, int width, int height) {
  std::vector<std::uint32_t> out;
  IDirect3DSurface8* bb = device->GetBackBuffer();
  D3DLOCKED_RECT lr{};
  platform::D3DPeekSurface(bb, &lr, nullptr);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint32_t v;
      std::memcpy(&v, static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
      out.push_back(v);
    }
  bb->Release();
  return out;
}

// The rendering runner draws the fade's new picture into a texture and copies
// it under the fade: the screen gets the bytes of drawing it there, on both
// paths, and frames whose scenes stay the same draw neither scene again.
TEST_F(BitmapFadeTest, KeptScenesGiveTheScreensBytesAndAreNotDrawnAgain) {
  WriteRule("rule.bmp", 640, 480, [](int x, int y) { return static_cast<std::uint32_t>((x * 3 + y * 7) & 255) * 0x010101u; });
  MakeDevice();
  ASSERT_TRUE(LoadBitmapFadeRule("rule.bmp", 640, 480));
  CTrans3DFactory keptFactory;
  ScreenFadeFactory screenFactory;
  CTransiter3D kept, screen;
  kept.SetFactory(&keptFactory);
  screen.SetFactory(&screenFactory);
  ASSERT_NE(dynamic_cast<CTransiter3DInner2*>(kept.GetInner()), nullptr);
  TransitionDriver driver(Device(), &kept);
  for (int edge : {64, 255}) {
    SCOPED_TRACE(edge);
    GetSharedBitmapFadeInfo()->SetVagueness(static_cast<BYTE>(edge));
    ASSERT_TRUE(kept.Create(2));
    ASSERT_TRUE(screen.Create(2));
    for (int level : {1, 300, 512, 1000}) {
      SCOPED_TRACE(level);
      driver.SetRunner(&screen);
      driver.RunFrame(level);
      const auto expected = BackBufferBytes(Device(), 640, 480);
      driver.SetRunner(&kept);
      driver.RunFrame(level);
      EXPECT_TRUE(BackBufferBytes(Device(), 640, 480) == expected);
    }
    // Two more frames of the kept runner alone: only the screen's clear.
    driver.RunFrame(600);
    const std::uint64_t rows = platform::D3DKeptRowsDrawnCount();
    driver.RunFrame(700);
    driver.RunFrame(800);
    EXPECT_LE(platform::D3DKeptRowsDrawnCount() - rows, 2u * 480u);
    kept.ReleaseTrans();
    screen.ReleaseTrans();
  }
}

}  // namespace
}  // namespace transition_test
