// SDL events of the video thread become window messages.
#include <cmath>
#include <vector>

#include "platform/d3d8/sdl_presenter.h"
#include "platform/imm/imm_internal.h"
#include "platform/win32/input_state.h"
#include "platform/win32/session.h"
#include "platform/win32/time.h"
#include "platform/win32/window_internal.h"

namespace platform {
namespace {

struct Listener {
  SdlEventListener fn;
  void* user;
};

std::mutex& ListenerMutex() {
  static auto* m = new std::mutex();
  return *m;
}
std::vector<Listener>& Listeners() {
  static auto* v = new std::vector<Listener>();
  return *v;
}

WPARAM MouseKeyFlags() {
  WPARAM mk = 0;
  if (GetKeyState(VK_LBUTTON) < 0) mk |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) mk |= MK_RBUTTON;
  if (GetKeyState(VK_MBUTTON) < 0) mk |= MK_MBUTTON;
  if (GetKeyState(VK_SHIFT) < 0) mk |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) mk |= MK_CONTROL;
  return mk;
}

int GenericKey(int vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return vk;
  }
}

// What the player does to a window: lost while a box it owns is open.
void Post(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, bool input = false, int vk = 0) {
  using namespace detail;
  std::lock_guard<std::mutex> lock(Mutex());
  if (WindowState* w = Find(hwnd); w && !OwnerUnderBoxLocked(hwnd))
    PostLocked(w->owner, hwnd, message, wparam, lparam, input, vk);
}

