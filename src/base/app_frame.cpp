/*
 * Forwards frame calls to an application and its window, found through CAppManager. Start looks
 * both up again and enters Run, which repeats Update every 20 ms or so until the application
 * answers false. Without an application or window, the calls do nothing or answer false or 0.
 */
#include "base/app_frame.h"

#include "base/app_base.h"
#include "base/app_manager.h"
#include "base/window.h"
#include "platform/win32/time.h"

namespace VeskGameSDK4th::Base {
namespace {
AppFrameSoundHooks g_SoundHooks;
}  // namespace

// Copies the hooks. Only the frame constructor calls create, so frames built earlier do not gain
// sound.
void SetAppFrameSoundHooks(const AppFrameSoundHooks& hooks) { g_SoundHooks = hooks; }

CAppFrame::CAppFrame() {
  if (g_SoundHooks.create) m_pDirectSoundFrame = g_SoundHooks.create(CAppManager::GetHWnd());
  CAppManager::GetInstance()->RegisterFrame(this);
  m_pApp = CAppManager::GetCurrentApp();
  m_hWnd = CAppManager::GetHWnd();
  // Display modes are asked once here; without a window the three flags stay false.
  if (m_pApp && m_pApp->GetWindow()) {
    IWindow* window = m_pApp->GetWindow();
    m_CanUse16 = window->IsDisplayModeSupported(16);
    m_CanUse24 = window->IsDisplayModeSupported(24);
    m_CanUse32 = window->IsDisplayModeSupported(32);
  }
}

CAppFrame::~CAppFrame() {
  // The frame leaves the registry before its sound link is destroyed.
  CAppManager::GetInstance()->UnregisterFrame(this);
  if (m_pDirectSoundFrame && g_SoundHooks.destroy) g_SoundHooks.destroy(m_pDirectSoundFrame);
  m_pDirectSoundFrame = nullptr;
}

void CAppFrame::Run() {
  while (Update()) ::Sleep(20);
}

void CAppFrame::Start() {
  m_pApp = CAppManager::GetCurrentApp();
  m_hWnd = CAppManager::GetHWnd();
  Run();
}

void CAppFrame::Close() {
  if (m_pApp) m_pApp->Close();
}

void CAppFrame::ForceClose() {
  if (m_pApp) m_pApp->ForceClose();
}

// With no application this is false, so Run returns at once.
bool CAppFrame::Update() { return m_pApp && m_pApp->Update(); }

void CAppFrame::RequestStop() {
  if (m_pApp) m_pApp->RequestStop();
}

bool CAppFrame::ChangeScreenMode(int depth) {
  if (!m_pApp || !m_pApp->GetWindow()) return false;
  return m_pApp->GetWindow()->ChangeScreenMode(depth);
}

bool CAppFrame::CanUseBitDepth(int depth) {
  switch (depth) {
    // Depth 0 is accepted without asking the window, while an unlisted depth such as 8 is refused.
    case 0: return true;
    case 16: return m_CanUse16;
    case 24: return m_CanUse24;
    case 32: return m_CanUse32;
    default: return false;
  }
}

bool CAppFrame::IsFullScreen() { return m_pApp && m_pApp->GetWindow() && m_pApp->GetWindow()->IsFullScreen(); }

int CAppFrame::GetScreenMode() {
  if (!m_pApp || !m_pApp->GetWindow()) return 0;
  return m_pApp->GetWindow()->GetScreenMode();
}

}  // namespace VeskGameSDK4th::Base
