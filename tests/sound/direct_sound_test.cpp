/*
 * Checks how a DirectSound device is set up, found and given back for a window, and what is left
 * when a step fails. CDirectSoundManager::Initialize registers a device under the window handle,
 * Find looks it up and Release drops it. Platform hooks force the failures and record buffer flags
 * and COM calls, while captured trace text shows which step reported. The start-up runs inside
 * Initialize, so a hook meant for it has to be set first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/win32/com.h"
#include "sound/direct_sound.h"
#include "sound/sound_test_support.h"
#include "support/trace_capture.h"

namespace sound_test {
namespace {

using DirectSoundDeviceTest = SoundDeviceTest;

TEST_F(DirectSoundDeviceTest, SecondInitializeForAWindowReportsAndKeepsTheFirst) {
  vesk_test::TraceCapture trace;
  ASSERT_TRUE(CDirectSoundManager::Initialize(kWindow));
  CDirectSound* first = CDirectSoundManager::Find(kWindow);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->GetPrimaryBuffer(), nullptr);
  // A window has one device at a time: the second call fails with a trace and must not replace the
  // object that callers already hold.
  EXPECT_FALSE(CDirectSoundManager::Initialize(kWindow));
  EXPECT_TRUE(trace.Contains("CDirectSoundManager::Initialize() hWndにDirectSoundが複数作成されようとしました"));
  EXPECT_EQ(CDirectSoundManager::Find(kWindow), first);
  EXPECT_TRUE(platform::dsound::GetOutputInfo().manual);
}

TEST_F(DirectSoundDeviceTest, AFrameRefusedAsSecondLeavesTheDeviceToTheFirst) {
  auto first = std::make_unique<VeskGameSDK4th::Base::CDirectSoundFrame>(kWindow);
  CDirectSound* device = CDirectSoundManager::Find(kWindow);
  ASSERT_NE(device, nullptr);
  { VeskGameSDK4th::Base::CDirectSoundFrame second(kWindow); }
  // The second frame was refused, so its destructor must not release the window's device. The
  // frame that made the device does that, as the reset below shows.
  EXPECT_EQ(CDirectSoundManager::Find(kWindow), device);
  first.reset();
  EXPECT_EQ(CDirectSoundManager::Find(kWindow), nullptr);
}

TEST_F(DirectSoundDeviceTest, RefusedPriorityLevelLeavesAWorkingDeviceWithoutPrimaryBuffer) {
  vesk_test::TraceCapture trace;
  // Has to be in force before Device() starts the device up. Without the priority level the
  // start-up goes on with no primary buffer, and secondary buffers still play.
  platform::dsound::RefusePriorityLevel(true);
  CDirectSound* device = Device();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->GetPrimaryBuffer(), nullptr);
  EXPECT_TRUE(trace.Contains("CDirectSound::_Initialize() SetCooperativeLevel(DSSCL_PRIORITY)に失敗しました"));
  auto buffer = MakeBuffer16(2, 44100, vesk_test::Pattern16(2, 256));
  ASSERT_EQ(buffer->Play(false), 1);
  auto out = pump_.Pump(256);
  EXPECT_EQ(out[2], vesk_test::Pattern16Sample(1, 0));
}

// Each failing step of the start-up and what it leaves.
TEST_F(DirectSoundDeviceTest, EachFailingStepReportsItself) {
  struct Case {
    const char* hook;
    int times;
    bool works;         // a device stays registered
    bool primary;       // with a primary buffer
    const char* report;
  };
  // SetCooperativeLevel is asked for the priority level first and for the normal level after a
  // refusal, so one failure costs the primary buffer and two cost the device. A primary buffer
  // whose SetFormat fails is dropped, while one whose Play fails is kept.
  const Case cases[] = {
      {"CoCreateInstance", 1, false, false, "CDirectSound::_Initialize() CoCreateInstanceに失敗しました"},
      {"Initialize", 1, false, false, "CDirectSound::_Initialize() Initializeに失敗しました"},
      {"CreatePrimaryBuffer", 1, true, false, "CDirectSound::_Initialize() PrimaryBuffer作成に失敗しました"},
      {"SetFormat", 1, true, false, "CDirectSound::_Initialize() PrimaryBuffer作成に失敗しました"},
      {"Play", 1, true, true, "CDirectSound::_CreatePrimaryBuffer() プライマリバッファ再生失敗"},
      {"SetCooperativeLevel", 1, true, false, "SetCooperativeLevel(DSSCL_PRIORITY)に失敗しました"},
      {"SetCooperativeLevel", 2, false, false, "CDirectSound::_Initialize() SetCooperativeLevel(DSSCL_NORMAL)に失敗しました"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hook) + " x" + std::to_string(c.times));
    vesk_test::TraceCapture trace;
    // The counters run on from case to case, so only the differences over this one are compared.
    const platform::ComCalls before = platform::ComCallsOnThisThread();
    platform::dsound::FailNextCalls(c.hook, c.times);
    EXPECT_EQ(CDirectSoundManager::Initialize(kWindow), c.works);
    EXPECT_TRUE(trace.Contains(c.report));
    // The constructor's own report must appear exactly when no device remains, not when the
    // start-up goes on without a primary buffer.
    EXPECT_EQ(trace.Contains("CDirectSound::CDirectSound() DirectSound作成に失敗しました"), !c.works);
    CDirectSound* device = CDirectSoundManager::Find(kWindow);
    EXPECT_EQ(device != nullptr, c.works);
    if (device) {
      EXPECT_EQ(device->GetPrimaryBuffer() != nullptr, c.primary);
    }
    CDirectSoundManager::Release(kWindow);
    platform::dsound::ResetHooks();
    // Every initialisation of COM is given back exactly once.
    const platform::ComCalls after = platform::ComCallsOnThisThread();
    EXPECT_EQ(after.initialize - before.initialize, after.uninitialize - before.uninitialize);
    EXPECT_FALSE(platform::dsound::GetOutputInfo().open);
  }
}

TEST_F(DirectSoundDeviceTest, FailedComInitialisationCreatesNoDevice) {
  platform::SetCoInitializeResultOnThisThread(E_FAIL);
  EXPECT_FALSE(CDirectSoundManager::Initialize(kWindow));
  // Put back before anything else uses COM on this thread; the check above is an EXPECT, so its
  // failure cannot skip this line.
  platform::SetCoInitializeResultOnThisThread(S_OK);
  EXPECT_EQ(CDirectSoundManager::Find(kWindow), nullptr);
}

TEST_F(DirectSoundDeviceTest, BufferFlagsFollowTheConfiguration) {
  struct Case {
    bool pan, frequency, focus, hardware, notify;
    DWORD flags;
  };
  // These two flags are in every row. DSBCAPS_LOCSOFTWARE is the one flag that stands for a
  // setting being off: it is set only without hardware mixing, so the last two rows lack it.
  const DWORD base = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME;
  const Case cases[] = {
      {true, false, true, false, false, base | DSBCAPS_CTRLPAN | DSBCAPS_GLOBALFOCUS | DSBCAPS_LOCSOFTWARE},
      {false, false, false, false, false, base | DSBCAPS_LOCSOFTWARE},
      {false, true, false, true, false, base | DSBCAPS_CTRLFREQUENCY},
      {true, true, true, true, true,
       base | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLPOSITIONNOTIFY},
  };
  const WAVEFORMATEX format = Pcm(2, 44100, 16);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << std::hex << c.flags);
    platform::dsound::DSoundCapsProfile profile;
    profile.hardware_mixing = c.hardware;
    // Has to come before Initialize, which reads the caps and sets m_HardwareMixing. The other
    // settings are taken up by Create and can be set after it.
    platform::dsound::InstallCapsProfile(profile);
    ASSERT_TRUE(CDirectSoundManager::Initialize(kWindow));
    // The hardware flag comes from the device's caps.
    EXPECT_EQ(CDirectSoundConfig::GetInstance()->m_HardwareMixing, c.hardware);
    CDirectSoundConfig::GetInstance()->m_PanControl = c.pan;
    CDirectSoundConfig::GetInstance()->m_FrequencyControl = c.frequency;
    CDirectSoundConfig::GetInstance()->m_GlobalFocus = c.focus;
    platform::dsound::ClearCreatedBufferFlags();
    CDirectSoundBuffer buffer(CDirectSoundManager::Find(kWindow));
    ASSERT_TRUE(buffer.Create(&format, 4096, c.notify));
    ASSERT_EQ(platform::dsound::CreatedBufferFlags().size(), 1u);
    EXPECT_EQ(platform::dsound::CreatedBufferFlags()[0], c.flags);
    // No position events here: the buffer goes without.
    EXPECT_EQ(buffer.GetNotify(), nullptr);
    buffer.Release();
    CDirectSoundManager::Release(kWindow);
  }
}

TEST_F(DirectSoundDeviceTest, ANewBufferIsSilentAndAFailedLockFailsTheCreation) {
  CDirectSoundBuffer buffer(Device());
  const WAVEFORMATEX format = Pcm(2, 44100, 16);
  ASSERT_TRUE(buffer.Create(&format, 4096, false));
  ASSERT_EQ(buffer.Play(true), 1);
  // 4096 bytes are 1024 stereo frames, so 3000 looped frames read the whole buffer more than
  // twice. No samples were written after Create.
  for (std::int16_t s : pump_.Pump(3000)) ASSERT_EQ(s, 0);

  platform::dsound::FailNextCalls("Lock");
  // Create runs on an object that already holds a playing buffer. Its failure leaves the object
  // empty, and Play answers 0 as for one never created.
  EXPECT_FALSE(buffer.Create(&format, 4096, false));
  EXPECT_EQ(buffer.Play(false), 0);
  // Formats the device cannot hold are refused.
  WAVEFORMATEX bad = format;
  bad.nChannels = 6;
  EXPECT_FALSE(buffer.Create(&bad, 4096, false));
  EXPECT_FALSE(buffer.Create(nullptr, 4096, false));
  // 4095 bytes are not a whole number of 4-byte frames.
  EXPECT_FALSE(buffer.Create(&format, 4095, false));
}

TEST_F(DirectSoundDeviceTest, ReleaseOfTheLastDeviceClosesTheMixer) {
  // The value only has to differ from kWindow, so that two devices are registered at once and the
  // first Release is not the last.
  const HWND other = reinterpret_cast<HWND>(0x5002);
  ASSERT_TRUE(CDirectSoundManager::Initialize(kWindow));
  ASSERT_TRUE(CDirectSoundManager::Initialize(other));
  CDirectSoundManager::Release(kWindow);
  EXPECT_TRUE(platform::dsound::GetOutputInfo().open);
  CDirectSoundManager::Release(other);
  EXPECT_FALSE(platform::dsound::GetOutputInfo().open);
}

}  // namespace
}  // namespace sound_test
