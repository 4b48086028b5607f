/*
 * Drives the DirectSound layer through its COM interfaces, from class creation to a sound that
 * plays to its end. The fixture initialises COM before each test body and clears the mix hook
 * afterwards. A new device refuses work until Initialize succeeds; from there a test creates
 * buffers, checks their result codes and releases them before the device. Two tests use a manual
 * pump scope, while the last leaves the output to SDL's driver and gets its signal from the mix
 * hook.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "platform/dsound/dsound.h"
#include "platform/dsound/dsound_hooks.h"
#include "platform/win32/com.h"
#include "support/wave_format.h"

namespace {

using vesk_test::Pcm;

// The failure check here is not fatal, so on failure the caller gets a null pointer and must test
// it before use. The caller owns the reference and still has to call Initialize.
IDirectSound* NewDevice() {
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound, &object), S_OK);
  return static_cast<IDirectSound*>(object);
}

class DirectSoundPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  // Also runs when a fatal assertion has ended the test body early, so a mix hook set by one test
  // does not stay in place for the next.
  void TearDown() override {
    platform::dsound::SetMixBlockHook(nullptr);
    platform::dsound::ResetHooks();
    CoUninitialize();
  }
};

TEST_F(DirectSoundPlatformTest, OnlyTheSoundDeviceClassIsCreated) {
  // A non-null start value shows that the failing call itself writes null to the output pointer.
  void* object = reinterpret_cast<void*>(1);
  const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(CoCreateInstance(other, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound, &object), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, other, &object), E_NOINTERFACE);
  // A thread without COM gets nothing.
  std::thread([] {
    // COM is initialised per thread: the CoInitialize in SetUp covers the thread that runs the
    // test, not this new one.
    void* o = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound, &o),
              CO_E_NOTINITIALIZED);
  }).join();
}

TEST_F(DirectSoundPlatformTest, DeviceCallsAnswerByState) {
  IDirectSound* sound = NewDevice();
  ASSERT_NE(sound, nullptr);
  DSCAPS caps{};
  caps.dwSize = sizeof(caps);
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* buffer = nullptr;
  EXPECT_EQ(sound->GetCaps(&caps), DSERR_UNINITIALIZED);
  EXPECT_EQ(sound->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DSERR_UNINITIALIZED);
  EXPECT_EQ(sound->CreateSoundBuffer(&desc, &buffer, nullptr), DSERR_UNINITIALIZED);
  {
    platform::dsound::AudioManualPumpScope pump;
    ASSERT_EQ(sound->Initialize(nullptr), DS_OK);
    EXPECT_EQ(sound->Initialize(nullptr), DSERR_ALREADYINITIALIZED);
  }
  ASSERT_EQ(sound->GetCaps(&caps), DS_OK);
  EXPECT_EQ(caps.dwFlags & DSCAPS_SECONDARY16BIT, 0u);  // the default profile: software
  // 9 is outside the DSSCL levels, which run from 1 to 4. The refused call leaves no priority
  // behind, as the SetFormat below still shows.
  EXPECT_EQ(sound->SetCooperativeLevel(nullptr, 9), DSERR_INVALIDPARAM);
  // The primary buffer records a format only at priority level.
  ASSERT_EQ(sound->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
  // The same format is tried twice, with only the cooperative level changed in between, so the two
  // different results can come from nothing else.
  const WAVEFORMATEX stereo = Pcm(2, 22050, 8);
  EXPECT_EQ(buffer->SetFormat(&stereo), DSERR_PRIOLEVELNEEDED);
  ASSERT_EQ(sound->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
  EXPECT_EQ(buffer->SetFormat(&stereo), DS_OK);
  EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_INVALIDPARAM);  // primary buffers play looped
  EXPECT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  void* p1 = nullptr;
  DWORD b1 = 0;
  // Priority level is enough to set the primary format, but not to lock the primary buffer's
  // memory.
  EXPECT_EQ(buffer->Lock(0, 4, &p1, &b1, nullptr, nullptr, 0), DSERR_INVALIDCALL);
  buffer->Release();
  sound->Release();
  // The output closes once the last references are released, so a device leaked by a test would
  // show up here.
  EXPECT_FALSE(platform::dsound::GetOutputInfo().open);
}

TEST_F(DirectSoundPlatformTest, BuffersRefuseWhatTheyCannotHold) {
  platform::dsound::AudioManualPumpScope pump;
  IDirectSound* sound = NewDevice();
  ASSERT_EQ(sound->Initialize(nullptr), DS_OK);
  struct Case {
    const char* what;
    WAVEFORMATEX format;
    DWORD bytes;
    HRESULT result;
  };
  // Takes the format by value, so each row changes one field of its own copy and the shared good
  // format stays intact.
  auto with = [](WAVEFORMATEX f, auto change) {
    change(f);
    return f;
  };
  const WAVEFORMATEX good = Pcm(2, 44100, 16);
  // The rows sit on both sides of each limit: 100 and 200000 Hz pass, 99 and 200001 fail. Sizes
  // must be whole frames: 16-bit stereo has 4-byte frames, so 4096 fits but 4098 leaves 2 bytes
  // over. An 8-bit mono frame is 1 byte, so 7 is whole; 3 is whole too, but below the minimum of
  // 4. The refused three-channel and 24-bit rows use 6 bytes, exactly one frame, so that their
  // size is not at issue.
  const Case cases[] = {
      {"16-bit stereo", good, 4096, DS_OK},
      {"8-bit mono 100 Hz", Pcm(1, 100, 8), 7, DS_OK},
      {"200000 Hz", Pcm(1, 200000, 16), 4, DS_OK},
      {"99 Hz", Pcm(1, 99, 16), 4, DSERR_BADFORMAT},
      {"200001 Hz", Pcm(1, 200001, 16), 4, DSERR_BADFORMAT},
      {"three channels", Pcm(3, 44100, 16), 6, DSERR_BADFORMAT},
      {"24 bits", Pcm(2, 44100, 24), 6, DSERR_BADFORMAT},
      {"not PCM", with(good, [](WAVEFORMATEX& f) { f.wFormatTag = 2; }), 4096, DSERR_BADFORMAT},
      {"block align", with(good, [](WAVEFORMATEX& f) { f.nBlockAlign = 2; }), 4096, DSERR_BADFORMAT},
      {"byte rate", with(good, [](WAVEFORMATEX& f) { f.nAvgBytesPerSec = 1; }), 4096, DSERR_BADFORMAT},
      {"partial frame", good, 4098, DSERR_INVALIDPARAM},
      {"too small", Pcm(1, 44100, 8), 3, DSERR_INVALIDPARAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WAVEFORMATEX format = c.format;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = c.bytes;
    desc.lpwfxFormat = &format;
    // Starts non-null so that a refused creation must be seen to set it to null.
    IDirectSoundBuffer* buffer = reinterpret_cast<IDirectSoundBuffer*>(1);
    EXPECT_EQ(sound->CreateSoundBuffer(&desc, &buffer, nullptr), c.result);
    if (c.result == DS_OK) {
      ASSERT_NE(buffer, nullptr);
      // Controls not asked for are not there.
      EXPECT_EQ(buffer->SetPan(0), DSERR_CONTROLUNAVAIL);
      EXPECT_EQ(buffer->SetFrequency(0), DSERR_CONTROLUNAVAIL);
      EXPECT_EQ(buffer->SetFormat(&format), DSERR_INVALIDCALL);
      WAVEFORMATEX back{};
      DWORD written = 0;
      EXPECT_EQ(buffer->GetFormat(&back, sizeof(back), &written), DS_OK);
      EXPECT_EQ(written, sizeof(WAVEFORMATEX));
      EXPECT_EQ(back.nSamplesPerSec, format.nSamplesPerSec);
      buffer->Release();
    } else {
      EXPECT_EQ(buffer, nullptr);
    }
  }
  sound->Release();
}

// SDL's dummy driver calls back at the real rate: a short one-shot buffer
// ends, driven by the callback, and the test waits for that event.
TEST_F(DirectSoundPlatformTest, DummyDriverPlaysAOneShotBufferToItsEnd) {
  IDirectSound* sound = NewDevice();
  ASSERT_EQ(sound->Initialize(nullptr), DS_OK);
  // No manual pump scope exists in this test, so the output must report that it is not manual.
  const platform::dsound::OutputInfo info = platform::dsound::GetOutputInfo();
  EXPECT_TRUE(info.open);
  EXPECT_FALSE(info.manual);
  EXPECT_EQ(info.driver, "dummy");
  EXPECT_EQ(info.frequency, 44100);
  EXPECT_EQ(info.channels, 2);
  EXPECT_GT(info.block_frames, 0);
  EXPECT_LE(info.block_frames, 1024);

  WAVEFORMATEX format = Pcm(2, 44100, 16);
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;
  // 2048 frames of 4 bytes are 8192 bytes, about 46 ms at 44100 Hz. With blocks of at most 1024
  // frames the sound spans at least two callbacks.
  desc.dwBufferBytes = 2048 * 4;
  desc.lpwfxFormat = &format;
  IDirectSoundBuffer* buffer = nullptr;
  ASSERT_EQ(sound->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);

  std::promise<void> ended;
  // The hook runs for later blocks too, and a second set_value on the same promise would throw.
  std::once_flag once;
  platform::dsound::SetMixBlockHook([&](const platform::dsound::MixBlockInfo&) {
    DWORD status = 0;
    if (buffer->GetStatus(&status) == DS_OK && status == 0) std::call_once(once, [&] { ended.set_value(); });
  });
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  auto done = ended.get_future();
  // The 20 seconds are only an upper limit for a slow machine; the wait returns as soon as the
  // hook signals.
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // The hook refers to the buffer and to locals of this test, so it is removed before the buffer
  // is released.
  platform::dsound::SetMixBlockHook(nullptr);
  // Both start at 1, so a play position of 0 proves that the call wrote it and that a finished
  // buffer is back at its start.
  DWORD play = 1, write = 1;
  ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
  EXPECT_EQ(play, 0u);
  buffer->Release();
  sound->Release();
  EXPECT_FALSE(platform::dsound::GetOutputInfo().open);
}

}  // namespace
