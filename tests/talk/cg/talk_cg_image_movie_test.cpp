// The movie layer: a movie over the screen, its volume from the settings,
// paused with the window.
#include "talk/cg/talk_cg_image_movie.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dshow/dshow_hooks.h"
#include "platform/dsound/dsound_hooks.h"
#include "platform/win32/time.h"
#include "sound/direct_show.h"
#include "talk/config_slots.h"
#include "talk_cg_test_support.h"
#include "writers/movie_writer.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace cg_test {
namespace {

using VeskGameSDK4th::Base::CDirectShowManager;
using VeskGameSDK4th::GameLibrary::CTalkCgImageMovie;
using vesk_test::MovieSpec;

// Playback runs on a manual clock and a manual audio pump, so a movie moves on only when a test
// advances clock_. The usual order is Write, Layer, Settle, advance, Settle, Draw.
class CgMovieTest : public CgDeviceTest {
 protected:
  CgMovieTest() {
    // googletest runs the constructor before SetUp, so the size is in place by then.
    // ExpectScreenIsFrame reads as far as (799, 599) and needs all of it.
    width_ = 800;
    height_ = 600;
  }
  void TearDown() override {
    // The layer goes before the manager because it was handed a plain pointer to it. The window is
    // taken off the DirectShow manager while Hwnd() can still name it, before the base class tears
    // down.
    layer_.reset();
    manager_.reset();
    CDirectShowManager::GetInstance()->RemoveApplication(Hwnd());
    CgDeviceTest::TearDown();
  }
  void Write(const std::string& name, const MovieSpec& spec) {
    std::string error;
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(vesk_test::WriteMovie(folder_.Native(name), spec, &error)) << error;
  }
  static MovieSpec Pattern(int width, int height, MovieSpec::Pattern pattern = MovieSpec::Pattern::kDetail) {
    MovieSpec spec;
    spec.width = width;
    spec.height = height;
    // Three frames at 10 per second last 100 ms each, 300 ms in all, hence the 100 ms clock steps
    // in the tests.
    spec.frames = 3;
    spec.fps = 10;
    spec.pattern = pattern;
    return spec;
  }
  CTalkCgImageMovie& Layer(const std::string& file) {
    // A second call destroys the previous layer, so a reference returned earlier is dead from then
    // on.
    layer_ = std::make_unique<CTalkCgImageMovie>();
    layer_->SetConfig(&config_);
    layer_->SetManager(&Manager());
    EXPECT_TRUE(layer_->Load(file));
    return *layer_;
  }
  IUnknown* Graph() { return layer_->GetMovie().m_pMediaPosition; }
  // Has to follow each clock step before a draw or a count, or frames that are due may not have
  // arrived yet.
  bool Settle() { return platform::dshow::WaitForDueFrames(Graph()); }
  // SendMessage returns only after the window procedure has run, so the pause state can be checked
  // straight away.
  LRESULT Send(UINT message, WPARAM wparam) { return SendMessageA(Hwnd(), message, wparam, 0); }
  static std::uint32_t Rgb(const std::uint8_t bgr[3]) {
    // The bytes come blue first: {0x10, 0x20, 0x30} becomes 0x302010, the order BackPixel uses.
    return std::uint32_t(bgr[2]) << 16 | std::uint32_t(bgr[1]) << 8 | bgr[0];
  }
  void ExpectScreenIsFrame(int frame) {
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {13, 7}, {400, 300}, {799, 599}}) {
      std::uint8_t bgr[3];
      vesk_test::MoviePixel(frame, x, y, bgr);
      ASSERT_EQ(BackPixel(x, y), Rgb(bgr)) << x << "," << y;
    }
  }

  platform::ManualClockScope clock_;
  platform::dsound::AudioManualPumpScope pump_;
  std::unique_ptr<CTalkCgImageMovie> layer_;
};

TEST_F(CgMovieTest, AMovieThatDoesNotOpenStillGivesALayerThatDrawsNothing) {
  CTalkCgImageMovie& layer = Layer("movie\\none.mpg");
  EXPECT_EQ(layer.GetKind(), 13);
  EXPECT_FALSE(layer.GetMovie().IsOpen());
  InScene([&] { EXPECT_TRUE(layer.DrawSmall()); });
  EXPECT_EQ(LitBox().right, 0);
  // Window messages find no movie to pause.
  EXPECT_EQ(Send(WM_SIZE, SIZE_MINIMIZED), 0);

  vesk_test::TraceCapture trace;
  // The manager also accepts the missing file: no "image load failed" trace appears, and the layer
  // is recorded with the movie type.
  ASSERT_TRUE(Manager().LoadMovie(9, true, "movie\\none.mpg"));
  EXPECT_FALSE(trace.Contains("画像ロード失敗"));
  EXPECT_EQ(Manager().GetLayer(9)->GetKind(), 13);
  EXPECT_EQ(Manager().GetData().m_GraphicsData.back().m_Type, CTalkCgImageManager::kTypeMovie);
}

