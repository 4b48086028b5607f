/*
 * Holds one process-wide record of 256 key bytes, press counts, the cursor and the mouse-button
 * swap, fed by the input side and read through Win32-style calls. SetKeyDown and
 * SetCursorClientPos write what the input reports, while the getters copy it out under the
 * record's own mutex. Cursor code also needs window positions, which are guarded by a second
 * mutex. The two are taken one after the other and never nested here, so neither order can
 * deadlock; keep it that way.
 */
#include "platform/win32/input_state.h"

#include <SDL.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/win32/window.h"
#include "platform/win32/window_internal.h"

namespace platform {
namespace {

struct InputState {
  std::mutex mutex;
  std::array<BYTE, 256> keys{};
  std::array<std::uint32_t, 256> presses{};
  // While this is null, cursor_client means nothing and cursor_screen alone gives the position.
  HWND cursor_window = nullptr;
  POINT cursor_client{};
  POINT cursor_screen{-32000, -32000};
  // Atomic because its accessors do not take the mutex.
  std::atomic<bool> swapped{false};
};

InputState& State() {
  // Allocated once and never freed, so it can still be used while other statics are destroyed at
  // exit.
  static auto* s = new InputState();
  return *s;
}

bool IsToggleKey(int vk) { return vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL; }

// Derives a generic modifier from its two sides. The caller holds the mutex and has already stored
// the side that changed. With left held, pressing right adds no generic press, and releasing left
// keeps the generic key down until right goes up too.
void UpdateGeneric(std::array<BYTE, 256>& k, std::array<std::uint32_t, 256>& presses, int generic, int left,
                   int right) {
  bool down = (k[left] & 0x80) || (k[right] & 0x80);
  // Must come before the store below, which overwrites the old down bit this test compares with.
  if (down && !(k[generic] & 0x80)) ++presses[static_cast<std::size_t>(generic)];
  k[generic] = static_cast<BYTE>((k[generic] & 0x01) | (down ? 0x80 : 0));
}

}  // namespace

void SetKeyDown(int vk, bool down) {
  // Also drops the 0 that VirtualKeyFromScancode gives for a key without a code.
  if (vk <= 0 || vk > 255) return;
  InputState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  BYTE& b = s.keys[static_cast<std::size_t>(vk)];
  bool was_down = (b & 0x80) != 0;
  // Only a change from up to down counts, so auto-repeat neither flips a lock nor adds presses.
  // Caps Lock goes 0x00, 0x81 on press, 0x01 on release, then 0x80 and 0x00 on the next press and
  // release.
  if (down && !was_down) {
    if (IsToggleKey(vk)) b ^= 0x01;
    ++s.presses[static_cast<std::size_t>(vk)];
  }
  b = static_cast<BYTE>((b & 0x01) | (down ? 0x80 : 0));
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: UpdateGeneric(s.keys, s.presses, VK_SHIFT, VK_LSHIFT, VK_RSHIFT); break;
    case VK_LCONTROL:
    case VK_RCONTROL: UpdateGeneric(s.keys, s.presses, VK_CONTROL, VK_LCONTROL, VK_RCONTROL); break;
    case VK_LMENU:
    case VK_RMENU: UpdateGeneric(s.keys, s.presses, VK_MENU, VK_LMENU, VK_RMENU); break;
    default: break;
  }
}

void ClearKeyState() {
  InputState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Lock toggles survive, and press counts are left alone so that pollers see no false change.
  for (BYTE& b : s.keys) b &= 0x01;
}

void GetKeyPressCounts(std::uint32_t counts[256]) {
  InputState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::memcpy(counts, s.presses.data(), sizeof(std::uint32_t) * 256);
}

void SetCursorClientPos(HWND hwnd, int x, int y) {
  RECT client{};
  bool known = false;
  if (hwnd) {
    // Released at the end of this block, before the state mutex is taken below.
    std::lock_guard<std::mutex> lock(detail::Mutex());
    if (detail::WindowState* w = detail::Find(hwnd)) {
      client = detail::ClientScreenRect(*w);
      known = true;
    }
  }
  InputState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // A null or unknown window lands here, and x and y are ignored.
  if (!known) {
    // Off every window of ours.
    s.cursor_window = nullptr;
    s.cursor_screen = POINT{-32000, -32000};
    return;
  }
  s.cursor_window = hwnd;
  s.cursor_client = POINT{x, y};
  // A client area at (100, 50) with x, y of (10, 20) gives (110, 70).
  s.cursor_screen = POINT{client.left + x, client.top + y};
}

void SetSwapMouseButtons(bool swapped) { State().swapped = swapped; }
bool GetSwapMouseButtons() { return State().swapped; }

