// A scene script's sounds as they play: on the hand-pumped mixer, with the
// application's timer run by the manual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/app_manager.h"
#include "platform/win32/time.h"
#include "scriptframe/game_script.h"
#include "sound/sound_test_support.h"
#include "support/temp_game_folder.h"
#include "talk/talk_sound_test_app.h"
#include "writers/audio_writer.h"

namespace {

using VeskGameSDK4th::Base::CAppManager;
using VeskGameSDK4th::GameFrameWithScript::CGameScript;

struct Lines {
  // Registered as the script's "Log" native, so each call appends one line that the test can
  // compare.
  void Log(const std::string& line) { lines.push_back(line); }
  std::vector<std::string> lines;
};

class ScriptSoundPlayTest : public sound_test::SoundDeviceTest {
 protected:
  void SetUp() override {
    SoundDeviceTest::SetUp();
    Device();
    CAppManager::GetInstance()->RegisterApp(&app_);
    // A tenth of a second.
    game_.WriteBytes("s.wav", vesk_test::WaveBytes({}, vesk_test::SampleBytes(vesk_test::Pattern16(2, 4410))));
    script_.m_Squirrel.SetVM(sq_open(1024));
    script_._RegisterNatives();
    script_.m_Squirrel.RegisterNative<&Lines::Log>("Log", &out_);
    // Adding "" turns the bool result into the string that Log takes.
    Run("Log(LoadSound(1, \"s.wav\", 9) + \"\");");
    EXPECT_EQ(out_.lines, std::vector<std::string>{"true"});
  }
  void TearDown() override {
    script_.m_Squirrel.Close();
    script_._ReleaseAllTask();
    script_._FlushPools();
    CAppManager::GetInstance()->UnregisterApp(&app_);
    SoundDeviceTest::TearDown();
  }
  void Run(const std::string& source) {
    // Drops the lines of earlier scripts, so an expectation after Run sees only what this source
    // logged.
    out_.lines.clear();
    game_.Write("t.nut", source + "\n");
    // A failed ASSERT here leaves only Run, and the calling test carries on.
    ASSERT_TRUE(script_.m_Squirrel.LoadScript("t.nut"));
  }
  // The loudest sample of the frames mixed.
  int Loudest(int frames) {
    int loudest = 0;
    // Widening to int before abs keeps -32768 in range, as 32768. Pumping also moves the mixer on,
    // so two calls measure different frames.
    for (std::int16_t s : pump_.Pump(frames)) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
    return loudest;
  }

  // Declared first, so the manual clock is in place before the members below are built and
  // outlives them.
  platform::ManualClockScope clock_;
  vesk_test::TempGameFolder game_;
  talk_test::SoundApp app_{kWindow};
  Lines out_;
  CGameScript script_;
};

TEST_F(ScriptSoundPlayTest, CountZeroLoopsAndCountThreePlaysThreeTimes) {
  Run("Log(PlaySound(1, 0, 0.0) + \" \" + IsLoopSound(1));");
  EXPECT_EQ(out_.lines, std::vector<std::string>{"true true"});
  for (int round = 0; round < 5; ++round) {
    pump_.Pump(5000);  // longer than the sound
    app_.Advance(clock_, 100);
    EXPECT_TRUE(script_.IsPlaySound(1)) << round;
  }
  EXPECT_GT(Loudest(2000), 0);

  Run("StopSound(1); Log(PlaySound(1, 3, 0.0) + \" \" + IsLoopSound(1));");
  EXPECT_EQ(out_.lines, std::vector<std::string>{"true false"});
  // The PlaySound above already started the first play.
  int plays = 1;
  for (int round = 0; round < 6; ++round) {
    pump_.Pump(5000);  // the current play runs out
    // Running out in the mixer does not restart the sound; the next play begins only when the
    // application's timer advances. Rounds 0 and 1 raise plays to 2 and 3, and the other four find
    // nothing playing.
    EXPECT_FALSE(script_.IsPlaySound(1));
    app_.Advance(clock_, 100);
    if (script_.IsPlaySound(1)) ++plays;
  }
  EXPECT_EQ(plays, 3);
  EXPECT_EQ(Loudest(2000), 0);
}

TEST_F(ScriptSoundPlayTest, FadeOutIsSilentAndStoppedAfterItsTime) {
  Run("PlaySound(1, 0, 0.0); Log(FadeOutSound(1, 1000) + \"\");");
  EXPECT_EQ(out_.lines, std::vector<std::string>{"true"});
  // Measured before the clock moves, as the level that the halfway reading must fall below.
  const int start = Loudest(1000);
  app_.Advance(clock_, 500);
  EXPECT_TRUE(script_.IsPlaySound(1));
  const int half = Loudest(1000);
  EXPECT_GT(half, 0);
  EXPECT_LT(half, start);
  // 500 + 520 = 1020, just past the fade's 1000.
  app_.Advance(clock_, 520);
  EXPECT_FALSE(script_.IsPlaySound(1));
  pump_.Pump(2000);  // the mixer's short tail after a stop
  EXPECT_EQ(Loudest(2000), 0);
}

}  // namespace
