// The fade, the cut and the two flashes, through the frame driver and the
// device's call recorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/texture_draw.h"
#include "support/transition_driver.h"
#include "transitions/trans3d_simple.h"

namespace transition_test {
namespace {

class SimpleTransitionTest : public TransitionTest {
 protected:
  void TearDown() override {
    GetTrans3DFlashColor() = Trans3DFlashColorRecord();
    TransitionTest::TearDown();
  }
  // The runner on the default device with the fade (or another number).
  void Start(int number) {
    MakeDevice();
    runner_ = std::make_unique<CTransiter3D>();
    runner_->SetFactory(&factory_);
    driver_ = std::make_unique<TransitionDriver>(Device(), runner_.get());
    old_ = driver_->OldPicture();
    new_ = driver_->NewPicture();
    ASSERT_TRUE(runner_->Create(number));
  }
  // The diffuse alpha of every draw made by the runner's Draw at the level.
  std::vector<int> DrawnAlphas(int level, std::size_t colorOffset) {
    platform::D3DStartRecording();
    platform::D3DClearRecording();
    Device()->BeginScene();
    driver_->DrawFrame(level);
    Device()->EndScene();
    std::vector<int> alphas;
    bool inDraw = false;
    for (const auto& call : platform::D3DRecordedCalls()) {
      // The lists' draws come before the last clear; the transition's after.
      if (call.call == "Clear") {
        alphas.clear();
        inDraw = true;
      }
      if (inDraw && call.call == "DrawPrimitiveUP" && call.vertices.size() >= colorOffset + 4) {
        DWORD color;
        std::memcpy(&color, call.vertices.data() + colorOffset, 4);
        alphas.push_back(static_cast<int>(color >> 24));
      }
    }
    // The new list's own draw is the first after the last clear.
    if (!alphas.empty()) alphas.erase(alphas.begin());
    return alphas;
  }
  CTrans3DFactory factory_;
  std::unique_ptr<CTransiter3D> runner_;
  std::unique_ptr<TransitionDriver> driver_;
  Frame old_, new_;
};

TEST_F(SimpleTransitionTest, FadeBlendsBetweenThePicturesAndEndsOnTheNewOne) {
  Start(1);
  ASSERT_NE(CountDiffering(old_, new_), 0);
  const std::vector<Frame> frames = driver_->RunTransition(4);
  EXPECT_EQ(frames[0], old_);
  const int size = driver_->Width() * driver_->Height();
  EXPECT_GT(CountDiffering(frames[2], old_), size * 9 / 10);
  EXPECT_GT(CountDiffering(frames[2], new_), size * 9 / 10);
  // Half way, every channel lies between the two pictures' values.
  for (int i = 0; i < size; i += 37) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int a = (old_[i] >> shift) & 255, b = (new_[i] >> shift) & 255, m = (frames[2][i] >> shift) & 255;
      EXPECT_LE(m, std::max(a, b) + 1);
      EXPECT_GE(m, std::min(a, b) - 1);
    }
  }
  EXPECT_EQ(frames[4], new_);
}

TEST_F(SimpleTransitionTest, CutShowsTheNewPictureAtOnce) {
  Start(0);
  for (const Frame& frame : driver_->RunTransition(2)) EXPECT_EQ(frame, new_);
}

TEST_F(SimpleTransitionTest, FlashShowsItsColourUntilTheTransitionEnds) {
  GetTrans3DFlashColor().FlashColor = 0xFF123456u;
  Start(-1);
  const Frame flat(old_.size(), 0x123456u);
  for (const Frame& frame : driver_->RunTransition(3)) EXPECT_EQ(frame, flat);
  runner_->ReleaseTrans();
  EXPECT_EQ(driver_->RunFrame(1024), new_);
}

TEST_F(SimpleTransitionTest, UntouchedFlashIsOpaqueWhite) {
  Start(-1);
  EXPECT_EQ(driver_->RunFrame(512), Frame(old_.size(), 0xFFFFFFu));
}

// The old picture's alpha: 255 at 0 and 1, 255 - level / 4 between, nothing
// drawn from 1023.
TEST_F(SimpleTransitionTest, FadeAlphaFollowsTheLevel) {
  Start(1);
  const std::size_t colorOffset = offsetof(TexturedVertex, diffuse);
  const struct {
    int level;
    std::vector<int> alphas;
  } cases[] = {{0, {255}}, {1, {255}}, {4, {254}}, {1020, {0}}, {1022, {0}}, {1023, {}}, {1024, {}}};
  for (const auto& c : cases) EXPECT_EQ(DrawnAlphas(c.level, colorOffset), c.alphas) << c.level;
}

// The fade flash takes the low byte of the level as alpha and composes its
// colour from the low bytes of the three fields.
TEST_F(SimpleTransitionTest, FlushFadeAlphaIsTheLowByteOfTheLevel) {
  Trans3DFlashColorRecord& flash = GetTrans3DFlashColor();
  flash.FlashRed = 0x112;
  flash.FlashGreen = 0x34;
  flash.FlashBlue = -1;
  Start(56);
  const std::size_t colorOffset = offsetof(ColoredVertex, diffuse);
  const struct {
    int level;
    int alpha;
  } cases[] = {{0, 0}, {128, 128}, {255, 255}, {256, 0}, {511, 255}};
  for (const auto& c : cases) {
    EXPECT_EQ(DrawnAlphas(c.level, colorOffset), std::vector<int>{c.alpha}) << c.level;
    EXPECT_EQ(flash.FlashFadeColor, (static_cast<std::uint32_t>(c.alpha) << 24) | 0x1234FFu) << c.level;
  }
  // Opaque at 255: the whole screen in the colour.
  EXPECT_EQ(driver_->RunFrame(255), Frame(old_.size(), 0x1234FFu));
  EXPECT_EQ(driver_->RunFrame(0), new_);
}

}  // namespace
}  // namespace transition_test
