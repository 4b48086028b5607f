// A script frame on the software device, with its own game and user
// folders, input devices, an application whose window's display mode the
// test sets, and the audio pumped by hand.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/keyboard.h"
#include "base/mouse.h"
#include "base/virtual_key.h"
#include "gamebase/scene_task_control.h"
#include "scriptframe/game_frame_with_script.h"
#include "support/talk_script_file.h"
#include "support/test_keys.h"
#include "talk/talk_device_test.h"
#include "talk/talk_manager.h"

namespace scriptframe_test {

// A window whose display mode the test sets; 24 bits is refused and leaves
// it windowed, as a real switch that fails does.
class ModeWindow : public VeskGameSDK4th::Base::CGameWindow {
 public:
  int GetScreenMode() override { return mode; }
  bool ChangeScreenMode(int depth) override {
    ++changes;
    mode = depth == 24 ? 0 : depth;
    return depth != 24;
  }
  int mode = 0;
  int changes = 0;
};

class ModeApp : public vesk_test::StubApp {
 public:
  explicit ModeApp(VeskGameSDK4th::Base::IWindow* window) : vesk_test::StubApp(window) {}
  void ForceClose() override { ++forceCloses; }
  int forceCloses = 0;
};

using vesk_test::TestKeys;

// A pointer the test places; away from every button until it does.
class TestMouse : public VeskGameSDK4th::Base::CMouse {
 public:
  void GetPos(POINT* p) override { *p = {x, y}; }
  void GetPos(int* px, int* py) override {
    *px = x;
    *py = y;
  }
  int x = -500, y = -500;
};

class FrameTest : public talk_test::TalkDeviceTest {
 protected:
  using CGameFrameWithScript = VeskGameSDK4th::GameFrameWithScript::CGameFrameWithScript;

  // Room for the default small image.
  FrameTest() {
    width_ = 320;
    height_ = 240;
  }
  void SetUp() override {
    TalkDeviceTest::SetUp();
    if (const char* old = getenv("XDG_DATA_HOME")) oldHome_ = old;
    setenv("XDG_DATA_HOME", (folder_.Path() + "/home").c_str(), 1);
  }
  void TearDown() override {
    frame_.reset();
    if (oldHome_) {
      setenv("XDG_DATA_HOME", oldHome_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    TalkDeviceTest::TearDown();
  }

  // Writes the settings file (the user folder's name added) and builds the
  // frame as an owner does, its first script scene queued.
  void MakeFrame(const std::string& settings = "") {
    folder_.Write("cfg/init.ini", "UserDataDirectory\tFrameTest\n" + settings);
    MakeInitializer();
    frame_ = std::make_unique<CGameFrameWithScript>();
    CGameFrameWithScript& f = *frame_;
    f.m_pApp = &app_;
    f.m_ConfigData.m_ScreenWidth = width_;
    f.m_ConfigData.m_ScreenHeight = height_;
    f.m_pDrawFrame = DrawFrame();
    f.SetMouse(&mouse_);
    f.SetVirtualKey(&virtualKey_);
  }
  VeskGameSDK4th::Base::Graphics::CDirect3DDrawFrame* DrawFrame() { return d3d_test::DeviceTest::frame_.get(); }
  CGameFrameWithScript& F() { return *frame_; }
  VeskGameSDK4th::GameBase::CSceneTaskControl& Control() { return *frame_->GetSceneTaskControl(); }

  void Updates(int n) {
    for (int i = 0; i < n; ++i) F().Update();
  }
  // The kinds of the game data's scene history, bottom first.
  std::vector<int> History() {
    std::vector<int> kinds;
    for (const auto& s : F().m_GameData.m_SceneStack) kinds.push_back(s.kind);
    return kinds;
  }
  // The kinds of the control's stack, top first.
  std::vector<int> ControlStack() {
    std::vector<int> kinds;
    for (const auto& e : Control().GetSceneStack()) kinds.push_back(e.sceneKind);
    return kinds;
  }
  void WriteScript(const std::string& name, const std::string& source) {
    vesk_test::WriteCompiledTalkScript(folder_, name, source);
  }

  ModeWindow modeWindow_;
  ModeApp app_{&modeWindow_};
  VeskGameSDK4th::Base::CMouse mouse_;
  VeskGameSDK4th::Base::CVirtualKey virtualKey_;
  std::unique_ptr<CGameFrameWithScript> frame_;
  std::optional<std::string> oldHome_;
};

// A frame whose menu screens the test drives with its own pointer (a
// TestMouse or one derived from it) and keys: virtual key 0 (decide) is
// key 1, virtual key 1 (cancel) is key 2.
template <class Pointer = TestMouse>
class MenuScreenTest : public FrameTest {
 protected:
  void AttachInput() {
    F().SetMouse(&pointer_);
    virtualKey_.Add(0, &keys_, 1);
    virtualKey_.Add(1, &keys_, 2);
  }
  // The first task of the frame's control that is a T.
  template <class T>
  T* FindTask() {
    auto& tasks = Control().GetTaskControl();
    for (int i = 0; i < tasks.GetTaskCount(); ++i)
      if (auto* task = dynamic_cast<T*>(tasks.GetTask(tasks.GetTaskIdAt(i)))) return task;
    return nullptr;
  }
  // One update with the pointer at (x, y): decide pressed this update
  // (`click`) or held from before (`held`), cancel pressed.
  void Press(int x, int y, bool click, bool held, bool cancel) {
    pointer_.x = x;
    pointer_.y = y;
    keys_.trigger[1] = click;
    keys_.push[1] = click || held;
    keys_.trigger[2] = cancel;
    F().Update();
    keys_.trigger.fill(false);
    keys_.push.fill(false);
  }
  void Step(int x, int y, bool click = false, bool cancel = false) { Press(x, y, click, false, cancel); }
  void ClickAt(int x, int y) {
    Step(x, y);
    Step(x, y, true);
  }
  // The screen as a game opens it: called from a scene (an idle script scene
  // when the frame has none yet), so that its return has one to go back to.
  void CallScreen(int kind) {
    if (!Control().HasCurrentScene()) {
      folder_.Write("idle.nut", "function scene() { while (true) Suspend(); }\n");
      F().JumpScriptScene("idle.nut", "scene", 0, 0);
      Updates(1);
    }
    F().CallScene(kind, 0, 0);
    Updates(2);
  }
  int& Config(int slot) { return F().m_ConfigData.m_Config[static_cast<std::size_t>(slot)]; }
  // The screen has asked to go back with transition 1 over 20 frames.
  void ExpectReturnOverTwentyFrames() {
    using VeskGameSDK4th::GameBase::SceneRequest;
    const auto& queue = Control().GetRequestQueue();
    ASSERT_GE(queue.size(), 2u);
    EXPECT_EQ(queue[0].kind, SceneRequest::kReturn);
    EXPECT_EQ(queue[1].kind, SceneRequest::kBeginTransition);
    EXPECT_EQ(queue[1].transitionType, 1);
    EXPECT_EQ(queue[1].frames, 20);
  }

  TestKeys keys_;
  Pointer pointer_;
};

}  // namespace scriptframe_test
