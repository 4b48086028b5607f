// Blur transitions through the frame driver: both paths show neither picture
// halfway and the new one at the end; the path follows the device; the
// strengths and the new picture's alpha at the middle level; a spent pool.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "support/recording_texture.h"
#include "support/transition_driver.h"
#include "transitions/trans3d_blur.h"

namespace transition_test {
namespace {

using vesk_test::RecordingTexture;

constexpr int kBlurNumbers[] = {38, 39, 40};

struct FrameCalls {
  int blurQuads = 0;  // DrawPrimitive: the Gaussian passes' quads
  int copies = 0;     // CopyRects: the fallback's corner copies
  std::vector<DWORD> stretchColors;  // diffuse of each textured quad drawn
};

class BlurTest : public TransitionTest {
 protected:
  BlurTest() {
    width_ = 640;
    height_ = 480;
  }
  FrameCalls Record(TransitionDriver& driver, int level) {
    platform::D3DClearRecording();
    platform::D3DStartRecording();
    driver.RunFrame(level);
    platform::D3DStopRecording();
    FrameCalls calls;
    for (const auto& c : platform::D3DRecordedCalls()) {
      if (c.call == "DrawPrimitive") ++calls.blurQuads;
      if (c.call == "CopyRects") ++calls.copies;
      if (c.call == "DrawPrimitiveUP" && c.vertices.size() == 4 * 28) {
        DWORD color;
        std::memcpy(&color, c.vertices.data() + 16, 4);
        calls.stretchColors.push_back(color);
      }
    }
    return calls;
  }
};

TEST_F(BlurTest, HalfwayShowsNeitherPictureAndTheEndShowsTheNewOne) {
  platform::D3DCapsProfile threeStages = platform::DefaultCapsProfile();
  threeStages.max_texture_blend_stages = 3;
  // The device path, the fallback of a weaker device, and tiled captures.
  for (const auto& profile : {platform::DefaultCapsProfile(), threeStages, Profile(512)}) {
    MakeDevice(profile);
    CTrans3DFactory factory;
    CTransiter3D runner;
    runner.SetFactory(&factory);
    TransitionDriver driver(Device(), &runner);
    const Frame oldPicture = driver.OldPicture();
    const Frame newPicture = driver.NewPicture();
    for (int number : kBlurNumbers) {
      SCOPED_TRACE(number);
      ASSERT_TRUE(runner.Create(number));
      EXPECT_EQ(driver.RunFrame(0), oldPicture);
      const Frame half = driver.RunFrame(512);
      EXPECT_GT(CountDiffering(half, oldPicture), 0);
      EXPECT_GT(CountDiffering(half, newPicture), 0);
      EXPECT_EQ(driver.RunFrame(1024), newPicture);
    }
    runner.ReleaseTrans();
  }
}

TEST_F(BlurTest, PathFollowsTheDevice) {
  platform::D3DCapsProfile threeStages = platform::DefaultCapsProfile();
  threeStages.max_texture_blend_stages = 3;
  const struct {
    platform::D3DCapsProfile profile;
    bool blurred;
  } cases[] = {{platform::DefaultCapsProfile(), true}, {threeStages, false}, {Profile(512), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blurred);
    MakeDevice(c.profile);
    CTrans3DFactory factory;
    CTransiter3D runner;
    runner.SetFactory(&factory);
    TransitionDriver driver(Device(), &runner);
    ASSERT_TRUE(runner.Create(40));
    const FrameCalls calls = Record(driver, 300);
    EXPECT_EQ(calls.blurQuads > 0, c.blurred);
    EXPECT_EQ(calls.copies > 0, !c.blurred);
    runner.ReleaseTrans();
  }
}

// Sigma 12 is a radius of 36 taps a side: 19 quads a pass. Blur1 and Blur2
// run one pass a picture, Blur3 two; the new picture comes in at alpha 128.
TEST_F(BlurTest, MiddleLevelBlursBothPicturesEquallyAndHalfShowsTheNewOne) {
  MakeDevice();
  CTrans3DFactory factory;
  CTransiter3D runner;
  runner.SetFactory(&factory);
  TransitionDriver driver(Device(), &runner);
  const struct {
    int number, quads;
  } cases[] = {{38, 2 * 19}, {39, 2 * 19}, {40, 4 * 19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    ASSERT_TRUE(runner.Create(c.number));
    const FrameCalls calls = Record(driver, 512);
    EXPECT_EQ(calls.blurQuads, c.quads);
    ASSERT_GE(calls.stretchColors.size(), 2u);
    // The last two quads stretch the blurred pictures over the screen.
    EXPECT_EQ(calls.stretchColors[calls.stretchColors.size() - 2], 0xFFFFFFFFu);
    EXPECT_EQ(calls.stretchColors.back(), 0x80FFFFFFu);
  }
  runner.ReleaseTrans();
  EXPECT_DOUBLE_EQ(CTrans3DBlurBase::OldSigma(1), 24.0 / 1024.0);
  EXPECT_DOUBLE_EQ(CTrans3DBlurBase::NewSigma(1), 24.0 * 1023.0 / 1024.0);
}

// Kept captures can fill the pool; the blur then draws its plainer frame
// instead of leaving the runner's black.
TEST_F(BlurTest, SpentPoolGivesTheFallbackFrameNotBlack) {
  MakeDevice();
  CTrans3DFactory factory;
  CTransiter3D runner;
  runner.SetFactory(&factory);
  TransitionDriver driver(Device(), &runner);
  const Frame oldPicture = driver.OldPicture();
  const Frame newPicture = driver.NewPicture();
  ASSERT_TRUE(runner.Create(40));
  driver.RunFrame(100);  // the runner's captures are in the pool now
  CD3DTexturePool& pool = Device()->GetTexturePool();
  pool.SetCapacity(pool.GetUsedBytes());
  const FrameCalls calls = Record(driver, 512);
  EXPECT_EQ(calls.blurQuads, 0);
  EXPECT_GT(calls.copies, 0);
  const Frame half = driver.RunFrame(512);
  int black = 0;
  for (std::uint32_t v : half) black += v == 0;
  EXPECT_LT(black, static_cast<int>(half.size()) / 100);
  EXPECT_GT(CountDiffering(half, oldPicture), 0);
  EXPECT_GT(CountDiffering(half, newPicture), 0);
  runner.ReleaseTrans();
}

TEST_F(BlurTest, FallbackShrinksAlongTheBlurAxes) {
  MakeDevice();
  CTrans3DBlur1 across;
  CTrans3DBlur2 down;
  CTrans3DBlur3 both;
  const struct {
    ITrans3DBase* trans;
    int level;
    float oldW, oldH, newW, newH;
  } cases[] = {
      {&across, 512, 640 / 64, 480, 640 / 64, 480},
      {&down, 7, 640, 480, 640, 480 / 127},
      {&both, 1016, 640 / 127, 480 / 127, 640, 480},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    RecordingTexture o(640, 480), n(640, 480);  // no tiles: the fallback
    EXPECT_TRUE(c.trans->DrawBoth(Device(), &o, &n, c.level));
    for (const auto* t : {&o, &n}) {
      const float w = t == &o ? c.oldW : c.newW, h = t == &o ? c.oldH : c.newH;
      const auto& calls = t->Calls();
      ASSERT_EQ(calls.size(), 3u);
      EXPECT_EQ(*calls[0].dst, (std::array<float, 4>{0, 0, w, h}));
      EXPECT_EQ(calls[1].form, "CopyFromD3DSurface");
      EXPECT_EQ(*calls[2].dst, (std::array<float, 4>{0, 0, 640, 480}));
      EXPECT_EQ(*calls[2].src, (std::array<float, 4>{0, 0, w, h}));
    }
    EXPECT_EQ(n.Calls()[2].color, ((static_cast<DWORD>(c.level) >> 2) << 24) | 0x00FFFFFFu);
  }
}

}  // namespace
}  // namespace transition_test
