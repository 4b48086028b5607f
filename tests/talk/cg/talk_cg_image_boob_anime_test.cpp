// The body animation layer: frame names, the control file, the timing on the
// clock and the drawing of the frame over the picture.
#include "talk/cg/talk_cg_image_boob_anime.h"

#include <gtest/gtest.h>

#include "base/debug_window.h"
#include "platform/win32/time.h"
#include "talk_cg_test_support.h"

namespace cg_test {
namespace {

using VeskGameSDK4th::GameLibrary::CTalkCgImageBoobAnime;

constexpr const char* kPicture = "sys_2\\stand\\c01_1_2_123.bmp";
constexpr const char* kKey = "#t\\001_1_2_000.bmp";

TEST(CgBoobAnimeNames, FrameNamesAndKeysComeFromFixedPositions) {
  std::string frame, key;
  ASSERT_TRUE(CTalkCgImageBoobAnime::MakeNames(kPicture, &frame, &key));
  EXPECT_EQ(frame, "sys_2\\001_1_2\\t\\001_1_2_000.bmp");
  EXPECT_EQ(key, kKey);
  // The three digits at this offset are the part that changes from frame to frame, so it must
  // point at the last group and not at the 001 groups before it.
  EXPECT_EQ(frame.substr(CTalkCgImageBoobAnime::kDigitsAt, 3), "000");
  // This name has 20 characters against the 27 of the picture above, too few for the fixed
  // positions.
  EXPECT_FALSE(CTalkCgImageBoobAnime::MakeNames("sys_2\\a\\b_1_2_12.bmp", &frame, &key));
}

class CgBoobAnimeTest : public CgDeviceTest {
 protected:
  // The picture is red and the frames 0, 1 and 2 are green, blue and white, so a pixel tells which
  // of them is on top.
  void SetUp() override {
    CgDeviceTest::SetUp();
    WriteSolid("sys_2/stand/c01_1_2_123.bmp", 32, 32, 0xFFFF0000u);
    const std::uint32_t colors[] = {0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (int i = 0; i < 3; ++i)
      WriteSolid("sys_2/001_1_2/t/001_1_2_00" + std::to_string(i) + ".bmp", 8, 8, colors[i]);
  }
  // The line under test stands between another entry and the end mark, so the key has to be
  // searched for. A test may pass several lines in one string.
  void WriteControl(const std::string& line) {
    folder_.Write("sys_2/anime_control.txt", "// frames fps w h x y\n#other 9 9 1 1 0 0\n" + line + "\n#end\n");
  }
  // The second argument of Load asks for the animation. The layer counts its delay from this
  // moment.
  std::unique_ptr<CTalkCgImageBoobAnime> Layer() {
    auto layer = std::make_unique<CTalkCgImageBoobAnime>();
    layer->SetConfig(&config_);
    layer->SetManager(&Manager());
    EXPECT_TRUE(layer->Load(kPicture, true));
    layer->FinishFadeIn();
    return layer;
  }
  // Advances the clock to `at` milliseconds after the load and updates once.
  void UpdateAt(CTalkCgImageBoobAnime& layer, DWORD at) {
    // The time is absolute, so only the difference is added to the clock. It must not go
    // backwards, as the unsigned subtraction would wrap to a huge step.
    clock_.Advance(at - now_);
    now_ = at;
    layer.Update();
  }
  platform::ManualClockScope clock_{10000};
  DWORD now_ = 0;
};

// Ten frames per second make a period of 1000 / 10 = 100 ms. The delay is over once more than 500
// ms have passed, here at 501, so the changes fall at 601, 701 and 801. The third change would
// need a frame 3, which does not exist, and the animation stops on index 0.
TEST_F(CgBoobAnimeTest, TheFirstChangeComesOnePeriodAfterTheDelayAndTheAnimationEnds) {
  WriteControl(std::string(kKey) + " 3 10 8 8 8 8");
  auto layer = Layer();
  ASSERT_TRUE(layer->IsRunning());
  EXPECT_EQ(layer->GetPeriod(), 100);
  UpdateAt(*layer, 500);
  EXPECT_TRUE(layer->IsDelay());
  UpdateAt(*layer, 501);  // the delay ends; the period counts from here
  EXPECT_FALSE(layer->IsDelay());
  UpdateAt(*layer, 600);
  EXPECT_EQ(layer->GetFrameIndex(), 0);
  UpdateAt(*layer, 601);
  EXPECT_EQ(layer->GetFrameIndex(), 1);
  EXPECT_EQ(layer->GetFrameName(), "sys_2\\001_1_2\\t\\001_1_2_001.bmp");
  UpdateAt(*layer, 701);
  EXPECT_EQ(layer->GetFrameIndex(), 2);
  UpdateAt(*layer, 801);  // frame 3 of 3: over, no loop
  EXPECT_FALSE(layer->IsRunning());
  EXPECT_EQ(layer->GetFrameIndex(), 0);
  UpdateAt(*layer, 2000);
  EXPECT_FALSE(layer->IsRunning());
}

TEST_F(CgBoobAnimeTest, OneFrameEndsAtTheFirstChangeAndLateUpdatesCatchUp) {
  WriteControl(std::string(kKey) + " 1 10 8 8 8 8");
  auto one = Layer();
  UpdateAt(*one, 501);
  UpdateAt(*one, 601);
  EXPECT_FALSE(one->IsRunning());

  WriteControl(std::string(kKey) + " 9 10 8 8 8 8");
  // The debug window is a single shared object, so it is hidden again at the end and later tests
  // find it as before.
  auto& window = VeskGameSDK4th::Base::Auxiliary::CDebugWindow::GetInstance();
  window.Show();
  vesk_test::TraceCapture trace;
  auto late = Layer();
  // The new layer was loaded at the current clock time, so its times count from 0 again.
  now_ = 0;
  UpdateAt(*late, 501);
  // 149 ms after the end of the delay only one full period has passed. The later jump adds three
  // frames at once, 1 + 3 = 4, and is reported because frames were skipped. Nine frames keep the
  // animation from ending first.
  UpdateAt(*late, 650);  // one frame due: no message
  EXPECT_EQ(late->GetFrameIndex(), 1);
  EXPECT_FALSE(trace.Contains("コマ落ち"));
  UpdateAt(*late, 1000);  // 350 ms: three frames due
  EXPECT_EQ(late->GetFrameIndex(), 4);
  EXPECT_TRUE(trace.Contains("コマ落ち：3コマ"));
  window.Hide();
}

// Rate 0 would divide by zero, and a rate of 2000 would make the period 1000 / 2000 = 0 ms. The
// search stops at the end mark, so an entry behind it is not found. Each fault costs only the
// animation, never the picture.
TEST_F(CgBoobAnimeTest, ControlFaultsLeaveTheAnimationOffButThePictureLoaded) {
  const struct {
    const char* name;
    std::string line;
  } cases[] = {
      {"rate 0", std::string(kKey) + " 3 0 8 8 8 8"},
      {"rate above 1000", std::string(kKey) + " 3 2000 8 8 8 8"},
      {"no line for the key", "#t\\other.bmp 3 10 8 8 8 8"},
      {"line after the end", "#end\n" + std::string(kKey) + " 3 10 8 8 8 8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteControl(c.line);
    auto layer = Layer();
    EXPECT_FALSE(layer->IsRunning());
    EXPECT_TRUE(layer->IsCreated());
    // A layer whose animation never started must accept updates too.
    UpdateAt(*layer, now_ + 1000);
  }
  // A name too short for the frame names.
  WriteSolid("sys_2/a.bmp", 8, 8, 0xFFFF0000u);
  CTalkCgImageBoobAnime layer;
  layer.SetManager(&Manager());
  EXPECT_TRUE(layer.Load("sys_2\\a.bmp", true));
  EXPECT_FALSE(layer.IsRunning());
  // A missing frame image.
  WriteControl(std::string(kKey) + " 3 10 8 8 8 8");
  // The first frame is the one needed at load, and without it the animation does not start even
  // though its control line is valid.
  std::filesystem::remove(folder_.Native("sys_2/001_1_2/t/001_1_2_000.bmp"));
  EXPECT_FALSE(Layer()->IsRunning());
}

TEST_F(CgBoobAnimeTest, ThePlayingFrameReplacesItsRectangle) {
  WriteControl(std::string(kKey) + " 3 10 8 8 8 8");
  auto layer = Layer();
  InScene([&] { layer->Draw(); });  // still delayed: the plain picture
  EXPECT_TRUE(Near(BackPixel(10, 10), kRed, 2));
  UpdateAt(*layer, 501);
  InScene([&] { layer->Draw(); });
  EXPECT_TRUE(Near(BackPixel(10, 10), kGreen, 2)) << std::hex << BackPixel(10, 10);
  // The frame covers 8 to 15 in both directions. Besides two corners, the points share either a
  // column or a row with it, so a frame drawn too wide or too high is caught.
  for (auto [x, y] : {std::pair{2, 2}, {20, 20}, {10, 2}, {10, 20}, {2, 10}, {20, 10}})
    EXPECT_TRUE(Near(BackPixel(x, y), kRed, 2)) << x << "," << y << " " << std::hex << BackPixel(x, y);
  UpdateAt(*layer, 601);
  InScene([&] { layer->Draw(); });
  EXPECT_TRUE(Near(BackPixel(10, 10), kBlue, 2)) << std::hex << BackPixel(10, 10);
  EXPECT_EQ(LitBox().right, 32);
}

// The frame replaces its rectangle unless the picture is drawn with its
// wave, which takes the wave on and the effects setting on.
TEST_F(CgBoobAnimeTest, AWavingPictureHidesTheFrame) {
  WriteControl(std::string(kKey) + " 3 10 8 8 8 8");
  auto layer = Layer();
  UpdateAt(*layer, 501);
  struct Case {
    bool wave;
    int effects;
    bool frameShows;
  };
  for (const Case c : {Case{true, 1, false}, Case{true, 0, true}, Case{false, 1, true}, Case{false, 0, true}}) {
    SCOPED_TRACE(testing::Message() << "wave " << c.wave << ", effects " << c.effects);
    // One layer goes through all the cases, so a changed setting has to take effect without
    // loading again.
    config_.m_Config[VeskGameSDK4th::GameLibrary::kConfigEffects] = c.effects;
    layer->SetWave(c.wave);
    InScene([&] { layer->Draw(); });
    EXPECT_EQ(Near(BackPixel(10, 10), kGreen, 2), c.frameShows) << std::hex << BackPixel(10, 10);
  }
}

// A blurred picture hides the frame; a blur the device cannot make leaves
// the picture sharp and the frame shows.
TEST_F(CgBoobAnimeTest, ABlurredPictureHidesTheFrame) {
  WriteControl(std::string(kKey) + " 3 10 8 8 8 8");
  auto layer = Layer();
  UpdateAt(*layer, 501);
  layer->SetBlur(100);
  InScene([&] { layer->Draw(); });
  // The wide tolerance makes this check stricter: even a pixel that is only roughly green fails
  // it.
  EXPECT_FALSE(Near(BackPixel(10, 10), kGreen, 60)) << std::hex << BackPixel(10, 10);
}

class CgBoobAnimeWithoutBlurTest : public CgBoobAnimeTest {
 protected:
  // The flag is set in the constructor because GoogleTest runs it before SetUp, where the fixture
  // prepares its device.
  CgBoobAnimeWithoutBlurTest() { noPixelShader_ = true; }
};

TEST_F(CgBoobAnimeWithoutBlurTest, ABlurTheDeviceCannotMakeLeavesTheFrameShowing) {
  WriteControl(std::string(kKey) + " 3 10 8 8 8 8");
  auto layer = Layer();
  UpdateAt(*layer, 501);
  layer->SetBlur(100);
  InScene([&] { layer->Draw(); });
  EXPECT_TRUE(Near(BackPixel(10, 10), kGreen, 2)) << std::hex << BackPixel(10, 10);
  EXPECT_TRUE(Near(BackPixel(2, 2), kRed, 2)) << std::hex << BackPixel(2, 2);
}

// The control line is valid and the frames exist, so the animation is off because this load does
// not ask for it. The layer reports kind 17, a different number from its load type.
TEST_F(CgBoobAnimeTest, TheManagerLoadsType18WithoutTheAnimation) {
  WriteControl(std::string(kKey) + " 3 10 8 8 8 8");
  ASSERT_TRUE(Manager().LoadBoobAnime(2, kPicture));
  auto* layer = dynamic_cast<CTalkCgImageBoobAnime*>(Manager().GetLayer(2));
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetKind(), 17);
  EXPECT_FALSE(layer->IsRunning());
  vesk_test::TraceCapture trace;
  EXPECT_FALSE(Manager().LoadBoobAnime(3, "none.bmp"));
  EXPECT_TRUE(trace.Contains("画像ロード失敗:none.bmp"));
}

}  // namespace
}  // namespace cg_test
