/*
 * Holds a message queue for each thread and runs the message loop on it. Posting appends an entry
 * under the shared mutex; PeekMessageA takes the first entry that passes the filters and, when a
 * device entry is removed, updates key and cursor state; DispatchMessageA then calls the window's
 * procedure. The queues are touched only with the mutex held, and procedures are called with it
 * released, because they may post, send or peek themselves.
 */
#include "platform/win32/messages.h"

#include <deque>
#include <map>

#include "platform/imm/imm.h"
#include "platform/imm/imm_internal.h"
#include "platform/win32/input_state.h"
#include "platform/win32/window.h"
#include "platform/win32/window_internal.h"

namespace platform::detail {
namespace {

struct Entry {
  MSG msg;
  // Only entries with this set change key and cursor state, and only they are dropped for a window
  // under a box.
  bool input;
  // The virtual key of a key message; for an IME message, the value handed to ApplyImeState.
  int input_vk;
};

std::map<std::thread::id, std::deque<Entry>>& Queues() {
  // Allocated once and never freed, so a thread that still posts while the program ends finds the
  // map intact.
  static auto* queues = new std::map<std::thread::id, std::deque<Entry>>();
  return *queues;
}

bool InFilter(UINT message, UINT lo, UINT hi) {
  if (lo == 0 && hi == 0) return true;
  return message >= lo && message <= hi;
}

// The device state follows an input message when it is taken, as the key
// state of a thread follows its queue.
void ApplyInput(const Entry& e) {
  const MSG& m = e.msg;
  switch (m.message) {
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
      ApplyImeState(e.input_vk);
      return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      SetKeyDown(e.input_vk, true);
      return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      SetKeyDown(e.input_vk, false);
      return;
    default:
      break;
  }
  // WM_MOUSEWHEEL (0x020A) lies past WM_MBUTTONUP (0x0208), so a wheel message leaves the cursor
  // position alone.
  if (m.message >= WM_MOUSEMOVE && m.message <= WM_MBUTTONUP) {
    SetCursorClientPos(m.hwnd, GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam));
    switch (m.message) {
      case WM_LBUTTONDOWN: SetKeyDown(VK_LBUTTON, true); break;
      case WM_LBUTTONUP: SetKeyDown(VK_LBUTTON, false); break;
      case WM_RBUTTONDOWN: SetKeyDown(VK_RBUTTON, true); break;
      case WM_RBUTTONUP: SetKeyDown(VK_RBUTTON, false); break;
      case WM_MBUTTONDOWN: SetKeyDown(VK_MBUTTON, true); break;
      case WM_MBUTTONUP: SetKeyDown(VK_MBUTTON, false); break;
      default: break;
    }
  }
}

}  // namespace

// The caller must hold Mutex(): std::mutex cannot be locked again by the thread that has it. The
// queue is created if the thread has none yet.
void PostLocked(std::thread::id thread, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, bool input,
                int input_vk) {
  Entry e{};
  e.msg.hwnd = hwnd;
  e.msg.message = message;
  e.msg.wParam = wparam;
  e.msg.lParam = lparam;
  e.msg.time = SDL_GetTicks();
  e.input = input;
  e.input_vk = input_vk;
  Queues()[thread].push_back(e);
}

}  // namespace platform::detail

