/*
 * Drives the sound channels of a talk script, four groups of thirty, with generated wave files and
 * checks their volume, pan, play state and saved record. Fades move with the manual clock through
 * Run, while the playing position moves with the audio pump, so a test picks the exact moment it
 * looks at. Expected volumes are written as levels from 0 to 1000 and converted by V. Preloads are
 * built on a worker thread and adopted by a later Load; BuildGate counts those builds and can hold
 * one midway. The manager uses the config and the gate by pointer, so it has to be destroyed
 * before both.
 */
#include "talk/talk_sound_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "base/app_manager.h"
#include "base/event.h"
#include "platform/win32/time.h"
#include "sound/sound_test_support.h"
#include "support/temp_game_folder.h"
#include "support/trace_capture.h"
#include "support/wait_for.h"
#include "talk/config_slots.h"
#include "talk/talk_test_support.h"
#include "talk_sound_test_app.h"
#include "writers/audio_writer.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace {

using VeskGameSDK4th::Base::CAppManager;
using VeskGameSDK4th::Base::CEvent;
using VeskGameSDK4th::Base::CEventManual;
using VeskGameSDK4th::Base::CSoundEx;
using VeskGameSDK4th::GameLibrary::CConfigData;
using VeskGameSDK4th::GameLibrary::CTalkSoundManager;
using VeskGameSDK4th::GameLibrary::TalkSoundManagerData;

using talk_test::SoundApp;

// Turns a level from 0 (silent) to 1000 (full) into the unit GetVolume answers in, so the tests
// can state plain levels.
int V(int level) { return CSoundEx::VolumeFromLevel(level); }

// Two-channel samples; 44100 frames last one second, so the 4410 used for the voices last a tenth.
std::vector<std::uint8_t> Wave(std::uint32_t frames) {
  return vesk_test::WaveBytes({}, vesk_test::SampleBytes(vesk_test::Pattern16(2, frames)));
}

// Counts the worker's builds and can hold one until released.
struct BuildGate {
  // Atomic because the worker adds to it while the test thread reads it.
  std::atomic<int> builds{0};
  CEvent entered;
  CEventManual release;
  // A plain bool read on the worker, so it has to be set before the first preload is queued.
  bool hold = false;
  static void Hook(const std::string&, void* user) {
    auto* gate = static_cast<BuildGate*>(user);
    ++gate->builds;
    // Set before the wait below, so a test can tell that the worker is inside a build and not
    // still on its way to one.
    gate->entered.Set();
    // The limit of 20 seconds keeps a failed test from blocking the worker forever.
    if (gate->hold) gate->release.Wait(20000);
  }
};

class TalkSoundTest : public sound_test::SoundDeviceTest {
 protected:
  void SetUp() override {
    SoundDeviceTest::SetUp();
    Device();
    CAppManager::GetInstance()->RegisterApp(&app_);
    // Voice types by name prefix; the voices live in a folder.
    game_.Write("cfg/voice_type.ini",
                "#type 7\nv7_\n##\n#type 950\nv950_\n##\n#type 50\nbg50_\n##\n#type 51\nbg51_\n##\n"
                "#type 52\nbg52_\n##\n#type 53\nbg53_\n##\n#type 54\nbg54_\n##\n#type 65\nbg65_\n##\n");
    for (const char* name : {"bgm.wav", "se.wav"}) game_.WriteBytes(name, Wave(44100));  // 1 s
    for (const char* name : {"v7_1", "v950_1", "bg50_1", "bg51_1", "bg52_1", "bg53_1", "bg54_1", "bg65_1", "bg65_2"})
      game_.WriteBytes(std::string("voice/") + name + ".wav", Wave(4410));
    config_ = std::make_unique<CConfigData>();
    config_->Reset();
    manager_ = std::make_unique<CTalkSoundManager>(config_.get());
  }
  // The manager goes first because it was given the config's raw pointer; the app is unregistered
  // once neither is left.
  void TearDown() override {
    manager_.reset();
    config_.reset();
    CAppManager::GetInstance()->UnregisterApp(&app_);
    SoundDeviceTest::TearDown();
  }

