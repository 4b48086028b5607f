/*
 * Plays small generated movies into textures and checks which frame is on show, its texels and the
 * state after failures, pauses and the end. A test writes a movie into a temporary game folder,
 * opens it with CMovieTexture, moves the manual clock or pumps sound, and then calls Settle before
 * it looks at anything, because frames arrive on their own once they are due. CTextureRenderer
 * fills one of two textures while GetTexture gives the other, so the picture on show is one frame
 * behind the last delivery. The final test compares the row converters alone, without a device.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/dshow_hooks.h"
#include "platform/dsound/dsound_hooks.h"
#include "platform/win32/time.h"
#include "sound/direct_show.h"
#include "sound/movie_texture.h"
#include "sound/texture_renderer.h"
#include "sound/texture_renderer_rows.h"
#include "support/d3d_test_support.h"
#include "support/temp_game_folder.h"
#include "support/trace_capture.h"
#include "writers/movie_writer.h"

namespace {

using VeskGameSDK4th::Base::CDirectShowManager;
using VeskGameSDK4th::Base::CMovieTexture;
using VeskGameSDK4th::Base::CTextureRenderer;
using VeskGameSDK4th::Base::Graphics::CD3DTexture;
using vesk_test::MovieSpec;

// Holds what a movie needs around it: a device with a frame window, COM through AddApplication,
// and time that moves only when a test moves it. Movie() makes the object on first use, so
// movie_.reset() followed by Movie() starts over with a fresh one.
class MovieTextureTest : public d3d_test::DeviceTest {
 protected:
  void SetUp() override {
    d3d_test::DeviceTest::SetUp();
    ASSERT_TRUE(MakeFrame());
    ASSERT_TRUE(CDirectShowManager::GetInstance()->AddApplication(Hwnd()));
  }
  void TearDown() override {
    // The movie goes first, while COM and the Direct3D device its interfaces and textures depend
    // on are still there.
    movie_.reset();
    platform::dshow::SetOfferedTypeHook(nullptr);
    CDirectShowManager::GetInstance()->RemoveApplication(Hwnd());
    d3d_test::DeviceTest::TearDown();
  }

  void Write(const std::string& relative, const MovieSpec& spec) {
    std::filesystem::create_directories(std::filesystem::path(folder_.Native(relative)).parent_path());
    std::string error;
    ASSERT_TRUE(vesk_test::WriteMovie(folder_.Native(relative), spec, &error)) << error;
  }
  CMovieTexture& Movie() {
    if (!movie_) movie_ = std::make_unique<CMovieTexture>();
    return *movie_;
  }
  // The media position interface stands in for the whole graph in the hooks. It is null while no
  // movie is open, so Graph() and Settle() belong after a successful Open.
  IUnknown* Graph() { return Movie().m_pMediaPosition; }
  bool Settle() { return platform::dshow::WaitForDueFrames(Graph()); }

  // Texel (x, y) of a texture as a 32-bit or 16-bit value.
  static std::uint32_t Texel(CD3DTexture* texture, int x, int y) {
    // A failed lock gives a value with alpha 0xDE, which can match neither an opaque 32-bit texel
    // nor a 16-bit one.
    if (!texture->Lock()) return 0xDEADBEEF;
    const auto* row = static_cast<const BYTE*>(texture->GetBits()) + y * texture->GetPitch();
    std::uint32_t v = 0;
    if (texture->GetFormat() == D3DFMT_A8R8G8B8) {
      std::memcpy(&v, row + x * 4, 4);
    } else {
      std::uint16_t h;
      std::memcpy(&h, row + x * 2, 2);
      v = h;
    }
    texture->Unlock();
    return v;
  }
  static std::uint32_t Argb(const std::uint8_t bgr[3]) {
    return 0xFF000000u | std::uint32_t(bgr[2]) << 16 | std::uint32_t(bgr[1]) << 8 | bgr[0];
  }
  static std::uint32_t Argb1555(const std::uint8_t bgr[3]) {
    // Keeps the top five bits of each channel and sets the alpha bit: blue 255, green 128 and red
    // 8 become 31, 16 and 1, together 0x861F.
    return 0x8000u | (bgr[2] >> 3) << 10 | (bgr[1] >> 3) << 5 | (bgr[0] >> 3);
  }
  // Every texel of the texture against the detail pattern of `frame`.
  static void ExpectFrame(CD3DTexture* texture, const MovieSpec& spec, int frame) {
    for (int y = 0; y < spec.height; ++y) {
      for (int x = 0; x < spec.width; ++x) {
        std::uint8_t bgr[3];
        vesk_test::MoviePixel(frame, x, y, bgr);
        const std::uint32_t want = texture->GetFormat() == D3DFMT_A8R8G8B8 ? Argb(bgr) : Argb1555(bgr);
        ASSERT_EQ(Texel(texture, x, y), want) << "frame " << frame << " at " << x << "," << y;
      }
    }
  }

  vesk_test::TempGameFolder folder_;
  platform::ManualClockScope clock_;
  platform::dsound::AudioManualPumpScope pump_;
  std::unique_ptr<CMovieTexture> movie_;
};

TEST_F(MovieTextureTest, OpenFailuresLeaveAClosedObject) {
  folder_.Write("movie/garbage.mpg", std::string(5000, '\x47'));
  MovieSpec soundOnly;
  soundOnly.video = MovieSpec::Video::kNone;
  soundOnly.audio = MovieSpec::Audio::kPcm;
  Write("movie/sound.nut", soundOnly);
  Write("movie/ok.nut", MovieSpec{});
  // Makes folder.nut a directory, so that the name exists but is not a file.
  folder_.Write("movie/folder.nut/x", "");
  struct Case {
    const char* name;
    bool refuseType;
    const char* trace;
  };
  // Each row names the stage that must report. A directory, a URL and an absolute path get the
  // same answer as a missing file, while sound.nut is found and fails for want of a picture.
  const Case cases[] = {
      // Depending on what the bytes resemble, the source or the connection fails.
      {"movie\\garbage.mpg", false, "CMovieTexture::Open()"},
      {"movie\\none.mpg", false, "見つかりません"},
      {"movie\\folder.nut", false, "見つかりません"},
      {"http://127.0.0.1:9/movie.mpg", false, "見つかりません"},
      {"/etc/hostname", false, "見つかりません"},
      {"movie\\sound.nut", false, "no decodable video stream"},
      {"movie\\ok.nut", true, "ムービーの接続"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Turns the offered type into RGB32, which the renderer refuses, so a good file fails at the
    // connection.
    if (c.refuseType)
      platform::dshow::SetOfferedTypeHook([](AM_MEDIA_TYPE* t) { t->subtype = MEDIASUBTYPE_RGB32; });
    vesk_test::TraceCapture trace;
    CMovieTexture& movie = Movie();
    EXPECT_FALSE(movie.Open(c.name));
    EXPECT_TRUE(trace.Contains(c.trace));
    EXPECT_FALSE(movie.IsOpen());
    EXPECT_EQ(movie.GetTexture(), nullptr);
    EXPECT_EQ(movie.m_pMediaPosition, nullptr);
    EXPECT_EQ(movie.m_pBasicAudio, nullptr);
    // After a failed Open the controls must return false rather than use the null interfaces, and
    // Close may be called again and again.
    EXPECT_FALSE(movie.Play());
    EXPECT_FALSE(movie.Pause());
    EXPECT_FALSE(movie.Stop());
    EXPECT_FALSE(movie.IsPause());
    movie.Close();
    movie.Close();
    platform::dshow::SetOfferedTypeHook(nullptr);
  }
  // Without COM on the thread there is no graph at all.
  CDirectShowManager::GetInstance()->RemoveApplication(Hwnd());
  EXPECT_FALSE(Movie().Open("movie\\ok.nut"));
  ASSERT_TRUE(CDirectShowManager::GetInstance()->AddApplication(Hwnd()));
  // The name is a data name: any letter case, either separator.
  EXPECT_TRUE(Movie().Open("MOVIE/OK.NUT"));
}

TEST_F(MovieTextureTest, CheckMediaTypeTestsFormatThenMajorTypeThenSubtype) {
  HRESULT hr = S_OK;
  auto* renderer = new CTextureRenderer(&hr);
  // The renderer is reference counted: this takes the test's own reference, and the Release at the
  // end gives it back in place of a delete.
  renderer->AddRef();
  EXPECT_EQ(hr, S_OK);
  const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  struct Case {
    GUID format, major, sub;
    HRESULT expected;
  };
  // The second row is wrong in all three fields and still gives E_INVALIDARG, which shows that the
  // format is tested first; a wrong major type or subtype alone gives E_FAIL.
  const Case cases[] = {
      {FORMAT_VideoInfo, MEDIATYPE_Video, MEDIASUBTYPE_RGB24, S_OK},
      {other, MEDIATYPE_Audio, MEDIASUBTYPE_RGB32, E_INVALIDARG},
      {FORMAT_WaveFormatEx, MEDIATYPE_Video, MEDIASUBTYPE_RGB24, E_INVALIDARG},
      {FORMAT_VideoInfo, MEDIATYPE_Audio, MEDIASUBTYPE_RGB24, E_FAIL},
      {FORMAT_VideoInfo, MEDIATYPE_Video, MEDIASUBTYPE_RGB32, E_FAIL},
  };
  for (const Case& c : cases) {
    CMediaType type;
    type.formattype = c.format;
    type.majortype = c.major;
    type.subtype = c.sub;
    EXPECT_EQ(renderer->CheckMediaType(&type), c.expected);
  }
  // A type without its format block names no size.
  CMediaType bare;
  EXPECT_EQ(renderer->SetMediaType(&bare), E_INVALIDARG);
  renderer->Release();
}

TEST_F(MovieTextureTest, FramesShowOneBehindAndExactInBothTextureFormats) {
  MovieSpec spec;
  spec.width = 13;  // not a multiple of 4: the remainder loop and the padded pitch
  spec.height = 7;
  spec.frames = 4;
  Write("op.nut", spec);
  for (const D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5}) {
    SCOPED_TRACE(format);
    movie_.reset();
    ASSERT_TRUE(Movie().Open("op.nut"));
    CTextureRenderer* renderer = Movie().GetRenderer();
    // 13 pixels of 3 bytes are 39, padded to the next multiple of 4.
    EXPECT_EQ(renderer->GetSourcePitch(), 40);
    for (int i = 0; i < 2; ++i) {
      CD3DTexture* texture = renderer->GetTextureAt(i);
      EXPECT_EQ(texture->GetFormat(), D3DFMT_A8R8G8B8);
      EXPECT_EQ(texture->GetSize().cx, 13);
      EXPECT_EQ(texture->GetSize().cy, 7);
      // Open makes both textures 32-bit. The second pass recreates them as 16-bit before Play, so
      // the renderer has to go by the texture's current format when a frame arrives.
      if (format != D3DFMT_A8R8G8B8) {
        ASSERT_TRUE(texture->Create(13, 7, format, D3DPOOL_MANAGED, false));
      }
    }
    CD3DTexture* t0 = renderer->GetTextureAt(0);
    CD3DTexture* t1 = renderer->GetTextureAt(1);
    // Each delivery fills one texture and puts the other on show: frame 0 goes to t0 and shows t1,
    // frame 1 goes to t1 and shows t0, frame 2 goes to t0 again and shows frame 1 in t1.
    EXPECT_EQ(Movie().GetTexture(), t0);
    ASSERT_TRUE(Movie().Play());
    ASSERT_TRUE(Settle());
    // Frame 0 went into texture 0 while texture 1 is on show: nothing yet.
    EXPECT_EQ(platform::dshow::DeliveredFrames(Graph()), 1);
    EXPECT_EQ(Movie().GetTexture(), t1);
    ExpectFrame(t0, spec, 0);
    clock_.Advance(100);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Movie().GetTexture(), t0);
    ExpectFrame(t1, spec, 1);
    clock_.Advance(100);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Movie().GetTexture(), t1);
    ExpectFrame(t0, spec, 2);
    ExpectFrame(t1, spec, 1);
  }
}

TEST_F(MovieTextureTest, OtherTextureFormatsGetNothing) {
  Write("op.nut", MovieSpec{});
  ASSERT_TRUE(Movie().Open("op.nut"));
  CD3DTexture* t0 = Movie().GetRenderer()->GetTextureAt(0);
  // A format the renderer has no conversion for. The frame still counts as delivered, but the
  // texture keeps the zeros from Fill, so a stray write would show.
  ASSERT_TRUE(t0->Create(16, 8, D3DFMT_R5G6B5, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(t0->Fill(0));
  ASSERT_TRUE(Movie().Play());
  ASSERT_TRUE(Settle());
  EXPECT_EQ(platform::dshow::DeliveredFrames(Graph()), 1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(Texel(t0, x, y), 0u);
}

TEST_F(MovieTextureTest, TheEndKeepsTheLastFrameOnShowAndTheStateRunning) {
  MovieSpec spec;
  spec.frames = 5;
  Write("end.nut", spec);
  // -1.0 marks the pass that stops at the file's own duration.
  for (const double stopTime : {-1.0, 0.25}) {
    SCOPED_TRACE(stopTime);
    movie_.reset();
    ASSERT_TRUE(Movie().Open("end.nut"));
    REFTIME duration = 0;
    ASSERT_EQ(Movie().m_pMediaPosition->get_Duration(&duration), S_OK);
    EXPECT_GE(duration, 0.4 - 1e-3);
    // The owner sets the duration (the end of the file) or an earlier time.
    ASSERT_EQ(Movie().m_pMediaPosition->put_StopTime(stopTime >= 0 ? stopTime : duration), S_OK);
    // Frames are 0.1 s apart, so a stop at 0.25 s lets frames 0, 1 and 2 through; the full length
    // ends with frame 4.
    const int last = stopTime >= 0 ? 2 : 4;
    ASSERT_TRUE(Movie().Play());
    for (int step = 0; step < 10; ++step) {
      ASSERT_TRUE(Settle());
      clock_.Advance(100);
    }
    ASSERT_TRUE(Settle());
    // Frames 0 to last make last + 1 deliveries. One more is needed at the end, because the last
    // frame would otherwise stay in the texture that is not on show.
    EXPECT_EQ(platform::dshow::DeliveredFrames(Graph()), last + 2);
    ExpectFrame(Movie().GetTexture(), spec, last);
    EXPECT_FALSE(Movie().IsPause());
    // Starts at -1, so the check below fails if GetState writes nothing. Reaching the end must not
    // stop the graph by itself.
    OAFilterState state = -1;
    Movie().GetMediaControl()->GetState(1, &state);
    EXPECT_EQ(state, State_Running);
  }
}

TEST_F(MovieTextureTest, PauseFreezesAndPlayGoesOn) {
  Write("p.nut", MovieSpec{});
  ASSERT_TRUE(Movie().Open("p.nut"));
  ASSERT_TRUE(Movie().Play());
  ASSERT_TRUE(Settle());
  clock_.Advance(100);
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(Movie().Pause());
  EXPECT_TRUE(Movie().IsPause());
  CD3DTexture* shown = Movie().GetTexture();
  // A second passes while paused, time enough for ten frames, yet none arrives. After Play one
  // step of 100 ms brings just the third delivery, so the pause does not count as playing time.
  clock_.Advance(1000);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Movie().GetTexture(), shown);
  EXPECT_EQ(platform::dshow::DeliveredFrames(Graph()), 2);
  ASSERT_TRUE(Movie().Play());
  EXPECT_FALSE(Movie().IsPause());
  clock_.Advance(100);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(platform::dshow::DeliveredFrames(Graph()), 3);
  ExpectFrame(Movie().GetTexture(), MovieSpec{}, 1);
}

TEST_F(MovieTextureTest, Mpeg1WithSoundComesOutWithinTolerance) {
  MovieSpec spec;
  spec.container = MovieSpec::Container::kMpegPs;
  spec.video = MovieSpec::Video::kMpeg1;
  spec.audio = MovieSpec::Audio::kMp2;
  spec.pattern = MovieSpec::Pattern::kSolid;
  spec.width = 64;
  spec.height = 48;
  spec.fps = 25;
  spec.frames = 10;
  Write("movie/op.mpg", spec);
  ASSERT_TRUE(Movie().Open("movie\\op.mpg"));
  ASSERT_EQ(Movie().m_pBasicAudio->put_Volume(0), S_OK);
  ASSERT_TRUE(Movie().Play());
  ASSERT_TRUE(Settle());
  // The sound's position is the clock: after 0.22 s of output, in steps
  // shorter than a frame, frame 5 (at about 0.2 s) has been delivered and
  // frame 4 is on show.
  for (int i = 0; i < 11; ++i) {
    // 882 frames at 44100 Hz are 20 ms, half a picture at 25 fps. Eleven steps make 0.22 s, which
    // covers frames 0 to 5 and so six deliveries.
    pump_.Pump(882);
    ASSERT_TRUE(Settle());
  }
  ASSERT_EQ(platform::dshow::DeliveredFrames(Graph()), 6);
  const int shown = 4;
  std::uint8_t bgr[3];
  vesk_test::MovieSolidColor(shown, bgr);
  CD3DTexture* texture = Movie().GetTexture();
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {32, 24}, {63, 47}}) {
    const std::uint32_t v = Texel(texture, x, y);
    EXPECT_EQ(v >> 24, 0xFFu);
    // MPEG-1 coding and the colour conversion are lossy, so the colours get a tolerance; the alpha
    // is set by the renderer and has to be exact.
    EXPECT_NEAR(int(v & 0xFF), bgr[0], 12) << x << "," << y;
    EXPECT_NEAR(int(v >> 8 & 0xFF), bgr[1], 12);
    EXPECT_NEAR(int(v >> 16 & 0xFF), bgr[2], 12);
  }
}

TEST_F(MovieTextureTest, DestroyingWhileDecodingIsClean) {
  MovieSpec spec;
  spec.container = MovieSpec::Container::kMpegPs;
  spec.video = MovieSpec::Video::kMpeg1;
  spec.audio = MovieSpec::Audio::kMp2;
  spec.width = 320;
  spec.height = 240;
  spec.fps = 25;
  spec.frames = 50;
  Write("busy.mpg", spec);
  // Pumps 0.2, 0.4 and 0.6 s of a 2 s movie without a Settle, so the object goes away with frames
  // still to come. The second round closes it before destroying it. There is no value to compare:
  // the test passes if nothing crashes or hangs.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(Movie().Open("busy.mpg"));
    ASSERT_TRUE(Movie().Play());
    pump_.Pump(8820 * (i + 1));
    if (i == 1) Movie().Close();  // then destroyed closed
    movie_.reset();
  }
}

TEST(MovieRows, EveryInstructionSetConvertsEveryWidthAlike) {
  namespace rows = VeskGameSDK4th::Base::MovieRows;
  // Widths on both sides of 16 and 32 exercise whole vector steps, the remainder loop and rows too
  // short for any vector step.
  for (const int width : {1, 3, 4, 15, 16, 17, 31, 32, 47, 800}) {
    std::vector<BYTE> src(static_cast<std::size_t>(width) * 3);
    // 37 is odd, so 256 bytes in a row all differ, and a swapped channel or shifted pixel cannot
    // go unnoticed.
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<BYTE>(i * 37 + 11);
    // Four guard bytes follow the row. They hold 0xCD here and in dst, so a converter that writes
    // past the last pixel breaks the comparison.
    std::vector<BYTE> want(static_cast<std::size_t>(width) * 4 + 4, 0xCD);
    for (int x = 0; x < width; ++x) {
      want[x * 4] = src[x * 3];
      want[x * 4 + 1] = src[x * 3 + 1];
      want[x * 4 + 2] = src[x * 3 + 2];
      want[x * 4 + 3] = 0xFF;
    }
    // The last four bytes must stay untouched.
    for (auto row : {rows::ToA8R8G8B8, rows::ToA8R8G8B8Ssse3}) {
      std::vector<BYTE> dst(want.size(), 0xCD);
      row(src.data(), dst.data(), width);
      EXPECT_EQ(dst, want) << "width " << width;
    }
  }
}

}  // namespace
