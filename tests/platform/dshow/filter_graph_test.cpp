/*
 * Plays small generated movies through a filter graph and checks which frames reach a recording
 * renderer, when, and with what pixels. The fixture writes a movie to a temporary folder, and
 * Build joins source and renderer and fetches the control interface. A test then runs the graph,
 * moves time forward by hand and calls Settle before it reads the delivery count. Silent movies
 * follow the manual clock, while a movie with sound follows the audio pumped through the mixer.
 * Frames are recorded under the renderer's lock, which a test takes before it looks at them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dshow/base_video_renderer.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/dshow_hooks.h"
#include "platform/dsound/dsound_hooks.h"
#include "platform/win32/com.h"
#include "platform/win32/time.h"
#include "writers/movie_writer.h"

namespace {

using vesk_test::MovieSpec;
namespace dshow = platform::dshow;

// Keeps a copy of every frame it is handed.
class RecordingRenderer : public CBaseVideoRenderer {
 public:
  explicit RecordingRenderer(HRESULT* hr) : CBaseVideoRenderer(GUID_NULL, nullptr, nullptr, hr) {}

  // Records the offered type before answering, so a test can inspect it even after a refusal. The
  // header is copied by value, and only when the format block is large enough to hold one;
  // otherwise info keeps its former contents.
  HRESULT CheckMediaType(const CMediaType* type) override {
    offered = *type;
    if (type->cbFormat >= sizeof(VIDEOINFOHEADER)) std::memcpy(&info, type->Format(), sizeof info);
    return refuse ? E_FAIL : S_OK;
  }
  // Counting the calls lets tests tell an accepted connection (one call) from a refused or failed
  // one (none).
  HRESULT SetMediaType(const CMediaType*) override {
    ++set_calls;
    return S_OK;
  }
  // Copies the pixels out of the sample, so the recorded frame does not depend on the sample's
  // buffer after the call. The lock keeps frames and starts in step for a test that reads them,
  // and both grow by one entry per call.
  HRESULT DoRenderSample(IMediaSample* sample) override {
    BYTE* p = nullptr;
    sample->GetPointer(&p);
    REFERENCE_TIME start = 0, end = 0;
    sample->GetTime(&start, &end);
    std::lock_guard<std::mutex> guard(lock);
    frames.emplace_back(p, p + sample->GetSize());
    starts.push_back(start);
    return S_OK;
  }

  bool refuse = false;
  int set_calls = 0;
  AM_MEDIA_TYPE offered{};
  VIDEOINFOHEADER info{};
  std::mutex lock;
  std::vector<std::vector<BYTE>> frames;
  std::vector<REFERENCE_TIME> starts;
};

// Each of the three interface pointers owns one reference. TearDown releases those that are not
// null, so a test that releases one early must also set it to null, or it would be released twice.
class FilterGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folders.
    folder_ = std::filesystem::temp_directory_path() / ("vesk_graph_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  // Interfaces go first, before the movie files are deleted and before the CoUninitialize that
  // pairs with the CoInitialize in SetUp.
  void TearDown() override {
    if (control_) control_->Release();
    if (graph_) graph_->Release();
    if (renderer_) renderer_->Release();
    dshow::SetOfferedTypeHook(nullptr);
    std::filesystem::remove_all(folder_);
    CoUninitialize();
  }

  // Returns the path in UTF-16, the form the graph takes. A failed write is reported with the
  // writer's own message but does not end the test.
  std::u16string Write(const std::string& name, const MovieSpec& spec) {
    const std::string path = (folder_ / name).string();
    std::string error;
    EXPECT_TRUE(vesk_test::WriteMovie(path, spec, &error)) << error;
    return dshow::Utf8ToUtf16(path);
  }
  std::u16string WriteBytes(const std::string& name, const std::string& bytes) {
    const std::string path = (folder_ / name).string();
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return dshow::Utf8ToUtf16(path);
  }

  // A graph with the recording renderer; the source connected when `file` opens.
  HRESULT Build(const std::u16string& file) {
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &object), S_OK);
    graph_ = static_cast<IGraphBuilder*>(object);
    HRESULT hr = S_OK;
    renderer_ = new RecordingRenderer(&hr);
    // The fixture's own reference, apart from any the graph holds. It keeps the recorded data
    // readable whatever happens to the graph.
    renderer_->AddRef();
    EXPECT_EQ(graph_->AddFilter(renderer_, u"TEXTURERENDERER"), S_OK);
    IBaseFilter* source = nullptr;
    hr = graph_->AddSourceFilter(file.c_str(), u"SOURCE", &source);
    // On failure graph_ and renderer_ stay set while control_ keeps its former value, null in a
    // fresh fixture. A caller that wants to build again must release and clear them first.
    if (FAILED(hr)) return hr;
    IPin* pin = nullptr;
    EXPECT_EQ(source->FindPin(u"Output", &pin), S_OK);
    // The step at which the renderer is offered a media type, so its answer decides the result
    // returned below.
    hr = graph_->Render(pin);
    pin->Release();
    source->Release();
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(graph_->QueryInterface(IID_IMediaControl, &object), S_OK);
      control_ = static_cast<IMediaControl*>(object);
    }
    return hr;
  }
  int Delivered() { return dshow::DeliveredFrames(graph_); }
  // Belongs between a clock change and a look at Delivered: it waits for the frames that have
  // fallen due, and without it the count could be read too early.
  bool Settle() { return dshow::WaitForDueFrames(graph_); }
  // The returned interface carries its own reference, which the caller has to release.
  template <class I>
  I* Query(const GUID& iid) {
    void* object = nullptr;
    EXPECT_EQ(graph_->QueryInterface(iid, &object), S_OK);
    return static_cast<I*>(object);
  }

  std::filesystem::path folder_;
  IGraphBuilder* graph_ = nullptr;
  IMediaControl* control_ = nullptr;
  RecordingRenderer* renderer_ = nullptr;
};

// Failures are told apart by stage: a file that cannot be found, content that is not recognised,
// and a readable movie with no picture to render. Each must leave an error text and must not set a
// media type on the renderer.
TEST_F(FilterGraphTest, FilesThatDoNotPlayFailToConnect) {
  MovieSpec soundOnly;
  soundOnly.video = MovieSpec::Video::kNone;
  soundOnly.audio = MovieSpec::Audio::kPcm;
  MovieSpec raw;
  std::string truncated;
  {
    const std::vector<std::uint8_t> bytes = vesk_test::MovieBytes(raw);
    // Keeps the first third of an otherwise valid movie, for the last part of the test.
    truncated.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 3));
  }
  struct Case {
    const char* what;
    std::u16string file;
    HRESULT expected;
  };
  const std::vector<Case> cases = {
      {"missing", dshow::Utf8ToUtf16((folder_ / "none.nut").string()), VFW_E_FILE_NOT_FOUND},
      {"folder", dshow::Utf8ToUtf16(folder_.string()), VFW_E_FILE_NOT_FOUND},
      {"address", u"http://127.0.0.1:9/movie.mpg", VFW_E_FILE_NOT_FOUND},
      {"garbage", WriteBytes("garbage.mpg", std::string(4000, '\x5A')), VFW_E_UNKNOWN_FILE_TYPE},
      {"empty", WriteBytes("empty.nut", ""), VFW_E_UNKNOWN_FILE_TYPE},
      {"sound only", Write("sound.nut", soundOnly), VFW_E_CANNOT_RENDER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Build(c.file), c.expected);
    EXPECT_FALSE(dshow::LastErrorText().empty());
    EXPECT_EQ(renderer_->set_calls, 0);
    // Clears the way for the next Build. There is no control_ to release, because Build fetches it
    // only after a successful render.
    graph_->Release();
    graph_ = nullptr;
    renderer_->Release();
    renderer_ = nullptr;
  }
  // A file cut short opens, plays what it has, and ends.
  platform::ManualClockScope clock;
  // Either outcome is accepted: the cut file may fail to open. If it does open, playback must
  // settle and deliver no more than the full movie would.
  if (SUCCEEDED(Build(WriteBytes("cut.nut", truncated)))) {
    ASSERT_EQ(control_->Run(), S_OK);
    clock.Advance(2000);
    ASSERT_TRUE(Settle());
    // The extra one allows for the last frame, which is delivered a second time at the end.
    EXPECT_LE(Delivered(), raw.frames + 1);
  }
}

// A width of 13 makes the row padding visible: 39 bytes of pixels take up 40 bytes in memory.
TEST_F(FilterGraphTest, OffersBottomUpRgb24AndHonoursARefusal) {
  MovieSpec spec;
  spec.width = 13;
  spec.height = 7;
  const std::u16string file = Write("odd.nut", spec);
  ASSERT_EQ(Build(file), S_OK);
  EXPECT_TRUE(renderer_->offered.majortype == MEDIATYPE_Video);
  EXPECT_TRUE(renderer_->offered.subtype == MEDIASUBTYPE_RGB24);
  EXPECT_TRUE(renderer_->offered.formattype == FORMAT_VideoInfo);
  EXPECT_EQ(renderer_->info.bmiHeader.biWidth, 13);
  EXPECT_EQ(renderer_->info.bmiHeader.biHeight, 7);  // positive: bottom-up
  EXPECT_EQ(renderer_->info.bmiHeader.biBitCount, 24);
  EXPECT_EQ(renderer_->info.bmiHeader.biSizeImage, 40u * 7u);  // (13 * 3 + 3) & ~3 = 40
  EXPECT_EQ(renderer_->set_calls, 1);
  // Rendering a second time is refused.
  IBaseFilter* source = nullptr;
  ASSERT_EQ(graph_->AddSourceFilter(file.c_str(), u"SOURCE2", &source), S_OK);
  IPin* pin = nullptr;
  ASSERT_EQ(source->FindPin(u"Output", &pin), S_OK);
  EXPECT_EQ(graph_->Render(pin), VFW_E_WRONG_STATE);
  // Starts as a non-null value so that the null check below proves FindPin clears its output when
  // no pin has that name.
  IPin* none = reinterpret_cast<IPin*>(1);
  EXPECT_EQ(source->FindPin(u"In", &none), VFW_E_NOT_FOUND);
  EXPECT_EQ(none, nullptr);
  pin->Release();
  source->Release();
  control_->Release();
  control_ = nullptr;
  graph_->Release();
  graph_ = nullptr;
  renderer_->Release();
  renderer_ = nullptr;

  ASSERT_EQ(Build(file), S_OK);
  // Here the graph's reference goes before the control interface's, the reverse of the sequence
  // above, so both release orders are exercised.
  graph_->Release();
  graph_ = nullptr;
  renderer_->Release();
  renderer_ = nullptr;
  control_->Release();
  control_ = nullptr;
  // The renderer's answer decides, and a refusal sets nothing.
  void* object = nullptr;
  // Built by hand because refuse must be set before the type is offered, and Build creates and
  // connects the renderer in one go.
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &object), S_OK);
  graph_ = static_cast<IGraphBuilder*>(object);
  HRESULT hr = S_OK;
  renderer_ = new RecordingRenderer(&hr);
  renderer_->AddRef();
  renderer_->refuse = true;
  ASSERT_EQ(graph_->AddFilter(renderer_, u"R"), S_OK);
  EXPECT_EQ(graph_->RenderFile(file.c_str(), nullptr), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(renderer_->set_calls, 0);
}

// At 10 frames a second a frame falls due every 100 ms. The clock is moved to 0, 99, 100, 300,
// 500, 700 and 1700 ms, and the frames that arrive are compared byte by byte with the generated
// picture.
TEST_F(FilterGraphTest, FramesArriveExactAtTheirTimesAndTheLastComesTwiceAtTheEnd) {
  MovieSpec spec;
  spec.width = 13;
  spec.height = 7;
  spec.frames = 6;
  spec.fps = 10;
  platform::ManualClockScope clock;
  ASSERT_EQ(Build(Write("frames.nut", spec)), S_OK);
  auto* position = Query<IMediaPosition>(IID_IMediaPosition);
  REFTIME duration = 0;
  ASSERT_EQ(position->get_Duration(&duration), S_OK);
  // The container states where the last frame starts or where it ends.
  EXPECT_GE(duration, 0.5 - 1e-3);
  // Six frames of 0.1 s: the last one starts at 0.5 and ends at 0.6, and either is a valid
  // duration.
  EXPECT_LE(duration, 0.6 + 1e-3);

  ASSERT_EQ(control_->Run(), S_OK);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Delivered(), 1);  // frame 0 at time 0
  // One millisecond short of frame 1, so a frame delivered early would show up in the count.
  clock.Advance(99);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Delivered(), 1);
  clock.Advance(1);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Delivered(), 2);
  // Behind by two frames: both are decoded, only the later one is shown.
  clock.Advance(200);
  // At 300 ms frames 2 and 3 are both due. Only 3 is shown, so the count rises by one.
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Delivered(), 3);
  clock.Advance(200);
  // At 500 ms the same happens with frames 4 and 5.
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Delivered(), 4);
  // At the duration the last frame (5) comes once more; then nothing.
  clock.Advance(200);
  ASSERT_TRUE(Settle());
  clock.Advance(1000);
  ASSERT_TRUE(Settle());
  OAFilterState state = -1;
  // Reaching the end does not stop the graph: it still reports running until told otherwise.
  EXPECT_EQ(control_->GetState(1, &state), S_OK);
  EXPECT_EQ(state, State_Running);

  std::lock_guard<std::mutex> guard(renderer_->lock);
  // Frames 2 and 4 are missing because they were overtaken, and 5 appears twice because of the
  // repeat at the end.
  const std::vector<int> shown = {0, 1, 3, 5, 5};
  ASSERT_EQ(renderer_->frames.size(), shown.size());
  const int pitch = 40;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<BYTE>& f = renderer_->frames[i];
    ASSERT_EQ(f.size(), static_cast<std::size_t>(pitch * spec.height));
    // Start times are in units of 100 ns, so frame 3 at 0.3 s has 3,000,000. The repeated last
    // frame keeps its original start time.
    EXPECT_EQ(renderer_->starts[i], shown[i] * 1000000LL);
    for (int y = 0; y < spec.height; ++y) {
      for (int x = 0; x < spec.width; ++x) {
        std::uint8_t bgr[3];
        vesk_test::MoviePixel(shown[i], x, y, bgr);
        // Bottom-up: picture row y is the (height - 1 - y)th row in memory.
        const BYTE* p = f.data() + (spec.height - 1 - y) * pitch + x * 3;
        ASSERT_EQ(std::memcmp(p, bgr, 3), 0) << x << "," << y;
      }
    }
  }
  position->Release();
}

TEST_F(FilterGraphTest, PauseAndStopHoldTheClockAndAnEarlierStopTimeEndsDelivery) {
  MovieSpec spec;
  spec.frames = 10;
  platform::ManualClockScope clock;
  ASSERT_EQ(Build(Write("pause.nut", spec)), S_OK);
  auto* position = Query<IMediaPosition>(IID_IMediaPosition);
  // Lies between frame 3 (0.3 s) and frame 4 (0.4 s), so frame 4 must not be delivered.
  ASSERT_EQ(position->put_StopTime(0.35), S_OK);
  ASSERT_EQ(control_->Run(), S_OK);
  ASSERT_TRUE(Settle());
  clock.Advance(100);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Delivered(), 2);

  // Pauses first and then stops from the paused state. A full second passes in each, yet the
  // position stays at 0.1 s and no frame arrives.
  for (auto halt : {&IMediaControl::Pause, &IMediaControl::Stop}) {
    ASSERT_EQ((control_->*halt)(), S_OK);
    clock.Advance(1000);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Delivered(), 2);
    EXPECT_NEAR(dshow::ClockSeconds(graph_), 0.1, 1e-9);
  }
  OAFilterState state = -1;
  control_->GetState(1, &state);
  EXPECT_EQ(state, State_Stopped);
  // Run goes on from where it stood.
  ASSERT_EQ(control_->Run(), S_OK);
  // Movie time is now 0.2 s, although the manual clock has advanced 2200 ms: the time spent halted
  // does not count.
  clock.Advance(100);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Delivered(), 3);
  clock.Advance(100);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Delivered(), 4);  // frame 3 at 0.3
  clock.Advance(100);  // 0.4: past the stop time
  ASSERT_TRUE(Settle());
  clock.Advance(500);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Delivered(), 5);  // frame 3 again, then nothing
  std::lock_guard<std::mutex> guard(renderer_->lock);
  // A start of 0.3 s confirms that the repeated frame is 3, the last one before the stop time, and
  // not frame 4.
  EXPECT_EQ(renderer_->starts.back(), 3000000LL);
  position->Release();
}

// The RMS of each channel over interleaved stereo samples.
void Loudness(const std::vector<std::int16_t>& s, double* left, double* right) {
  double l = 0, r = 0;
  // The bound i + 1 skips a left sample that has no right partner.
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
    l += double(s[i]) * s[i];
    r += double(s[i + 1]) * s[i + 1];
  }
  // Half the sample count is the number of stereo frames. The floor of 1 avoids dividing by zero,
  // so an empty buffer yields 0 for both channels.
  const double n = std::max<double>(1.0, s.size() / 2.0);
  *left = std::sqrt(l / n);
  *right = std::sqrt(r / n);
}

TEST_F(FilterGraphTest, SoundPlaysThroughTheMixerAndDrivesTheClock) {
  // Sound advances only when the test pumps it, which makes the movie's clock as controllable as
  // the manual one.
  platform::dsound::AudioManualPumpScope pump;
  MovieSpec spec;
  spec.frames = 20;  // two seconds
  spec.audio = MovieSpec::Audio::kPcm;
  spec.tone_amplitude = 10000.0;
  platform::ManualClockScope clock;
  ASSERT_EQ(Build(Write("sound.nut", spec)), S_OK);
  auto* audio = Query<IBasicAudio>(IID_IBasicAudio);
  ASSERT_EQ(control_->Run(), S_OK);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Delivered(), 1);
  // The manual clock does not move the movie; the sound's position does.
  clock.Advance(500);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Delivered(), 1);

  double left = 0, right = 0;
  Loudness(pump.Pump(4410), &left, &right);  // 0.1 s
  EXPECT_GT(left, 6000.0);                  // a sine of 10000 has an RMS of about 7071
  EXPECT_NEAR(left, right, 300.0);
  ASSERT_TRUE(Settle());
  EXPECT_NEAR(dshow::ClockSeconds(graph_), 0.1, 0.03);
  EXPECT_EQ(Delivered(), 2);

  // The far left end of the balance range: the right channel must fall silent while the left keeps
  // its level.
  EXPECT_EQ(audio->put_Balance(-10000), S_OK);
  // This output is thrown away so that the ramp does not raise the level measured next.
  pump.Pump(1024);  // the gain ramps over a few frames
  Loudness(pump.Pump(4410), &left, &right);
  EXPECT_GT(left, 6000.0);
  EXPECT_LT(right, 10.0);
  ASSERT_TRUE(Settle());

  EXPECT_EQ(audio->put_Volume(-10000), S_OK);
  long volume = 0;
  EXPECT_EQ(audio->get_Volume(&volume), S_OK);
  EXPECT_EQ(volume, -10000);
  pump.Pump(1024);
  Loudness(pump.Pump(4410), &left, &right);
  EXPECT_LT(left, 10.0);
  // Volume runs from -10000 up to 0, which is full level, so a positive value is refused.
  EXPECT_EQ(audio->put_Volume(1), E_INVALIDARG);
  ASSERT_TRUE(Settle());

  // Paused, the sound stops and the clock stands.
  EXPECT_EQ(audio->put_Volume(0), S_OK);
  // Full volume was restored just before this. Otherwise the silence measured below would come
  // from the volume setting and prove nothing about pausing.
  ASSERT_EQ(control_->Pause(), S_OK);
  const double at = dshow::ClockSeconds(graph_);
  pump.Pump(1024);  // the short fade-out of a stopped buffer
  Loudness(pump.Pump(8820), &left, &right);
  EXPECT_LT(left + right, 10.0);
  // Exact equality is intended: pumping 9844 more frames must not move a paused clock at all.
  EXPECT_DOUBLE_EQ(dshow::ClockSeconds(graph_), at);
  audio->Release();
}

// The audio interface can still be queried on a silent movie, but setting the volume answers
// E_NOTIMPL.
TEST_F(FilterGraphTest, AMovieWithoutSoundHasNoVolume) {
  platform::ManualClockScope clock;
  ASSERT_EQ(Build(Write("silent.nut", MovieSpec{})), S_OK);
  auto* audio = Query<IBasicAudio>(IID_IBasicAudio);
  EXPECT_EQ(audio->put_Volume(-100), E_NOTIMPL);
  audio->Release();
}

// Two seconds of movie are released after at most 0.3 s of sound, with no Settle beforehand, so
// the graph is torn down in mid-play.
TEST_F(FilterGraphTest, ReleasingWhileDecodingJoinsTheThread) {
  platform::dsound::AudioManualPumpScope pump;
  MovieSpec spec;
  spec.container = MovieSpec::Container::kMpegPs;
  spec.video = MovieSpec::Video::kMpeg1;
  spec.audio = MovieSpec::Audio::kMp2;
  spec.width = 160;
  spec.height = 120;
  spec.fps = 25;
  spec.frames = 50;
  const std::u16string file = Write("busy.mpg", spec);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Build(file), S_OK);
    ASSERT_EQ(control_->Run(), S_OK);
    // Pumps 0.1, 0.2 and then 0.3 s, so that each round releases the graph at a different point of
    // playback.
    pump.Pump(4410 * (i + 1));
    // Has to go before graph_, or the graph's release below would not drop the last reference.
    control_->Release();
    control_ = nullptr;
    graph_->Release();  // the last reference: the thread is joined here
    graph_ = nullptr;
    renderer_->Release();
    renderer_ = nullptr;
  }
}

TEST(WideText, RoundTripsAndReplacesInvalidSequences) {
  // Mixes ASCII with three-byte sequences and one four-byte sequence, which needs a surrogate pair
  // in UTF-16.
  const std::string text = "movie/\xE3\x83\xA0\xE3\x83\xBC\xE3\x83\x93\xE3\x83\xBC\xF0\x9F\x8E\xAC.mpg";
  EXPECT_EQ(dshow::Utf16ToUtf8(dshow::Utf8ToUtf16(text)), text);
  // Each of the two invalid bytes gets its own replacement character. The literal is split before
  // "b" because that letter is a hex digit and would otherwise extend the escape.
  EXPECT_EQ(dshow::Utf8ToUtf16("a\xC0\xAF" "b"), u"a\uFFFD\uFFFDb");  // an overlong '/'
  // A high surrogate with no partner becomes U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(dshow::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace
