// A window's sound device under the manual pump, with the device hooks and the
// buffer options reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/dsound/dsound_hooks.h"
#include "sound/direct_sound.h"
#include "support/wave_format.h"
#include "writers/audio_writer.h"

namespace sound_test {

using VeskGameSDK4th::Base::CDirectSound;
using VeskGameSDK4th::Base::CDirectSoundBuffer;
using VeskGameSDK4th::Base::CDirectSoundConfig;
using VeskGameSDK4th::Base::CDirectSoundManager;

using vesk_test::Pcm;

class SoundDeviceTest : public ::testing::Test {
 protected:
  // A made-up handle that no window here owns; it serves as the key under which Initialize, Find
  // and Release meet on one device.
  static inline const HWND kWindow = reinterpret_cast<HWND>(0x5001);

  // An override must call this before Device(), so that the device is created with the hooks
  // already reset.
  void SetUp() override {
    platform::dsound::ResetHooks();
    platform::dsound::ClearCreatedBufferFlags();
    saved_ = *CDirectSoundConfig::GetInstance();
  }
  void TearDown() override {
    CDirectSoundManager::Release(kWindow);
    platform::dsound::ResetHooks();
    *CDirectSoundConfig::GetInstance() = saved_;
  }

  // Creates the device on the first call and returns the same one afterwards. A failed Initialize
  // is only recorded, since a fatal assertion cannot be used in a function that returns a value.
  CDirectSound* Device() {
    if (!CDirectSoundManager::Find(kWindow)) {
      EXPECT_TRUE(CDirectSoundManager::Initialize(kWindow));
    }
    return CDirectSoundManager::Find(kWindow);
  }

  // A buffer holding the samples (16-bit) or bytes, written through a lock.
  std::unique_ptr<CDirectSoundBuffer> MakeBuffer(const WAVEFORMATEX& format, const std::vector<std::uint8_t>& bytes) {
    auto buffer = std::make_unique<CDirectSoundBuffer>(Device());
    EXPECT_TRUE(buffer->Create(&format, static_cast<DWORD>(bytes.size()), false));
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD b1 = 0, b2 = 0;
    // Locking from offset 0 for the whole size does not wrap, so the first region takes all the
    // bytes.
    EXPECT_EQ(buffer->Lock(0, static_cast<DWORD>(bytes.size()), &p1, &b1, &p2, &b2), 1);
    if (p1) std::memcpy(p1, bytes.data(), b1);
    EXPECT_TRUE(buffer->Unlock(p1, b1, p2, b2));
    return buffer;
  }
  // Takes samples, not frames: 4410 stereo frames are 8820 values and give a 17640-byte buffer.
  std::unique_ptr<CDirectSoundBuffer> MakeBuffer16(int channels, int rate, const std::vector<std::int16_t>& samples) {
    return MakeBuffer(Pcm(channels, rate, 16), vesk_test::SampleBytes(samples));
  }

  // As a base member it outlives TearDown and the members of derived fixtures.
  platform::dsound::AudioManualPumpScope pump_;
  CDirectSoundConfig::_InnerConfig saved_;
};

}  // namespace sound_test
