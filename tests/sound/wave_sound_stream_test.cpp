#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/time.h"
#include "sound/sound_test_support.h"
#include "sound/wave_sound.h"
#include "sound/wave_sound_stream.h"
#include "support/temp_game_folder.h"
#include "support/trace_capture.h"

namespace sound_test {
namespace {

using VeskGameSDK4th::Base::CWaveSound;
using VeskGameSDK4th::Base::CWaveSoundDSStream;
using VeskGameSDK4th::Base::StreamThreadGate;
using vesk_test::Pattern16Sample;

constexpr int kSecond = 44100;  // frames of the test files and of the mixer

// Every stream thread here parks at its sleeps: the test pumps the mixer,
// lets the thread run one pass and waits for it to park again. Each stop and
// release below joins a parked thread that takes the stream's lock on its
// way out, so a join made while holding that lock would hang the test.
class StreamTest : public SoundDeviceTest {
 protected:
  void SetUp() override {
    SoundDeviceTest::SetUp();
    Device();
  }
  void Write(const std::string& name, std::uint32_t frames) {
    game_.WriteBytes(name, vesk_test::WaveBytes({}, vesk_test::SampleBytes(vesk_test::Pattern16(2, frames))));
  }
  std::unique_ptr<CWaveSound> Loaded(const std::string& name, std::uint32_t frames) {
    Write(name, frames);
    auto sound = std::make_unique<CWaveSound>(kWindow);
    EXPECT_TRUE(sound->Load(name));
    return sound;
  }
  // Pumps a second for each 1000 ms park and 0.1 s for each 10 ms park, one
  // pass each, until the thread leaves; then a little more for the tail.
  void RunToEnd(std::vector<std::int16_t>* out, std::vector<DWORD>* parks) {
    DWORD park = gate_.WaitParked();
    for (int pass = 0; park != 0 && pass < 200; ++pass) {
      parks->push_back(park);
      Append(out, park == 1000 ? kSecond : kSecond / 10);
      park = gate_.Step();
    }
    Append(out, kSecond / 10);
  }
  void Append(std::vector<std::int16_t>* out, int frames) {
    const auto chunk = pump_.Pump(frames);
    out->insert(out->end(), chunk.begin(), chunk.end());
  }
  // Frames [from, from + count) of the output against the file from `fileFrame`.
  static void ExpectFile(const std::vector<std::int16_t>& out, std::size_t from, std::size_t count,
                         std::uint32_t fileFrame, std::uint32_t fileFrames = 0) {
    ASSERT_LE(2 * (from + count), out.size());
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t f = fileFrame + static_cast<std::uint32_t>(i);
      if (fileFrames) f %= fileFrames;
      for (int c = 0; c < 2; ++c)
        ASSERT_EQ(out[2 * (from + i) + c], Pattern16Sample(f, c)) << "output frame " << from + i;
    }
  }

