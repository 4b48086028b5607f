/*
 * Checks what a sound object answers at each stage of its life, on the device that the fixture
 * opens for a fixed window. The first test follows one object through failed and successful loads
 * and a Release, to show how long a volume set before loading survives. The second counts calls to
 * the virtual SetVolume to show that activation messages reach the volume through the subclass.
 */
#include <gtest/gtest.h>

#include <string>

#include "sound/sound.h"
#include "sound/sound_test_support.h"
#include "support/temp_game_folder.h"

namespace sound_test {
namespace {

using VeskGameSDK4th::Base::CSharedSound;
using VeskGameSDK4th::Base::CSound;

class SoundObjectTest : public SoundDeviceTest {
 protected:
  void SetUp() override {
    SoundDeviceTest::SetUp();
    Device();
    game_.WriteBytes("v.wav", vesk_test::WaveBytes({}, vesk_test::SampleBytes(vesk_test::Pattern16(2, 4410))));
  }
  vesk_test::TempGameFolder game_;
};

TEST_F(SoundObjectTest, BeforeALoadEverythingFailsButTheVolumeIsKept) {
  CSharedSound sound;  // no application on this thread: no window
  EXPECT_FALSE(sound.Load("v.wav"));
  // The same object becomes loadable once it has a window, so the load below succeeds without
  // constructing it again.
  sound.SetOwnerApp(kWindow);
  EXPECT_FALSE(sound.SetVolume(-500));
  EXPECT_EQ(sound.GetVolume(), 0);  // nothing loaded: answers 0
  EXPECT_FALSE(sound.Play(false, 0.0));
  EXPECT_FALSE(sound.Stop());
  EXPECT_FALSE(sound.Pause());
  EXPECT_FALSE(sound.Replay());
  EXPECT_FALSE(sound.SetCurrentPos(0.0));
  EXPECT_FALSE(sound.SetPan(10));
  EXPECT_FALSE(sound.IsPlay());
  EXPECT_EQ(sound.GetCurrentPos(), 0.0);
  EXPECT_EQ(sound.GetLength(), 0.0);
  EXPECT_EQ(sound.GetFileName(), "");

  ASSERT_TRUE(sound.Load("v.wav"));
  EXPECT_EQ(sound.GetVolume(), -500);  // remembered, not applied by the load
  ASSERT_TRUE(sound.Play(false, 0.0));
  EXPECT_TRUE(sound.IsPlay());
  EXPECT_FALSE(sound.Load("missing.wav"));  // the previous sound is gone
  EXPECT_EQ(sound.GetFileName(), "");
  EXPECT_FALSE(sound.IsPlay());

  ASSERT_TRUE(sound.Load("v.wav"));
  sound.Release();
  EXPECT_EQ(sound.GetVolume(), 0);
  ASSERT_TRUE(sound.Load("v.wav"));
  EXPECT_EQ(sound.GetVolume(), 0);  // Release reset the remembered volume
}

// Ends the volume change the way a fading subclass would see it.
class CountingSound : public CSound {
 public:
  int sets = 0;
  // Counts first, then delegates, so the base class still stores the volume that the last check
  // reads back.
  bool SetVolume(int volume) override {
    ++sets;
    return CSound::SetVolume(volume);
  }
};

TEST_F(SoundObjectTest, ActivationMessagesSetTheRememberedVolumeAgain) {
  CountingSound sound;
  sound.SetOwnerApp(kWindow);
  EXPECT_EQ(sound.OnWinMsg(kWindow, 6, 0, 0), 0);
  EXPECT_EQ(sound.sets, 0);  // nothing loaded
  ASSERT_TRUE(sound.Load("v.wav"));
  sound.SetVolume(-300);
  for (UINT message : {6u, 28u, 7u}) EXPECT_EQ(sound.OnWinMsg(kWindow, message, 0, 0), 0);
  // The direct call with -300 is counted too, so a total of 3 leaves at most two for the three
  // messages.
  EXPECT_EQ(sound.sets, 3);
  EXPECT_EQ(sound.GetVolume(), -300);
}

}  // namespace
}  // namespace sound_test
