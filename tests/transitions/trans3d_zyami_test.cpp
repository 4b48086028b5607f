// Streak noise: the noise rows, the shader path's quad and constants, the
// software path against its kernel, and the cases that must leave the
// shader path.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pixel/blend_table.h"
#include "pixel/transitions/transition_blit.h"
#include "platform/d3d8/raster/programs/d3d8_program_rows.h"
#include "support/recording_texture.h"
#include "support/trace_capture.h"
#include "support/transition_driver.h"
#include "transitions/trans3d_zyami.h"

namespace transition_test {
namespace {

using vesk_test::RecordingTexture;
using VeskGameSDK4th::Base::CRandom;

// The signed displacement of a texel in its channel.
int Displacement(std::uint32_t texel, bool vertical) {
  return static_cast<int>((texel >> (vertical ? 8 : 16)) & 0xFFu) - 128;
}

TEST(ZyamiNoiseTest, AmplitudesAndRampsFollowTheLevel) {
  const struct {
    bool vertical;
    int level;
    int amplitude;
  } cases[] = {{false, 1, 0},  {false, 511, 126}, {false, 512, 127}, {false, 1022, 1},
               {true, 1, 0},   {true, 511, 99},   {true, 512, 100},  {true, 1022, 1}};
  constexpr int kWidth = 300, kPitch = (kWidth + 3) * 4;  // three guard texels a row
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.vertical ? "columns " : "rows ") << c.level);
    const int a = ZyamiNoiseAmplitude(c.level, c.vertical);
    EXPECT_EQ(a, c.amplitude);
    std::vector<std::uint32_t> bits(static_cast<std::size_t>(kPitch / 4) * 256, 0xDEADBEEFu);
    CRandom random;
    random.SetSeed(99);
    FillZyamiNoise(bits.data(), kPitch, kWidth, a, c.vertical, random);
    const int b = a / 2;
    const std::uint32_t fixedBits = c.vertical ? 0xFFFF00FFu : 0xFF00FFFFu;
    int zigzags = 0, largest = 0;
    for (int y = 0; y < 256; ++y) {
      const std::uint32_t* row = bits.data() + static_cast<std::size_t>(y) * (kPitch / 4);
      for (int x = kWidth; x < kWidth + 3; ++x) ASSERT_EQ(row[x], 0xDEADBEEFu) << "written past the row";
      for (int x = 0; x < kWidth; ++x) {
        ASSERT_EQ(row[x] & fixedBits, kZyamiNeutralNoise & fixedBits);
        const int d = Displacement(row[x], c.vertical);
        largest = std::max(largest, d < 0 ? -d : d);
        if (x == 0 || d == Displacement(row[x - 1], c.vertical) - 1) continue;
        // A new zigzag starts at its height j after the last one's -j.
        ++zigzags;
        const int prev = Displacement(row[x - 1], c.vertical);
        if (c.vertical) {
          ASSERT_GE(d, b) << x << ", " << y;  // never flat once B > 0
          ASSERT_LE(prev, -b);
        }
      }
    }
    // Rows take heights below A, columns below 2B; no displacement at all
    // when nothing can be drawn above 0.
    const int bound = c.vertical ? (b > 0 ? 2 * b - 1 : 0) : (a > 0 ? a - 1 : 0);
    EXPECT_LE(largest, bound);
    if (bound == 0) {
      EXPECT_EQ(largest, 0);
    } else {
      EXPECT_GE(largest, bound - 2);
      EXPECT_GT(zigzags, 256);
    }
  }
}