void OnWindowEvent(const SDL_WindowEvent& e) {
  using namespace detail;
  HWND hwnd = FindWindowBySdlId(e.windowID);
  if (!hwnd) return;
  // Whatever the desktop did to the window, the next frame goes out whole.
  MarkSdlPresenterStale(SDL_GetWindowFromID(e.windowID));
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
      Post(hwnd, WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: {
      std::lock_guard<std::mutex> lock(Mutex());
      DesktopFocus& focus = FocusLocked();
      focus.loss_pending = false;
      focus.elsewhere = false;
      focus.box_closed_at = 0;
      // Within one window and what it owns, which of them is active is the
      // program's own business.
      WindowState* w = Find(hwnd);
      if (w && !w->iconic && !SameOwnerLocked(GetActiveWindowLocked(), hwnd)) ActivateLocked(hwnd);
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_LOST: {
      // Keys let go while another window has the focus would otherwise stick.
      ClearKeyState();
      std::lock_guard<std::mutex> lock(Mutex());
      // A loss of a window that neither is nor owns nor is owned by the
      // active one is stale. Any other waits for the end of the pump: a gain
      // reported after it takes it back, and a minimise reported with it is
      // carried out first, as the system command it is, whichever of the
      // two the desktop reports first.
      HWND active = GetActiveWindowLocked();
      if (active && !SameOwnerLocked(active, hwnd)) break;
      // The program's own box took it: the program is not left.
      if (WindowState* owner = OwnerUnderBoxLocked(hwnd)) {
        owner->focus_to_box = true;
        break;
      }
      FocusLocked().loss_pending = true;
      FocusLocked().loss_window = hwnd;
      break;
    }
    // Our own ShowWindow calls come back as events too, possibly late. Only
    // a difference between what SDL shows now and what the window records
    // is the desktop's doing, and becomes a system command, sent at once.
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED: {
      std::lock_guard<std::mutex> lock(Mutex());
      WindowState* w = Find(hwnd);
      if (!w || !w->sdl) break;
      Uint32 flags = SDL_GetWindowFlags(w->sdl);
      bool minimized = w->simulated_minimized >= 0 ? w->simulated_minimized != 0 : (flags & SDL_WINDOW_MINIMIZED) != 0;
      bool maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
      if (e.event == SDL_WINDOWEVENT_MINIMIZED && minimized) {
        w->sdl_minimized = true;
        if (!w->iconic) {
          w->applied_iconic = true;
          SendOrPostLocked(*w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        }
      } else if (e.event == SDL_WINDOWEVENT_RESTORED && !minimized && w->sdl_minimized) {
        w->sdl_minimized = false;
        if (w->iconic) {
          w->applied_iconic = false;
          SendOrPostLocked(*w, WM_SYSCOMMAND, SC_RESTORE, 0);
        }
      } else if (e.event == SDL_WINDOWEVENT_MAXIMIZED && maximized && !w->zoomed && !w->applied_fullscreen) {
        SendOrPostLocked(*w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
      }
      break;
    }
    case SDL_WINDOWEVENT_EXPOSED: {
      {
        std::lock_guard<std::mutex> lock(Mutex());
        WindowState* w = Find(hwnd);
        if (w && w->own_frame && w->visible) PaintOwnFrameLocked(*w);
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      break;
    }
    case SDL_WINDOWEVENT_MOVED: {
      // A desktop that decorates the window places it as it shows it, or
      // as it leaves full screen, by its frame: the client area then lies
      // up to the frame's width and height lower right than asked, and a
      // first window would not be centred as every later one is. Soon after
      // such a change the place asked for is set again (twice at most). A
      // move by more than the frame is the player's, and stays, as does
      // every later one.
      std::lock_guard<std::mutex> lock(Mutex());
      WindowState* w = Find(hwnd);
      if (!w || !w->sdl || !w->visible || w->iconic || w->applied_fullscreen || w->own_frame ||
          w->applied_x == -100000)
        break;
      if (e.data1 == w->applied_x && e.data2 == w->applied_y) break;
      if (w->placement_fixes >= 2 || timeGetTime() - w->desktop_change_at >= kDesktopSettleMs) break;
      RECT frame = FrameOf(w->style, w->menu != nullptr);
      int top = 0, left = 0;
      if (SDL_GetWindowBordersSize(w->sdl, &top, &left, nullptr, nullptr) == 0 && (top > 0 || left > 0)) {
        frame.top = top;
        frame.left = left;
      }
      const int dx = e.data1 - w->applied_x, dy = e.data2 - w->applied_y;
      if (dx < 0 || dx > frame.left || dy < 0 || dy > frame.top) break;
      ++w->placement_fixes;
      SDL_SetWindowPosition(w->sdl, w->applied_x, w->applied_y);
      break;
    }
    case SDL_WINDOWEVENT_LEAVE:
      SetCursorClientPos(nullptr, 0, 0);
      break;
    default:
      break;
  }
}

void OnKey(const SDL_KeyboardEvent& e) {
  HWND hwnd = FindWindowBySdlId(e.windowID);
  if (!hwnd) hwnd = GetActiveWindow();
  if (!hwnd) return;
  int vk = VirtualKeyFromScancode(e.keysym.scancode);
  if (vk == 0) return;
  bool down = e.type == SDL_KEYDOWN;
  bool alt = (e.keysym.mod & KMOD_ALT) != 0;
  // The desktop has no system menu to maximise from: Alt+Enter stands in
  // for maximise (into full screen) and restore (out of it).
  if (down && alt && !e.repeat && vk == VK_RETURN) {
    Post(hwnd, WM_SYSCOMMAND, IsWindowFullScreen(hwnd) ? SC_RESTORE : SC_MAXIMIZE, 0);
    return;
  }
  UINT message = alt || vk == VK_LMENU || vk == VK_RMENU ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP)
                                                         : (down ? WM_KEYDOWN : WM_KEYUP);
  DWORD lp = 1u | ((static_cast<DWORD>(e.keysym.scancode) & 0xFF) << 16);
  if (!down) lp |= 0xC0000000u;
  else if (e.repeat) lp |= 0x40000000u;
  Post(hwnd, message, static_cast<WPARAM>(GenericKey(vk)), static_cast<LPARAM>(lp), true, vk);
}

// A window unmapped while a button is held (a screen-size change hides the
// window while it rebuilds) never sees that button's release: the desktop
// gives it to whatever lies under the pointer. SDL then still believes the
// button down, swallows the next press as no change, and only that press's
// release arrives, so the click after the change would be lost. A button
// that SDL believes held but the pointer does not hold, on two pumps in a
// row (a release merely not read yet arrives by the second), is let go at
// once, and its next lone release gets its press back.
PointerButtonsHook g_PointerButtonsHook = nullptr;
Uint32 g_SuspectButtons = 0;
Uint32 g_StaleButtons = 0;
HWND g_PressedWindow = nullptr;  // where the last press went

constexpr Uint32 kTrackedButtons = SDL_BUTTON_LMASK | SDL_BUTTON_RMASK | SDL_BUTTON_MMASK;

bool ButtonMessages(Uint8 button, UINT* down, UINT* up) {
  switch (button) {
    case SDL_BUTTON_LEFT: *down = WM_LBUTTONDOWN, *up = WM_LBUTTONUP; return true;
    case SDL_BUTTON_RIGHT: *down = WM_RBUTTONDOWN, *up = WM_RBUTTONUP; return true;
    case SDL_BUTTON_MIDDLE: *down = WM_MBUTTONDOWN, *up = WM_MBUTTONUP; return true;
    default: return false;
  }
}

void CheckLostReleases() {
  std::uint32_t believed = 0, held = 0;
  if (g_PointerButtonsHook) {
    g_PointerButtonsHook(&believed, &held);
  } else {
    believed = SDL_GetMouseState(nullptr, nullptr);
    // Asking the desktop costs a round trip: only while SDL holds a button.
    if ((believed & kTrackedButtons) != 0) held = SDL_GetGlobalMouseState(nullptr, nullptr);
  }
  const Uint32 mismatch = believed & ~held & kTrackedButtons & ~g_StaleButtons;
  const Uint32 lost = mismatch & g_SuspectButtons;
  g_SuspectButtons = mismatch;
  if (lost == 0) return;
  g_StaleButtons |= lost;
  HWND hwnd = g_PressedWindow;
  if (!hwnd || !IsWindow(hwnd)) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  ScreenToClient(hwnd, &cursor);
  for (Uint8 button : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE}) {
    UINT down = 0, up = 0;
    if ((lost & SDL_BUTTON(button)) && ButtonMessages(button, &down, &up))
      Post(hwnd, up, MouseKeyFlags(), MAKELPARAM(cursor.x, cursor.y), true);
  }
}

// A press or move on an owned window, whose SDL window holds its whole
// frame: on the frame it is the non-client message (the hit-test code and
// the screen position), in a client area the usual one. False for a window
// of the desktop's own.
bool PostOnOwnFrame(HWND hwnd, UINT client_message, int x, int y) {
  using namespace detail;
  const WPARAM keys = MouseKeyFlags();
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  if (!w || !w->own_frame || !w->sdl) return false;
  if (OwnerUnderBoxLocked(hwnd)) return true;
  int shown_w = 0, shown_h = 0;
  SDL_GetWindowSize(w->sdl, &shown_w, &shown_h);
  const int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  const POINT screen{w->rect.left + (shown_w > 0 ? x * width / shown_w : x),
                     w->rect.top + (shown_h > 0 ? y * height / shown_h : y)};
  const WPARAM hit = HitTestOwnFrameLocked(*w, screen);
  if (hit == HTCLIENT) {
    const RECT c = ClientScreenRect(*w);
    PostLocked(w->owner, hwnd, client_message, keys, MAKELPARAM(screen.x - c.left, screen.y - c.top), true, 0);
  } else {
    constexpr UINT kNonClient = WM_MOUSEMOVE - WM_NCMOUSEMOVE;  // each client mouse message less this
    PostLocked(w->owner, hwnd, client_message - kNonClient, hit, MAKELPARAM(screen.x, screen.y), false, 0);
  }
  return true;
}

void OnButton(const SDL_MouseButtonEvent& e) {
  if (e.which == SDL_TOUCH_MOUSEID) return;
  HWND hwnd = FindWindowBySdlId(e.windowID);
  if (!hwnd) return;
  bool down = e.type == SDL_MOUSEBUTTONDOWN;
  UINT downMessage = 0, upMessage = 0;
  if (!ButtonMessages(e.button, &downMessage, &upMessage)) return;
  POINT p = WindowPixelsToClient(hwnd, e.x, e.y);
  const Uint32 mask = SDL_BUTTON(e.button);
  const bool pressSwallowed = !down && (g_StaleButtons & mask) != 0;
  g_StaleButtons &= ~mask;
  g_SuspectButtons &= ~mask;
  if (down) g_PressedWindow = hwnd;
  if (PostOnOwnFrame(hwnd, down ? downMessage : upMessage, e.x, e.y)) return;
  if (pressSwallowed) Post(hwnd, downMessage, MouseKeyFlags(), MAKELPARAM(p.x, p.y), true);
  Post(hwnd, down ? downMessage : upMessage, MouseKeyFlags(), MAKELPARAM(p.x, p.y), true);
}

void OnMotion(const SDL_MouseMotionEvent& e) {
  if (e.which == SDL_TOUCH_MOUSEID) return;
  HWND hwnd = FindWindowBySdlId(e.windowID);
  if (!hwnd || PostOnOwnFrame(hwnd, WM_MOUSEMOVE, e.x, e.y)) return;
  POINT p = WindowPixelsToClient(hwnd, e.x, e.y);
  Post(hwnd, WM_MOUSEMOVE, MouseKeyFlags(), MAKELPARAM(p.x, p.y), true);
}

void OnWheel(const SDL_MouseWheelEvent& e) {
  if (e.which == SDL_TOUCH_MOUSEID) return;
  HWND hwnd = FindWindowBySdlId(e.windowID);
  if (!hwnd) return;
  // Fine-grained wheels report fractions of a notch; keep them as such so
  // that the receiver can add them up.
  float y = e.preciseY;
  if (e.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
  long delta = std::lround(static_cast<double>(y) * WHEEL_DELTA);
  if (delta == 0) return;
  delta = std::max(-32768L, std::min(32767L, delta));
  POINT cursor{};
  GetCursorPos(&cursor);
  Post(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeyFlags()), static_cast<int>(delta)),
       MAKELPARAM(cursor.x, cursor.y), true);
}

}  // namespace

