#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/app_base.h"
#include "base/app_manager.h"
#include "base/window.h"
#include "base/counter.h"
#include "base/event.h"
#include "base/function_callback.h"
#include "base/interval_timer.h"
#include "platform/win32/messages.h"
#include "platform/win32/time.h"
#include "sound/sound_ex.h"
#include "sound/sound_test_support.h"
#include "support/stub_app.h"
#include "support/temp_game_folder.h"

namespace sound_test {
namespace {

using VeskGameSDK4th::Base::CEvent;
using VeskGameSDK4th::Base::CIntervalTimer;
using VeskGameSDK4th::Base::CLinearCounter;
using VeskGameSDK4th::Base::CSoundEx;
using VeskGameSDK4th::Base::function_callback;
using VeskGameSDK4th::Base::CAppManager;
using VeskGameSDK4th::Base::CGameWindow;
using VeskGameSDK4th::Base::CWindowInfo;
using VeskGameSDK4th::Base::IAppBase;
using VeskGameSDK4th::Base::IWindow;

TEST(SoundLevels, WorkedValuesAndTheirInverses) {
  struct Case {
    int level, volume, pan;
  };
  const Case cases[] = {{0, -10000, 0},   {1, -8996, 1},     {10, -6529, 14},   {100, -3319, 152},
                        {250, -2002, 415}, {500, -1001, 1001}, {750, -415, 2002}, {900, -152, 3319},
                        {999, -1, 8996},   {1000, 0, 10000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(CSoundEx::VolumeFromLevel(c.level), c.volume);
    EXPECT_EQ(CSoundEx::PanFromLevel(c.level), c.pan);
    EXPECT_EQ(CSoundEx::PanFromLevel(-c.level), -c.pan);
    EXPECT_EQ(CSoundEx::LevelFromVolume(c.volume), c.level);
    if (c.level == 0) continue;
    EXPECT_EQ(CSoundEx::LevelFromPan(c.pan), c.level);
    EXPECT_EQ(CSoundEx::LevelFromPan(-c.pan), -c.level);
  }
  EXPECT_EQ(CSoundEx::VolumeFromLevel(-500), -1001);
  EXPECT_EQ(CSoundEx::VolumeFromLevel(2000), 0);
  EXPECT_EQ(CSoundEx::PanFromLevel(5000), 10000);
  EXPECT_EQ(CSoundEx::LevelFromVolume(-1000), 501);
  EXPECT_EQ(CSoundEx::LevelFromVolume(-1001), 500);
  EXPECT_EQ(CSoundEx::LevelFromVolume(-500), 708);
  EXPECT_EQ(CSoundEx::LevelFromPan(0), 0);
}

// An application with a window on the dummy video driver, registered for the
// test thread, so that sound objects bind to it as in the game: its window's
// sound device and its interval timer.
struct WindowApp {
  WindowApp() {
    CWindowInfo info;
    info.m_ClassName = "SoundExTest";
    info.m_Width = 64;
    info.m_Height = 48;
    EXPECT_TRUE(window.Create(info));
    platform::PumpThreadMessages();
    CAppManager::GetInstance()->RegisterApp(&app);
  }
  ~WindowApp() {
    CAppManager::GetInstance()->UnregisterApp(&app);
    window.Destroy();
    platform::PumpThreadMessages();
  }
  HWND GetHWnd() { return app.GetHWnd(); }
  CGameWindow window;
  CIntervalTimer timer;
  vesk_test::StubApp app{&window, &timer};
};

struct Probe : function_callback {
  CEvent* called;
  explicit Probe(CEvent* c) : called(c) {}
  void Invoke() override { called->Set(); }
};

class SoundExTest : public SoundDeviceTest {
 protected:
  void SetUp() override {
    SoundDeviceTest::SetUp();
    ASSERT_NE(app_.GetHWnd(), nullptr);
    ASSERT_TRUE(CDirectSoundManager::Initialize(app_.GetHWnd()));
    game_.WriteBytes("s.wav", vesk_test::WaveBytes({}, vesk_test::SampleBytes(vesk_test::Pattern16(2, 4410))));
    ASSERT_TRUE(sound_.Load("s.wav"));
  }
  void TearDown() override {
    sound_.Release();
    CDirectSoundManager::Release(app_.GetHWnd());
    SoundDeviceTest::TearDown();
  }
  // Returns once the timer has served every entry due now: its entries are
  // served in order, and a probe added last runs after them.
  void Pass() {
    CEvent called;
    const DWORD id = app_.timer.Add(new Probe(&called), 0, 0, 1);
    ASSERT_EQ(called.Wait(10000), WAIT_OBJECT_0);
    app_.timer.WaitRemoved(id);
  }
  void At(DWORD ms) {  // advance to `ms` after the mark, one ms at a time
    while (elapsed_ < ms) {
      clock_.Advance(1);
      ++elapsed_;
      Pass();
    }
  }
  void Mark() { elapsed_ = 0; }

  platform::ManualClockScope clock_;
  vesk_test::TempGameFolder game_;
  WindowApp app_;
  CSoundEx sound_;  // bound to app_ at construction
  DWORD elapsed_ = 0;
};

int LinearLevel(int from, int to, int steps, int position) {
  CLinearCounter c;
  c.Set(from, to, steps);
  c.SetPosition(position);
  return c.GetValue();
}

TEST_F(SoundExTest, FadeStepsAtTenThenEveryFifteenMilliseconds) {
  ASSERT_TRUE(sound_.SetVolumeLevel(500));
  Mark();
  sound_.FadeVolume(1000, 45);  // three steps
  for (int k = 0; k <= 3; ++k) {
    const int expected = CSoundEx::VolumeFromLevel(LinearLevel(500, 1000, 3, k));
    At(10 + 15 * k - 1);
    if (k > 0) {
      EXPECT_EQ(sound_.GetVolume(), CSoundEx::VolumeFromLevel(LinearLevel(500, 1000, 3, k - 1))) << k;
    }
    At(10 + 15 * k);
    EXPECT_EQ(sound_.GetVolume(), expected) << k;
  }
  EXPECT_EQ(sound_.GetVolume(), 0);
  // Under 15 ms: one step, the start at 10 ms and the end at 25 ms.
  Mark();
  sound_.FadeVolume(0, 10);
  At(10);
  EXPECT_EQ(sound_.GetVolume(), 0);
  At(24);
  EXPECT_EQ(sound_.GetVolume(), 0);
  At(25);
  EXPECT_EQ(sound_.GetVolume(), -10000);
}

TEST_F(SoundExTest, EndingAFadeJumpsToItsTargetAndAFadeOutStillStops) {
  struct Case {
    const char* name;
    std::function<void(CSoundEx&)> end;
    int volume;
    bool playing;
  };
  const Case cases[] = {
      {"new fade", [](CSoundEx& s) { s.FadeVolume(1000, 1000); }, -10000, false},
      {"stop", [](CSoundEx& s) { s.Stop(); }, -10000, false},
      {"play", [](CSoundEx& s) { s.Play(false, 0.0); }, -10000, true},
      {"set volume", [](CSoundEx& s) { s.SetVolume(-42); }, -42, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(sound_.SetVolumeLevel(1000));
    ASSERT_TRUE(sound_.Play(true, 0.0));
    ASSERT_TRUE(sound_.FadeOut(3000));
    Mark();
    At(40);
    EXPECT_GT(sound_.GetVolume(), -10000);
    c.end(sound_);
    EXPECT_EQ(sound_.GetVolume(), c.volume);
    EXPECT_EQ(sound_.IsPlay(), c.playing);
    sound_.Stop();
  }
  // A fade-out that runs to its end stops the sound too.
  ASSERT_TRUE(sound_.Play(true, 0.0));
  ASSERT_TRUE(sound_.FadeOut(30));
  Mark();
  At(40);
  EXPECT_FALSE(sound_.IsPlay());
  EXPECT_EQ(sound_.GetVolume(), -10000);
  // The level before a fade-in is 0 now: it stays silent.
  ASSERT_TRUE(sound_.FadeIn(0, 30, 0.0));
  Mark();
  At(60);
  EXPECT_TRUE(sound_.IsPlay());
  EXPECT_EQ(sound_.GetVolume(), -10000);
}

TEST_F(SoundExTest, PauseFreezesAFadeAndReplayContinuesIt) {
  ASSERT_TRUE(sound_.SetVolumeLevel(0));
  ASSERT_TRUE(sound_.Play(true, 0.0));
  sound_.FadeVolume(1000, 60);  // four steps
  Mark();
  At(25);
  const int frozen = sound_.GetVolume();
  ASSERT_TRUE(sound_.Pause());
  At(200);
  EXPECT_EQ(sound_.GetVolume(), frozen);
  ASSERT_TRUE(sound_.Replay());
  Mark();
  At(60);
  EXPECT_EQ(sound_.GetVolume(), 0);
}

TEST_F(SoundExTest, CountedRepeatPlaysFromZeroAfterTheFirstStart) {
  ASSERT_TRUE(sound_.PlayRepeat(3, 0.05));
  int plays = 1;
  for (int round = 0; round < 6; ++round) {
    pump_.Pump(5000);  // the current play runs out
    EXPECT_FALSE(sound_.IsPlay());
    Mark();
    At(100);
    if (sound_.IsPlay()) {
      ++plays;
      EXPECT_LT(sound_.GetCurrentPos(), 0.001);  // from 0.0
    }
  }
  EXPECT_EQ(plays, 3);

  ASSERT_TRUE(sound_.PlayRepeat(0, 0.0));
  EXPECT_TRUE(sound_.IsLoop());
  sound_.Release();
  EXPECT_FALSE(sound_.PlayRepeat(2, 0.0));
  EXPECT_FALSE(sound_.FadeIn(1, 10, 0.0));
  EXPECT_FALSE(sound_.FadeOut(10));
}

TEST_F(SoundExTest, SharedByThreadsAndTimerCallbacks) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i) {
      sound_.FadeVolume(i % 1000, 30);
      sound_.SetPanLevel(i % 200 - 100);
      sound_.IsPlay();
      sound_.GetVolumeLevel();
    }
    done = true;
  });
  ASSERT_TRUE(sound_.Play(true, 0.0));
  while (!done) {
    clock_.Advance(5);
    Pass();
    sound_.FadePan(300, 20);
    sound_.GetPanLevel();
  }
  worker.join();
  sound_.Stop();
  EXPECT_FALSE(sound_.IsPlay());
}

