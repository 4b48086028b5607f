#include "screens/app.h"

#include <memory>

#include "base/app_base.h"
#include "base/fps_timer.h"
#include "base/initializer_script.h"
#include "base/string_util.h"
#include "base/window.h"
#include "gamebase/scene_task_control.h"
#include "graphics/debug_string_layer.h"
#include "sound/wave_sound.h"

namespace {

// Frames per second from the "FPS" setting; missing or below 1 keeps the
// pacer's default.
DWORD FramesPerSecond() {
  const int fps = VeskGameSDK4th::Base::CInitializerScript::GetInt("FPS");
  return fps >= 1 ? static_cast<DWORD>(fps) : VeskGameSDK4th::Base::CFPSTimer::kDefaultFPS;
}

}  // namespace

CApp::CApp() {
  m_DrawFrame.Initialize();
  m_Keyboard.Create();
  m_Mouse.Create();
  m_ConfigData.Load();
  m_ConfigData.UpdateScreenSize();
  m_VirtualKey.Add(0, &m_Mouse, 1);
  m_VirtualKey.Add(1, &m_Mouse, 2);
  CreateTalkManager();
}

CApp::~CApp() {
  m_pTalkManager.reset();
  m_pPlayViewTalkManager.reset();
}

void CApp::RequestJumpScene(int sceneKind, int transitionType, int frames) {
  if (!m_pSceneTaskControl) return;
  m_pSceneTaskControl->RequestJumpScene(sceneKind);
  m_pSceneTaskControl->RequestTransition(transitionType, frames);
}

void CApp::RequestCallScene(int sceneKind, int frames) {
  if (!m_pSceneTaskControl) return;
  m_pSceneTaskControl->RequestCallFastScene(sceneKind);
  m_pSceneTaskControl->RequestTransition(1, frames);
}

void CApp::RequestReturnScene() {
  if (!m_pSceneTaskControl) return;
  m_pSceneTaskControl->RequestReturnScene();
  m_pSceneTaskControl->RequestTransition(1, 30);
}

bool CApp::IsSceneChanging() { return m_pSceneTaskControl && m_pSceneTaskControl->IsInTransition(); }

void CApp::_PlaySystemSound(int index) {
  CSoundEx& sound = m_SystemSound[index];
  sound.SetVolumeLevel(m_ConfigData.m_Config[9] * 500 / 100);
  sound.Play(false, 0.0);
}

void CApp::CreateTalkManager() {
  m_pTalkManager.reset();
  m_pTalkManager = std::make_unique<CTalkManager>(&m_ConfigData, &m_TexturePool, &m_VirtualKey, &m_Mouse, false);
}

void CApp::CreatePlayViewTalkManager() {
  m_pPlayViewTalkManager.reset();
  m_pPlayViewTalkManager = std::make_unique<CTalkManager>(&m_ConfigData, &m_TexturePool, &m_VirtualKey, &m_Mouse, true);
}

void CApp::Run() {
  // Update pumps the window's messages and reports whether the application
  // thread may go on.
  // The on-screen figures while "DebugMode" is set; gone before the device.
  std::unique_ptr<VeskGameSDK4th::Base::Auxiliary::CDebugStringLayer3D> overlay;
  if (VeskGameSDK4th::Base::StringToInt(VeskGameSDK4th::Base::CInitializerScript::GetString("DebugMode")) != 0)
    overlay = std::make_unique<VeskGameSDK4th::Base::Auxiliary::CDebugStringLayer3D>();
  // The pacer sleeps out the rest of each frame, so a still screen rests.
  VeskGameSDK4th::Base::CFPSTimer pacer;
  pacer.SetFPS(FramesPerSecond());
  pacer.Reset();
  VeskGameSDK4th::Base::IWindow* window = GetApp() ? GetApp()->GetWindow() : nullptr;
  while (Update()) {
    // Every wave sound falls silent while the window is inactive or minimised.
    if (window && (!window->IsActive() || window->IsIconic())) {
      VeskGameSDK4th::Base::CWaveSound::MuteAll();
    } else {
      VeskGameSDK4th::Base::CWaveSound::UnmuteAll();
    }
    if (overlay) overlay->GetTimer().Start();
    if (m_DrawFrame.IsDeviceLost()) {
      m_DrawFrame.RestoreDevice();
    } else if (m_DrawFrame.BeginScene()) {
      m_DrawFrame.Clear(0xFF000000);
      if (overlay) overlay->Update();
      m_DrawFrame.EndScene();
      m_DrawFrame.Present();
      if (overlay) overlay->EndFrame();
    }
    pacer.Wait();
  }
}
