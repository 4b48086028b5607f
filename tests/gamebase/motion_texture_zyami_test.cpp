// Streak-noise motion textures: the noise rows from seeded generators, the
// plain and empty ends of the motion on a recording texture, and the shader
// and software paths read back from the software device.
#include "gamebase/motion_texture_zyami.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/matrix.h"
#include "gamebase_test_support.h"
#include "graphics/texture_multi.h"
#include "platform/d3d8/d3d8_hooks.h"
#include "support/recording_texture.h"

namespace gamebase_test {
namespace {

using namespace VeskGameSDK4th::GameBase;
using VeskGameSDK4th::Base::CRandom;
using VeskGameSDK4th::Base::Graphics::CTextureMulti;
using vesk_test::RecordingTexture;

constexpr int kWidth = 300;
constexpr int kPitch = kWidth * 4 + 16;  // padding the fill must not touch

// The buffer is filled with 0xEE beforehand, so that any write into the padding after a row shows
// up. The same seed gives the same noise, which lets a test replay the random numbers.
std::vector<std::uint8_t> Fill(int v, bool vertical, std::uint32_t seed) {
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(kPitch) * 256, 0xEE);
  CRandom random;
  random.SetSeed(seed);
  FillStreakNoise(bits.data(), kPitch, kWidth, v, vertical, random);
  return bits;
}

// Rows are kPitch = 1216 bytes apart although their texels take 1200. Copying the four bytes
// avoids reading a byte buffer through a pointer of another type.
std::uint32_t Texel(const std::vector<std::uint8_t>& bits, int x, int y) {
  std::uint32_t t;
  std::memcpy(&t, bits.data() + static_cast<std::size_t>(y) * kPitch + x * 4, 4);
  return t;
}

// The values fit (254 - v) / 2 in whole numbers, halved once more for the vertical kind: 253 / 2 =
// 126 and 126 / 2 = 63. From 254 on the noise is flat.
TEST(StreakNoise, AmplitudeFallsWithTheCounter) {
  EXPECT_EQ(StreakNoiseAmplitude(1, false), 126);
  EXPECT_EQ(StreakNoiseAmplitude(1, true), 63);
  EXPECT_EQ(StreakNoiseAmplitude(254, false), 0);
  EXPECT_EQ(StreakNoiseAmplitude(0, false), 127);
}

TEST(StreakNoise, WithoutAmplitudeEveryTexelIsNeutral) {
  const auto bits = Fill(254, false, 7);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < kWidth; ++x) ASSERT_EQ(Texel(bits, x, y), kNeutralNoise);
  EXPECT_EQ(bits[kWidth * 4], 0xEE);  // the padding
}

// The displacement is stored in one byte with 128 as its zero, and the other three bytes must keep
// their neutral value. For counter 1 the bound is 126 horizontally and 63 vertically.
TEST(StreakNoise, RowsAreRampsInOneChannelAfterTheSkip) {
  struct Case {
    bool vertical;
    int shift;  // the channel that moves
  };
  for (const Case c : {Case{false, 16}, Case{true, 8}}) {
    SCOPED_TRACE(c.vertical ? "vertical" : "horizontal");
    const std::uint32_t seed = 12345;
    const auto bits = Fill(1, c.vertical, seed);
    const int a = StreakNoiseAmplitude(1, c.vertical);
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const std::uint32_t t = Texel(bits, x, y);
        ASSERT_EQ(t & ~(0xFFu << c.shift), kNeutralNoise & ~(0xFFu << c.shift));
        const int d = static_cast<int>((t >> c.shift) & 0xFF) - 128;
        ASSERT_LE(std::abs(d), a);
        // A ramp runs down to -j <= 0: after a positive step the next is one lower.
        if (x > 0) {
          // A ramp that starts at j ends at -j, so a positive value can't be its last one and the
          // next texel must be one lower. At zero or below the ramp may have ended, for example
          // with j = 0, and the next value is then not predictable from this one.
          const int prev = static_cast<int>((Texel(bits, x - 1, y) >> c.shift) & 0xFF) - 128;
          if (prev > 0) {
            ASSERT_EQ(d, prev - 1) << x << "," << y;
          }
        }
      }
      EXPECT_EQ(bits[static_cast<std::size_t>(y) * kPitch + kWidth * 4], 0xEE);
    }
    // The first row: the skip drops the head of its first ramp.
    CRandom replay;
    // The replay must ask for its numbers in the same order as the fill does, the skip first and
    // then the height of the ramp. Another order would give other values from the same seed.
    replay.SetSeed(seed);
    const int skip = static_cast<int>(replay.NextBelow(a));
    const int j = static_cast<int>(replay.NextBelow(a));
    // The first ramp has 2 * j + 1 texels. With j = 10 and a skip of 4 the row begins at 10 - 4 =
    // 6. A skip of 21 or more would drop that ramp completely, and the first texel would then come
    // from a later one.
    if (j > 0 && skip < 2 * j + 1) {
      const int d = static_cast<int>((Texel(bits, 0, 0) >> c.shift) & 0xFF) - 128;
      EXPECT_EQ(d, j - skip);
    }
  }
}

