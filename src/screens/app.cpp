#include "screens/app.h"

#include "platform/win32/time.h"

namespace {
constexpr DWORD kFrameMilliseconds = 16;
}  // namespace

CApp::CApp() = default;
CApp::~CApp() = default;

void CApp::Run() {
  // Update pumps the window's messages and reports whether the application
  // thread may go on.
  while (Update()) ::Sleep(kFrameMilliseconds);
}
