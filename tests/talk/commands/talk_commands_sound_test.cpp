// The sound commands: repeat counts, the voice groups and channels, the
// voice search in the sub-folders, the fade of StopAllVoice, multi-voice.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/app_manager.h"
#include "platform/win32/time.h"
#include "sound/sound_test_support.h"
#include "support/audio_writer.h"
#include "support/temp_game_folder.h"
#include "support/trace_capture.h"
#include "talk/talk_manager.h"
#include "talk/talk_sound_manager.h"
#include "talk_commands_test_support.h"
#include "talk/talk_sound_test_app.h"

namespace command_test {
namespace {

using VeskGameSDK4th::Base::CAppManager;

using talk_test::SoundApp;

class SoundCommandTest : public sound_test::SoundDeviceTest {
 protected:
  void SetUp() override {
    SoundDeviceTest::SetUp();
    Device();
    CAppManager::GetInstance()->RegisterApp(&app_);
    // 0.1 s each.
    const auto wave = vesk_test::WaveBytes({}, vesk_test::SampleBytes(vesk_test::Pattern16(2, 4410)));
    // v2.wav exists only below voice/cast4, so asking for voice\v2.wav forces the search through
    // the sub-folders.
    for (const char* name : {"se.wav", "bgm.wav", "voice/v1.wav", "voice/cast4/v2.wav"}) game_.WriteBytes(name, wave);
    config_ = std::make_unique<CConfigData>();
    config_->Reset();
    config_->m_Fps = 60;
    talk_ = std::make_unique<CTalkManager>(config_.get(), nullptr, nullptr, nullptr, false);
  }
  void TearDown() override {
    // The manager goes first: it was given a raw pointer to config_, and the app stays registered
    // until the manager is gone.
    talk_.reset();
    config_.reset();
    CAppManager::GetInstance()->UnregisterApp(&app_);
    SoundDeviceTest::TearDown();
  }

  // The lvalue form lets a test read what a command wrote back, such as a corrected path in
  // strings[0].
  int Run(TALK_COMMAND& command) { return command_test::Run(*talk_, command); }
  int Run(TALK_COMMAND&& command) { return command_test::Run(*talk_, command); }
  CTalkSoundManager& Sounds() { return *talk_->GetSoundManager(); }

  void Advance(DWORD ms) { app_.Advance(clock_, ms); }
  // How many times the channel starts playing, the first start included.
  int CountPlays(int group, int channel) {
    // The start made by the command itself is counted here, and each round can add one more. A
    // repeat count of 3 gives 1 + 2, and the four rounds left over find silence. A looping sound
    // would reach 7, so looping cases are not counted this way.
    int plays = talk_->IsSoundPlaying(group, channel) ? 1 : 0;
    for (int round = 0; round < 6; ++round) {
      pump_.Pump(5000);  // the current play runs out
      Advance(100);      // the next one may start
      if (talk_->IsSoundPlaying(group, channel)) ++plays;
    }
    return plays;
  }

