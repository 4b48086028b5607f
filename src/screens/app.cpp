#include "screens/app.h"

#include <memory>

#include "base/initializer_script.h"
#include "base/string_util.h"
#include "graphics/debug_string_layer.h"
#include "platform/win32/time.h"

namespace {
constexpr DWORD kFrameMilliseconds = 16;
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
    ::Sleep(kFrameMilliseconds);
  }
}
