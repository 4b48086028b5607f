/*
 * Creates and drives one native window. Create sizes and places it from a parameter set, ties it
 * to its object through the window's user data, and keeps the parameters as the windowed state to
 * return to. Messages arrive at one static procedure, go to the object's WindowProc and, as long
 * as the answer is 0, pass the class's own handlers, the hook list and at last the previous or
 * default procedure. ChangeScreenMode moves between the stored windowed state and full screen; the
 * game window calls it from system commands. Create and Destroy share a re-entrant lock, since
 * creating begins with destroying.
 */
#include "base/window.h"

#include <cstring>

#include "base/app_base.h"
#include "platform/win32/display_modes.h"
#include "platform/win32/input_state.h"
#include "platform/win32/window.h"

namespace VeskGameSDK4th::Base {
namespace {

// Every screen size the game can be played at.
const SIZE kGameResolutions[] = {{800, 600}, {1024, 768}, {1280, 960}, {800, 450}, {1024, 576}, {1280, 720}};

const char* const kControlClasses[] = {"BUTTON", "COMBOBOX", "EDIT", "LISTBOX", "MDICLIENT", "SCROLLBAR", "STATIC"};

bool IsControlClass(const std::string& name) {
  for (const char* c : kControlClasses)
    if (name == c) return true;  // exact: "Button" is a class of our own
  return false;
}

constexpr DWORD kFullScreenStyle = WS_POPUP | WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX;

}  // namespace

// ---------------------------------------------------------------- CWindowInfo

CWindowInfo::CWindowInfo() {
  std::memset(&m_WndClass, 0, sizeof m_WndClass);
  m_WndClass.cbSize = 48;
  m_WndClass.hInstance = nullptr;
  m_WndClass.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
  m_WndClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // The picture covers the whole client area, so no background brush is needed.
  m_WndClass.hbrBackground = nullptr;
  m_ClassName = "Application";
  m_Title = "Application";
  m_Style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  m_ExStyle = 0;
  m_X = 0;
  m_Y = 0;
  m_Width = 1280;
  m_Height = 720;
  m_hParent = nullptr;
  m_Center = true;
  m_ClientSize = true;
  m_SetFocus = false;
  m_ChildId = nullptr;
}

void CWindowInfo::Clear() {
  std::memset(&m_WndClass, 0, sizeof m_WndClass);
  m_ClassName.clear();
  m_MenuName.clear();
  m_Title.clear();
  m_Style = m_ExStyle = 0;
  m_X = m_Y = m_Width = m_Height = 0;
  m_hParent = nullptr;
  m_Center = m_ClientSize = m_SetFocus = m_ShowLater = false;
  m_ChildId = nullptr;
}

// ----------------------------------------------------------------------- CIME

CIME::CIME(HWND hwnd) : m_hWnd(hwnd), m_hContext(ImmAssociateContext(hwnd, nullptr)) {}

// A null context means RestoreContext already gave it back. The window must still exist here,
// which is why CWindow::Destroy deletes this object before the window.
CIME::~CIME() {
  if (m_hWnd && m_hContext) ImmAssociateContext(m_hWnd, m_hContext);
}

void CIME::RestoreContext() {
  if (!m_hWnd || !m_hContext) return;
  ImmAssociateContext(m_hWnd, m_hContext);
  // Forgetting the context marks it as given back, so a second call and the destructor leave the
  // window alone.
  m_hContext = nullptr;
}

void CIME::DetachContext() {
  // Detaching twice would overwrite the kept context with the null one now associated, and nothing
  // could be restored later.
  if (!m_hWnd || m_hContext) return;
  m_hContext = ImmAssociateContext(m_hWnd, nullptr);
}

// -------------------------------------------------------------------- CWindow

CWindow::CWindow() {
  m_Info.Clear();
  _CreateDisplayChanger(0);
}

CWindow::~CWindow() {
  // The changer is deleted last because Destroy may still need it to leave full screen.
  CWindow::Destroy();
  _DeleteDisplayChanger();
}

bool CWindow::Create(const CWindowInfo& info) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  return _Create(info);
}

bool CWindow::_Create(const CWindowInfo& source) {
  // Destroy is virtual, so a game window also drops its own state here. It clears m_Info, so the
  // source must not be the object's own stored info.
  Destroy();
  CWindowInfo info = source;
  info.m_WndClass.lpfnWndProc = &CWindow::_StaticWindowProc;
  info.m_WndClass.lpszClassName = info.m_ClassName.c_str();
  info.m_WndClass.lpszMenuName = info.m_MenuName.empty() ? nullptr : info.m_MenuName.c_str();

  int width = info.m_Width, height = info.m_Height;
  if (info.m_ClientSize) {
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, info.m_Style, info.m_MenuName.empty() ? FALSE : TRUE, info.m_ExStyle);
    // AdjustWindowRectEx moves the edges outwards from 0: with a 3-pixel border, left -3 and right
    // 1283 make an outer width of 1286.
    width = r.right - r.left;
    height = r.bottom - r.top;
  }
  if (info.m_Center) {
    // A top-level window starts video on this thread anyway: started now,
    // the desktop's size below is read from it, not from a driver started
    // and stopped for the question.
    if (info.m_hParent == nullptr && (info.m_Style & WS_CHILD) == 0) platform::ClaimVideoThread();
    // On a 1920-pixel screen an outer width of 1286 gives x = 317; a window larger than the screen
    // gets a negative position.
    info.m_X = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    info.m_Y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  }
  bool control = IsControlClass(info.m_ClassName);
  if (!control) {
    WNDCLASSEXA existing;
    // A name can be registered only once per module, and Destroy does not unregister it. A class
    // found here is reused as it is, so the icon, cursor and class style of this info then have no
    // effect.
    if (!GetClassInfoExA(info.m_WndClass.hInstance, info.m_ClassName.c_str(), &existing)) {
      WNDCLASSEXA wc = info.m_WndClass;
      wc.lpszMenuName = nullptr;  // the menu is loaded per window
      if (!RegisterClassExA(&wc)) {
        Destroy();
        return false;
      }
    }
  }
  // WS_VISIBLE is held back so that menu, user data, input method and procedure are in place
  // before the window is first seen. Messages sent during this call find no object yet, so
  // OnMessage and the hooks do not get WM_CREATE.
  HWND hwnd = CreateWindowExA(info.m_ExStyle, info.m_ClassName.c_str(), info.m_Title.c_str(),
                              info.m_Style & ~WS_VISIBLE, info.m_X, info.m_Y, width, height, info.m_hParent,
                              control ? info.m_ChildId : nullptr, info.m_WndClass.hInstance, nullptr);
  if (!hwnd) {
    Destroy();
    return false;
  }
  m_hWnd = hwnd;
  // Stored before the menu step, because HasMenu reads m_Info rather than the local copy.
  m_Info = info;
  if (!control && HasMenu()) {
    HMENU menu = LoadMenuA(info.m_WndClass.hInstance, info.m_MenuName.c_str());
    if (menu) {
      m_hMenu = menu;
      SetMenu(hwnd, menu);
    } else {
      // With the name cleared HasMenu answers false, so later size calculations allow no room for
      // a menu bar.
      m_Info.m_MenuName.clear();
    }
  }
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (info.m_SetFocus) SetFocus();
  delete m_pIME;
  m_pIME = new CIME(hwnd);
  if (control) {
    // A system control keeps working through its own procedure, saved here for Dispatch to call
    // when neither OnMessage nor a hook answers.
    m_PrevWndProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWindow::_StaticWindowProc)));
  } else {
    m_PrevWndProc = nullptr;
  }
  if ((info.m_Style & WS_VISIBLE) && !info.m_ShowLater) {
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    BringWindowToTop(hwnd);
  }
  return true;
}

void CWindow::Destroy() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  // Leaving full screen comes first, since it needs the window handle and the stored info that are
  // cleared below. Without a window the steps below find nothing to do, so repeated calls are
  // fine.
  if (m_hWnd) ChangeScreenMode(0);
  delete m_pIME;
  m_pIME = nullptr;
  if (m_hWnd) {
    // Windows destroys a menu attached to a destroyed window; detached, it is left for DestroyMenu
    // below, which also covers full screen, where the menu is off the window.
    SetMenu(m_hWnd, nullptr);
    // Messages after this point find no object.
    SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hWnd);
  }
  if (m_hMenu) DestroyMenu(m_hMenu);
  m_hWnd = nullptr;
  m_hMenu = nullptr;
  m_PrevWndProc = nullptr;
  m_Info.Clear();
}

bool CWindow::ShowAnimated(DWORD ms) {
  if (!m_hWnd) return false;
  return AnimateWindow(m_hWnd, ms, AW_BLEND | AW_ACTIVATE) != FALSE;
}

bool CWindow::Show() {
  if (!m_hWnd) return false;
  ShowWindow(m_hWnd, SW_SHOW);
  return true;
}

bool CWindow::HideAnimated(DWORD ms) {
  if (!m_hWnd) return false;
  return AnimateWindow(m_hWnd, ms, AW_BLEND | AW_HIDE) != FALSE;
}

bool CWindow::Hide() {
  if (!m_hWnd) return false;
  ShowWindow(m_hWnd, SW_HIDE);
  return true;
}

bool CWindow::SetStyle(DWORD style) {
  if (!m_hWnd) return false;
  // Windows caches the frame, so a new style needs SWP_FRAMECHANGED to show; the other flags make
  // it ignore the zero position and size. m_Info keeps the old style, which ChangeScreenMode puts
  // back on leaving full screen.
  SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(style));
  return SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE) !=
         FALSE;
}

bool CWindow::SetExStyle(DWORD style) {
  if (!m_hWnd) return false;
  SetWindowLongA(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(style));
  return SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE) !=
         FALSE;
}

bool CWindow::SetPosition(int x, int y) {
  if (!m_hWnd) return false;
  return SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER) != FALSE;
}

bool CWindow::SetClientSize(int width, int height) {
  if (!m_hWnd) return false;
  DWORD style = static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_STYLE));
  DWORD ex_style = static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_EXSTYLE));
  // GetMenu is asked as well as HasMenu because full screen takes the menu off the window without
  // clearing its name.
  BOOL menu = !m_Info.m_hParent && HasMenu() && GetMenu(m_hWnd) ? TRUE : FALSE;
  RECT r{0, 0, width, height};
  if (!AdjustWindowRectEx(&r, style, menu, ex_style)) return false;
  int ow = r.right - r.left, oh = r.bottom - r.top;
  int x = m_Info.m_X, y = m_Info.m_Y;
  if (m_Info.m_Center) {
    x = (GetSystemMetrics(SM_CXSCREEN) - ow) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - oh) / 2;
    m_Info.m_X = x;
    m_Info.m_Y = y;
  }
  if (!SetWindowPos(m_hWnd, nullptr, x, y, ow, oh, SWP_NOZORDER)) return false;
  // Stored only after the window took the size, since ChangeScreenMode and GetClientSize rely on
  // it.
  m_Info.m_Width = width;
  m_Info.m_Height = height;
  return true;
}

bool CWindow::SetSize(int width, int height) {
  if (!m_hWnd) return false;
  return SetWindowPos(m_hWnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER) != FALSE;
}

bool CWindow::SetTitle(const char* text) {
  if (!m_hWnd) return false;
  return SetWindowTextA(m_hWnd, text) != FALSE;
}

std::string CWindow::GetTitle() {
  if (!m_hWnd) return std::string();
  char buffer[260];
  if (GetWindowTextA(m_hWnd, buffer, sizeof buffer) <= 0) return std::string();
  return buffer;
}

void CWindow::ApplyStyle() { SetStyle(m_Info.m_Style); }
void CWindow::ApplyExStyle() { SetExStyle(m_Info.m_ExStyle); }

bool CWindow::ApplyPosition() {
  if (!m_hWnd) return false;
  int x = m_Info.m_X, y = m_Info.m_Y;
  if (m_Info.m_Center) {
    RECT r{};
    GetWindowRect(m_hWnd, &r);
    x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
  }
  return SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER) != FALSE;
}

void CWindow::ApplyClientSize() { SetClientSize(m_Info.m_Width, m_Info.m_Height); }

bool CWindow::IsActive() { return m_hWnd && GetActiveWindow() == m_hWnd && !::IsIconic(m_hWnd); }

bool CWindow::IsIconic() { return m_hWnd && ::IsIconic(m_hWnd); }

bool CWindow::SetFocus() {
  if (!m_hWnd) return false;
  ::SetFocus(m_hWnd);
  return true;
}

LRESULT CWindow::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT r = OnMessage(hwnd, message, wparam, lparam);
  if (r != 0) return r;
  return m_HookList.Dispatch(hwnd, message, wparam, lparam, m_PrevWndProc, true);
}

LRESULT CWindow::OnMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

RECT CWindow::_AdjustedStoredRect() {
  RECT r{0, 0, m_Info.m_Width, m_Info.m_Height};
  AdjustWindowRectEx(&r, m_Info.m_Style, HasMenu() ? TRUE : FALSE, m_Info.m_ExStyle);
  return r;
}

// A depth of 0 means windowed, any other value full screen at that colour depth with the stored
// client size. A failed change does not store the requested depth in m_ScreenMode.
bool CWindow::ChangeScreenMode(int depth) {
  if (!m_pChangeDisplay) return false;
  if (depth != 0) {
    SetMenu(m_hWnd, nullptr);
    SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(kFullScreenStyle));
    SetWindowLongA(m_hWnd, GWL_EXSTYLE, 0);
    SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, m_Info.m_Width, m_Info.m_Height, SWP_FRAMECHANGED);
    if (!m_pChangeDisplay->ChangeDisplay(m_Info.m_Width, m_Info.m_Height, depth)) {
      ChangeScreenMode(0);
      return false;
    }
  } else {
    if (!IsFullScreen()) return true;
    // The display goes back first, so the centring below measures the screen after the reset; if
    // it fails, the styles and m_ScreenMode stay as they are.
    if (!m_pChangeDisplay->Reset()) return false;
    if (m_hMenu) SetMenu(m_hWnd, m_hMenu);
    RECT r = _AdjustedStoredRect();
    int ow = r.right - r.left, oh = r.bottom - r.top;
    int x = m_Info.m_X, y = m_Info.m_Y;
    if (m_Info.m_Center) {
      x = (GetSystemMetrics(SM_CXSCREEN) - ow) / 2;
      y = (GetSystemMetrics(SM_CYSCREEN) - oh) / 2;
    }
    SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(m_Info.m_Style));
    SetWindowLongA(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(m_Info.m_ExStyle));
    SetWindowPos(m_hWnd, HWND_NOTOPMOST, x, y, ow, oh, SWP_FRAMECHANGED);
  }
  m_ScreenMode = depth;
  return true;
}

bool CWindow::IsDisplayModeSupported(int depth) {
  if (!m_pChangeDisplay) return false;
  for (const SIZE& s : kGameResolutions)
    if (!m_pChangeDisplay->CanChangeDisplay(s.cx, s.cy, depth)) return false;
  return true;
}

bool CWindow::IsFullScreen() { return m_pChangeDisplay && m_pChangeDisplay->IsChanged(); }

void CWindow::_CreateDisplayChanger(int type) {
  _DeleteDisplayChanger();
  if (type == 1)
    m_pChangeDisplay = new CChangeDisplayDDraw();
  else
    m_pChangeDisplay = new CChangeDisplayWin32API();
}

void CWindow::_DeleteDisplayChanger() {
  delete m_pChangeDisplay;
  m_pChangeDisplay = nullptr;
}

LRESULT CWindow::_StaticWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<CWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // There is no object while CreateWindowExA runs and after Destroy has cleared the user data.
  if (!self) return DefWindowProcA(hwnd, message, wparam, lparam);
  return self->WindowProc(hwnd, message, wparam, lparam);
}

// ---------------------------------------------------------------- CGameWindow

CGameWindow::~CGameWindow() { CGameWindow::Destroy(); }

bool CGameWindow::Create(const CWindowInfo& info) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  // Set before _Create because showing the window there can already ask for the first erase.
  m_EraseOnce = true;
  bool ok = _Create(info);
  if (ok) m_Active = true;
  return ok;
}

void CGameWindow::Destroy() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  // The bar goes while the main window still exists, because hiding it hands activation back to
  // that window.
  _HideCaptionBar();
  if (m_hWnd) ChangeScreenMode(0);
  CWindow::Destroy();
  m_MinimizedFromFullScreen = false;
  m_Active = false;
  m_SavedDepth = 0;
}

bool CGameWindow::IsActive() {
  if (!IsFullScreen()) return m_Active;
  // In full screen the caption bar is a window of its own; while it holds activation the main
  // window does not, yet the game counts as active.
  return m_Active || m_CaptionBarActive;
}

LRESULT CGameWindow::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (m_hCaptionBar && hwnd == m_hCaptionBar) {
    switch (message) {
      case WM_ACTIVATE:
        m_CaptionBarActive = LOWORD(wparam) != 0;
        return 0;
      case WM_ERASEBKGND:
        return 1;
      case WM_CLOSE:
      case WM_COMMAND:
      case WM_SYSCOMMAND:
      case WM_NCLBUTTONUP:
      case WM_NCRBUTTONUP:
      case WM_NCMBUTTONUP:
      case WM_MOUSEMOVE:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONUP:
      case WM_MBUTTONDOWN:
      case WM_MBUTTONUP:
      case WM_MOUSEWHEEL:
        // Closing, menu commands and mouse input on the bar act on the game window. The answer 1
        // skips default handling, so a close request does not destroy the bar itself.
        SendMessageA(m_hWnd, message, wparam, lparam);
        return 1;
      default:
        return DefWindowProcA(hwnd, message, wparam, lparam);
    }
  }
  // Windows uses the low four bits of the command itself: 0xF032 masked with 0xFFF0 gives 0xF030,
  // SC_MAXIMIZE. Maximising means full screen here, so the default zoom stays off even when the
  // handlers answer 0.
  bool allow_default = !(message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_MAXIMIZE);
  LRESULT r = _OnGameMessage(hwnd, message, wparam, lparam);
  if (r != 0) return r;
  r = OnMessage(hwnd, message, wparam, lparam);
  if (r != 0) return r;
  return m_HookList.Dispatch(hwnd, message, wparam, lparam, m_PrevWndProc, allow_default);
}

LRESULT CGameWindow::_OnGameMessage(HWND, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ACTIVATE:
      m_Active = LOWORD(wparam) != 0;
      return 0;
    case WM_ERASEBKGND:
      if (m_EraseOnce) {
        m_EraseOnce = false;
        return 0;
      }
      return 1;
    case WM_ACTIVATEAPP:
      // An activation arrives before the WM_ACTIVATE that sets the active
      // flag, so only a deactivation may be judged by that flag.
      if (!wparam && !IsActive() && IsFullScreen() && m_pChangeDisplay && m_pChangeDisplay->GetType() == 1)
        ChangeScreenMode(0);
      return 0;
    case WM_SYSCOMMAND:
      switch (wparam & 0xFFF0) {
        case SC_MINIMIZE:
          if (!IsFullScreen()) return 0;
          m_MinimizedFromFullScreen = true;
          // The depth is saved before ChangeScreenMode(0) resets it: leaving from 32 stores 32,
          // and a later restore calls ChangeScreenMode(32).
          m_SavedDepth = GetScreenMode();
          ShowWindow(m_hWnd, SW_MINIMIZE);
          ChangeScreenMode(0);
          ShowWindow(m_hWnd, SW_MINIMIZE);
          return 1;
        case SC_MAXIMIZE:
          if (IsFullScreen()) return 0;
          if (m_MinimizedFromFullScreen && m_SavedDepth != 0) {
            ShowWindow(m_hWnd, SW_SHOWMAXIMIZED);
            m_MinimizedFromFullScreen = false;
            ChangeScreenMode(m_SavedDepth);
            return 1;
          }
          if (::IsIconic(m_hWnd)) ShowWindow(m_hWnd, SW_SHOWMAXIMIZED);
          ChangeScreenMode(platform::GetDesktopBitsPerPixel());
          return 1;
        case SC_RESTORE:
          if (IsFullScreen()) {
            if (::IsIconic(m_hWnd)) return 0;
            ChangeScreenMode(0);
            return 1;
          }
          if (m_MinimizedFromFullScreen && m_SavedDepth != 0) {
            ShowWindow(m_hWnd, SW_SHOWMAXIMIZED);
            m_MinimizedFromFullScreen = false;
            ChangeScreenMode(m_SavedDepth);
            return 1;
          }
          return 0;
        case SC_KEYMENU:
          // Alt or F10 would open a menu that full screen does not show, so the command is
          // swallowed unless the bar is up.
          return IsFullScreen() && !m_CaptionBarShown ? 1 : 0;
        default:
          return 0;
      }
    case WM_MOUSEMOVE:
      if (!IsFullScreen()) return 0;
      // With a bar height of 45, the pointer at y 0 brings the bar up, 44 keeps it and 45 hides
      // it.
      if (m_CaptionBarShown) {
        if (GET_Y_LPARAM(lparam) >= m_CaptionBarHeight) _HideCaptionBar();
      } else if (GET_Y_LPARAM(lparam) == 0) {
        _ShowCaptionBar();
      }
      return 0;
    default:
      return 0;
  }
}

bool CGameWindow::ChangeScreenMode(int depth) {
  if (!m_pChangeDisplay) return false;
  if (depth != 0) {
    SetMenu(m_hWnd, nullptr);
    SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(kFullScreenStyle));
    SetWindowLongA(m_hWnd, GWL_EXSTYLE, 0);
    SetWindowPos(m_hWnd, HWND_TOP, 0, 0, m_Info.m_Width, m_Info.m_Height, SWP_FRAMECHANGED);
    if (!m_pChangeDisplay->ChangeDisplay(m_Info.m_Width, m_Info.m_Height, depth)) {
      ChangeScreenMode(0);
      return false;
    }
    _FillBlack();
    BringWindowToTop(m_hWnd);
    // A message handled while the window came up may have taken it back to
    // windowed mode already; that call stored and reported the mode.
    if (!IsFullScreen()) return false;
  } else {
    if (!IsFullScreen()) return true;
    // Read before SW_SHOWNORMAL below brings a minimised window back, so that the end of this
    // branch can minimise it again.
    bool minimized = ::IsIconic(m_hWnd) != FALSE;
    ShowWindow(m_hWnd, SW_HIDE);
    _HideCaptionBar();
    if (!m_pChangeDisplay->Reset()) return false;
    ShowWindow(m_hWnd, SW_HIDE);
    ShowWindow(m_hWnd, SW_SHOWNORMAL);
    RECT r = _AdjustedStoredRect();
    int ow = r.right - r.left, oh = r.bottom - r.top;
    int x = m_Info.m_X, y = m_Info.m_Y;
    if (m_Info.m_Center) {
      x = (GetSystemMetrics(SM_CXSCREEN) - ow) / 2;
      y = (GetSystemMetrics(SM_CYSCREEN) - oh) / 2;
    }
    if (m_hMenu) SetMenu(m_hWnd, m_hMenu);
    SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(m_Info.m_Style));
    SetWindowLongA(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(m_Info.m_ExStyle));
    SetWindowPos(m_hWnd, HWND_NOTOPMOST, x, y, ow, oh, SWP_FRAMECHANGED);
    if (minimized) ShowWindow(m_hWnd, SW_SHOWMINNOACTIVE);
    _FillBlack();
  }
  // Stored before the notification, so a handler that asks GetScreenMode gets the new mode. A
  // request for windowed mode when already windowed returned earlier and notifies nobody.
  m_ScreenMode = depth;
  InvalidateRect(m_hWnd, nullptr, FALSE);
  OnChangeScreenMode(GetScreenMode());
  return true;
}

void CGameWindow::OnChangeScreenMode(int) {}

void CGameWindow::_FillBlack() {
  // The next presented frame covers the whole client area; until then the
  // window shows whatever SDL cleared it to, which is black.
}

void CGameWindow::_ShowCaptionBar() {
  _HideCaptionBar();
  DWORD style = (m_Info.m_Style & ~WS_VISIBLE) | WS_MAXIMIZE;
  int width = m_Info.m_Width;
  RECT frame{0, 0, 0, 0};
  // An empty client area leaves just the frame, caption and menu: a top of -42 and a bottom of 3
  // give a bar 45 high.
  AdjustWindowRectEx(&frame, style, HasMenu() ? TRUE : FALSE, WS_EX_TOPMOST);
  int height = frame.bottom - frame.top;
  HWND bar = CreateWindowExA(WS_EX_TOPMOST, m_Info.m_ClassName.c_str(), m_Info.m_Title.c_str(), style, 0, 0,
                             width, height, m_hWnd, nullptr, m_Info.m_WndClass.hInstance, nullptr);
  if (!bar) return;
  SetWindowPos(bar, nullptr, 0, 0, width, height, SWP_NOZORDER);
  if (HMENU sys = GetSystemMenu(bar, FALSE)) RemoveMenu(sys, static_cast<UINT>(SC_MOVE), MF_BYCOMMAND);
  if (m_hMenu) SetMenu(bar, m_hMenu);
  SetWindowLongPtrA(bar, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // Stored before the bar is shown, so that its activation messages take the caption bar branch of
  // WindowProc and do not change m_Active.
  m_hCaptionBar = bar;
  m_CaptionBarWidth = width;
  m_CaptionBarHeight = height;
  m_CaptionBarActive = true;
  ShowWindow(bar, SW_SHOW);
  BringWindowToTop(bar);
  m_CaptionBarShown = true;
}

void CGameWindow::_HideCaptionBar() {
  if (m_hCaptionBar) {
    // The bar shares the main window's menu, which DestroyWindow would otherwise destroy along
    // with the bar.
    SetMenu(m_hCaptionBar, nullptr);
    SetWindowLongPtrA(m_hCaptionBar, GWLP_USERDATA, 0);
    DestroyWindow(m_hCaptionBar);
  }
  // Taken before the fields are cleared: a call made when no bar was up must not activate the main
  // window.
  bool had = m_hCaptionBar != nullptr || m_CaptionBarShown;
  m_hCaptionBar = nullptr;
  m_CaptionBarWidth = 0;
  m_CaptionBarHeight = 0;
  m_CaptionBarActive = false;
  m_CaptionBarShown = false;
  if (had && m_hWnd) {
    SetActiveWindow(m_hWnd);
    BringWindowToTop(m_hWnd);
  }
}

// -------------------------------------------------------------- CGameWindowEx

CGameWindowEx::~CGameWindowEx() { CGameWindow::Destroy(); }

// Reached through the virtual call in ChangeScreenMode. This also holds when the destructor's
// Destroy leaves full screen, because the object is still a CGameWindowEx then; without an owner
// the change goes unreported.
void CGameWindowEx::OnChangeScreenMode(int screen_mode) {
  if (CGameAppBase* app = GetOwner()) app->OnChangeScreenMode(screen_mode);
}

}  // namespace VeskGameSDK4th::Base