void SetPointerButtonsHookForTest(PointerButtonsHook hook) {
  g_PointerButtonsHook = hook;
  g_SuspectButtons = g_StaleButtons = 0;
  g_PressedWindow = nullptr;
}

void SimulateDesktopMinimize(HWND hwnd, bool minimized) {
  SDL_Event e{};
  {
    std::lock_guard<std::mutex> lock(detail::Mutex());
    detail::WindowState* w = detail::Find(hwnd);
    if (!w || !w->sdl) return;
    w->simulated_minimized = minimized ? 1 : 0;
    e.window.windowID = SDL_GetWindowID(w->sdl);
  }
  e.type = SDL_WINDOWEVENT;
  e.window.event = minimized ? SDL_WINDOWEVENT_MINIMIZED : SDL_WINDOWEVENT_RESTORED;
  SDL_PushEvent(&e);
}

void SimulateDesktopFocus(HWND hwnd, bool gained) {
  SDL_Event e{};
  {
    std::lock_guard<std::mutex> lock(detail::Mutex());
    detail::WindowState* w = detail::Find(hwnd);
    if (!w || !w->sdl) return;
    e.window.windowID = SDL_GetWindowID(w->sdl);
  }
  e.type = SDL_WINDOWEVENT;
  e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
}

void AddSdlEventListener(SdlEventListener listener, void* user) {
  std::lock_guard<std::mutex> lock(ListenerMutex());
  Listeners().push_back(Listener{listener, user});
}