  // Lets the clock run for the time, one millisecond at a time.
  void Run(DWORD ms) { app_.Advance(clock_, ms); }
  int Volume(int group, int channel) {
    CSoundEx* sound = manager_->GetSound(group, channel);
    // An empty channel has no sound to ask, so it answers 1 instead of following a null pointer.
    return sound ? sound->GetVolume() : 1;
  }

  platform::ManualClockScope clock_;
  vesk_test::TempGameFolder game_;
  SoundApp app_{kWindow};
  BuildGate gate_;  // outlives the manager's worker
  std::unique_ptr<CConfigData> config_;
  // Declared last and so destroyed first, which keeps the config and the gate alive for it even
  // where TearDown did not reset it.
  std::unique_ptr<CTalkSoundManager> manager_;
};

// The level is the group's setting times the channel's volume over 100, cut to a whole number,
// times ten and held to 0 to 1000. Voices first scale their volume by the setting of their type,
// which the file name's prefix selects, and that step is cut to a whole number as well.
TEST_F(TalkSoundTest, LevelsFollowTheSettingsOfEachGroup) {
  config_->m_Config[kConfigVoiceVolume] = 70;
  config_->m_Config[kConfigVoiceTypeVolume + 7] = 50;
  config_->m_Config[kConfigSubVoiceVolume] = 90;  // second voices
  struct Case {
    int group, channel;
    const char* file;
    int volume, level;
  };
  const Case cases[] = {
      {0, 0, "bgm.wav", 80, 480},           // 60 * 80 / 100
      {0, 1, "bgm.wav", 33, 190},           // 60 * 33 / 100 = 19.8, truncated
      {1, 29, "se.wav", 50, 300},           // effects: c[9] = 60
      {2, 1, "voice\\v7_1.wav", 90, 310},   // 50 * (70 * 90 / 100 = 63) / 100 = 31.5
      {3, 2, "voice\\v7_1.wav", 90, 400},   // 50 * (90 * 90 / 100 = 81) / 100 = 40.5
      {2, 3, "voice\\bg50_1.wav", 100, 700},  // type 50 keeps its default 100
      {3, 4, "voice\\v950_1.wav", 100, 0},  // past the settings: silent
      {0, 2, "bgm.wav", 250, 1000},         // held to the sound's range
      {0, 3, "bgm.wav", -40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + std::string(" ") + std::to_string(c.volume));
    ASSERT_TRUE(manager_->Load(c.group, c.channel, c.file));
    // Mind the argument order: SetVolume and FadeVolume take the channel before the group, Load,
    // Play and Stop the group before the channel, and SetPan the pan, then group and channel.
    EXPECT_TRUE(manager_->SetVolume(c.channel, c.group, c.volume));
    EXPECT_EQ(Volume(c.group, c.channel), V(c.level));
    // The record keeps the volume as asked for, so 250 and -40 are stored unchanged although the
    // level is held to its range.
    EXPECT_EQ(manager_->GetSoundData(c.group, c.channel).m_Volume, c.volume);
  }
  // A settings change reaches every channel.
  config_->m_Config[kConfigMusicVolume] = 100;
  config_->NotifyUpdateConfig();
  // Channel 0 was given volume 80 above, so the new setting makes 100 * 80 / 100 = 80, level 800.
  EXPECT_EQ(Volume(0, 0), V(800));
  // Huge saved settings stay in range.
  config_->m_Config[kConfigMusicVolume] = 0x7FFFFFFF;
  config_->NotifyUpdateConfig();
  // This setting times 80 does not fit in 32 bits; the result still has to be full level and not a
  // wrapped, silent one.
  EXPECT_EQ(Volume(0, 0), V(1000));
}

