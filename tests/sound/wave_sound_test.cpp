/*
 * Exercises file-backed sounds end to end: a test writes a patterned WAV into a temporary game
 * folder, loads it through a sound bound to the test window, and pumps frames out of the simulated
 * device to compare samples, positions and volumes. The device has to exist before a load can
 * succeed, so the fixture asks for it first. Mute state and the table of registered sounds are
 * shared by all CWaveSound objects, which is why the fixture unmutes after each test. The last
 * test works one level lower, on the manager that tells every sound of a device to let go when the
 * device is released.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/time.h"
#include "sound/direct_sound_buffer.h"
#include "sound/sound_test_support.h"
#include "sound/wave_sound.h"
#include "sound/wave_sound_ds_manager.h"
#include "support/temp_game_folder.h"

namespace sound_test {
namespace {

using VeskGameSDK4th::Base::CWaveSound;
using VeskGameSDK4th::Base::CWaveSoundDS;
using VeskGameSDK4th::Base::CWaveSoundDSManager;
using VeskGameSDK4th::Base::IDSoundBuffer;
using VeskGameSDK4th::Base::StopWithRamp;
using vesk_test::Pattern16;
using vesk_test::SampleBytes;
using vesk_test::WaveBytes;
using vesk_test::WaveSpec;

class WaveSoundTest : public SoundDeviceTest {
 protected:
  void SetUp() override {
    SoundDeviceTest::SetUp();
    // Called for its effect: a load fails when the window has no device, so one must exist before
    // the test body runs.
    Device();
  }
  void TearDown() override {
    // The mute switch is static and outlives the fixture. Left on, it would make the first MuteAll
    // of a later test a second pass that does nothing.
    CWaveSound::UnmuteAll();
    SoundDeviceTest::TearDown();
  }
  // A 16-bit stereo 44100 Hz file of the given frames; returns its samples.
  std::vector<std::int16_t> Write(const std::string& name, std::uint32_t frames) {
    auto samples = Pattern16(2, frames);
    game_.WriteBytes(name, WaveBytes(WaveSpec{}, SampleBytes(samples)));
    return samples;
  }
  // The default 4410 frames last 0.1 s at 44100 Hz. A failed load is only recorded, so the caller
  // still gets an object it can dereference.
  std::unique_ptr<CWaveSound> Loaded(const std::string& name, std::uint32_t frames = 4410) {
    Write(name, frames);
    auto sound = std::make_unique<CWaveSound>(kWindow);
    EXPECT_TRUE(sound->Load(name));
    return sound;
  }

  vesk_test::TempGameFolder game_;
  // Time moves only under the test's control, so elapsed milliseconds can be compared exactly.
  platform::ManualClockScope clock_;
};

TEST_F(WaveSoundTest, ShortFileIsDecodedWholeAndPlaysBitExact) {
  const auto samples = Write("se/a.wav", 131859);  // 2.99 s
  CWaveSound sound(kWindow);
  ASSERT_TRUE(sound.Load("se/a.wav"));
  EXPECT_NEAR(sound.GetLength(), 2.99, 1e-6);
  EXPECT_EQ(sound.GetFileName(), "se/a.wav");
  ASSERT_TRUE(sound.Play(false, 0.0));
  EXPECT_TRUE(sound.IsPlay());
  // Asks for exactly as many frames as the file has; each frame yields two interleaved samples, so
  // the output must match the file in size as well as in content.
  const auto out = pump_.Pump(131859);
  ASSERT_EQ(out.size(), samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(out[i], samples[i]) << "sample " << i;
  // The first pump ends right on the last frame; a further one carries the play position past the
  // end before the sound is asked whether it still plays.
  pump_.Pump(1024);
  EXPECT_FALSE(sound.IsPlay());

  // Nothing loads without a device for the window, or from a missing file.
  CWaveSound orphan(reinterpret_cast<HWND>(0x7777));
  EXPECT_FALSE(orphan.Load("se/a.wav"));
  // A failed load also drops what the sound held before: the name becomes empty and Play refuses,
  // although the earlier file had loaded well.
  EXPECT_FALSE(sound.Load("se/none.wav"));
  EXPECT_EQ(sound.GetFileName(), "");
  EXPECT_FALSE(sound.Play(false, 0.0));
}

TEST_F(WaveSoundTest, StopPauseAndReplayAnswers) {
  auto sound = Loaded("b.wav", 44100);
  ASSERT_TRUE(sound->SetCurrentPos(0.5));
  EXPECT_TRUE(sound->Stop());  // not playing: true, and no rewind
  EXPECT_NEAR(sound->GetCurrentPos(), 0.5, 1e-6);
  EXPECT_FALSE(sound->Replay());  // not paused

  // A volume other than the default shows that the fade in Pause and Stop restores the value that
  // was set, not full volume.
  ASSERT_TRUE(sound->SetVolume(-700));
  ASSERT_TRUE(sound->Play(true, 0.25));
  EXPECT_TRUE(sound->IsLoop());
  // 4410 frames are 0.1 s, so a start at 0.25 s puts the pause at 0.35 s.
  pump_.Pump(4410);
  ASSERT_TRUE(sound->Pause());
  EXPECT_FALSE(sound->Pause());
  EXPECT_TRUE(sound->IsPause());
  EXPECT_FALSE(sound->IsPlay());
  EXPECT_NEAR(sound->GetCurrentPos(), 0.35, 0.001);
  EXPECT_EQ(sound->GetVolume(), -700);  // the ramp put it back
  ASSERT_TRUE(sound->Replay());
  EXPECT_TRUE(sound->IsPlay());
  EXPECT_FALSE(sound->IsPause());
  // Unlike the Stop above on an idle sound, this one ends real playback and so rewinds to 0.
  ASSERT_TRUE(sound->Stop());
  EXPECT_FALSE(sound->IsPlay());
  EXPECT_EQ(sound->GetCurrentPos(), 0.0);
  EXPECT_EQ(sound->GetVolume(), -700);

  // A position from seconds never lands inside a sample frame.
  ASSERT_TRUE(sound->SetCurrentPos(1.0 / 176400 * 3));
  EXPECT_EQ(sound->GetCurrentPos(), 0.0);
}

// Records what the ramp does to a buffer.
class RecordingBuffer : public IDSoundBuffer {
 public:
  std::vector<int> volumes;
  // Starts below full volume, so the ramp has to work out its step from the current value.
  int volume = -1000;
  bool stopped = false;
  bool Create(const WAVEFORMATEX*, DWORD, bool) override { return true; }
  void Release() override {}
  bool SetFormat(const WAVEFORMATEX*) override { return true; }
  bool GetFormat(WAVEFORMATEX*) override { return true; }
  bool SetVolume(int v) override {
    // Ramp volumes are zero or below, so 1 cannot be mistaken for one. The real value still goes
    // into volume, where the test checks what was restored.
    volumes.push_back(stopped ? 1 : v);  // 1 marks "after the stop"
    volume = v;
    return true;
  }
  bool GetVolume(int* v) override {
    *v = volume;
    return true;
  }
  bool SetPan(int) override { return true; }
  bool GetPan(int*) override { return true; }
  bool SetFrequency(DWORD) override { return true; }
  bool GetFrequency(DWORD*) override { return true; }
  bool SetCurrentPosition(DWORD) override { return true; }
  bool GetCurrentPosition(DWORD*, DWORD*) override { return true; }
  int Play(bool) override { return 1; }
  bool Stop() override {
    // Switches later SetVolume calls to the marker, which lets one list prove the order of fade,
    // stop and restore.
    stopped = true;
    return true;
  }
  int Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*) override { return 0; }
  bool Unlock(void*, DWORD, void*, DWORD) override { return false; }
  int GetStatus(DWORD*) override { return 1; }
  int Restore() override { return 1; }
  IDirectSoundNotify* GetNotify() override { return nullptr; }
};

TEST_F(WaveSoundTest, StopRampStepsEachMillisecondDownToSilence) {
  RecordingBuffer buffer;
  const DWORD before = timeGetTime();
  EXPECT_TRUE(StopWithRamp(&buffer));
  // Twenty steps of one millisecond each.
  EXPECT_EQ(timeGetTime() - before, 20u);
  std::vector<int> expected;
  // From -1000 the step is (-1000 + 10000) / 20 = 450, giving -1000, -1450 and so on to -9550; the
  // closing -10000 is pushed separately.
  for (int e = 0; e < 20; ++e) expected.push_back(-1000 - 450 * e);  // step (v + 10000) / 20
  expected.push_back(-10000);
  expected.push_back(1);  // the volume comes back after the stop
  EXPECT_EQ(buffer.volumes, expected);
  EXPECT_EQ(buffer.volume, -1000);
}

TEST_F(WaveSoundTest, LostBufferIsRebuiltWithItsState) {
  // Set before either sound loads, so the setting is already in force when their buffers are
  // created.
  CDirectSoundConfig::GetInstance()->m_PanControl = true;
  auto playing = Loaded("p.wav", 44100);
  auto paused = Loaded("q.wav", 44100);
  ASSERT_TRUE(playing->SetVolume(-300));
  ASSERT_TRUE(playing->SetPan(200));
  ASSERT_TRUE(playing->Play(true, 0.5));
  ASSERT_TRUE(paused->Play(false, 0.0));
  // 2205 frames are 0.05 s: the looping sound reaches 0.55 s and the other one 0.05 s before the
  // buffers are lost.
  pump_.Pump(2205);
  ASSERT_TRUE(paused->Pause());
  platform::dsound::LoseAllBuffers();

  // No Restore call comes first: asking for the play state is enough to bring the lost buffer
  // back. The paused sound below is restored explicitly and must stay paused.
  EXPECT_TRUE(playing->IsPlay());  // rebuilt and playing again
  EXPECT_EQ(playing->GetVolume(), -300);
  EXPECT_EQ(playing->GetPan(), 200);
  EXPECT_TRUE(playing->IsLoop());
  EXPECT_NEAR(playing->GetCurrentPos(), 0.55, 0.001);
  EXPECT_TRUE(paused->Restore());
  EXPECT_FALSE(paused->IsPlay());
  EXPECT_TRUE(paused->IsPause());
  EXPECT_NEAR(paused->GetCurrentPos(), 0.05, 0.001);
  EXPECT_TRUE(paused->Replay());
  EXPECT_TRUE(paused->IsPlay());
}

TEST_F(WaveSoundTest, MuteAndUnmuteKeepTheRememberedVolume) {
  auto a = Loaded("m.wav");
  ASSERT_TRUE(a->SetVolume(-200));
  CWaveSound::MuteAll();
  EXPECT_EQ(a->GetVolume(), -10000);
  ASSERT_TRUE(a->SetVolume(-500));  // remembered, but stays silent
  EXPECT_EQ(a->GetVolume(), -10000);

  // A second pass does nothing: a sound loaded since keeps its volume.
  auto b = Loaded("n.wav");
  CWaveSound::MuteAll();
  EXPECT_EQ(b->GetVolume(), 0);

  // Unmuting applies the remembered volume, so a gets the -500 set while muted and not the -200 it
  // had before.
  CWaveSound::UnmuteAll();
  EXPECT_EQ(a->GetVolume(), -500);
  EXPECT_EQ(b->GetVolume(), 0);
  ASSERT_TRUE(a->SetVolume(-100));
  CWaveSound::RestoreAll();  // already active: no pass
  EXPECT_EQ(a->GetVolume(), -100);
}

TEST_F(WaveSoundTest, SoundBeyondTheTablePlaysButIsNotMuted) {
  std::vector<std::unique_ptr<CWaveSound>> filler;
  std::unique_ptr<CWaveSound> extra;
  // Runs one time more than the table has slots, so an unregistered sound turns up even if the
  // table was empty at the start.
  for (int i = 0; i <= CWaveSound::kTableSize; ++i) {
    auto s = std::make_unique<CWaveSound>(kWindow);
    if (!s->IsRegistered()) {
      extra = std::move(s);
      break;
    }
    filler.push_back(std::move(s));
  }
  ASSERT_TRUE(extra);
  Write("x.wav", 4410);
  ASSERT_TRUE(extra->Load("x.wav"));
  ASSERT_TRUE(extra->Play(false, 0.0));
  // Taken out of the vector so that this sound keeps its slot and outlives the clear below; an
  // empty pointer stays behind in filler.
  auto registered = std::move(filler.back());
  ASSERT_TRUE(registered->Load("x.wav"));
  CWaveSound::MuteAll();
  EXPECT_EQ(extra->GetVolume(), 0);
  EXPECT_EQ(registered->GetVolume(), -10000);
  CWaveSound::UnmuteAll();
  filler.clear();
  // The freed slots are taken again.
  EXPECT_TRUE(CWaveSound(kWindow).IsRegistered());
}

// Makes and destroys other sounds while the device's release runs.
class MeddlingSound : public CWaveSoundDS {
 public:
  using CWaveSoundDS::CWaveSoundDS;
  std::unique_ptr<CWaveSoundDS>* victim = nullptr;
  std::unique_ptr<CWaveSoundDS>* born = nullptr;
  void Release() override {
    // The checks on the pointers make each action happen at most once, and make Release behave
    // normally until the test has set both.
    if (victim && *victim) victim->reset();
    if (born && !*born) {
      *born = std::make_unique<CWaveSoundDS>(GetDirectSound());
      EXPECT_TRUE((*born)->Load("r.wav"));
    }
    // The base release comes last, after the list of sounds has been changed in the middle of the
    // walk.
    CWaveSoundDS::Release();
  }
};

TEST_F(WaveSoundTest, DeviceReleaseEmptiesEveryWaveSoundOfTheDevice) {
  Write("r.wav", 4410);
  auto plain = Loaded("r.wav");
  ASSERT_TRUE(plain->Play(true, 0.0));
  // Loaded before victim and born are attached, so a Release during this load could not set off
  // the meddling.
  MeddlingSound meddler(Device());
  ASSERT_TRUE(meddler.Load("r.wav"));
  // Listed after the meddler: the walk must skip it once it is gone.
  std::unique_ptr<CWaveSoundDS> victim = std::make_unique<CWaveSoundDS>(Device());
  ASSERT_TRUE(victim->Load("r.wav"));
  std::unique_ptr<CWaveSoundDS> born;
  meddler.victim = &victim;
  meddler.born = &born;
  // Created after the victim, so it shows that the walk goes on past the destroyed entry and still
  // reaches later sounds.
  auto late = std::make_unique<CWaveSoundDS>(Device());
  ASSERT_TRUE(late->Load("r.wav"));

  CWaveSoundDSManager::GetInstance()->ReleaseDirectSound(Device());
  EXPECT_EQ(plain->GetFileName(), "");
  EXPECT_FALSE(plain->Play(false, 0.0));
  EXPECT_EQ(late->GetFileName(), "");
  EXPECT_FALSE(victim);
  ASSERT_TRUE(born);
  EXPECT_EQ(born->GetFileName(), "r.wav");  // made during the broadcast: kept

  // Detached so that the second broadcast creates nothing and only releases what is listed.
  meddler.born = nullptr;
  CWaveSoundDSManager::GetInstance()->ReleaseDirectSound(Device());
  EXPECT_EQ(born->GetFileName(), "");  // merged into the list afterwards
}

}  // namespace
}  // namespace sound_test