// Holds the object's lock from inside FadeIn (through Stop) until released.
class HoldingSoundEx : public CSoundEx {
 public:
  std::atomic<bool> hold{false};
  CEvent held, release;
  bool Stop() override {
    if (hold.exchange(false)) {
      held.Set();
      release.Wait(10000);
    }
    return CSoundEx::Stop();
  }
};

// Keeps the timer thread in its pass until the test lets it go on.
struct Turnstile : function_callback {
  CEvent* in;
  CEvent* go;
  Turnstile(CEvent* i, CEvent* g) : in(i), go(g) {}
  void Invoke() override {
    in->Set();
    go->Wait(10000);
  }
};

// A fade replaced while its step is under way on the timer thread (waiting
// for the object's lock) must be waited for by the destructor too; the
// sanitizer build sees any call on the dead object.
TEST_F(SoundExTest, DestroyedRightAfterReplacingAFadeWhoseStepIsUnderWay) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    auto* sound = new HoldingSoundEx;
    ASSERT_TRUE(sound->Load("s.wav"));
    CEvent in, go;
    // Served first in the pass; the fade's first step comes right after it.
    const DWORD turnstile = app_.timer.Add(new Turnstile(&in, &go), 10, 0, 1);
    sound->FadeVolume(500, 300);
    sound->hold = true;
    std::thread replacer([sound] { sound->FadeIn(0, 300, 0.0); });
    ASSERT_EQ(sound->held.Wait(10000), WAIT_OBJECT_0);
    clock_.Advance(10);
    CEvent woken;
    app_.timer.Add(new Probe(&woken), 0, 0, 1);  // wakes the timer for the pass
    ASSERT_EQ(in.Wait(10000), WAIT_OBJECT_0);
    go.Set();               // on to the fade's step, which waits for the lock
    sound->release.Set();   // the replacement removes that step's entry
    replacer.join();
    delete sound;
    app_.timer.WaitRemoved(turnstile);
    ASSERT_EQ(woken.Wait(10000), WAIT_OBJECT_0);
  }
}

TEST(SoundExNoApp, NeverLoads) {
  CSoundEx sound;
  EXPECT_FALSE(sound.Load("s.wav"));
  EXPECT_FALSE(sound.FadeOut(10));
}

}  // namespace
}  // namespace sound_test