TEST_F(TalkSoundTest, StoppingMarkSilencesNewVolumesUntilRestored) {
  ASSERT_TRUE(manager_->Load(0, 0, "bgm.wav"));
  ASSERT_TRUE(manager_->Load(1, 5, "se.wav"));
  manager_->SetVolume(0, 0, 80);
  manager_->SetVolume(5, 1, 100);
  // Besides fading, this marks the channels as stopping: a plain SetVolume then only updates the
  // record until RestoreAllVolume lifts the mark.
  manager_->FadeOutAll(30);
  Run(40);
  EXPECT_EQ(Volume(0, 0), V(0));
  EXPECT_EQ(Volume(1, 5), V(0));
  EXPECT_TRUE(manager_->SetVolume(0, 0, 50));  // stored, still silent
  EXPECT_EQ(Volume(0, 0), V(0));
  // A fade asked for by the script is not held back.
  EXPECT_TRUE(manager_->FadeVolume(5, 1, 10, 0));
  Run(30);
  // The fade's target is volume 10 under the effect setting of 60, which gives level 60.
  EXPECT_EQ(Volume(1, 5), V(60));
  manager_->RestoreAllVolume(30);
  Run(40);
  // The restore rises to the stored volumes, not to those from before the fade-out: 60 * 50 / 100
  // = 30, level 300. Channel 5 of the effects keeps the volume 10 that its own fade stored.
  EXPECT_EQ(Volume(0, 0), V(300));
  EXPECT_EQ(Volume(1, 5), V(60));
  manager_->SetVolume(0, 0, 100);
  EXPECT_EQ(Volume(0, 0), V(600));
}

TEST_F(TalkSoundTest, EmptyChannelsStoreAndOutOfRangeChannelsAreRefused) {
  // False says that no sound took the value; the record keeps it all the same, as the two checks
  // of GetSoundData below show.
  EXPECT_FALSE(manager_->SetVolume(3, 1, 40));
  EXPECT_FALSE(manager_->SetPan(-50, 1, 3));
  EXPECT_FALSE(manager_->FadeVolume(3, 1, 40, 100));
  EXPECT_FALSE(manager_->Play(1, 3, 0, 0, 0.0));
  EXPECT_FALSE(manager_->Stop(1, 3, 0));
  EXPECT_EQ(manager_->GetSoundData(1, 3).m_Volume, 40);
  EXPECT_EQ(manager_->GetSoundData(1, 3).m_Pan, -50);
  // A later load keeps the sound's own full level until a volume is set.
  ASSERT_TRUE(manager_->Load(1, 3, "se.wav"));
  // With the stored volume 40 applied the level would be 240, so full level shows that Load does
  // not apply it.
  EXPECT_EQ(Volume(1, 3), V(1000));

  TalkSoundManagerData before = manager_->GetTalkSoundManagerData();
  vesk_test::TraceCapture trace;
  // Just outside groups 0 to 3 and channels 0 to 29, and a pair so large that group * 30 + channel
  // would overflow if it were computed before the range check.
  const std::pair<int, int> bad[] = {{-1, 0}, {4, 0}, {0, -1}, {0, 30}, {0x7FFFFFFF, 0x7FFFFFFF}};
  for (auto [group, channel] : bad) {
    SCOPED_TRACE(std::to_string(group) + "," + std::to_string(channel));
    manager_->Preload(group, channel, "se.wav");
    EXPECT_FALSE(manager_->Load(group, channel, "se.wav"));
    EXPECT_FALSE(manager_->SetVolume(channel, group, 10));
    EXPECT_FALSE(manager_->SetPan(10, group, channel));
    EXPECT_FALSE(manager_->FadeVolume(channel, group, 10, 0));
    EXPECT_FALSE(manager_->Play(group, channel, 0, 0, 0.0));
    EXPECT_FALSE(manager_->Stop(group, channel, 0));
    EXPECT_FALSE(manager_->IsPlaying(group, channel));
    EXPECT_EQ(manager_->GetSound(group, channel), nullptr);
    manager_->ClearChannel(group, channel);
  }
  for (int group : {-1, 4}) {
    manager_->ClearGroup(group);
    manager_->_SilenceGroup(group);
  }
  EXPECT_TRUE(trace.Contains("CTalkSoundManager::Load() sound group 4 channel 0 is out of range"));
  EXPECT_TRUE(manager_->WaitPreloaded(0));  // nothing was queued
  TalkSoundManagerData after = manager_->GetTalkSoundManagerData();
  // Comparing the serialized records shows that none of the refused calls changed a stored field
  // of any channel.
  EXPECT_EQ(talk_test::Stored(before), talk_test::Stored(after));
}