// The rows written a ramp at a time give the bytes of the texel-by-texel
// walk (skipping at the row's start, flat ramps, ramps cut at the row's end)
// and leave the random generator where the walk leaves it.
TEST(ZyamiNoiseTest, RampFillsMatchTheTexelWalk) {
  auto walk = [](std::uint32_t* bits, int pitch, int width, int amplitude, bool vertical, StreakHeights heights,
                 CRandom& random) {
    const std::uint32_t a = amplitude > 0 ? static_cast<std::uint32_t>(amplitude) : 0u, b = a / 2;
    const int shift = vertical ? 8 : 16;
    const std::uint32_t others = kNeutralStreakNoise & ~(0xFFu << shift);
    for (int y = 0; y < kStreakNoiseRows; ++y) {
      std::uint32_t* texels = bits + static_cast<std::size_t>(y) * (pitch / 4);
      std::uint32_t skip = random.NextBelow(a);
      int x = 0;
      while (x < width) {
        const int j = static_cast<int>(heights == StreakHeights::kUpperHalf ? random.NextBelow(b) + b
                                                                            : random.NextBelow(a));
        if (j == 0) {
          texels[x++] = kNeutralStreakNoise;
          continue;
        }
        for (int k = j; k >= -j && x < width; --k) {
          if (skip > 0) {
            --skip;
            continue;
          }
          texels[x++] = others | ((static_cast<std::uint32_t>(k + 128) & 0xFFu) << shift);
        }
      }
    }
  };
  const struct {
    int width, amplitude;
    bool vertical;
    StreakHeights heights;
  } cases[] = {{300, 127, false, StreakHeights::kBelowAmplitude}, {7, 127, false, StreakHeights::kBelowAmplitude},
               {300, 1, false, StreakHeights::kBelowAmplitude},   {300, 3, false, StreakHeights::kBelowAmplitude},
               {1280, 64, false, StreakHeights::kBelowAmplitude}, {300, 100, true, StreakHeights::kUpperHalf},
               {5, 100, true, StreakHeights::kUpperHalf},         {300, 2, true, StreakHeights::kUpperHalf},
               {300, 0, true, StreakHeights::kUpperHalf},         {300, 9, false, StreakHeights::kUpperHalf}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " wide, amplitude " << c.amplitude);
    const int pitch = (c.width + 2) * 4;
    std::vector<std::uint32_t> got(static_cast<std::size_t>(pitch / 4) * kStreakNoiseRows, 0xDEADBEEFu);
    std::vector<std::uint32_t> want = got;
    CRandom r1, r2;
    r1.SetSeed(5);
    r2.SetSeed(5);
    FillStreakNoiseRows(got.data(), pitch, c.width, c.amplitude, c.vertical, c.heights, r1);
    walk(want.data(), pitch, c.width, c.amplitude, c.vertical, c.heights, r2);
    EXPECT_TRUE(got == want);
    EXPECT_EQ(r1.NextBelow(1u << 30), r2.NextBelow(1u << 30));
  }
}

using ZyamiTest = TransitionTest;

platform::D3DCapsProfile Ps12Profile() {
  platform::D3DCapsProfile p = platform::DefaultCapsProfile();
  p.pixel_shader_version = D3DPS_VERSION(1, 2);
  return p;
}

float FloatAt(const std::vector<BYTE>& bytes, std::size_t index) {
  float f;
  std::memcpy(&f, bytes.data() + index * 4, 4);
  return f;
}