  platform::ManualClockScope clock_;
  vesk_test::TempGameFolder game_;
  SoundApp app_{kWindow};
  std::unique_ptr<CConfigData> config_;
  std::unique_ptr<CTalkManager> talk_;
};

TEST_F(SoundCommandTest, EffectRepeatCountsAndMusicLoops) {
  struct Case {
    int repeat;
    bool loops;
    int plays;  // counted plays when not looping
  };
  // Zero and negative counts loop without end. A positive count is the total number of plays, not
  // the extra ones, so 3 is heard three times.
  const Case cases[] = {{0, true, 0}, {-3, true, 0}, {1, false, 1}, {3, false, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.repeat);
    // Channel 4, volume 60, pan -50, no fade-in.
    ASSERT_EQ(Run(Command(35, {4, 60, -50, 0, c.repeat}, {"se.wav"})), 2);
    const auto data = Sounds().GetSoundData(1, 4);
    EXPECT_EQ(data.m_FileName, "se.wav");
    EXPECT_EQ(data.m_Volume, 60);
    EXPECT_EQ(data.m_Pan, -50);
    EXPECT_EQ(data.m_Loop, c.loops);
    if (c.loops)
      EXPECT_TRUE(talk_->IsSoundPlaying(1, 4));
    else
      EXPECT_EQ(CountPlays(1, 4), c.plays);
    ASSERT_EQ(Run(Command(36, {4, 0})), 2);
    EXPECT_FALSE(talk_->IsSoundPlaying(1, 4));
  }
  ASSERT_EQ(Run(Command(30, {2, 70, 10, 0}, {"bgm.wav"})), 2);
  EXPECT_TRUE(Sounds().GetSoundData(0, 2).m_Loop);
  EXPECT_EQ(Sounds().GetSoundData(0, 2).m_Volume, 70);
  // Nothing in this record names channel 2, yet the music there stops.
  ASSERT_EQ(Run(Command(32, {0, 0})), 2);
  EXPECT_FALSE(talk_->IsSoundPlaying(0, 2));
}

TEST_F(SoundCommandTest, VoicesPlayOneChannelUpInTheirGroup) {
  struct Case {
    int channel;
    int second;
    int group;
    int played;
  };
  // The channel played is the given one plus 1, and a non-zero second picks group 3 instead of 2:
  // channel 28 with 7 plays on channel 29 of group 3.
  const Case cases[] = {{0, 0, 2, 1}, {0, 1, 3, 1}, {4, 0, 2, 5}, {28, 7, 3, 29}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channel << " second " << c.second);
    // The group switch sits at a different index in each record: ints[5] to play, ints[3] for the
    // volume, ints[2] to stop.
    ASSERT_EQ(Run(Command(41, {c.channel, 90, 0, 0, 0, c.second}, {"voice\\v1.wav"})), 2);
    EXPECT_EQ(Sounds().GetSoundData(c.group, c.played).m_FileName, "voice\\v1.wav");
    EXPECT_TRUE(talk_->IsSoundPlaying(c.group, c.played));
    // Volume and stop address the same channel.
    ASSERT_EQ(Run(Command(44, {c.channel, 30, 0, c.second})), 2);
    EXPECT_EQ(Sounds().GetSoundData(c.group, c.played).m_Volume, 30);
    ASSERT_EQ(Run(Command(42, {c.channel, 0, c.second})), 2);
    EXPECT_FALSE(talk_->IsSoundPlaying(c.group, c.played));
  }
}

TEST_F(SoundCommandTest, VoiceNotWhereNamedIsFoundInASubFolderAndKept) {
  TALK_COMMAND play = Command(41, {0, 90}, {"voice\\v2.wav"});
  ASSERT_EQ(Run(play), 2);
  // The folder that was found is written back with forward slashes, while the backslash before the
  // file name stays.
  EXPECT_EQ(play.strings[0], "voice/cast4\\v2.wav");
  EXPECT_TRUE(talk_->IsSoundPlaying(2, 1));
  // Nowhere: traced, the name kept, nothing plays.
  vesk_test::TraceCapture trace;
  TALK_COMMAND missing = Command(41, {1, 90}, {"voice\\none.wav"});
  ASSERT_EQ(Run(missing), 2);
  EXPECT_EQ(missing.strings[0], "voice\\none.wav");
  EXPECT_TRUE(trace.Contains("VoiceFile NotFind : voice\\none.wav , none.wav"));
  EXPECT_FALSE(talk_->IsSoundPlaying(2, 2));
}

TEST_F(SoundCommandTest, StopAllVoiceFadesEvenAtZero) {
  ASSERT_EQ(Run(Command(41, {0, 90, 0, 0, 0, 0}, {"voice\\v1.wav"})), 2);
  ASSERT_EQ(Run(Command(41, {3, 90, 0, 0, 0, 1}, {"voice\\v1.wav"})), 2);
  ASSERT_EQ(Run(Command(43, {0, 0})), 2);
  // A fade-out, not a cut: both still sound now and are stopped soon after.
  EXPECT_TRUE(talk_->IsSoundPlaying(2, 1));
  EXPECT_TRUE(talk_->IsSoundPlaying(3, 4));
  // 40 ms is shorter than the 0.1 s wave, so the silence comes from the fade and not from the
  // sound running out.
  Advance(40);
  EXPECT_FALSE(talk_->IsSoundPlaying(2, 1));
  EXPECT_FALSE(talk_->IsSoundPlaying(3, 4));
}

TEST_F(SoundCommandTest, MultiVoiceListSkipsEmptyNamesAndStopsWithVoices) {
  // The empty line and the entry with nothing before its extension are dropped. The others gain
  // the folder and extension they lack, so a01 becomes voice\a01.ogg and c03.ogg becomes
  // voice\c03.ogg.
  ASSERT_EQ(Run(Command(48, {5, 80, 10}, {"a01\n\nvoice\\.ogg\nvoice\\b02.ogg\nc03.ogg\n"})), 2);
  EXPECT_EQ(talk_->GetMultiVoiceList(),
            (std::vector<std::string>{"voice\\a01.ogg", "voice\\b02.ogg", "voice\\c03.ogg"}));
  // None of the listed files exists in the game folder, so this reports an active list, not
  // audible sound.
  EXPECT_TRUE(talk_->IsMultiVoicePlaying());
  EXPECT_EQ(Sounds().GetSoundData(1, 5).m_Volume, 80);
  // Stopping voice channel 0 ends the list too, although its volume was set on effect channel 5.
  ASSERT_EQ(Run(Command(42, {0, 0, 0})), 2);
  EXPECT_FALSE(talk_->IsMultiVoicePlaying());

  ASSERT_EQ(Run(Command(48, {0, 80, 10}, {"a01\n"})), 2);
  ASSERT_EQ(Run(Command(41, {0, 90}, {"voice\\v1.wav"})), 2);
  EXPECT_FALSE(talk_->IsMultiVoicePlaying());
  ASSERT_EQ(Run(Command(48, {0, 80, 10}, {"a01\n"})), 2);
  ASSERT_EQ(Run(Command(40, {0, 0})), 2);
  EXPECT_FALSE(talk_->IsMultiVoicePlaying());
}

}  // namespace
}  // namespace command_test
