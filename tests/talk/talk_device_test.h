// The fixture the talk scene tests start from: the software device with the
// sound device on its window, the audio pumped by hand, a configuration of a
// 1280 x 720 screen, and the application's initialiser once made.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "base/app_initializer.h"
#include "gamebase/gamebase_test_support.h"
#include "platform/dsound/dsound_hooks.h"
#include "sound/direct_sound.h"
#include "talk/config_data.h"

namespace talk_test {

class TalkDeviceTest : public gamebase_test::GameBaseDeviceTest {
 protected:
  void SetUp() override {
    GameBaseDeviceTest::SetUp();
    ASSERT_TRUE(VeskGameSDK4th::Base::CDirectSoundManager::Initialize(Hwnd()));
    config_.Reset();
    config_.m_ScreenWidth = 1280;
    config_.m_ScreenHeight = 720;
  }
  // Fixtures drop what uses the initialiser first.
  void TearDown() override {
    init_.reset();
    VeskGameSDK4th::Base::CDirectSoundManager::Release(Hwnd());
    GameBaseDeviceTest::TearDown();
  }

  // The initialiser of a "game.exe" process, reading the game folder's
  // settings as they are now.
  void MakeInitializer() {
    VeskGameSDK4th::Base::CAppInitializer::SetProcessCommandLine("game.exe");
    init_ = std::make_unique<VeskGameSDK4th::Base::CAppInitializer>(nullptr, nullptr, "", 1);
  }

  platform::dsound::AudioManualPumpScope pump_;
  VeskGameSDK4th::GameLibrary::CConfigData config_;
  std::unique_ptr<VeskGameSDK4th::Base::CAppInitializer> init_;
};

}  // namespace talk_test