void RemoveSdlEventListener(SdlEventListener listener, void* user) {
  std::lock_guard<std::mutex> lock(ListenerMutex());
  auto& v = Listeners();
  for (auto it = v.begin(); it != v.end(); ++it)
    if (it->fn == listener && it->user == user) {
      v.erase(it);
      return;
    }
}

namespace detail {

// A focus loss nothing took back (neither a gain after it nor, for a loss
// just after a window's own change on the desktop, one within the time the
// desktop takes to answer that change; taken as the player leaving, such a
// loss would end full screen just after a size change set it again): the
// program is let go now.
static void SettleFocusLoss() {
  {
    std::lock_guard<std::mutex> lock(Mutex());
    DesktopFocus& focus = FocusLocked();
    if (!focus.loss_pending) return;
    const DWORD now = timeGetTime();
    if (focus.box_closed_at != 0 && now - focus.box_closed_at < kDesktopSettleMs) return;
    focus.box_closed_at = 0;
    WindowState* active = Find(GetActiveWindowLocked());
    for (WindowState* w : {active, Find(focus.loss_window)})
      if (w && w->desktop_change_at != 0 && now - w->desktop_change_at < kDesktopSettleMs) return;
    focus.loss_pending = false;
    focus.loss_window = nullptr;
    focus.elsewhere = true;
    if (active) ActivateLocked(nullptr);
  }
  FlushPendingSends();
}

void PumpSdlEvents() {
  // Once the server is gone, SDL's event code would work on answers that
  // never came: nothing more is pumped, and what was queued is dropped.
  if (platform::DisplayServerGone()) return;
  // One pump a call: SDL_PollEvent would pump again for every event.
  SDL_PumpEvents();
  SDL_Event e;
  while (!platform::DisplayServerGone() && SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    std::vector<Listener> listeners;
    {
      std::lock_guard<std::mutex> lock(ListenerMutex());
      listeners = Listeners();
    }
    for (const Listener& l : listeners) l.fn(e, l.user);
    if (IsDisplayLostEvent(e.type)) NoteSimulatedDisplayLost();
    CheckWindowSystemEvent(e);
    switch (e.type) {
      case SDL_WINDOWEVENT:
        OnWindowEvent(e.window);
        FlushPendingSends();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: OnKey(e.key); break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: OnButton(e.button); break;
      case SDL_MOUSEMOTION: OnMotion(e.motion); break;
      case SDL_MOUSEWHEEL: OnWheel(e.wheel); break;
      case SDL_TEXTEDITING:
      case SDL_TEXTEDITING_EXT:
      case SDL_TEXTINPUT: OnSdlTextEvent(e); break;
      default: break;
    }
  }
  if (!platform::DisplayServerGone()) CheckLostReleases();
  SettleFocusLoss();
}

}  // namespace detail
}  // namespace platform