TEST(StreakNoise, PerspectiveVertexIsThePlainTransformOnAFlatMatrix) {
  D3DMATRIX world;
  VeskGameSDK4th::Base::MatrixTranslation(&world, 10, 20, 0);
  // On the flat matrix the depth is 0, so the corner is just moved: 5 + 10 = 15 and 6 + 20 = 26,
  // with a factor of 1 in z.
  const float reference[3] = {64, 32, 0}, corner[3] = {5, 6, 0};
  const PerspectivePoint p = PerspectiveVertex(reference, corner, world);
  EXPECT_FLOAT_EQ(p.x, 15);
  EXPECT_FLOAT_EQ(p.y, 26);
  EXPECT_FLOAT_EQ(p.z, 1);
  // Tilted away: the far corner is drawn nearer the reference point, not shifted.
  D3DMATRIX tilt;
  VeskGameSDK4th::Base::MatrixSet(&tilt, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  tilt._13 = 1.0f;  // z grows with x
  const float far[3] = {64, 0, 0};
  const PerspectivePoint q = PerspectiveVertex(reference, far, tilt);
  // The far corner gets depth 64, so e = 448 / 512 = 0.875. Its x is blended towards the
  // reference: 64 * 0.875 + 64 * 0.125 = 56 + 8 = 64. The corner shares the reference's x and so
  // stays in line with it.
  const float d = 7 * 64, e = d / (d + 64);
  EXPECT_FLOAT_EQ(q.x, 64 * e + 64 * (1 - e));
  const float origin[3] = {0, 0, 0};
  const PerspectivePoint o = PerspectiveVertex(reference, origin, tilt);
  EXPECT_FLOAT_EQ(o.x, 64 * (1 - 1.0f));  // the origin stays (z = 0)
}

// With 256 frames each update adds one to the counter. At 255 the alpha is 200 * 255 / 256 =
// 199.2, cut to 199; one update later the end pose uses the full 200. The recording is never
// cleared, so the counts add up from draw to draw.
TEST(StreakNoiseMotionTexture, NothingAtTheStartAndPlainWithScaledAlphaAtTheEnd) {
  RecordingTexture picture(16, 16);
  CZyamizyami1MotionTexture m;
  m.SetTexture(&picture);
  m.SetAlpha(200);
  m.SetMotionTime(256);
  m.Play();
  m.Draw();  // v = 0
  EXPECT_TRUE(picture.Calls().empty());
  for (int i = 0; i < 255; ++i) m.Update();
  ASSERT_EQ(m.GetNoiseValue(), 255);
  m.Draw();
  ASSERT_EQ(picture.Calls().size(), 1u);
  EXPECT_EQ(picture.Calls()[0].color >> 24, 199u);
  m.Update();  // v = 256: the end pose
  m.Draw();
  ASSERT_EQ(picture.Calls().size(), 2u);
  EXPECT_EQ(picture.Calls()[1].color >> 24, 200u);
}

class StreakNoisePixels : public GameBaseDeviceTest {
 protected:
  // 32 x 32, vertical stripes 4 wide: red, blue.
  void MakePicture() {
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) pixels.push_back((x / 4) % 2 == 0 ? 0xFFFF0000u : 0xFF0000FFu);
    WritePicture("stripes.bmp", 32, 32, pixels);
    ASSERT_TRUE(texture_.CreateFromFile("stripes.bmp", D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  }
  void SetUp() override {
    GameBaseDeviceTest::SetUp();
    MakePicture();
  }
  // Remakes the device with the given stages and pixel shader version.
  void Remake(DWORD stages, DWORD pixelShader) {
    texture_.Release();
    frame_.reset();
    platform::D3DCapsProfile profile = platform::DefaultCapsProfile();
    profile.max_texture_blend_stages = stages;
    profile.pixel_shader_version = pixelShader;
    platform::InstallCapsProfile(profile);
    ASSERT_TRUE(MakeFrame());
    MakePicture();
  }
  // Reads 34 pixels, two more than the picture is wide, so a test can also look past the right
  // edge. It uses EXPECT because the fatal assertions of GoogleTest need a function that returns
  // void.
  std::vector<std::uint32_t> Row(CMotionTextureBase& m, int y) {
    EXPECT_TRUE(Device()->ClearTarget(0xFF000000));
    InScene([&] { m.Draw(); });
    std::vector<std::uint32_t> row;
    for (int x = 0; x < 34; ++x) row.push_back(BackPixel(x, y));
    return row;
  }
  // At counter value v of a 256-frame motion.
  void PlayTo(CMotionTextureBase& m, int v) {
    m.SetTexture(&texture_);
    m.SetMotionTime(256);
    // With 256 frames the counter moves by one per update, so v updates leave it at v.
    m.Play();
    for (int i = 0; i < v; ++i) m.Update();
  }
  CTextureMulti texture_;
};

// At 254 the amplitude is 0, yet a pixel may show its right neighbour's colour. The last column
// has no neighbour inside the picture and must match exactly.
TEST_F(StreakNoisePixels, ShaderPathMovesACalmPictureByUnderAPixel) {
  CZyamizyami1MotionTexture plain, noisy;
  plain.SetTexture(&texture_);
  plain.SetEnd();
  const auto expected = Row(plain, 10);
  PlayTo(noisy, 254);
  const auto got = Row(noisy, 10);
  int same = 0;
  for (int x = 0; x < 32; ++x) {
    const bool near = got[x] == expected[x] || (x + 1 < 32 && got[x] == expected[x + 1]);
    EXPECT_TRUE(near) << x;
    same += got[x] == expected[x];
  }
  // The eight stripes have seven edges between them, so a shift of one pixel everywhere changes 7
  // of 32 columns and leaves 25 equal. The limit of 16 leaves room without accepting a badly
  // displaced picture.
  EXPECT_GT(same, 16);
  EXPECT_EQ(got[33], 0u);  // nothing beyond the picture
}

TEST_F(StreakNoisePixels, ShaderPathDrawsAgainOnARecreatedDevice) {
  CZyamizyami2MotionTexture m;
  PlayTo(m, 254);
  // Column 1 and its right neighbour both lie in the first red stripe, so a shift of one pixel
  // can't change the result.
  EXPECT_EQ(Row(m, 10)[1], 0xFF0000u);
  Remake(4, D3DPS_VERSION(1, 4));
  m.SetTexture(&texture_);  // the picture was made again
  m.SetMotionTime(256);
  m.Play();
  for (int i = 0; i < 254; ++i) m.Update();
  EXPECT_EQ(Row(m, 10)[1], 0xFF0000u);
}

// At 128 the amplitude is (254 - 128) / 2 = 63, so noise is really needed. The first draw is the
// control and shows that one DrawPrimitive is normal; the failure is armed after it, so that it
// hits the lock made for the second draw. A draw that can't fill its noise is dropped and does not
// fall back to the plain picture.
TEST_F(StreakNoisePixels, AFailedNoiseLockSkipsTheDraw) {
  CZyamizyami1MotionTexture m;
  PlayTo(m, 128);
  platform::D3DStartRecording();
  Row(m, 10);
  platform::D3DStopRecording();
  ASSERT_EQ(Calls("DrawPrimitive").size(), 1u);
  platform::D3DFailNextCalls("LockRect", D3DERR_INVALIDCALL, 1);
  platform::D3DClearRecording();
  platform::D3DStartRecording();
  Row(m, 10);
  platform::D3DStopRecording();
  EXPECT_TRUE(Calls("DrawPrimitive").empty());
}

TEST_F(StreakNoisePixels, OneBlendStageTakesTheSoftwarePathWhichIgnoresTheAlpha) {
  // The pixel shader version stays at 1.4, so it is the single blend stage that rules out the
  // shader path.
  Remake(1, D3DPS_VERSION(1, 4));
  CZyamizyami1MotionTexture m;
  m.SetAlpha(100);
  PlayTo(m, 254);
  platform::D3DClearRecording();
  platform::D3DStartRecording();
  const auto row = Row(m, 10);
  platform::D3DStopRecording();
  EXPECT_TRUE(Calls("SetPixelShader").empty());
  // On the black target an applied alpha of 100 would darken the red; full red shows that the
  // pixels were written as they are.
  EXPECT_EQ(row[1], 0xFF0000u);  // opaque: the alpha of 100 is not applied
  EXPECT_EQ(row[5], 0x0000FFu);
}

}  // namespace
}  // namespace gamebase_test
