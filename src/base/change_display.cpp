/*
 * Switches the screen mode through ChangeDisplaySettingsA and remembers in m_Changed whether there
 * may be something to restore. Reset and the destructor's _Finalize return to the mode stored in
 * the registry, and do nothing while that flag is clear. The DirectDraw variant hands its mode
 * calls to a contained Win32 changer, which holds the flag and restores the mode when it is
 * destroyed.
 */
#include "base/change_display.h"

#include <cstring>

#include "base/debug_trace.h"
#include "platform/win32/display_modes.h"
#include "base/app_manager.h"

namespace VeskGameSDK4th::Base {

// The desktop keeps its own mode under desktop full screen, so there is no
// display to wait for around a change.

bool CChangeDisplayWin32API::ChangeDisplay(int width, int height, int depth) {
  if (depth == 0) return Reset();
  // Set before the attempt, so that even after a refused change Reset still asks for the stored
  // mode.
  m_Changed = true;
  DEVMODEA mode;
  std::memset(&mode, 0, sizeof mode);
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  mode.dmBitsPerPel = static_cast<DWORD>(depth);
  mode.dmPelsWidth = static_cast<DWORD>(width);
  mode.dmPelsHeight = static_cast<DWORD>(height);
  mode.dmDisplayFrequency = static_cast<DWORD>(platform::GetDesktopRefreshRate());
  // CDS_FULLSCREEN makes the mode temporary: the registry settings stay as they were, which is
  // what Reset relies on.
  if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL) return true;
  // Some drivers refuse the rate; ask again without it.
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  mode.dmDisplayFrequency = 0;
  return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

bool CChangeDisplayWin32API::CanChangeDisplay(int width, int height, int depth) {
  if (depth == 0) return true;
  if (depth == 15) depth = 16;
  DEVMODEA mode;
  std::memset(&mode, 0, sizeof mode);
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  mode.dmBitsPerPel = static_cast<DWORD>(depth);
  mode.dmPelsWidth = static_cast<DWORD>(width);
  mode.dmPelsHeight = static_cast<DWORD>(height);
  // CDS_TEST only asks whether the mode would be accepted; the screen and m_Changed stay as they
  // are.
  return ChangeDisplaySettingsA(&mode, CDS_TEST) == DISP_CHANGE_SUCCESSFUL;
}

bool CChangeDisplayWin32API::Reset() {
  if (!m_Changed) return true;
  // On failure the flag stays set, so another Reset or the destructor tries again.
  if (ChangeDisplaySettingsA(nullptr, 0) != DISP_CHANGE_SUCCESSFUL) return false;
  m_Changed = false;
  return true;
}

void CChangeDisplayWin32API::_Finalize() {
  if (!m_Changed) return;
  // The destructor has no result to return, so a failure is only traced and the flag is cleared
  // either way.
  if (ChangeDisplaySettingsA(nullptr, 0) != DISP_CHANGE_SUCCESSFUL)
    DebugTrace("CChangeDisplayWin32API::_Finalize() 後処理に失敗した");
  m_Changed = false;
}

CChangeDisplayDDraw::CChangeDisplayDDraw() {
  m_hWnd = CAppManager::GetHWnd();
  if (!m_hWnd) {
    DebugTrace("CChangeDisplayDDraw::CChangeDisplayDDraw() CAppManager::GetHWnd()に失敗.以後Win32APIを使用します");
    return;
  }
  // DirectDraw objects per window do not exist in this build.
  DebugTrace(
      "CChangeDisplayDDraw::CChangeDisplayDDraw() DirectDrawインターフェースを取得できません.以後Win32APIを使用します");
}

bool CChangeDisplayDDraw::ChangeDisplay(int width, int height, int depth) {
  return m_Win32.ChangeDisplay(width, height, depth);
}
bool CChangeDisplayDDraw::CanChangeDisplay(int width, int height, int depth) {
  return m_Win32.CanChangeDisplay(width, height, depth);
}
bool CChangeDisplayDDraw::Reset() { return m_Win32.Reset(); }
bool CChangeDisplayDDraw::IsChanged() { return m_pDirectDraw ? m_Changed : m_Win32.IsChanged(); }

}  // namespace VeskGameSDK4th::Base