TEST_F(TalkSoundTest, BuiltPreloadsAreAdoptedOnlyByTheirOwnChannel) {
  manager_->SetBuildHook(&BuildGate::Hook, &gate_);
  manager_->Preload(2, 1, "voice\\v7_1.wav");
  manager_->Preload(2, 1, "voice\\v7_1.wav");
  manager_->Preload(1, 1, "voice\\v7_1.wav");
  ASSERT_TRUE(manager_->WaitPreloaded(20000));
  // Three requests but two builds: the second repeats the group, channel and name of the first and
  // is not queued again, while the same file for another channel is built separately.
  EXPECT_EQ(gate_.builds, 2);
  // From here the file can only come from the preloads.
  std::filesystem::remove(game_.Native("voice/v7_1.wav"));
  // The folder listing is cached, so it is dropped too; otherwise a lookup could still go by the
  // listing that has the removed file.
  VeskGameSDK4th::Base::File::FlushFolderCache();
  EXPECT_TRUE(manager_->Load(2, 1, "voice\\v7_1.wav"));
  EXPECT_TRUE(manager_->Play(2, 1, 1, 0, 0.0));
  EXPECT_TRUE(manager_->IsPlaying(2, 1));
  EXPECT_FALSE(manager_->Load(2, 2, "voice\\v7_1.wav"));  // another channel
  EXPECT_FALSE(manager_->Load(3, 1, "voice\\v7_1.wav"));  // another group
  EXPECT_FALSE(manager_->Load(1, 1, "voice\\V7_1.wav"));  // names match exactly
  EXPECT_TRUE(manager_->Load(1, 1, "voice\\v7_1.wav"));   // dropped by none of them
  EXPECT_EQ(manager_->GetSoundData(1, 1).m_FileName, "voice\\v7_1.wav");
  // The first Load used up this channel's preload and the file is gone, so nothing is left to load
  // from.
  EXPECT_FALSE(manager_->Load(2, 1, "voice\\v7_1.wav"));  // each preload serves once
}

TEST_F(TalkSoundTest, UnbuiltPreloadIsDroppedAndTheCallerLoads) {
  manager_->SetBuildHook(&BuildGate::Hook, &gate_);
  // Keeps the worker from starting, so the preload is certain to be still queued when Load asks
  // for the same file.
  manager_->HoldBuilds(true);
  manager_->Preload(0, 0, "bgm.wav");
  EXPECT_FALSE(manager_->WaitPreloaded(0));
  EXPECT_TRUE(manager_->Load(0, 0, "bgm.wav"));
  // Load took the queued entry out, so the wait succeeds at once although the worker is still
  // held.
  EXPECT_TRUE(manager_->WaitPreloaded(0));
  manager_->HoldBuilds(false);
  manager_->Preload(0, 1, "bgm.wav");
  ASSERT_TRUE(manager_->WaitPreloaded(20000));
  // The hook runs for the worker's builds only, so the file the caller loaded itself is not
  // counted.
  EXPECT_EQ(gate_.builds, 1);  // only the second one
}

TEST_F(TalkSoundTest, FailedPreloadAnswersFalse) {
  game_.Write("broken.wav", "RIFF....WAVEjunk");
  manager_->Preload(1, 0, "missing.wav");
  manager_->Preload(1, 1, "broken.wav");
  // A failed build counts as finished, so the wait succeeds and the failure shows only when Load
  // asks for the file.
  ASSERT_TRUE(manager_->WaitPreloaded(20000));
  EXPECT_FALSE(manager_->Load(1, 0, "missing.wav"));
  EXPECT_FALSE(manager_->Load(1, 1, "broken.wav"));
  EXPECT_FALSE(manager_->Play(1, 1, 1, 0, 0.0));
  EXPECT_FALSE(manager_->IsPlaying(1, 1));
}

