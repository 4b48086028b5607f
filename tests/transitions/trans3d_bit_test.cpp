// Dither dissolves: which pixels of the old picture each pattern keeps, the
// plain draw at level 0, the random blocks against their kernel, and frames
// whose temporaries cannot be made.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "pixel/blend_table.h"
#include "pixel/transitions/transition_blit.h"
#include "support/recording_texture.h"
#include "support/transition_driver.h"
#include "transitions/trans3d_bit.h"

namespace transition_test {
namespace {

using vesk_test::RecordingTexture;

using BitTest = TransitionTest;

// Through the runner, for every software-drawn number: the middle frame
// mixes both pictures and the last is the new one.
TEST_F(BitTest, MiddleFrameMixesAndLastFrameIsNew) {
  MakeDevice();
  CTrans3DFactory factory;
  CTransiter3D runner;
  runner.SetFactory(&factory);
  TransitionDriver driver(Device(), &runner);
  const Frame oldPicture = driver.OldPicture(), newPicture = driver.NewPicture();
  for (int number : {3, 4, 5, 54, 55}) {
    SCOPED_TRACE(number);
    ASSERT_TRUE(runner.Create(number));
    const Frame middle = driver.RunFrame(512);
    EXPECT_GT(CountDiffering(middle, oldPicture), 0);
    EXPECT_GT(CountDiffering(middle, newPicture), 0);
    EXPECT_EQ(CountDiffering(driver.RunFrame(1024), newPicture), 0);
    runner.ReleaseTrans();
  }
}

// Whether the old picture still shows at (x, y): a predicate per case.
using Shows = std::function<bool(int x, int y)>;

// A frame of the class at the level over black, with the old picture direct.
Frame DitherFrame(CD3DDevice* device, TransitionDriver& driver, ITrans3DBase& trans, int level, bool* result) {
  EXPECT_TRUE(device->BeginScene());
  device->ClearTarget(0xFF000000u);
  *result = trans.DrawOld(device, &driver.OldList(), level);
  device->EndScene();
  return driver.ReadBackBuffer();
}

// Every pixel: the old picture (through `old`) where it shows, black elsewhere.
void ExpectPattern(const Frame& frame, const Frame& oldPicture, int width, const Shows& shows,
                   const std::function<std::uint32_t(std::uint32_t)>& old = [](std::uint32_t c) { return c; }) {
  int wrong = 0;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
    const std::uint32_t want = shows(x, y) ? old(oldPicture[i]) : 0u;
    if (frame[i] != want && ++wrong <= 5) ADD_FAILURE() << "at " << x << ", " << y;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(BitTest, PatternsDropCellsAsTheLevelRises) {
  MakeDevice();
  CTransiter3D runner;
  TransitionDriver driver(Device(), &runner);
  ASSERT_EQ(driver.Width() % 4, 0);
  const Frame oldPicture = driver.OldPicture();
  CTrans3DBit1 bit1;
  CTrans3DBit2 bit2;
  // The spiral's first nine cells: the top row, down the right side, back
  // along the bottom row.
  auto spiralNine = [](int x, int y) {
    const int cx = x % 4, cy = y % 4;
    return cy == 0 || (cx == 3) || (cy == 3 && cx >= 1);
  };
  const struct {
    const char* name;
    ITrans3DBase* trans;
    int level;
    Shows shows;
  } cases[] = {
      {"bit1 512", &bit1, 512, [](int x, int y) { return (x + y) % 2 == 0; }},
      {"bit2 512", &bit2, 512, spiralNine},
      {"bit1 1", &bit1, 1, [](int, int) { return true; }},
      {"bit2 1", &bit2, 1, [](int, int) { return true; }},
      {"bit1 1022", &bit1, 1022, [](int, int) { return false; }},
      {"bit2 1022", &bit2, 1022, [](int x, int y) { return x % 4 == 0 && y % 4 == 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool result = false;
    const Frame frame = DitherFrame(Device(), driver, *c.trans, c.level, &result);
    EXPECT_TRUE(result);
    ExpectPattern(frame, oldPicture, driver.Width(), c.shows);
  }
}

// Level 0 is the picture's own draw; above 1022 nothing is drawn at all.
TEST_F(BitTest, EdgeLevelsSkipTheKernel) {
  MakeDevice();
  CTrans3DBit1 bit1;
  CTrans3DBit3 bit3;
  for (ITrans3DBase* trans : {static_cast<ITrans3DBase*>(&bit1), static_cast<ITrans3DBase*>(&bit3)}) {
    RecordingTexture picture(64, 48);
    platform::D3DClearRecording();
    platform::D3DStartRecording();
    EXPECT_TRUE(trans->DrawOld(Device(), &picture, 0));
    EXPECT_TRUE(trans->DrawOld(Device(), &picture, 1023));
    platform::D3DStopRecording();
    ASSERT_EQ(picture.Calls().size(), 1u);
    EXPECT_EQ(picture.Calls()[0].form, "Draw");
    EXPECT_EQ(picture.Calls()[0].color, 0xFFFFFFFFu);
    EXPECT_TRUE(Calls("CreateImageSurface").empty());
    EXPECT_TRUE(Calls("CreateTexture").empty());
    EXPECT_FALSE(trans->DrawOld(nullptr, &picture, 512));
    EXPECT_FALSE(trans->DrawOld(Device(), nullptr, 512));
  }
}

// The random blocks are the kernel's: seeded alike, the frame shows the old
// picture exactly where the kernel wrote; unseeded, the next frame differs.
TEST_F(BitTest, RandomBlocksAreTheKernelsOnTheSameSeed) {
  MakeDevice();
  CTrans3DFactory factory;
  CTransiter3D runner;
  runner.SetFactory(&factory);
  TransitionDriver driver(Device(), &runner);
  ASSERT_TRUE(runner.Create(5));
  const Frame oldPicture = driver.OldPicture(), newPicture = driver.NewPicture();
  driver.RunFrame(512);  // builds the kernel's generator
  VeskGameSDK4th::Base::CRandom* random =
      GetTransitionRandomForTest(TransitionRandomFamily::kBit3, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8);
  ASSERT_NE(random, nullptr);

  random->SetSeed(4711);
  const Frame frame = driver.RunFrame(512);
  random->SetSeed(4711);
  const int w = driver.Width(), h = driver.Height();
  std::vector<std::uint32_t> source(oldPicture.size()), mask(oldPicture.size(), 0);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = 0xFF000000u | oldPicture[i];
  InitBlendTables();
  const RECT all{0, 0, w, h};
  ASSERT_TRUE(DispatchBit3Blit(mask.data(), source.data(), D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, nullptr, nullptr, false,
                               0, w * 4, w * 4, 0, 0, 512, w, h, w, h, 0, 0, all, all));
  int shown = 0;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const bool copied = (mask[i] >> 24) != 0;
    shown += copied;
    ASSERT_EQ(frame[i], copied ? oldPicture[i] : newPicture[i]) << i;
  }
  EXPECT_GT(shown, 0);
  EXPECT_LT(shown, static_cast<int>(frame.size()));
  EXPECT_GT(CountDiffering(driver.RunFrame(512), frame), 0);
  runner.ReleaseTrans();
}

// The read-back surface and the kernel's texture kept from frame to frame
// give the frames that temporaries made afresh give, a picture of another
// size between.
TEST_F(BitTest, KeptTemporariesGiveTheFramesOfFreshOnes) {
  {
    MakeDevice();
    CTransiter3D runner;
    TransitionDriver driver(Device(), &runner);
    CTextureMulti other;
    ASSERT_TRUE(FillPattern(&other, 40, 30, 5));
    InitBlendTables();
    // Pictures are known opaque from their second draw on: draw each once first.
    for (ITexture* picture : {static_cast<ITexture*>(&driver.OldList()), static_cast<ITexture*>(&other)})
      for (int i = 0; i < 2; ++i) {
        Device()->BeginScene();
        picture->Draw(0.0f, 0.0f, 0xFFFFFFFFu);
        Device()->EndScene();
      }
    const struct {
      ITexture* picture;
      int level;
    } frames[] = {{&driver.OldList(), 100}, {&driver.OldList(), 512}, {&other, 300}, {&driver.OldList(), 900}};
    CTrans3DBit1 bit1;
    CTrans3DBit2 bit2;
    CTrans3DBit3 bit3;
    const struct {
      ITrans3DBase* kept;
      Trans3DBitBlit blit;
    } kinds[] = {{&bit1, &Bit1BlitSurface}, {&bit2, &Bit2BlitSurface}, {&bit3, &Bit3BlitSurface}};
    for (const auto& kind : kinds) {
      for (const auto& f : frames) {
        SCOPED_TRACE(f.level);
        auto draw = [&](bool kept) {
          MakeTransitionRandomForTest(TransitionRandomFamily::kBit3, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8)->SetSeed(99);
          EXPECT_TRUE(Device()->BeginScene());
          Device()->ClearTarget(0xFF000000u);
          EXPECT_TRUE(kept ? kind.kept->DrawOld(Device(), f.picture, f.level)
                           : DrawTrans3DBit(Device(), f.picture, f.level, kind.blit));
          Device()->EndScene();
          return driver.ReadBackBuffer();
        };
        const Frame fresh = draw(false);
        EXPECT_EQ(CountDiffering(draw(true), fresh), 0);
      }
    }
  }
}

using BitDeathTest = TransitionTest;

// The random blocks' generator is made by the kernel's first draw; a seed
// given before it still takes, so the first dissolve of a process is the one
// a later dissolve seeded alike gives. In a fresh process, where no kernel has
// drawn yet.
TEST_F(BitDeathTest, FirstRandomBlocksOfAProcessTakeTheSeed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto differing = [this] {
    MakeDevice();
    CTransiter3D runner;
    TransitionDriver driver(Device(), &runner);
    CTrans3DBit3 bit3;
    auto draw = [&] {
      MakeTransitionRandomForTest(TransitionRandomFamily::kBit3, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8)->SetSeed(99);
      bool result = false;
      const Frame frame = DitherFrame(Device(), driver, bit3, 300, &result);
      return result ? frame : Frame();
    };
    const Frame first = draw();
    const Frame second = draw();
    return first.empty() || CountDiffering(first, second) != 0;
  };
  EXPECT_EXIT(std::exit(differing() ? 1 : 0), ::testing::ExitedWithCode(0), "");
}

// A temporary that cannot be made leaves the target alone.
TEST_F(BitTest, FailedTemporariesDrawNothing) {
  MakeDevice();
  CTransiter3D runner;
  TransitionDriver driver(Device(), &runner);
  CTrans3DBit1 bit1;
  for (const char* method : {"CreateImageSurface", "CreateTexture"}) {
    SCOPED_TRACE(method);
    // The surface tries A4R4G4B4 after a refused 32-bit format: refuse both.
    platform::D3DFailNextCalls(method, D3DERR_OUTOFVIDEOMEMORY, 2);
    bool result = true;
    const Frame frame = DitherFrame(Device(), driver, bit1, 512, &result);
    EXPECT_FALSE(result);
    EXPECT_EQ(CountDiffering(frame, Frame(frame.size(), 0u)), 0);
    platform::D3DClearInjectedFailures();
  }
}

// A device without A8R8G8B8 textures gives the same pattern in 4-bit colour.
TEST_F(BitTest, A4R4G4B4TextureKeepsThePattern) {
  platform::D3DCapsProfile profile = platform::DefaultCapsProfile();
  profile.refused_texture_formats = {D3DFMT_A8R8G8B8};
  MakeDevice(profile);
  CTransiter3D runner;
  TransitionDriver driver(Device(), &runner);
  const Frame oldPicture = driver.OldPicture();
  CTrans3DBit1 bit1;
  bool result = false;
  const Frame frame = DitherFrame(Device(), driver, bit1, 512, &result);
  EXPECT_TRUE(result);
  // Each channel cut to its top four bits and read back widened.
  auto fourBits = [](std::uint32_t c) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) out |= (((c >> shift) & 0xF0u) >> 4) * 17u << shift;
    return out;
  };
  ExpectPattern(frame, oldPicture, driver.Width(), [](int x, int y) { return (x + y) % 2 == 0; }, fourBits);
}

}  // namespace
}  // namespace transition_test