// The quad, stage addressing and constants of the shader path on a 64 x 48
// picture in 64 x 64 textures.
TEST_F(ZyamiTest, ShaderPathQuadAndConstants) {
  MakeDevice();
  CTextureMulti oldImage, newImage;
  ASSERT_TRUE(FillPattern(&oldImage, 64, 48, 1));
  ASSERT_TRUE(FillPattern(&newImage, 64, 48, 2));
  CTrans3DZyamiZyami1 rows;
  CTrans3DZyamiZyami2 columns;
  const float t = 1.0f / 64, v0 = 0.75f;
  const struct {
    const char* name;
    CTrans3DZyamiZyamiBase* trans;
    int level;
    DWORD stage0;
    float c0;
    float vertices[4][7];
  } cases[] = {
      {"rows 300", &rows, 300, D3DTADDRESS_WRAP, 100.0f / 64,
       {{-1 - t, -1 + t, 0, 0, v0, 0, 48.0f / 256},
        {-1 - t, 1 + t, 0, 0, 0, 0, 0},
        {1 - t, -1 + t, 0, 1, v0, 1, 48.0f / 256},
        {1 - t, 1 + t, 0, 1, 0, 1, 0}}},
      {"rows 600", &rows, 600, D3DTADDRESS_CLAMP, 100.0f / 64,
       {{-1 - t, -1 + t, 0, 0, v0, 0, 48.0f / 256},
        {-1 - t, 1 + t, 0, 0, 0, 0, 0},
        {1 - t, -1 + t, 0, 1, v0, 1, 48.0f / 256},
        {1 - t, 1 + t, 0, 1, 0, 1, 0}}},
      {"columns 600", &columns, 600, D3DTADDRESS_WRAP, 100.0f / 48,
       {{-1, -1, 0, 0, v0, 0.75f, 0},
        {-1, 1, 0, 0, 0, 0, 0},
        {1, -1, 0, 1, v0, 0.75f, 64.0f / 256},
        {1, 1, 0, 1, 0, 0, 64.0f / 256}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::D3DClearRecording();
    platform::D3DStartRecording();
    ASSERT_TRUE(Device()->BeginScene());
    EXPECT_TRUE(c.trans->DrawBoth(Device(), &oldImage, &newImage, c.level));
    Device()->EndScene();
    platform::D3DStopRecording();

    std::vector<BYTE> drawn;
    for (const auto& r : platform::D3DRecordedCalls())
      if (r.call == "DrawPrimitive") drawn = r.vertices;
    ASSERT_EQ(drawn.size(), 4u * 28u);
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 7; ++k) EXPECT_FLOAT_EQ(FloatAt(drawn, i * 7 + k), c.vertices[i][k]) << i << ", " << k;

    float constants[4][4];
    ASSERT_EQ(Device()->GetD3DDevice8()->GetPixelShaderConstant(0, constants, 4), D3D_OK);
    const float want[4][4] = {{c.c0, c.c0, c.c0, c.c0}, {1, v0, 0, 0}, {0, 0, 0, 0}, {t, 1.0f / 64, 0, 0}};
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(constants[i][k], want[i][k]) << i << ", " << k;

    // Stage 0 addressing, then everything the draw bound is unbound again.
    const std::string address0 = "SetTextureStageState(0, " + std::to_string(D3DTSS_ADDRESSU) + ", " +
                                 std::to_string(c.stage0) + ")";
    EXPECT_EQ(Calls("SetTextureStageState").size() >= 1, true);
    bool stage0Set = false;
    for (const auto& s : Calls("SetTextureStageState")) stage0Set |= s == address0;
    EXPECT_TRUE(stage0Set) << address0;
    EXPECT_EQ(Calls("SetPixelShader").back(), "SetPixelShader(0)");
    EXPECT_EQ(Calls("SetStreamSource").back(), "SetStreamSource(0, 0, 0)");
    EXPECT_EQ(Device()->GetTexture(0), nullptr);
    EXPECT_EQ(Device()->GetTexture(1), nullptr);
  }
}

// The software path is the kernel's at 1024 - L / 2 below 512 and
// (L - 512) / 2 + 768 from 512, on the picture of that half.
TEST_F(ZyamiTest, SoftwarePathIsTheKernelsOnTheSameSeed) {
  MakeDevice(Ps12Profile());
  CTrans3DFactory factory;
  CTransiter3D runner;
  runner.SetFactory(&factory);
  TransitionDriver driver(Device(), &runner);
  const Frame oldPicture = driver.OldPicture(), newPicture = driver.NewPicture();
  const int w = driver.Width(), h = driver.Height();
  InitBlendTables();
  const RECT all{0, 0, w, h};
  const struct {
    int number;
    int level;
    int kernelLevel;
  } cases[] = {{54, 511, 769}, {54, 512, 768}, {55, 511, 769}, {55, 512, 768}, {54, 1022, 1023}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.number << " at " << c.level);
    ASSERT_TRUE(runner.Create(c.number));
    const bool vertical = c.number == 55;
    const auto family = vertical ? TransitionRandomFamily::kZyamiZyami2 : TransitionRandomFamily::kZyamiZyami1;
    driver.RunFrame(c.level);  // builds the kernel's generator
    CRandom* random = GetTransitionRandomForTest(family, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8);
    ASSERT_NE(random, nullptr);
    random->SetSeed(2024);
    const Frame frame = driver.RunFrame(c.level);

    const Frame& picture = c.level <= 511 ? oldPicture : newPicture;
    std::vector<std::uint32_t> source(picture.begin(), picture.end()), out(picture.size(), 0);
    random->SetSeed(2024);
    const TransitionDispatcher dispatch = vertical ? DispatchZyamiZyami2Blit : DispatchZyamiZyami1Blit;
    ASSERT_TRUE(dispatch(out.data(), source.data(), D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, nullptr, nullptr, false, 0,
                         w * 4, w * 4, 0, 0, c.kernelLevel, w, h, w, h, 0, 0, all, all));
    int wrong = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) wrong += frame[i] != (out[i] & 0xFFFFFFu);
    EXPECT_EQ(wrong, 0);
    if (c.level != 1022) {
      EXPECT_GT(CountDiffering(frame, picture), 0);
    }
    runner.ReleaseTrans();
  }
}