TEST_F(TalkSoundTest, PlayStopAndTheLoopMark) {
  ASSERT_TRUE(manager_->Load(0, 0, "bgm.wav"));
  manager_->SetVolume(0, 0, 100);
  // The third argument is the play mode: 0 loops, while 1 and 2 play without the loop mark. The
  // fourth is the fade-in time in milliseconds.
  EXPECT_TRUE(manager_->Play(0, 0, 0, 0, 0.0));
  EXPECT_TRUE(manager_->GetSoundData(0, 0).m_Loop);
  EXPECT_TRUE(manager_->GetSound(0, 0)->IsLoop());
  EXPECT_TRUE(manager_->Play(0, 0, 2, 0, 0.0));
  EXPECT_FALSE(manager_->GetSoundData(0, 0).m_Loop);
  EXPECT_TRUE(manager_->Play(0, 0, 0, 0, 0.0));
  EXPECT_TRUE(manager_->Stop(0, 0, 0));
  EXPECT_FALSE(manager_->GetSoundData(0, 0).m_Loop);
  EXPECT_FALSE(manager_->IsPlaying(0, 0));

  // A fade-in rises from silence to the set level; a fade-out ends stopped.
  EXPECT_TRUE(manager_->Play(0, 0, 0, 60, 0.0));
  EXPECT_EQ(Volume(0, 0), V(0));
  EXPECT_TRUE(manager_->IsPlaying(0, 0));
  // 40 of the 60 ms leave the fade part-way; the next 40 carry it past its end, to 60 * 100 / 100
  // = 60, level 600.
  Run(40);
  EXPECT_GT(Volume(0, 0), V(0));
  EXPECT_LT(Volume(0, 0), V(600));
  Run(40);
  EXPECT_EQ(Volume(0, 0), V(600));
  EXPECT_TRUE(manager_->Stop(0, 0, 60));
  // The loop mark falls when the fade-out begins, not when it ends, so a record taken in between
  // already says the channel does not loop.
  EXPECT_FALSE(manager_->GetSoundData(0, 0).m_Loop);
  EXPECT_TRUE(manager_->IsPlaying(0, 0));
  Run(80);
  EXPECT_FALSE(manager_->IsPlaying(0, 0));

  // Pause and resume act on every playing channel and leave the others.
  ASSERT_TRUE(manager_->Load(1, 3, "se.wav"));
  ASSERT_TRUE(manager_->Load(3, 29, "voice\\bg50_1.wav"));
  EXPECT_TRUE(manager_->Play(0, 0, 0, 0, 0.0));
  EXPECT_TRUE(manager_->Play(1, 3, 1, 0, 0.0));
  manager_->PauseAll();
  EXPECT_TRUE(manager_->GetSound(0, 0)->IsPause());
  EXPECT_TRUE(manager_->GetSound(1, 3)->IsPause());
  // This channel is loaded but was never started, so it is not paused here and ResumeAll must not
  // set it going.
  EXPECT_FALSE(manager_->GetSound(3, 29)->IsPause());
  manager_->ResumeAll();
  EXPECT_TRUE(manager_->IsPlaying(0, 0));
  EXPECT_TRUE(manager_->IsPlaying(1, 3));
  EXPECT_FALSE(manager_->IsPlaying(3, 29));

  manager_->ClearAll();
  EXPECT_EQ(manager_->GetSound(0, 0), nullptr);
  EXPECT_EQ(manager_->GetSoundData(0, 0).m_FileName, "");
  EXPECT_EQ(manager_->GetSoundData(0, 0).m_Volume, 100);  // clearing keeps the volume
}