  platform::ManualClockScope clock_;  // the stop ramp's Sleep(1) advances it
  vesk_test::TempGameFolder game_;
  StreamThreadGate gate_;
};

TEST_F(StreamTest, OneShotFileComesOutWholeThenSilenceAndStopsInItsEndPhase) {
  struct Case {
    std::uint32_t frames;
    double start;
    std::vector<DWORD> firstParks;  // the end phase polls every 10 ms
  };
  const Case cases[] = {
      {4 * kSecond, 0.0, {1000, 1000, 10}},
      // Ends within the first fill: the end phase follows the first sleep.
      {3 * kSecond, 1.5, {1000, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    auto sound = Loaded("bgm/long.wav", c.frames);
    EXPECT_DOUBLE_EQ(sound->GetLength(), c.frames / double(kSecond));
    ASSERT_TRUE(sound->Play(false, c.start));
    EXPECT_TRUE(sound->IsPlay());
    std::vector<std::int16_t> out;
    std::vector<DWORD> parks;
    RunToEnd(&out, &parks);
    ASSERT_GE(parks.size(), c.firstParks.size());
    EXPECT_EQ(std::vector<DWORD>(parks.begin(), parks.begin() + c.firstParks.size()), c.firstParks);
    for (std::size_t i = c.firstParks.size(); i < parks.size(); ++i) EXPECT_EQ(parks[i], 10u);

    const auto first = static_cast<std::uint32_t>(c.start * kSecond);
    const std::size_t audio = c.frames - first;
    ExpectFile(out, 0, audio, first);
    for (std::size_t i = 2 * audio; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "after the end, sample " << i;
    // Stopped within a poll or two of the end, not a ring later.
    EXPECT_LT(out.size() / 2, audio + kSecond / 2);
    EXPECT_FALSE(sound->IsPlay());
    EXPECT_FALSE(sound->IsLoop());
    EXPECT_EQ(sound->GetCurrentPos(), 0.0);
  }
}

TEST_F(StreamTest, ThreeSecondsStreamAndJustBelowIsDecodedWhole) {
  auto whole = Loaded("a.wav", 3 * kSecond - 441);  // 2.99 s
  ASSERT_TRUE(whole->Play(false, 0.0));
  EXPECT_EQ(gate_.WaitParked(), 0u);  // no stream thread
  whole->Stop();
  auto streamed = Loaded("b.wav", 3 * kSecond);
  ASSERT_TRUE(streamed->Play(false, 0.0));
  EXPECT_EQ(gate_.WaitParked(), 1000u);
  ASSERT_TRUE(streamed->Stop());
  EXPECT_FALSE(streamed->IsPlay());
  EXPECT_EQ(gate_.WaitParked(), 0u);  // the stop ended the thread
}

TEST_F(StreamTest, LoopingFileWrapsWithoutEndAndReportsItsPosition) {
  const std::uint32_t frames = 3 * kSecond;
  auto sound = Loaded("loop.wav", frames);
  ASSERT_TRUE(sound->Play(true, 0.0));
  EXPECT_TRUE(sound->IsLoop());
  ASSERT_EQ(gate_.WaitParked(), 1000u);
  std::vector<std::int16_t> out;
  // Positions 0.99, 1.99, 2.99 (the reader has already wrapped), 0.99, ...
  Append(&out, kSecond - 441);
  for (int pass = 0; pass < 7; ++pass) {
    const double played = std::fmod(out.size() / 2.0 / kSecond, 3.0);
    EXPECT_NEAR(sound->GetCurrentPos(), played, 0.005) << "pass " << pass;
    ASSERT_EQ(gate_.Step(), 1000u) << "pass " << pass;  // never the end phase
    Append(&out, kSecond);
  }
  ExpectFile(out, 0, out.size() / 2, 0, frames);
  EXPECT_TRUE(sound->IsPlay());
  ASSERT_TRUE(sound->Stop());
  EXPECT_FALSE(sound->IsLoop());
}

TEST_F(StreamTest, ThreadHeldUpPastItsAudioGoesOnFromTheCursor) {
  auto sound = Loaded("late.wav", 6 * kSecond);
  ASSERT_TRUE(sound->Play(false, 0.0));
  ASSERT_EQ(gate_.WaitParked(), 1000u);
  std::vector<std::int16_t> out;
  Append(&out, kSecond * 5 / 2);  // half a second past the two written
  vesk_test::TraceCapture trace;
  ASSERT_EQ(gate_.Step(), 1000u);
  EXPECT_FALSE(trace.Contains("ロスト"));
  EXPECT_FALSE(trace.Contains("_RestoreInnerThread"));
  // The file goes on where the reading stopped, one mix block behind.
  out.clear();
  Append(&out, kSecond);
  ExpectFile(out, 1024, kSecond - 1024, 2 * kSecond);
  EXPECT_TRUE(sound->IsPlay());
}

TEST_F(StreamTest, PlayRestartsReplayAfterTheEndPlaysOnceAndPauseResumes) {
  auto sound = Loaded("v.wav", 3 * kSecond);
  ASSERT_TRUE(sound->SetVolume(-400));
  ASSERT_TRUE(sound->Play(true, 0.0));
  ASSERT_EQ(gate_.WaitParked(), 1000u);
  std::vector<std::int16_t> out;
  Append(&out, kSecond / 2);

  // Play on a playing stream stops it (ramp: the volume comes back) and
  // starts again at the new place.
  ASSERT_TRUE(sound->Play(false, 2.0));
  EXPECT_EQ(sound->GetVolume(), -400);
  ASSERT_TRUE(sound->SetVolume(0));
  ASSERT_EQ(gate_.WaitParked(), 1000u);
  out.clear();
  Append(&out, kSecond / 2);
  // The first frames carry the volume's own smoothing.
  ExpectFile(out, 1024, kSecond / 2 - 1024, 2 * kSecond + 1024);
  out.clear();
  std::vector<DWORD> parks;
  RunToEnd(&out, &parks);
  EXPECT_FALSE(sound->IsPlay());

  // After the natural end, Replay plays once from the start.
  ASSERT_TRUE(sound->Replay());
  EXPECT_FALSE(sound->IsLoop());
  out.clear();
  parks.clear();
  RunToEnd(&out, &parks);
  ExpectFile(out, 0, 3 * kSecond, 0);
  EXPECT_FALSE(sound->IsPlay());

  // Pause keeps the place and the loop flag; Replay goes on from there.
  ASSERT_TRUE(sound->Play(true, 0.0));
  ASSERT_EQ(gate_.WaitParked(), 1000u);
  Append(&out, kSecond / 2);
  ASSERT_TRUE(sound->Pause());
  EXPECT_TRUE(sound->IsPause());
  EXPECT_FALSE(sound->IsPlay());
  EXPECT_EQ(gate_.WaitParked(), 0u);
  ASSERT_TRUE(sound->Replay());
  EXPECT_FALSE(sound->IsPause());
  EXPECT_TRUE(sound->IsLoop());
  ASSERT_EQ(gate_.WaitParked(), 1000u);
  EXPECT_NEAR(sound->GetCurrentPos(), 0.5, 0.002);
  sound->Release();
  EXPECT_EQ(gate_.WaitParked(), 0u);
  EXPECT_EQ(sound->GetFileName(), "");
}

// A stream whose thread cannot be made.
class ThreadlessStream : public CWaveSoundDSStream {
 public:
  using CWaveSoundDSStream::CWaveSoundDSStream;

 protected:
  bool _CreateThread(int) override { return false; }
};

TEST_F(StreamTest, FailedThreadStartIsReportedAndLeavesTheStreamStopped) {
  Write("t.wav", 3 * kSecond);
  ThreadlessStream stream(Device());
  ASSERT_TRUE(stream.Load("t.wav"));
  vesk_test::TraceCapture trace;
  EXPECT_FALSE(stream.Play(false, 1.0));
  EXPECT_TRUE(trace.Contains("CWaveSoundDSStream::Play() サウンド再生スレッド作成失敗"));
  EXPECT_FALSE(stream.IsPlay());
  EXPECT_FALSE(stream.Replay());
  EXPECT_TRUE(trace.Contains("CWaveSoundDSStream::Replay() サウンド再生スレッド作成失敗"));
  EXPECT_FALSE(stream.IsPlay());
  EXPECT_TRUE(stream.Stop());
}

TEST_F(StreamTest, LostRingIsRebuiltFromInsideAndOutsideTheThread) {
  auto sound = Loaded("r.wav", 4 * kSecond);
  ASSERT_TRUE(sound->SetVolume(-300));
  ASSERT_TRUE(sound->Play(true, 0.0));
  ASSERT_EQ(gate_.WaitParked(), 1000u);
  std::vector<std::int16_t> out;
  Append(&out, kSecond / 2);
  vesk_test::TraceCapture trace;

  // Lost while the thread sleeps: its next fill finds out and rebuilds.
  platform::dsound::LoseAllBuffers();
  ASSERT_EQ(gate_.Step(), 1000u);
  EXPECT_TRUE(trace.Contains("CWaveSoundDSStream::_RestoreInnerThread()"));
  EXPECT_TRUE(sound->IsPlay());
  EXPECT_NEAR(sound->GetCurrentPos(), 0.5, 0.002);
  EXPECT_EQ(sound->GetVolume(), -300);
  EXPECT_TRUE(sound->IsLoop());

  // Lost, and asked about from outside first: IsPlay rebuilds it and starts
  // a new thread (without asking IsPlay back).
  Append(&out, kSecond / 2);
  trace.Clear();
  platform::dsound::LoseAllBuffers();
  EXPECT_TRUE(sound->IsPlay());
  EXPECT_TRUE(trace.Contains("CWaveSoundDSStream::Restore()"));
  ASSERT_EQ(gate_.WaitParked(), 1000u);
  EXPECT_NEAR(sound->GetCurrentPos(), 1.0, 0.002);
  EXPECT_EQ(sound->GetVolume(), -300);
  ASSERT_TRUE(sound->SetVolume(0));
  out.clear();
  Append(&out, kSecond / 2);
  ExpectFile(out, 1024, kSecond / 2 - 1024, kSecond + 1024);

  // A paused stream comes back paused, with no thread.
  ASSERT_TRUE(sound->Pause());
  platform::dsound::LoseAllBuffers();
  EXPECT_TRUE(sound->Restore());
  EXPECT_FALSE(sound->IsPlay());
  EXPECT_TRUE(sound->IsPause());
  EXPECT_EQ(gate_.WaitParked(), 0u);
  ASSERT_TRUE(sound->Replay());
  EXPECT_EQ(gate_.WaitParked(), 1000u);
  EXPECT_NEAR(sound->GetCurrentPos(), 1.5, 0.002);
}

}  // namespace
}  // namespace sound_test