// The ranges rely on SDL numbering these keys consecutively, so C gives 'A' + 2. SDL puts 0 after
// 9, on the main row and the keypad alike, hence their separate cases.
int VirtualKeyFromScancode(int sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc == SDL_SCANCODE_0) return '0';
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return VK_NUMPAD0 + 1 + (sc - SDL_SCANCODE_KP_1);
  switch (sc) {
    case SDL_SCANCODE_RETURN:
    // Both Enter keys share one key byte and cannot be told apart afterwards.
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN: return VK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_APPLICATION: return VK_APPS;
    case SDL_SCANCODE_LCTRL: return VK_LCONTROL;
    case SDL_SCANCODE_LSHIFT: return VK_LSHIFT;
    case SDL_SCANCODE_LALT: return VK_LMENU;
    case SDL_SCANCODE_LGUI: return VK_LWIN;
    case SDL_SCANCODE_RCTRL: return VK_RCONTROL;
    case SDL_SCANCODE_RSHIFT: return VK_RSHIFT;
    case SDL_SCANCODE_RALT: return VK_RMENU;
    case SDL_SCANCODE_RGUI: return VK_RWIN;
    default: return 0;
  }
}

}  // namespace platform

using platform::State;

// The caller's buffer must hold 256 bytes.
BOOL GetKeyboardState(BYTE* state) {
  if (!state) return FALSE;
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::memcpy(state, s.keys.data(), s.keys.size());
  return TRUE;
}

SHORT GetKeyState(int vk) {
  if (vk <= 0 || vk > 255) return 0;
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  BYTE b = s.keys[static_cast<std::size_t>(vk)];
  // Bit 15 makes the result negative while the key is down: a stored 0x81 returns 0x8001.
  return static_cast<SHORT>(((b & 0x80) ? 0x8000 : 0) | (b & 0x01));
}

// Reads the same record as GetKeyState, without the toggle bit.
SHORT GetAsyncKeyState(int vk) { return static_cast<SHORT>(GetKeyState(vk) & 0x8000); }

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  auto& s = State();
  HWND hwnd;
  POINT client, screen;
  {
    // Copies the three fields together, then lets go before the window mutex is needed.
    std::lock_guard<std::mutex> lock(s.mutex);
    hwnd = s.cursor_window;
    client = s.cursor_client;
    screen = s.cursor_screen;
  }
  if (hwnd) {
    // Follow the window when it moved since the cursor was placed.
    std::lock_guard<std::mutex> lock(platform::detail::Mutex());
    // If the window is gone, the screen position stored with the cursor stands.
    if (auto* w = platform::detail::Find(hwnd)) {
      RECT c = platform::detail::ClientScreenRect(*w);
      screen = POINT{c.left + client.x, c.top + client.y};
    }
  }
  *point = screen;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  HWND target = nullptr;
  POINT client{};
  {
    std::lock_guard<std::mutex> lock(platform::detail::Mutex());
    // The lookup and the rectangle share one lock, so the window cannot move between them. With no
    // window there, client stays (0, 0).
    target = platform::detail::WindowAtLocked(POINT{x, y});
    if (auto* w = platform::detail::Find(target)) {
      RECT c = platform::detail::ClientScreenRect(*w);
      client = POINT{x - c.left, y - c.top};
    }
  }
  auto& s = State();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.cursor_window = target;
    s.cursor_client = client;
    s.cursor_screen = POINT{x, y};
  }
  // Move the real pointer too when the window shows on screen.
  SDL_Window* sdl = target ? platform::GetSdlWindow(target) : nullptr;
  platform::ViewRect v{};
  RECT rc{};
  // Off the video thread, or without a usable view, only the record changes and the call still
  // succeeds. The size tests also keep the divisions below from dividing by zero.
  if (sdl && platform::detail::IsVideoThread() && platform::GetClientViewRect(target, &v) &&
      GetClientRect(target, &rc) && rc.right > 0 && rc.bottom > 0) {
    // Scales client coordinates to the view: x 320 of 640, in a view at 100 that is 1280 wide,
    // gives 100 + 320 * 1280 / 640 = 740. Multiplying first keeps the fraction until the end.
    SDL_WarpMouseInWindow(sdl, v.x + client.x * v.width / rc.right, v.y + client.y * v.height / rc.bottom);
  }
  return TRUE;
}

// Converts in place; on failure the point is left untouched.
BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  if (!point) return FALSE;
  std::lock_guard<std::mutex> lock(platform::detail::Mutex());
  auto* w = platform::detail::Find(hwnd);
  if (!w) return FALSE;
  RECT c = platform::detail::ClientScreenRect(*w);
  point->x -= c.left;
  point->y -= c.top;
  return TRUE;
}

// The inverse of ScreenToClient, with the same failure rule.
BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  if (!point) return FALSE;
  std::lock_guard<std::mutex> lock(platform::detail::Mutex());
  auto* w = platform::detail::Find(hwnd);
  if (!w) return FALSE;
  RECT c = platform::detail::ClientScreenRect(*w);
  point->x += c.left;
  point->y += c.top;
  return TRUE;
}
