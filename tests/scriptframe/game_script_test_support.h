// A scene script's task on the software device, with a pointer and a click
// the test moves, for the tests of the script's objects and natives.
#pragma once

#include <gtest/gtest.h>

#include "base/keyboard.h"
#include "base/mouse.h"
#include "base/virtual_key.h"
#include "gamebase/texture_pool.h"
#include "scriptframe/game_script.h"
#include "talk/talk_device_test.h"

namespace game_script_test {

// A pointer at the place the test gives; no button is ever down.
class PointerMouse : public VeskGameSDK4th::Base::IMouse {
 public:
  bool Update() override { return true; }
  bool IsPush(int) override { return false; }
  bool IsTrigger(int) override { return false; }
  bool IsRelease(int) override { return false; }
  bool SetPos(const POINT& p) override { return SetPos(p.x, p.y); }
  bool SetPos(int px, int py) override {
    x = px;
    y = py;
    return true;
  }
  void GetPos(POINT* p) override { *p = {x, y}; }
  void GetPos(int* px, int* py) override {
    *px = x;
    *py = y;
  }
  bool IsPushL() override { return false; }
  bool IsPushR() override { return false; }
  bool IsPushM() override { return false; }
  bool IsTriggerL() override { return false; }
  bool IsTriggerR() override { return false; }
  bool IsTriggerM() override { return false; }
  bool IsReleaseL() override { return false; }
  bool IsReleaseR() override { return false; }
  bool IsReleaseM() override { return false; }
  int GetWheel() override { return 0; }
  void SetGuardTime(DWORD) override {}
  void SetGuardFrames(DWORD) override {}
  bool IsGuard() override { return false; }
  bool IsCreated() override { return true; }
  int x = 0;
  int y = 0;
};

// The decide key, down for as long as the test holds it.
class ClickKey : public VeskGameSDK4th::Base::IKeyBase {
 public:
  bool Update() override { return true; }
  bool IsPush(int) override { return down; }
  bool IsTrigger(int) override { return down; }
  bool IsRelease(int) override { return false; }
  bool down = false;
};

class GameScriptTaskTest : public talk_test::TalkDeviceTest {
 protected:
  void SetUp() override {
    TalkDeviceTest::SetUp();
    config_.m_ScreenWidth = width_;
    config_.m_ScreenHeight = height_;
    script_.m_pTexturePool = &pool_;
    script_.m_pConfigData = &config_;
    script_.m_pMouse = &mouse_;
    virtualKey_.Add(0, &click_, 1);
    script_.m_pVirtualKey = &virtualKey_;
  }

  // One update with the pointer at (x, y), clicking or not.
  void Frame(int x, int y, bool click) {
    mouse_.x = x;
    mouse_.y = y;
    click_.down = click;
    script_.Update();
    click_.down = false;
  }

  VeskGameSDK4th::GameBase::CTexturePool pool_;
  PointerMouse mouse_;
  ClickKey click_;
  VeskGameSDK4th::Base::CVirtualKey virtualKey_;
  VeskGameSDK4th::GameFrameWithScript::CGameScript script_;
};

}  // namespace game_script_test