// Through the runner on a device without ps.1.4: the middle frame mixes and
// the last one is the new picture.
TEST_F(ZyamiTest, SoftwareFramesThroughTheRunner) {
  MakeDevice(Ps12Profile());
  CTrans3DFactory factory;
  CTransiter3D runner;
  runner.SetFactory(&factory);
  TransitionDriver driver(Device(), &runner);
  const Frame oldPicture = driver.OldPicture(), newPicture = driver.NewPicture();
  for (int number : {54, 55}) {
    SCOPED_TRACE(number);
    ASSERT_TRUE(runner.Create(number));
    const Frame middle = driver.RunFrame(512);
    EXPECT_GT(CountDiffering(middle, oldPicture), 0);
    EXPECT_GT(CountDiffering(middle, newPicture), 0);
    EXPECT_EQ(CountDiffering(driver.RunFrame(1024), newPicture), 0);
    runner.ReleaseTrans();
  }
}

// Drawn through the shader path: a draw from the vertex buffer with a pixel
// program bound.
bool TookShaderPath(const std::vector<std::string>& setPixelShader, const std::vector<std::string>& draws) {
  bool program = false;
  for (const auto& s : setPixelShader) program |= s != "SetPixelShader(0)";
  return program && !draws.empty();
}

// Each reason to leave the shader path: one blend stage, a tiled picture, a
// program that failed to assemble.
TEST_F(ZyamiTest, OnlyACapableDeviceWithBothProgramsAndOneTileTakesTheShaderPath) {
  struct Case {
    const char* name;
    DWORD stages;
    DWORD maxTexture;
    int width;
    const char* failing;  // a creation that fails while the holder is built
    bool shader;
  };
  const Case cases[] = {
      {"capable", 4, 2048, 64, nullptr, true},
      {"one stage", 1, 2048, 64, nullptr, false},
      {"tiled", 4, 64, 100, nullptr, false},
      {"no pixel program", 4, 2048, 64, "CreatePixelShader", false},
      {"no vertex program", 4, 2048, 64, "CreateVertexShader", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame_.reset();
    platform::D3DCapsProfile profile = platform::DefaultCapsProfile();
    profile.max_texture_blend_stages = c.stages;
    profile.max_texture_width = profile.max_texture_height = c.maxTexture;
    MakeDevice(profile);
    {
      CTextureMulti oldImage, newImage;
      ASSERT_TRUE(FillPattern(&oldImage, c.width, 16, 1));
      ASSERT_TRUE(FillPattern(&newImage, c.width, 16, 2));
      ASSERT_EQ(oldImage.GetTileCount().cx > 1, c.width > static_cast<int>(c.maxTexture));
      vesk_test::TraceCapture trace;
      if (c.failing) platform::D3DFailNextCalls(c.failing, D3DERR_INVALIDCALL);
      CTrans3DZyamiZyami1 rows;
      platform::D3DClearInjectedFailures();
      platform::D3DClearRecording();
      platform::D3DStartRecording();
      ASSERT_TRUE(Device()->BeginScene());
      const bool result = rows.DrawBoth(Device(), &oldImage, &newImage, 300);
      Device()->EndScene();
      platform::D3DStopRecording();
      EXPECT_EQ(TookShaderPath(Calls("SetPixelShader"), Calls("DrawPrimitive")), c.shader);
      if (!c.shader && c.width <= static_cast<int>(c.maxTexture)) {
        // The software path's texture, drawn as a plain quad.
        EXPECT_TRUE(result);
        EXPECT_FALSE(Calls("DrawPrimitiveUP").empty());
      } else if (!c.shader) {
        // A tiled picture is too wide for the software path's one texture,
        // so that frame is not drawn.
        EXPECT_FALSE(result);
        EXPECT_TRUE(trace.Contains("CD3DTexture::Create()"));
      } else {
        EXPECT_TRUE(result);
      }
    }
  }
}

// Below 1 the old picture, from 1023 the new one, each by its own draw.
TEST_F(ZyamiTest, EdgeLevelsDrawOnePictureWhole) {
  MakeDevice();
  CTrans3DZyamiZyami2 columns;
  RecordingTexture oldImage(64, 48), newImage(64, 48);
  EXPECT_TRUE(columns.DrawBoth(Device(), &oldImage, &newImage, 0));
  EXPECT_TRUE(columns.DrawBoth(Device(), &oldImage, &newImage, 1023));
  ASSERT_EQ(oldImage.Calls("Draw").size(), 1u);
  ASSERT_EQ(newImage.Calls("Draw").size(), 1u);
  EXPECT_EQ(oldImage.Calls().size() + newImage.Calls().size(), 2u);
  EXPECT_FALSE(columns.DrawBoth(nullptr, &oldImage, &newImage, 512));
  EXPECT_FALSE(columns.DrawBoth(Device(), &oldImage, nullptr, 512));
}

// The program's full-screen quad takes the device's row path; on the same
// noise it must give the per-pixel path's bytes, on one thread and on eight,
// with either filter (LINEAR mixes the displaced texel's neighbours).
TEST_F(ZyamiTest, ProgramRowsGiveThePerPixelPathsBytes) {
  struct Restore {
    ~Restore() {
      platform::SetD3DProgramRowPath(true);
      platform::SetD3DRasterThreads(0);
    }
  } restore;
  MakeDevice();
  CTrans3DFactory factory;
  CTransiter3D runner;
  runner.SetFactory(&factory);
  TransitionDriver driver(Device(), &runner);
  for (int number : {54, 55}) {
    ASSERT_TRUE(runner.Create(number));
    CRandom& random = number == 54 ? CTrans3DZyamiZyami1::GetRandom() : CTrans3DZyamiZyami2::GetRandom();
    for (int threads : {1, 8})
      for (int level : {300, 512, 900}) {
        const bool linear = level != 512;
        SCOPED_TRACE(testing::Message() << number << ", " << threads << " threads, level " << level);
        platform::SetD3DRasterThreads(threads);
        for (DWORD stage : {0u, 1u})
          Device()->SetTextureFilter(stage, linear ? D3DTEXF_LINEAR : D3DTEXF_POINT,
                                     linear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
        platform::SetD3DProgramRowPath(true);
        const int plans = platform::D3DProgramRowPlanCount();
        random.SetSeed(77);
        const Frame rows = driver.RunFrame(level);
        EXPECT_GT(platform::D3DProgramRowPlanCount(), plans);
        platform::SetD3DProgramRowPath(false);
        random.SetSeed(77);
        const Frame pixels = driver.RunFrame(level);
        EXPECT_EQ(CountDiffering(rows, pixels), 0);
        EXPECT_GT(CountDiffering(rows, driver.OldPicture()), 0);
      }
    runner.ReleaseTrans();
  }
  for (DWORD stage : {0u, 1u}) Device()->SetTextureFilter(stage, D3DTEXF_POINT, D3DTEXF_POINT);
}

}  // namespace
}  // namespace transition_test