TEST_F(CgMovieTest, TheEffectVolumeSettingSetsTheMoviesSound) {
  MovieSpec spec = Pattern(16, 8);
  spec.audio = MovieSpec::Audio::kPcm;
  Write("op.nut", spec);
  // DirectShow volumes are hundredths of a decibel, from -10000 for silence to 0 for full, so
  // -1001 is about -10 dB. A setting of 1000 gives the same 0 as 100.
  const struct {
    int percent;
    long volume;
  } cases[] = {{50, -1001}, {0, -10000}, {100, 0}, {1000, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    config_.m_Config[kConfigEffectVolume] = c.percent;
    CTalkCgImageMovie& layer = Layer("op.nut");
    ASSERT_NE(layer.GetMovie().m_pBasicAudio, nullptr);
    // Neither value is ever expected to be 1, so a getter that leaves its output untouched fails
    // the test.
    long volume = 1, balance = 1;
    ASSERT_EQ(layer.GetMovie().m_pBasicAudio->get_Volume(&volume), S_OK);
    ASSERT_EQ(layer.GetMovie().m_pBasicAudio->get_Balance(&balance), S_OK);
    EXPECT_EQ(volume, c.volume);
    EXPECT_EQ(balance, 0);
    EXPECT_FALSE(layer.GetMovie().IsPause());
  }
}

TEST_F(CgMovieTest, TheWindowPausesAndResumesTheMovie) {
  Write("op.nut", Pattern(16, 8));
  CTalkCgImageMovie& layer = Layer("op.nut");
  // Each step starts from the state the last one left. Two deactivations are undone by a single
  // activation, so pauses are not counted.
  const struct {
    const char* name;
    UINT message;
    WPARAM wparam;
    bool paused;
  } steps[] = {
      {"minimised", WM_SIZE, SIZE_MINIMIZED, true},
      {"activated", WM_ACTIVATE, WA_ACTIVE, false},
      {"restored size", WM_SIZE, 0, false},
      {"deactivated", WM_ACTIVATE, WA_INACTIVE, true},
      {"deactivated again", WM_ACTIVATE, WA_INACTIVE, true},
      {"clicked active", WM_ACTIVATE, WA_CLICKACTIVE, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(Send(s.message, s.wparam), 0);
    EXPECT_EQ(layer.GetMovie().IsPause(), s.paused);
  }
  // Activation of a window that is still minimised does not resume.
  ShowWindow(Hwnd(), SW_MINIMIZE);
  Pump();
  ASSERT_TRUE(IsIconic(Hwnd()));
  Send(WM_SIZE, SIZE_MINIMIZED);
  // In the table the same pair of messages resumed the movie, but there the window was not really
  // minimised. Here IsIconic is true, so the window's own state decides.
  Send(WM_ACTIVATE, WA_ACTIVE);
  EXPECT_TRUE(layer.GetMovie().IsPause());
  ShowWindow(Hwnd(), SW_RESTORE);
  Pump();
  Send(WM_ACTIVATE, WA_ACTIVE);
  EXPECT_FALSE(layer.GetMovie().IsPause());
  // A deleted layer hears nothing more.
  layer_.reset();
  EXPECT_EQ(Send(WM_ACTIVATE, WA_INACTIVE), 0);
}

TEST_F(CgMovieTest, AnEightHundredWideMovieDrawsUnscaledAndItsLastFrameStays) {
  const MovieSpec spec = Pattern(800, 600);
  Write("op.nut", spec);
  CTalkCgImageMovie& layer = Layer("op.nut");
  ASSERT_TRUE(Settle());
  clock_.Advance(100);
  ASSERT_TRUE(Settle());
  InScene([&] { layer.Draw(); });
  ExpectScreenIsFrame(0);
  // Past the end the movie stops on its last frame.
  for (int i = 0; i < 10; ++i) {
    // Ten steps make 1000 ms, well past the 300 ms of the movie.
    clock_.Advance(100);
    ASSERT_TRUE(Settle());
  }
  // One delivery more than the file has frames: 3 + 1 = 4.
  EXPECT_EQ(platform::dshow::DeliveredFrames(Graph()), spec.frames + 1);
  InScene([&] { layer.Draw(); });
  ExpectScreenIsFrame(spec.frames - 1);
}

TEST_F(CgMovieTest, ASmallerMovieIsScaledToFillTheScreen) {
  // One flat colour, so filtering cannot alter the pixels compared below. Scaling is 800 / 640 =
  // 1.25; unscaled, the lit box would end at 640 x 480.
  const MovieSpec spec = Pattern(640, 480, MovieSpec::Pattern::kSolid);
  Write("op.nut", spec);
  CTalkCgImageMovie& layer = Layer("op.nut");
  ASSERT_TRUE(Settle());
  clock_.Advance(100);
  ASSERT_TRUE(Settle());
  InScene([&] { layer.Draw(); });
  const RECT box = LitBox();
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, 800);
  EXPECT_EQ(box.bottom, 600);
  std::uint8_t bgr[3];
  vesk_test::MovieSolidColor(0, bgr);
  EXPECT_EQ(BackPixel(400, 300), Rgb(bgr));
  EXPECT_EQ(BackPixel(790, 590), Rgb(bgr));
}

// Scaled up, the movie is filtered: along a row the blue channel of the
// detail pattern (13 x + 7 per column) takes values between its columns',
// which a nearest-texel draw never shows.
TEST_F(CgMovieTest, AScaledMovieIsDrawnWithLinearFiltering) {
  Write("op.nut", Pattern(640, 480));
  CTalkCgImageMovie& layer = Layer("op.nut");
  ASSERT_TRUE(Settle());
  clock_.Advance(100);
  ASSERT_TRUE(Settle());
  InScene([&] { layer.Draw(); });
  int between = 0;
  // At a scale of 1.25 these columns lie over source columns 0 to 9, where blue reaches at most 13
  // * 9 + 7 = 124 and does not wrap at 256.
  for (int x = 1; x < 12; ++x) {
    const int blue = static_cast<int>(BackPixel(x, 100) & 0xFF);
    // An unmixed column gives remainder 0, such as 20 for column 1; a mix such as 15 gives 8.
    between += (blue - 7) % 13 != 0;
  }
  EXPECT_GT(between, 0);
}

}  // namespace
}  // namespace cg_test
