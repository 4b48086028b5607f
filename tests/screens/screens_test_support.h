// A game application on a small headless window, with its own game and user
// folders, for the tests of the game's scenes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/app_manager.h"
#include "gamebase/scene_task_control.h"
#include "screens/scene_factory.h"
#include "transitions/trans3d_factory.h"
#include "platform/win32/time.h"
#include "screens/app.h"
#include "writers/bmp_writer.h"
#include "support/d3d_test_support.h"
#include "support/talk_script_file.h"
#include "support/user_folder.h"

namespace screens_test {

// The test's application: counts forced closes.
class CountingApp : public vesk_test::StubApp {
 public:
  using vesk_test::StubApp::StubApp;
  void ForceClose() override { ++force_closes; }
  int force_closes = 0;
};

class AppTest : public d3d_test::DeviceTest {
 protected:
  AppTest() {
    width_ = 640;
    height_ = 360;
  }
  void SetUp() override {
    d3d_test::DeviceTest::SetUp();
    VeskGameSDK4th::Base::CAppManager::GetInstance()->UnregisterApp(&app_);
    VeskGameSDK4th::Base::CAppManager::GetInstance()->RegisterApp(&counting_app_);
    folder_ = std::make_unique<vesk_test::UserFolder>();
  }
  void TearDown() override {
    StopScenes();
    app_object_.reset();
    folder_.reset();
    VeskGameSDK4th::Base::CAppManager::GetInstance()->UnregisterApp(&counting_app_);
    VeskGameSDK4th::Base::CAppManager::GetInstance()->RegisterApp(&app_);
    d3d_test::DeviceTest::TearDown();
  }

  // The application's scene control with the game's scene factory, as the
  // frame loop holds it.
  VeskGameSDK4th::GameBase::CSceneTaskControl& Scenes() {
    if (!scenes_) {
      factory_ = std::make_unique<CSceneFactory>(&App());
      scenes_ = std::make_unique<VeskGameSDK4th::GameBase::CSceneTaskControl>();
      scenes_->SetSceneFactory(factory_.get());
      scenes_->GetTaskControl().SetTransFactory(&trans_);
      App().m_pSceneTaskControl = scenes_.get();
    }
    return *scenes_;
  }
  void StopScenes() {
    if (app_object_) app_object_->m_pSceneTaskControl = nullptr;
    scenes_.reset();
    factory_.reset();
  }
  // Scene updates; the number made.
  int Step(int n = 1) {
    for (int i = 0; i < n; ++i) Scenes().Update();
    return n;
  }
  template <class Pred>
  int StepUntil(Pred&& done, int limit = 500) {
    int n = 0;
    while (!done() && n < limit) {
      Scenes().Update();
      ++n;
    }
    return n;
  }

  // Compiles a talk script's text form into the game folder.
  void WriteScript(const std::string& name, const std::string& source) {
    vesk_test::WriteCompiledTalkScript(*folder_, name, source);
  }

  CApp& App() {
    if (!app_object_) app_object_ = std::make_unique<CApp>();
    return *app_object_;
  }
  int& Config(int i) { return App().m_ConfigData.m_Config[static_cast<std::size_t>(i)]; }

  // A picture of columns x rows equal cells of cell_w x cell_h, opaque.
  void WritePicture(const std::string& relative, int width, int height, std::uint32_t colour = 0xFFFFFFFF) {
    folder_->WriteBytes(relative, vesk_test::MakeBmp(width, height, 32,
                                                     std::vector<std::uint32_t>(width * height, colour)));
  }

  // The pixel of the application's back buffer (X8R8G8B8) at x, y.
  std::uint32_t AppPixel(int x, int y) {
    IDirect3DSurface8* bb = App().m_DrawFrame.GetDevice()->GetBackBuffer();
    D3DLOCKED_RECT lr{};
    platform::D3DPeekSurface(bb, &lr, nullptr);
    std::uint32_t v;
    std::memcpy(&v, static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
    bb->Release();
    return v & 0xFFFFFFu;
  }
  // Draws once inside a scene begun on a frame cleared to the colour.
  template <class F>
  void DrawFrame(std::uint32_t clear, F&& draw) {
    ASSERT_TRUE(App().m_DrawFrame.BeginScene());
    App().m_DrawFrame.Clear(clear);
    draw();
    App().m_DrawFrame.EndScene();
  }

  CountingApp counting_app_{&window_};
  std::unique_ptr<vesk_test::UserFolder> folder_;
  std::unique_ptr<CApp> app_object_;
  VeskGameSDK4th::Base::Graphics::Graphics3D::CTrans3DFactory trans_;
  std::unique_ptr<CSceneFactory> factory_;
  std::unique_ptr<VeskGameSDK4th::GameBase::CSceneTaskControl> scenes_;
};

}  // namespace screens_test
