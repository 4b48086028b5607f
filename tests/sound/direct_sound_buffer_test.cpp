/*
 * Plays known samples through CDirectSoundBuffer and compares the mixed output with values worked
 * out from the source. The fixture's pump_ drives the mixer by hand: Pump(n) mixes n stereo frames
 * and returns them interleaved, left at 2 * f and right at 2 * f + 1. Cursors, gain ramps and the
 * end of a sound therefore follow from the number of frames pumped, not from real time. A Pump
 * carries on from the state the one before it left, so the order of setters, Play and Pump
 * matters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>

#include "platform/win32/processor.h"
#include "sound/direct_sound_buffer.h"
#include "sound/sound_test_support.h"

namespace sound_test {
namespace {

using vesk_test::Pattern16;
using vesk_test::Pattern16Sample;
using DirectSoundBufferTest = SoundDeviceTest;

TEST_F(DirectSoundBufferTest, PassesThroughBitExactAcrossBlocks) {
  // 5003 frames are four mix blocks of 1024 and 907 frames more, so both block joins and an odd
  // remainder are compared.
  const auto samples = Pattern16(2, 5003);
  // With the widest kernel this machine has, and with SSE2 alone.
  const unsigned all = platform::ProcessorFeatures();
  for (unsigned features : {all, all & ~unsigned{platform::kProcessorAVX2}}) {
    SCOPED_TRACE(features);
    const unsigned previous = platform::ForceProcessorFeatures(features);
    auto buffer = MakeBuffer16(2, 44100, samples);
    ASSERT_EQ(buffer->Play(false), 1);
    const auto out = pump_.Pump(5003);
    // Restored ahead of the sample comparisons, because a failing ASSERT returns from the test at
    // once and would leave the forced set in place for later tests.
    platform::ForceProcessorFeatures(previous);
    ASSERT_EQ(out.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(out[i], samples[i]) << "sample " << i;
  }
}

TEST_F(DirectSoundBufferTest, CursorsAndTwoPartLocksAtTheWrap) {
  auto buffer = MakeBuffer16(2, 44100, Pattern16(2, 2048));  // 8192 bytes
  DWORD play = 1, write = 1;
  ASSERT_TRUE(buffer->SetCurrentPosition(403));  // aligned down to a frame
  ASSERT_TRUE(buffer->GetCurrentPosition(&play, &write));
  EXPECT_EQ(play, 400u);
  EXPECT_EQ(write, 400u);  // stopped: both at the position
  ASSERT_TRUE(buffer->SetCurrentPosition(0));

  ASSERT_EQ(buffer->Play(true), 1);
  pump_.Pump(300);
  ASSERT_TRUE(buffer->GetCurrentPosition(&play, &write));
  EXPECT_EQ(play, 300u * 4);
  EXPECT_EQ(write, (300u + 1024) * 4);  // one mix block ahead
  pump_.Pump(1000);
  ASSERT_TRUE(buffer->GetCurrentPosition(&play, &write));
  EXPECT_EQ(play, 1300u * 4);
  // Frame 1300 + 1024 passes the end at 2048, which leaves frame 276, or byte 1104.
  EXPECT_EQ(write, (1300u + 1024 - 2048) * 4);  // wrapped

  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD b1 = 0, b2 = 0;
  // The range 6000 to 10000 runs past the end at 8192, so the lock comes in two parts: 2192 bytes
  // up to the end and 1808 from the start. The second part begins at byte 0, which is why p2 +
  // 6000 gives p1.
  ASSERT_EQ(buffer->Lock(6000, 4000, &p1, &b1, &p2, &b2), 1);
  EXPECT_EQ(b1, 8192u - 6000);
  EXPECT_EQ(b2, 4000u - (8192 - 6000));
  EXPECT_EQ(static_cast<BYTE*>(p2) + 6000, static_cast<BYTE*>(p1));
  // Unlock checks the parts against the lock.
  EXPECT_FALSE(buffer->Unlock(static_cast<BYTE*>(p1) + 4, b1, p2, b2));
  EXPECT_FALSE(buffer->Unlock(p1, b1 + 1, p2, b2));
  // The two refused calls left the lock in force, so the right parts still release it; a second
  // release then finds nothing to unlock.
  EXPECT_TRUE(buffer->Unlock(p1, b1, p2, b2));
  EXPECT_FALSE(buffer->Unlock(p1, b1, p2, b2));  // already unlocked

  ASSERT_EQ(buffer->Lock(100, 200, &p1, &b1, &p2, &b2), 1);
  EXPECT_EQ(b1, 200u);
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(b2, 0u);
  EXPECT_TRUE(buffer->Unlock(p1, b1, nullptr, 0));
  // An offset equal to the size, or a length one byte over it, is refused with 0 rather than
  // shortened or wrapped.
  EXPECT_EQ(buffer->Lock(8192, 4, &p1, &b1, &p2, &b2), 0);
  EXPECT_EQ(buffer->Lock(0, 8193, &p1, &b1, &p2, &b2), 0);
}

// 1500 frames are pumped from 1000 frames of sound. A one-shot buffer must give silence from frame
// 1000 on and return both cursors to 0; a looping one must start again without a gap and stand at
// frame 500.
TEST_F(DirectSoundBufferTest, OneShotEndsAtItsEndAndLoopingWraps) {
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looping" : "one-shot");
    auto buffer = MakeBuffer16(2, 44100, Pattern16(2, 1000));
    ASSERT_EQ(buffer->Play(loop), 1);
    const auto out = pump_.Pump(1500);
    for (std::uint32_t f = 0; f < 1500; ++f) {
      const std::int16_t want = f < 1000 ? Pattern16Sample(f, 1) : loop ? Pattern16Sample(f - 1000, 1) : 0;
      ASSERT_EQ(out[2 * f + 1], want) << "frame " << f;
    }
    DWORD status = 0xFF;
    DWORD play = 1, write = 1;
    ASSERT_EQ(buffer->GetStatus(&status), 1);
    ASSERT_TRUE(buffer->GetCurrentPosition(&play, &write));
    if (loop) {
      EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
      EXPECT_EQ(play, 500u * 4);
    } else {
      EXPECT_EQ(status, 0u);
      EXPECT_EQ(play, 0u);
      EXPECT_EQ(write, 0u);
    }
  }
}

TEST_F(DirectSoundBufferTest, StatusBitsAndLoss) {
  auto buffer = MakeBuffer16(1, 44100, Pattern16(1, 4000));
  DWORD status = 0;
  ASSERT_EQ(buffer->Play(false), 1);
  ASSERT_EQ(buffer->GetStatus(&status), 1);
  EXPECT_EQ(status, DSBSTATUS_PLAYING);
  ASSERT_EQ(buffer->Play(true), 1);
  ASSERT_EQ(buffer->GetStatus(&status), 1);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  ASSERT_TRUE(buffer->Stop());
  ASSERT_EQ(buffer->GetStatus(&status), 1);
  EXPECT_EQ(status, 0u);

  // A lost buffer answers -1 until it is restored.
  ASSERT_EQ(buffer->Play(true), 1);
  // The loss hits the buffer while it plays, so the mixer has to drop it too: the 200 frames
  // pumped below are silent.
  platform::dsound::LoseAllBuffers();
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD b1 = 0, b2 = 0;
  EXPECT_EQ(buffer->GetStatus(&status), -1);
  EXPECT_EQ(status, DSBSTATUS_BUFFERLOST);
  EXPECT_EQ(buffer->Play(false), -1);
  EXPECT_EQ(buffer->Lock(0, 16, &p1, &b1, &p2, &b2), -1);
  for (std::int16_t s : pump_.Pump(200)) ASSERT_EQ(s, 0);
  EXPECT_EQ(buffer->Restore(), 1);
  EXPECT_EQ(buffer->GetStatus(&status), 1);
  EXPECT_EQ(buffer->Play(false), 1);

  // A buffer that was never created answers 0, not -1, so callers can tell a plain failure from a
  // loss that Restore can mend.
  CDirectSoundBuffer empty(Device());
  EXPECT_EQ(empty.Play(false), 0);
  EXPECT_EQ(empty.GetStatus(&status), 0);
  EXPECT_EQ(empty.Restore(), 0);
}

TEST_F(DirectSoundBufferTest, VolumeAndPanGains) {
  struct Case {
    int volume, pan;
    double left, right;  // expected gain of each side
  };
  // Volume and pan are in hundredths of a decibel, so a gain is 10^(value / 2000): -2000 gives 0.1
  // and -600 about 0.5. Positive pan weakens the left side and negative pan the right, on top of
  // the volume; in the last row the right side gets 0.1 * 0.01 = 0.001. At -10000 the formula
  // gives 0.00001, less than one step of a 16-bit sample, so 0 is expected.
  const Case cases[] = {
      {0, 0, 1.0, 1.0},
      {-10000, 0, 0.0, 0.0},
      {-2000, 0, 0.1, 0.1},
      {-600, 0, std::pow(10.0, -0.3), std::pow(10.0, -0.3)},
      {0, 10000, 0.0, 1.0},
      {0, -10000, 1.0, 0.0},
      {0, 2000, 0.1, 1.0},
      {-2000, -4000, 0.1, 0.001},
  };
  const auto samples = Pattern16(2, 2048);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
    auto buffer = MakeBuffer16(2, 44100, samples);
    ASSERT_TRUE(buffer->SetVolume(c.volume));
    ASSERT_TRUE(buffer->SetPan(c.pan));
    int v = 1, p = 1;
    ASSERT_TRUE(buffer->GetVolume(&v));
    ASSERT_TRUE(buffer->GetPan(&p));
    EXPECT_EQ(v, c.volume);
    EXPECT_EQ(p, c.pan);
    ASSERT_EQ(buffer->Play(false), 1);
    const auto out = pump_.Pump(2048);
    for (std::uint32_t f = 0; f < 2048; f += 7) {
      ASSERT_NEAR(out[2 * f], samples[2 * f] * c.left, 1.0) << "frame " << f;
      ASSERT_NEAR(out[2 * f + 1], samples[2 * f + 1] * c.right, 1.0) << "frame " << f;
    }
  }
  auto buffer = MakeBuffer16(2, 44100, samples);
  EXPECT_FALSE(buffer->SetVolume(1));
  EXPECT_FALSE(buffer->SetVolume(-10001));
  EXPECT_FALSE(buffer->SetPan(10001));
}

TEST_F(DirectSoundBufferTest, PrimaryVolumeIsAMasterGain) {
  auto buffer = MakeBuffer16(2, 44100, std::vector<std::int16_t>(2048, 10000));
  ASSERT_NE(Device()->GetPrimaryBuffer(), nullptr);
  ASSERT_TRUE(Device()->GetPrimaryBuffer()->SetVolume(-2000));
  ASSERT_EQ(buffer->Play(false), 1);
  const auto out = pump_.Pump(100);
  EXPECT_NEAR(out[0], 1000, 1);
  // The output format stays fixed whatever the primary buffer records.
  WAVEFORMATEX format{};
  ASSERT_TRUE(Device()->GetPrimaryBuffer()->GetFormat(&format));
  EXPECT_EQ(format.nSamplesPerSec, 44100u);
  EXPECT_EQ(format.nChannels, 2);
}

TEST_F(DirectSoundBufferTest, GainChangesRampAndStopFadesOut) {
  auto buffer = MakeBuffer16(2, 44100, std::vector<std::int16_t>(2 * 4096, 16000));
  ASSERT_EQ(buffer->Play(true), 1);
  auto out = pump_.Pump(1024);
  EXPECT_EQ(out[0], 16000);  // a start does not ramp in
  ASSERT_TRUE(buffer->SetVolume(-10000));
  out = pump_.Pump(1024);
  // From 16000 towards 0 over 64 frames, falling all the way.
  EXPECT_GT(out[0], 15000);
  // Strictly falling values rule out both a jump and a plateau; an even ramp drops about 250 per
  // frame.
  for (int f = 1; f < 64; ++f) ASSERT_LT(out[2 * f], out[2 * (f - 1)]) << f;
  for (int f = 64; f < 1024; ++f) ASSERT_EQ(out[2 * f], 0) << f;

  ASSERT_TRUE(buffer->SetVolume(0));
  // Lets the gain climb back to full before Stop, so that the fade-out below starts near 16000.
  pump_.Pump(1024);
  ASSERT_TRUE(buffer->Stop());
  DWORD status = 1;
  ASSERT_EQ(buffer->GetStatus(&status), 1);
  EXPECT_EQ(status, 0u);  // stopped at once
  DWORD play = 0, write = 0;
  ASSERT_TRUE(buffer->GetCurrentPosition(&play, &write));
  EXPECT_EQ(play, (3u * 1024 % 4096) * 4);
  out = pump_.Pump(1024);
  // A fade-out tail of 64 frames instead of a click.
  EXPECT_GT(out[0], 15000);
  EXPECT_GT(out[2 * 32], 5000);
  for (int f = 1; f < 64; ++f) ASSERT_LT(out[2 * f], out[2 * (f - 1)]) << f;
  for (int f = 64; f < 1024; ++f) ASSERT_EQ(out[2 * f], 0) << f;
  // The position stays where the buffer stopped.
  ASSERT_TRUE(buffer->GetCurrentPosition(&play, &write));
  EXPECT_EQ(play, (3u * 1024 % 4096) * 4);
}

TEST_F(DirectSoundBufferTest, FrequencyNeedsItsControlAndResamplesLinearly) {
  std::vector<std::int16_t> mono(4096);
  for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = static_cast<std::int16_t>(i * 8);
  {
    auto buffer = MakeBuffer16(1, 44100, mono);
    EXPECT_FALSE(buffer->SetFrequency(22050));  // off by default
  }
  // The setting counts when a buffer is created, so it has to be on before the next MakeBuffer16.
  CDirectSoundConfig::GetInstance()->m_FrequencyControl = true;
  auto buffer = MakeBuffer16(1, 22050, mono);
  DWORD frequency = 0;
  ASSERT_TRUE(buffer->GetFrequency(&frequency));
  EXPECT_EQ(frequency, 22050u);
  ASSERT_EQ(buffer->Play(false), 1);
  auto out = pump_.Pump(1000);
  // Half speed: every source frame, then the midpoint to the next.
  for (int f = 0; f < 1000; ++f) {
    const double want = f % 2 == 0 ? mono[f / 2] : (mono[f / 2] + mono[f / 2 + 1]) / 2.0;
    ASSERT_NEAR(out[2 * f], want, 1.0) << f;
    ASSERT_EQ(out[2 * f], out[2 * f + 1]);  // mono on both sides
  }
  DWORD play = 0, write = 0;
  ASSERT_TRUE(buffer->GetCurrentPosition(&play, &write));
  // 1000 output frames use up 500 source frames of 2 bytes. The write cursor's lead of one
  // 1024-frame block shrinks to 512 source frames in the same way.
  EXPECT_EQ(play, 500u * 2);
  EXPECT_EQ(write, (500u + 512) * 2);

  // 88200 Hz is two source frames per output frame: 100 frames move the cursor from 500 to 700,
  // and output frame 1, at out[2], reads source frame 502. The position survives the change of
  // rate.
  ASSERT_TRUE(buffer->SetFrequency(88200));
  out = pump_.Pump(100);
  ASSERT_TRUE(buffer->GetCurrentPosition(&play, &write));
  EXPECT_EQ(play, 700u * 2);
  EXPECT_NEAR(out[2], mono[502], 1.0);
  ASSERT_TRUE(buffer->SetFrequency(0));  // back to the format's rate
  ASSERT_TRUE(buffer->GetFrequency(&frequency));
  EXPECT_EQ(frequency, 22050u);
  EXPECT_FALSE(buffer->SetFrequency(99));
  EXPECT_FALSE(buffer->SetFrequency(200001));
}

TEST_F(DirectSoundBufferTest, EightBitAndMonoSources) {
  const WAVEFORMATEX format = Pcm(1, 44100, 8);
  // 8-bit PCM is unsigned with its zero at 0x80, so a byte b becomes (b - 128) * 256: 0x90 gives
  // 4096 and 0x00 gives -32768. The fifth frame lies past the end and is silent.
  std::vector<std::uint8_t> bytes = {0x80, 0xFF, 0x00, 0x90};
  auto buffer = MakeBuffer(format, bytes);
  ASSERT_EQ(buffer->Play(false), 1);
  const auto out = pump_.Pump(5);
  const std::int16_t want[] = {0, 127 * 256, -128 * 256, 16 * 256, 0};
  for (int f = 0; f < 5; ++f) {
    EXPECT_EQ(out[2 * f], want[f]) << f;
    EXPECT_EQ(out[2 * f + 1], want[f]) << f;
  }
}

TEST_F(DirectSoundBufferTest, PlayedBetweenPumpsSoundsFromTheNextBlocksFirstFrame) {
  auto buffer = MakeBuffer16(2, 44100, Pattern16(2, 2048));
  // The idle mixer moves on by 700 frames, which is not a whole block; this must neither delay the
  // sound nor skip its start.
  for (std::int16_t s : pump_.Pump(700)) ASSERT_EQ(s, 0);
  ASSERT_EQ(buffer->Play(false), 1);
  const auto out = pump_.Pump(100);
  EXPECT_EQ(out[0], Pattern16Sample(0, 0));
  EXPECT_EQ(out[1], Pattern16Sample(0, 1));
}

TEST_F(DirectSoundBufferTest, SumsSaturate) {
  auto a = MakeBuffer16(2, 44100, std::vector<std::int16_t>(512, 30000));
  auto b = MakeBuffer16(2, 44100, std::vector<std::int16_t>(512, 30000));
  auto c = MakeBuffer16(2, 44100, std::vector<std::int16_t>(512, -30000));
  ASSERT_EQ(a->Play(false), 1);
  ASSERT_EQ(b->Play(false), 1);
  auto out = pump_.Pump(10);
  EXPECT_EQ(out[0], 32767);
  ASSERT_EQ(c->Play(false), 1);
  out = pump_.Pump(10);
  // All three sum to 30000. Clamping after the second buffer would give 32767 - 30000 = 2767, so
  // this shows that the limit is applied to the finished sum.
  EXPECT_EQ(out[0], 30000);
}

TEST_F(DirectSoundBufferTest, TheMixerRunsWhileACallerHoldsALock) {
  auto buffer = MakeBuffer16(2, 44100, Pattern16(2, 2048));
  ASSERT_EQ(buffer->Play(true), 1);
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD b1 = 0, b2 = 0;
  // Locks the whole buffer. The 3000 frames pumped by the other thread run through all 2048 of its
  // frames and wrap, so the mixer cannot avoid the locked range.
  ASSERT_EQ(buffer->Lock(0, 8192, &p1, &b1, &p2, &b2), 1);
  // Between Lock and Unlock neither the mixer nor the buffer's other calls wait.
  auto mixed = std::async(std::launch::async, [&] {
    pump_.Pump(3000);
    DWORD status = 0;
    return buffer->GetStatus(&status);
  });
  ASSERT_EQ(mixed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(mixed.get(), 1);
  // Written after mixed.get(), so that the two threads do not touch the samples at once.
  std::memset(p1, 0, b1);
  EXPECT_TRUE(buffer->Unlock(p1, b1, p2, b2));
}

}  // namespace
}  // namespace sound_test