using namespace platform::detail;

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
  if (IsVideoThread()) PumpSdlEvents();
  Entry taken{};
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(Mutex());
    ApplyPendingLocked();
    auto& queue = Queues()[std::this_thread::get_id()];
    for (auto it = queue.begin(); it != queue.end(); ++it) {
      // Input waiting for a window under an open box is lost, as on a
      // disabled window.
      while (it != queue.end() && it->input && it->msg.hwnd && OwnerUnderBoxLocked(it->msg.hwnd)) it = queue.erase(it);
      // Dropping entries may have reached the end, where neither the tests below nor the loop's
      // ++it would be valid.
      if (it == queue.end()) break;
      if (hwnd && it->msg.hwnd != hwnd) continue;
      if (!InFilter(it->msg.message, filter_min, filter_max)) continue;
      taken = *it;
      found = true;
      if (remove & PM_REMOVE) queue.erase(it);
      break;
    }
    if (!found && InFilter(WM_PAINT, filter_min, filter_max)) {
      // A paint is made up when nothing else waits; taking it validates the
      // window, so a procedure that never paints cannot loop the pump.
      HWND target = FindInvalidWindowLocked(hwnd, (remove & PM_REMOVE) != 0);
      if (target) {
        // `taken.input` is still false here, so a made-up paint never reaches ApplyInput.
        taken.msg = MSG{target, WM_PAINT, 0, 0, SDL_GetTicks(), {}};
        found = true;
      }
    }
  }
  if (!found) return FALSE;
  // A peek without PM_REMOVE changes no key state; the message applies it once, when it is really
  // taken.
  if ((remove & PM_REMOVE) && taken.input) ApplyInput(taken);
  if (msg) *msg = taken.msg;
  return TRUE;
}

BOOL TranslateMessage(const MSG* msg) { return msg != nullptr && msg->message == WM_KEYDOWN ? TRUE : FALSE; }

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(Mutex());
    if (WindowState* w = Find(msg->hwnd)) proc = w->proc;
  }
  if (!proc) return 0;
  return CallProcedure(proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Queues for the thread that owns the window, whichever thread calls. The entry is not marked as
// input, so a WM_KEYDOWN posted here leaves the key state unchanged.
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  std::lock_guard<std::mutex> lock(Mutex());
  std::thread::id thread = std::this_thread::get_id();
  if (hwnd) {
    WindowState* w = Find(hwnd);
    if (!w) return FALSE;
    thread = w->owner;
  }
  PostLocked(thread, hwnd, message, wparam, lparam, false, 0);
  return TRUE;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(Mutex());
    WindowState* w = Find(hwnd);
    if (!w) return 0;
    if (w->owner != std::this_thread::get_id()) {
      PostLocked(w->owner, hwnd, message, wparam, lparam, false, 0);
      return 0;
    }
    proc = w->proc;
  }
  return proc ? CallProcedure(proc, hwnd, message, wparam, lparam) : 0;
}

void PostQuitMessage(int exit_code) {
  std::lock_guard<std::mutex> lock(Mutex());
  PostLocked(std::this_thread::get_id(), nullptr, WM_QUIT, static_cast<WPARAM>(exit_code), 0, false, 0);
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SYSCOMMAND:
      // Clears the low four bits before comparing: 0xF063 & 0xFFF0 gives 0xF060, SC_CLOSE.
      switch (wparam & 0xFFF0) {
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
        default: break;
      }
      return 0;
    case WM_NCLBUTTONDOWN:
      // The boxes of a caption act on the press: nothing here tracks the
      // button until it is let go.
      if (wparam == HTMINBUTTON) SendMessageA(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, lparam);
      // The press reaches DestroyWindow by way of SC_CLOSE and WM_CLOSE, each sent to the window's
      // own procedure, which can stop it at either step.
      if (wparam == HTCLOSE) SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, lparam);
      return 0;
    default:
      return 0;
  }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return proc ? proc(hwnd, message, wparam, lparam) : 0;
}

namespace platform {

// Unlike in PostMessageA, an unknown window is no failure: the message goes to the calling
// thread's queue. The low byte of wparam serves as the key code.
void PostInputMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  std::lock_guard<std::mutex> lock(Mutex());
  std::thread::id thread = std::this_thread::get_id();
  if (hwnd) {
    if (WindowState* w = Find(hwnd)) thread = w->owner;
  }
  PostLocked(thread, hwnd, message, wparam, lparam, true, static_cast<int>(wparam & 0xFF));
}

void PumpThreadMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Looks the thread up without creating a queue. Paints still to be made up and SDL events not yet
// pumped are not counted.
std::size_t PendingMessageCount() {
  std::lock_guard<std::mutex> lock(Mutex());
  auto it = Queues().find(std::this_thread::get_id());
  return it == Queues().end() ? 0 : it->second.size();
}

}  // namespace platform