// CutVoice(n) fades out the second voices of type n + 50, and for 15 and 16 some further types,
// and brings back those an earlier call had cut. Channels 1 to 6 hold the types 65, 50, 53, 54, 51
// and 52 in that order, which is how the expected lists below are to be read.
TEST_F(TalkSoundTest, VoiceCutFadesTheBackgroundVoicesOfTheSpeaker) {
  // Second voice group at c[199] = 80, volume 100: level 800.
  const char* names[] = {"bg65_1", "bg50_1", "bg53_1", "bg54_1", "bg51_1", "bg52_1"};
  for (int k = 1; k <= 6; ++k) {
    ASSERT_TRUE(manager_->Load(3, k, std::string("voice\\") + names[k - 1] + ".wav"));
    manager_->SetVolume(k, 3, 100);
    manager_->Play(3, k, 0, 0, 0.0);
  }
  ASSERT_TRUE(manager_->Load(3, 12, "voice\\bg65_2.wav"));  // beyond the channels cut
  manager_->SetVolume(12, 3, 100);
  auto volumes = [&] {
    std::vector<int> v;
    for (int k : {1, 2, 3, 4, 5, 6, 12}) v.push_back(Volume(3, k));
    return v;
  };
  const int on = V(800), off = V(0);

  manager_->CutVoice(16);  // its own 66, and 50, 52
  Run(320);
  // No channel holds type 66, so only channel 2 (type 50) and channel 6 (type 52) go down.
  EXPECT_EQ(volumes(), (std::vector<int>{on, off, on, on, on, off, on}));

  // Type 15: its own 65 and 50, 53, 54 go; 52 comes back; asked every frame
  // as the talk manager does, no channel on its way down rises again.
  std::vector<int> last = volumes();
  for (int frame = 0; frame < 20; ++frame) {
    manager_->CutVoice(15);
    Run(16);
    const std::vector<int> now = volumes();
    // Indexes 0 to 3 are the channels being cut. Each may only fall or stay, which fails if a
    // repeated call starts its fade again from the full level; channel 6 is rising at this time
    // and is left out.
    for (int i : {0, 1, 2, 3}) EXPECT_LE(now[i], last[i]) << "frame " << frame << " channel " << i + 1;
    last = now;
  }
  EXPECT_EQ(volumes(), (std::vector<int>{off, off, off, off, on, on, on}));

  manager_->RestoreVoice();
  Run(320);
  EXPECT_EQ(volumes(), (std::vector<int>{on, on, on, on, on, on, on}));

  // Any other type silences only its own (1 + 50 = 51).
  manager_->CutVoice(1);
  Run(320);
  EXPECT_EQ(volumes(), (std::vector<int>{on, on, on, on, off, on, on}));
  // Adding 50 to this number would overflow; it has to match no type, so nothing is cut and
  // channel 5 comes back.
  manager_->CutVoice(0x7FFFFFFF);
  Run(320);
  EXPECT_EQ(volumes(), (std::vector<int>{on, on, on, on, on, on, on}));
  // A volume set while cut is cut again at the next call.
  manager_->CutVoice(15);
  Run(320);
  manager_->SetVolume(1, 3, 50);
  manager_->CutVoice(15);
  Run(320);
  EXPECT_EQ(Volume(3, 1), off);

  // A fade-out asked for by the script runs to its end under the restore
  // that the talk manager asks for every frame.
  manager_->RestoreVoice();
  Run(320);
  // 90 ms of fade against frames of 16 ms: after three frames (48 ms) it is part-way, after eight
  // (128 ms) it is over. A restore that took the falling channel for a cut one would lift it again
  // and it would never stop.
  ASSERT_TRUE(manager_->Stop(3, 6, 90));
  for (int frame = 0; frame < 3; ++frame) {
    manager_->RestoreVoice();
    Run(16);
  }
  EXPECT_TRUE(manager_->IsPlaying(3, 6));
  EXPECT_LT(Volume(3, 6), on);
  EXPECT_GT(Volume(3, 6), off);
  for (int frame = 0; frame < 5; ++frame) {
    manager_->RestoreVoice();
    Run(16);
  }
  EXPECT_FALSE(manager_->IsPlaying(3, 6));
}

