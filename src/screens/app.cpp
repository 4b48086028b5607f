#include "screens/app.h"

#include "platform/win32/time.h"

namespace {
constexpr DWORD kFrameMilliseconds = 16;
}  // namespace

CApp::CApp() { m_DrawFrame.Initialize(); }
CApp::~CApp() = default;

void CApp::Run() {
  // Update pumps the window's messages and reports whether the application
  // thread may go on.
  while (Update()) {
    if (m_DrawFrame.IsDeviceLost()) {
      m_DrawFrame.RestoreDevice();
    } else if (m_DrawFrame.BeginScene()) {
      m_DrawFrame.Clear(0xFF000000);
      m_DrawFrame.EndScene();
      m_DrawFrame.Present();
    }
    ::Sleep(kFrameMilliseconds);
  }
}
