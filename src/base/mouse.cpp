/*
 * Collects button and wheel messages between frames and turns them into one snapshot per Update,
 * which the queries compare with the one before. OnWinMsg only gathers raw state, so nothing it
 * records is visible until the next Update. The cursor position takes another path: it is read
 * from the system at the moment of the call. CMouse forwards to a back end that it creates and
 * deletes.
 */
#include "base/mouse.h"

#include "base/app_base.h"
#include "base/app_manager.h"
#include "base/window.h"
#include "platform/win32/input_state.h"
#include "platform/win32/window.h"

namespace VeskGameSDK4th::Base {

CMouseWin32API::CMouseWin32API() {
  m_hWnd = CAppManager::GetHWnd();
  if (IAppBase* app = CAppManager::GetCurrentApp()) m_pWindow = app->GetWindow();
  CAppManager::AddWinMsgHook(this);
}

// Unhooks before the object goes, as the manager was given a pointer to it.
CMouseWin32API::~CMouseWin32API() { CAppManager::RemoveWinMsgHook(this); }

void CMouseWin32API::_ClearAll() {
  for (auto& b : m_Buttons) b[0] = b[1] = false;
  for (int i = 0; i < 3; ++i) m_Down[i] = m_Pressed[i] = false;
  m_Wheel = 0;
  m_WheelSum = 0;
  m_WheelRemainder = 0;
  m_Current = 0;
}

// Full-screen positions stay in screen coordinates; windowed ones are relative to the client area.
bool CMouseWin32API::_MapsToClient() { return m_hWnd && (!m_pWindow || !m_pWindow->IsFullScreen()); }

bool CMouseWin32API::Update() {
  m_Guard.Step();
  if (m_pWindow && !m_pWindow->IsActive()) {
    _ClearAll();
    return true;
  }
  m_Current = 1 - m_Current;
  m_Wheel = m_WheelSum;
  m_WheelSum = 0;
  for (int i = 0; i < 3; ++i) {
    // m_Pressed keeps a click whose release came before this poll: m_Down is false again, yet this
    // frame reads as pressed and the next one as released.
    m_Buttons[i][m_Current] = m_Down[i] || m_Pressed[i];
    m_Pressed[i] = false;
  }
  if (!m_hWnd) return true;
  RECT client{};
  GetClientRect(m_hWnd, &client);
  POINT p{};
  GetPos(&p);
  // Leaving the client area also drops m_Down, so a button still held when the cursor returns
  // reads as up until it is pressed again.
  if (p.x < 0 || p.y < 0 || p.x >= client.right || p.y >= client.bottom) _ClearAll();
  return true;
}

bool CMouseWin32API::_Push(int b) { return !IsGuard() && m_Buttons[b][m_Current]; }
bool CMouseWin32API::_Trigger(int b) { return !IsGuard() && !m_Buttons[b][1 - m_Current] && m_Buttons[b][m_Current]; }
bool CMouseWin32API::_Release(int b) { return !IsGuard() && m_Buttons[b][1 - m_Current] && !m_Buttons[b][m_Current]; }

static int ButtonOfKind(int kind) {
  switch (kind) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    default: return -1;
  }
}

bool CMouseWin32API::IsPush(int kind) {
  int b = ButtonOfKind(kind);
  return b >= 0 && _Push(b);
}
bool CMouseWin32API::IsTrigger(int kind) {
  int b = ButtonOfKind(kind);
  return b >= 0 && _Trigger(b);
}
bool CMouseWin32API::IsRelease(int kind) {
  int b = ButtonOfKind(kind);
  return b >= 0 && _Release(b);
}

void CMouseWin32API::GetPos(POINT* point) {
  if (!point) return;
  POINT p{0, 0};
  GetCursorPos(&p);
  if (_MapsToClient()) ScreenToClient(m_hWnd, &p);
  *point = p;
}

void CMouseWin32API::GetPos(int* x, int* y) {
  POINT p{};
  GetPos(&p);
  if (x) *x = p.x;
  if (y) *y = p.y;
}

bool CMouseWin32API::SetPos(int x, int y) {
  POINT p{x, y};
  if (_MapsToClient()) ClientToScreen(m_hWnd, &p);
  return SetCursorPos(p.x, p.y) != FALSE;
}

// A new guard also forgets the buttons and the wheel seen so far.
void CMouseWin32API::SetGuardTime(DWORD milliseconds) {
  // Zero leaves the gathered state alone.
  if (milliseconds != 0) _ClearAll();
  m_Guard.SetTime(milliseconds);
}

void CMouseWin32API::SetGuardFrames(DWORD frames) {
  if (frames != 0) _ClearAll();
  m_Guard.SetFrames(frames);
}

LRESULT CMouseWin32API::OnWinMsg(HWND, UINT message, WPARAM wparam, LPARAM) {
  auto press = [&](int b) {
    if (!m_Down[b]) m_Pressed[b] = true;
    m_Down[b] = true;
  };
  switch (message) {
    case WM_LBUTTONDOWN: press(0); break;
    case WM_RBUTTONDOWN: press(1); break;
    case WM_MBUTTONDOWN: press(2); break;
    // The button may be let go over the title bar or border, where the non-client message arrives
    // instead.
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP: m_Down[0] = false; break;
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP: m_Down[1] = false; break;
    case WM_MBUTTONUP:
    case WM_NCMBUTTONUP: m_Down[2] = false; break;
    case WM_MOUSEWHEEL: {
      // Away from the user (positive delta) steps -1 per whole notch.
      m_WheelRemainder += GET_WHEEL_DELTA_WPARAM(wparam);
      // With WHEEL_DELTA at 120, a delta of 120 gives -1 and leaves 0; a delta of -180 gives 1 and
      // leaves -60 for the next message.
      int notches = m_WheelRemainder / -WHEEL_DELTA;
      m_WheelRemainder += notches * WHEEL_DELTA;
      m_WheelSum += notches;
      break;
    }
    default:
      break;
  }
  return 0;
}

void CMouse::GetPos(POINT* point) {
  if (!point) return;
  if (!IsCreated() || m_pBackEnd->IsGuard()) {
    *point = POINT{0, 0};
    return;
  }
  m_pBackEnd->GetPos(point);
}

void CMouse::GetPos(int* x, int* y) {
  POINT p{};
  GetPos(&p);
  if (x) *x = p.x;
  if (y) *y = p.y;
}

bool CMouse::Create() {
  Destroy();
  m_pBackEnd = new CMouseWin32API();
  return true;
}

void CMouse::Destroy() {
  delete m_pBackEnd;
  m_pBackEnd = nullptr;
}

}  // namespace VeskGameSDK4th::Base