TEST_F(TalkSoundTest, SavedChannelsComeBack) {
  ASSERT_TRUE(manager_->Load(0, 2, "bgm.wav"));
  manager_->SetVolume(2, 0, 50);
  manager_->SetPan(-40, 0, 2);
  manager_->Play(0, 2, 0, 0, 0.0);
  ASSERT_TRUE(manager_->Load(1, 0, "se.wav"));
  manager_->SetVolume(0, 1, 100);
  manager_->Play(1, 0, 1, 0, 0.0);
  ASSERT_TRUE(manager_->Load(3, 7, "voice\\bg50_1.wav"));
  manager_->SetVolume(7, 3, 100);
  manager_->Play(3, 7, 0, 0, 0.0);
  pump_.Pump(4410);  // 0.1 s

  TalkSoundManagerData saved = manager_->GetTalkSoundManagerData();
  // Records lie at group * 30 + channel: 2 is music channel 2, 30 is effect channel 0, and 3 is a
  // music channel that was never loaded and so stays at 0.
  EXPECT_NEAR(saved.m_Sound[2].m_Position, 0.1, 0.01);
  EXPECT_NEAR(saved.m_Sound[30].m_Position, 0.1, 0.01);
  EXPECT_EQ(saved.m_Sound[3].m_Position, 0.0);
  EXPECT_TRUE(saved.m_Sound[2].m_Loop);
  EXPECT_FALSE(saved.m_Sound[30].m_Loop);
  EXPECT_EQ(saved.m_Sound[2].m_Pan, -40);
  // Only this one channel is marked by hand; after the restore the whole group counts as silenced,
  // which is why channel 0 is asked below.
  saved.m_Sound[3 * 30 + 7].m_Silenced = true;
  // Through the saved bytes and back.
  TalkSoundManagerData restored;
  ASSERT_TRUE(talk_test::LoadFrom(talk_test::Stored(saved), restored));

  // Reset first, since assigning the new manager directly would construct it while the old one is
  // still alive.
  manager_.reset();
  manager_ = std::make_unique<CTalkSoundManager>(config_.get());
  manager_->SetTalkSoundManagerData(restored);
  // Looping music resumes where it was, faded in over 500 ms.
  EXPECT_TRUE(manager_->IsPlaying(0, 2));
  EXPECT_NEAR(manager_->GetSound(0, 2)->GetCurrentPos(), saved.m_Sound[2].m_Position, 0.001);
  EXPECT_EQ(Volume(0, 2), V(0));
  // Pan is scaled by ten like the volume, so -40 becomes -400.
  EXPECT_EQ(manager_->GetSound(0, 2)->GetPan(), CSoundEx::PanFromLevel(-400));
  Run(250);
  EXPECT_GT(Volume(0, 2), V(0));
  EXPECT_LT(Volume(0, 2), V(300));
  Run(270);
  // 520 ms in all, past the end of the fade: 60 * 50 / 100 = 30, level 300.
  EXPECT_EQ(Volume(0, 2), V(300));
  // The one-shot effect is there but silent.
  ASSERT_NE(manager_->GetSound(1, 0), nullptr);
  EXPECT_FALSE(manager_->IsPlaying(1, 0));
  // Its volume is back at 60 * 100 / 100 = 60, level 600; it is silent only because a sound that
  // does not loop is loaded and not started.
  EXPECT_EQ(Volume(1, 0), V(600));
  // The silenced group stays silent, also through a settings change.
  EXPECT_TRUE(manager_->IsPlaying(3, 7));
  // Playing and silent at once: the mark holds the volume down but does not keep a looping voice
  // from starting.
  EXPECT_EQ(Volume(3, 7), V(0));
  EXPECT_TRUE(manager_->GetSoundData(3, 0).m_Silenced);
  config_->NotifyUpdateConfig();
  EXPECT_EQ(Volume(3, 7), V(0));
  EXPECT_EQ(Volume(0, 2), V(300));

  // Restoring a record without marks leaves no silenced channel behind.
  manager_->SetTalkSoundManagerData(TalkSoundManagerData());
  EXPECT_EQ(manager_->GetSound(0, 2), nullptr);
  EXPECT_FALSE(manager_->GetSoundData(3, 0).m_Silenced);
}

TEST_F(TalkSoundTest, DestructionWithPendingPreloadsIsClean) {
  // Odd channels ask for a file that exists and even ones for a missing file, so the worker may be
  // in either kind of build, or between two, when the manager goes.
  for (int c = 0; c < 30; ++c) manager_->Preload(c % 4, c, c % 2 ? "bgm.wav" : "missing.wav");
  manager_.reset();  // some built, some not
}

TEST_F(TalkSoundTest, DestructionDuringABuildWaitsForIt) {
  gate_.hold = true;
  manager_->SetBuildHook(&BuildGate::Hook, &gate_);
  manager_->Preload(0, 0, "bgm.wav");
  manager_->Preload(0, 1, "se.wav");
  // Only after this is the first build surely under way, with the second preload still queued
  // behind it.
  ASSERT_EQ(gate_.entered.Wait(20000), WAIT_OBJECT_0);
  std::atomic<bool> started{false};
  // The reset runs on its own thread because it blocks until the held build ends; here it would
  // keep this thread from ever reaching release.Set().
  std::thread deleter([&] {
    started = true;
    manager_.reset();
  });
  // This shows that the thread runs, not that the destructor is already waiting, so the release
  // may come before or during that wait and both have to end well.
  ASSERT_TRUE(vesk_test::WaitFor([&] { return started.load(); }));
  gate_.release.Set();
  deleter.join();
  EXPECT_EQ(manager_, nullptr);
}

}  // namespace
