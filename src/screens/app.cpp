#include "screens/app.h"

#include <memory>

#include "base/fps_timer.h"
#include "base/initializer_script.h"
#include "base/string_util.h"
#include "graphics/debug_string_layer.h"

namespace {

// Frames per second from the "FPS" setting; missing or below 1 keeps the
// pacer's default.
DWORD FramesPerSecond() {
  const int fps = VeskGameSDK4th::Base::CInitializerScript::GetInt("FPS");
  return fps >= 1 ? static_cast<DWORD>(fps) : VeskGameSDK4th::Base::CFPSTimer::kDefaultFPS;
}

}  // namespace

CApp::CApp() { m_DrawFrame.Initialize(); }
CApp::~CApp() = default;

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
  while (Update()) {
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
