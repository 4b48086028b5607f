/*
 * Takes one snapshot of the key array per Update and answers queries by comparing it with the
 * snapshot before, so a caller must run Update once per frame before it asks. Press counts from
 * the platform fill in taps that a snapshot alone would miss. Snapshots and counts both belong to
 * the back end, which CKeyboard creates, replaces and deletes.
 */
#include "base/keyboard.h"

#include <cstring>

#include "base/app_base.h"
#include "base/app_manager.h"
#include "base/window.h"
#include "platform/win32/input_state.h"
#include "platform/win32/window.h"

namespace VeskGameSDK4th::Base {

CKeyboardWin32API::CKeyboardWin32API() {
  if (IAppBase* app = CAppManager::GetCurrentApp()) m_pWindow = app->GetWindow();
  platform::GetKeyPressCounts(m_PressCounts);
}

void CKeyboardWin32API::_Clear() {
  std::memset(m_Snapshots, 0, sizeof m_Snapshots);
  m_Current = 0;
}

bool CKeyboardWin32API::Update() {
  m_Guard.Step();
  std::uint32_t counts[256];
  platform::GetKeyPressCounts(counts);
  if (m_pWindow && !m_pWindow->IsActive()) {
    // Presses made while another window is active are taken into the counts here, so they do not
    // show up as taps on return.
    std::memcpy(m_PressCounts, counts, sizeof m_PressCounts);
    _Clear();
    return true;
  }
  // The older snapshot is overwritten, and the other one becomes the previous frame.
  m_Current = 1 - m_Current;
  if (!GetKeyboardState(m_Snapshots[m_Current])) {
    _Clear();
    return false;
  }
  // A tap shorter than a frame: pressed and let go since the last poll.
  for (int code = 0; code < 256; ++code)
    if (counts[code] != m_PressCounts[code]) m_Snapshots[m_Current][code] |= 0x80;
  std::memcpy(m_PressCounts, counts, sizeof m_PressCounts);
  return true;
}

bool CKeyboardWin32API::_Down(int snapshot, int code) const {
  if (code < 0 || code > 255) return false;
  // Codes 1 and 2 always mean the primary and the secondary button.
  if (GetSystemMetrics(SM_SWAPBUTTON)) {
    if (code == VK_LBUTTON)
      code = VK_RBUTTON;
    else if (code == VK_RBUTTON)
      code = VK_LBUTTON;
  }
  return (m_Snapshots[snapshot][code] & 0x80) != 0;
}

bool CKeyboardWin32API::IsPush(int code) {
  if (IsGuard()) return false;
  return _Down(m_Current, code);
}

bool CKeyboardWin32API::IsTrigger(int code) {
  if (IsGuard()) return false;
  return !_Down(1 - m_Current, code) && _Down(m_Current, code);
}

bool CKeyboardWin32API::IsRelease(int code) {
  if (IsGuard()) return false;
  return _Down(1 - m_Current, code) && !_Down(m_Current, code);
}

int CKeyboardWin32API::GetState(int code) {
  // The guard makes all three queries false, which gives 0; down now and up before gives 1.
  if (IsPush(code)) return IsTrigger(code) ? 1 : 2;
  return IsRelease(code) ? 3 : 0;
}

void CKeyboardWin32API::SetGuardTime(DWORD milliseconds) { m_Guard.SetTime(milliseconds); }

void CKeyboardWin32API::SetGuardFrames(DWORD frames) { m_Guard.SetFrames(frames); }

bool CKeyboard::Create() {
  Destroy();
  m_pBackEnd = new CKeyboardWin32API();
  return true;
}

void CKeyboard::Destroy() {
  delete m_pBackEnd;
  m_pBackEnd = nullptr;
}

}  // namespace VeskGameSDK4th::Base
