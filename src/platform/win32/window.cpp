/*
 * Keeps a registry of window classes and windows behind Win32-style calls and mirrors top-level
 * windows onto SDL windows. A call changes a WindowState under one mutex and marks it dirty; the
 * thread that drives SDL video then carries over what differs between the wanted fields and their
 * applied_ twins. Functions ending in Locked, and Find, expect the mutex to be held. Window
 * procedures must run without it, because they call back into these functions: activation messages
 * are therefore queued under the lock and sent by FlushPendingSends once it is released.
 */
#include "platform/win32/window.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/d3d8/sdl_presenter.h"
#include "platform/gdi/device_context.h"
#include "platform/win32/input_state.h"
#include "platform/win32/session.h"
#include "platform/win32/shift_jis.h"
#include "platform/win32/time.h"
#include "platform/win32/window_internal.h"

namespace platform::detail {
namespace {

// Owns copies of the class and menu names, so that the pointers inside wc do not depend on strings
// of the caller. RegisterClassExA points them here once the entry sits in the map.
struct ClassEntry {
  WNDCLASSEXA wc{};
  std::string name;
  std::string menu_name;
  bool has_menu_name = false;
};

// Registry state. Allocated once and never destroyed, so that windows of
// threads still running at exit never see a dead map.
struct Registry {
  // Guards the fields below and the WindowState objects. It is not recursive: a function that
  // holds it must not call a public one that locks it again.
  std::mutex mutex;
  // Keyed by the numeric handle. Handles only grow, so iteration runs from the oldest window to
  // the newest, and a WindowState keeps its address until it is erased.
  std::map<std::uintptr_t, std::unique_ptr<WindowState>> windows;
  std::map<std::string, ClassEntry> classes;
  // Grows by 0x10 for each window and is not wound back, so the handle of a destroyed window finds
  // nothing instead of a newer window.
  std::uintptr_t next_handle = 0x10000;
  HWND active = nullptr;
  HWND focus = nullptr;
  DesktopFocus desktop_focus;
  bool video_owned = false;  // SDL video initialised by us for the video thread
  // Has a meaning only while video_owned is true; an old id may remain here after video was given
  // back.
  std::thread::id video_thread;
  // SDL windows now alive. When DestroyWindow brings it to zero, SDL video ends and another thread
  // may claim it.
  int sdl_windows = 0;
  // Set once SDL has reported a usable display mode. Until then desktop holds the fallback of 1024
  // by 768, and each query tries SDL again.
  bool desktop_known = false;
  SIZE desktop{1024, 768};
};

Registry& WindowRegistry() {
  static Registry* reg = new Registry();
  return *reg;
}

// Frame measures in pixels. FrameOf builds frames from them and GetSystemMetrics reports border
// and caption, so a program that computes its window size from the metrics agrees with the layout
// here.
constexpr int kBorder = 3;
constexpr int kCaption = 23;
constexpr int kMenuBar = 20;

const char* const kControlClasses[] = {"BUTTON", "COMBOBOX", "EDIT", "LISTBOX", "MDICLIENT", "SCROLLBAR", "STATIC"};

// The comparison is exact, case included. CreateWindowExA accepts these names without registration
// and gives such windows DefWindowProcA.
bool IsSystemControlClass(const std::string& name) {
  for (const char* c : kControlClasses)
    if (name == c) return true;
  return false;
}

// A non-null marker that is not dereferenced here. Each new window starts with it, so the first
// ImmAssociateContext has an old context to return.
HIMC const kDefaultImeContext = reinterpret_cast<HIMC>(1);

// Reports the client size, not the outer one: an outer size of 646 by 509 with border and caption
// loses 3 + 3 across and 26 + 3 down, which gives 640 by 480. A window smaller than its frame
// reports 0, since a negative number would turn into a huge one in the packed 16-bit halves.
void PostSizeLocked(WindowState& w, WPARAM type) {
  RECT f = FrameOf(w.style, w.menu != nullptr);
  int cw = (w.rect.right - w.rect.left) - (f.left + f.right);
  int ch = (w.rect.bottom - w.rect.top) - (f.top + f.bottom);
  PostLocked(w.owner, w.handle, WM_SIZE, type, MAKELPARAM(std::max(cw, 0), std::max(ch, 0)), false, 0);
}

// Notes the time of the change and resets placement_fixes before asking SDL, as the changes of
// mode and visibility do. Recording applied_iconic keeps the next pass from repeating the request.
void ApplyIconicLocked(WindowState& w) {
  w.desktop_change_at = timeGetTime();
  w.placement_fixes = 0;
  if (w.iconic)
    SDL_MinimizeWindow(w.sdl);
  else
    SDL_RestoreWindow(w.sdl);
  w.applied_iconic = w.iconic;
}

// Size and place of the SDL window (desktop pixels); true when either changed.
bool PlaceSdlLocked(WindowState& w, const RECT& r) {
  // An empty rectangle still gets one pixel each way. The applied size stores this raised value,
  // otherwise an empty window would look changed on every pass.
  int cw = std::max<int>(1, r.right - r.left), ch = std::max<int>(1, r.bottom - r.top);
  bool changed = false;
  if (cw != w.applied_w || ch != w.applied_h) {
    // SDL raises a window it resizes (on X11), above a window another
    // program has just been given: the size SDL already keeps, as after
    // leaving full screen, is not asked for again.
    int now_w = 0, now_h = 0;
    SDL_GetWindowSize(w.sdl, &now_w, &now_h);
    if (now_w != cw || now_h != ch) SDL_SetWindowSize(w.sdl, cw, ch);
    w.applied_w = cw;
    w.applied_h = ch;
    changed = true;
  }
  if (r.left != w.applied_x || r.top != w.applied_y) {
    SDL_SetWindowPosition(w.sdl, r.left, r.top);
    w.applied_x = r.left;
    w.applied_y = r.top;
    changed = true;
  }
  return changed;
}

// Brings one SDL window in line with its WindowState. Title, place, mode, visibility and
// minimising are compared with what was last applied, so a second run without changes asks SDL for
// none of them again. The order matters: restore, then place or mode, then visibility, minimising,
// raising, and last the hand-drawn frame. Must run on the video thread, which ApplyPendingLocked
// checks.
void ApplySdlLocked(WindowState& w) {
  // Cleared ahead of the early return as well, so a window on a lost display is not tried again on
  // every pass.
  w.dirty = false;
  // On a lost display SDL would wait forever for the server's answer to a
  // map or unmap.
  if (!w.sdl || platform::DisplayServerGone()) return;
  bool repaint_frame = false;
  if (w.title != w.applied_title) {
    // Titles are kept in Shift-JIS as the program gave them; SDL expects UTF-8.
    SDL_SetWindowTitle(w.sdl, ShiftJisToUtf8(w.title).c_str());
    w.applied_title = w.title;
    repaint_frame = true;
  }
  // Restored: first on the desktop, so that what follows acts on a shown
  // window.
  if (!w.iconic && w.applied_iconic && w.applied_visible) ApplyIconicLocked(w);
  // A minimised window stays on the desktop as it was, full screen or not,
  // and the desktop shows it so again when it restores it: a change of mode
  // or place waits for the restore. (Leaving full screen while minimised
  // would leave the desktop's full-screen state behind.)
  if (!w.iconic && w.own_frame) {
    // The return value covers a move as well as a resize, and either one makes the hand-drawn
    // frame due for painting.
    repaint_frame |= PlaceSdlLocked(w, ScreenToDesktopLocked(w.rect));
  } else if (!w.iconic) {
    int mw = 0, mh = 0;
    bool forced = ForcedDisplayMode(&mw, &mh);
    // Full screen needs a forced mode, a visible window, no full caption and an outer rectangle
    // equal to the mode. With 640 by 480 forced, 0,0,640,480 qualifies and 0,0,646,509 does not.
    // WS_CAPTION consists of two bits, so the whole mask is compared: a window with WS_BORDER
    // alone has no caption.
    bool fullscreen = forced && w.visible && (w.style & WS_CAPTION) != WS_CAPTION && w.rect.left == 0 &&
                      w.rect.top == 0 && w.rect.right == mw && w.rect.bottom == mh;
    if (fullscreen != w.applied_fullscreen) {
      w.desktop_change_at = timeGetTime();
      w.placement_fixes = 0;
      SDL_SetWindowFullscreen(w.sdl, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      w.applied_fullscreen = fullscreen;
      // Values no placed window has. They make PlaceSdlLocked set size and position anew after
      // full screen, when the figures applied earlier no longer tell where the window is.
      w.applied_w = w.applied_h = -1;
      w.applied_x = w.applied_y = -100000;
    }
    // The desktop puts its own frame around this SDL window, so only the client area is asked for.
    if (!fullscreen) PlaceSdlLocked(w, ClientScreenRect(w));
  }
  // Comes after title, mode and place, so that a window being shown appears where it belongs.
  if (w.visible != w.applied_visible) {
    w.desktop_change_at = timeGetTime();
    w.placement_fixes = 0;
    if (w.visible) {
      SDL_ShowWindow(w.sdl);
      ++w.sdl_shows;
      repaint_frame = true;
    } else {
      SDL_HideWindow(w.sdl);
      ++w.sdl_hides;
    }
    w.applied_visible = w.visible;
  }
  // Handles minimising, and also the restore of a window that was hidden until now, which the
  // earlier step leaves alone because it requires applied_visible.
  if (w.iconic != w.applied_iconic) ApplyIconicLocked(w);
  // Raising hands the window the desktop's focus, which a program that is
  // not in front may not take.
  if (w.raise_pending && w.visible && !w.iconic && !WindowRegistry().desktop_focus.elsewhere) {
    SDL_RaiseWindow(w.sdl);
    ++w.sdl_raises;
  }
  // Dropped even when the raise was refused, so that an old request cannot bring the window
  // forward at some later time.
  w.raise_pending = false;
  if (w.own_frame && repaint_frame && w.visible) PaintOwnFrameLocked(w);
}

// The calling thread starts SDL video and drives it from now on.
bool StartVideoLocked(Registry& r) {
  // SDL would otherwise minimise a full-screen window by itself when the focus leaves it, behind
  // the back of the iconic flag. The hints are set before the video subsystem starts.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // Termination signals keep their usual meaning.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Long compositions (a plain editing event holds about ten Japanese
  // characters) come whole in the extended editing event.
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    // Claimed only after a successful start. From here on ApplyPendingLocked acts on this thread
    // alone.
    r.video_owned = true;
    r.video_thread = std::this_thread::get_id();
    return true;
  }
  // The display answered at start and is gone now: a game window without
  // pixels would play unseen.
  if (platform::DisplayDriverPinned()) platform::NoteDisplayLost();
  return false;
}

// Window procedures running on this thread (see CallProcedure).
thread_local int t_ProcedureDepth = 0;

// While a window procedure runs on this thread the change is only noted, and CallProcedure applies
// everything when the outermost one returns: a hide followed by a show inside one procedure then
// leaves nothing to do. On a thread that does not drive video the window stays dirty until the
// video thread applies it.
void MarkDirtyAndApplyLocked(WindowState& w) {
  w.dirty = true;
  if (t_ProcedureDepth == 0) ApplyPendingLocked();
}

// Takes the test size first, then the remembered one, and asks SDL only while none is known. If
// that fails, the fallback is returned but not marked as known.
SIZE DesktopSizeLocked() {
  SIZE test{};
  if (TestDesktopSize(&test)) return test;
  Registry& r = WindowRegistry();
  if (!r.desktop_known) {
    bool ours = false;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Video that is not running is started for this one question and stopped again below, without
    // claiming it for the thread.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) ours = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    SDL_DisplayMode mode;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
      r.desktop = SIZE{mode.w, mode.h};
      r.desktop_known = true;
    }
    if (ours) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      // Frees what SDL stored for this thread, except on the video thread, which goes on using it.
      if (!r.video_owned || r.video_thread != std::this_thread::get_id()) SDL_TLSCleanup();
    }
  }
  return r.desktop;
}

// The top-level window at the end of a window's chain of owners.
HWND RootOwnerLocked(HWND hwnd) {
  // The limit of 64 steps ends the walk even if the parent links formed a loop. A link to a
  // destroyed window ends it too and returns that old handle, so callers that need the window look
  // the result up with Find.
  for (int guard = 0; guard < 64; ++guard) {
    WindowState* w = Find(hwnd);
    if (!w || !w->parent) return hwnd;
    hwnd = w->parent;
  }
  return hwnd;
}

// Where the activation goes when the active window hides or goes: to its
// owner when that is shown, else nowhere.
HWND SuccessorLocked(const WindowState& w) {
  // The parent of a child window is its container, not its owner, so a child has no successor.
  WindowState* owner = (w.style & WS_CHILD) ? nullptr : Find(w.parent);
  return owner && owner->visible && !owner->iconic ? owner->handle : nullptr;
}

// The program's own activation of one of its windows: while another program
// has the desktop's focus it waits for the desktop to give it back.
void ActivateOwnLocked(HWND hwnd) {
  // When held back, the active window stays the same and no activation message is queued.
  if (!WindowRegistry().desktop_focus.elsewhere) ActivateLocked(hwnd);
}

}  // namespace

std::mutex& Mutex() { return WindowRegistry().mutex; }

DesktopFocus& FocusLocked() { return WindowRegistry().desktop_focus; }

// A null handle on either side gives false, even when both are null.
bool SameOwnerLocked(HWND a, HWND b) { return a && b && RootOwnerLocked(a) == RootOwnerLocked(b); }

// Counts the boxes open over the root owner of a window. If the focus had gone to a box, closing
// the last one puts down a pending loss of focus for the owner, unless SDL already reports the
// focus back there.
void NoteOwnedBoxOpen(HWND owner, bool open) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(RootOwnerLocked(owner));
  if (!w) return;
  if (open) {
    ++w->boxes_open;
    return;
  }
  // The count is lowered only from above zero, so a close without a matching open cannot make it
  // negative. With two boxes open, the first close leaves 1 and returns here; the second goes on.
  if (w->boxes_open > 0 && --w->boxes_open > 0) return;
  if (!w->focus_to_box) return;
  w->focus_to_box = false;
  // SDL is asked only on the video thread. On another thread the focus cannot be checked, so the
  // loss is noted as pending.
  if (w->sdl && IsVideoThreadLocked() && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_INPUT_FOCUS)) return;
  DesktopFocus& focus = FocusLocked();
  focus.loss_pending = true;
  // DestroyWindow clears this handle again if the window goes first.
  focus.loss_window = w->handle;
  focus.box_closed_at = timeGetTime();
}

// The pointer belongs to the registry and holds only as long as the lock is kept.
WindowState* OwnerUnderBoxLocked(HWND hwnd) {
  WindowState* w = Find(RootOwnerLocked(hwnd));
  return w && w->boxes_open > 0 ? w : nullptr;
}

// Under a forced display mode the program's screen appears as a scaled picture on the desktop, and
// this maps a rectangle into that picture. If 640 by 480 is shown from x 240 to 1680, then x 320
// becomes 240 + 320 * 1440 / 640 = 960. Without a forced mode the rectangle passes unchanged.
RECT ScreenToDesktopLocked(const RECT& screen) {
  int mw = 0, mh = 0;
  if (!ForcedDisplayMode(&mw, &mh) || mw <= 0 || mh <= 0) return screen;
  const SIZE desktop = DesktopSizeLocked();
  const RECT view = LetterboxRect(mw, mh, desktop.cx, desktop.cy);
  // Each edge is mapped by itself, not as corner plus size, so rectangles that touch on the screen
  // also touch on the desktop. The product is formed in long long to keep it from overflowing.
  auto x = [&](LONG p) { return static_cast<LONG>(view.left + p * static_cast<long long>(view.right - view.left) / mw); };
  auto y = [&](LONG p) { return static_cast<LONG>(view.top + p * static_cast<long long>(view.bottom - view.top) / mh); };
  return RECT{x(screen.left), y(screen.top), x(screen.right), y(screen.bottom)};
}

// Runs a window procedure and must be entered without the registry lock, since the procedure and
// the code after it both take it. The depth counts nested calls on this thread; only the return of
// the outermost one brings the collected changes to SDL.
LRESULT CallProcedure(WNDPROC proc, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  ++t_ProcedureDepth;
  LRESULT result = proc(hwnd, message, wparam, lparam);
  if (--t_ProcedureDepth == 0) {
    std::lock_guard<std::mutex> lock(Mutex());
    ApplyPendingLocked();
  }
  return result;
}

// Null, unknown and destroyed handles all give null. The pointer ends with the erase in
// Impl_DestroyWindow, so look the handle up again after releasing the lock or running a procedure.
WindowState* Find(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto it = WindowRegistry().windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
  return it == WindowRegistry().windows.end() ? nullptr : it->second.get();
}

// Returns the thickness of each side, not a rectangle on the screen. Border, caption and menu give
// a top of 3 + 23 + 20 = 46 and 3 on the other sides. WS_CAPTION contains WS_BORDER, so a
// captioned window has the border as well.
RECT FrameOf(DWORD style, bool menu) {
  RECT f{0, 0, 0, 0};
  if (style & (WS_BORDER | WS_THICKFRAME)) f = RECT{kBorder, kBorder, kBorder, kBorder};
  if ((style & WS_CAPTION) == WS_CAPTION) f.top += kCaption;
  if (menu) f.top += kMenuBar;
  return f;
}

// The outer rectangle less its frame, in screen coordinates. A window 4 pixels wide with borders
// of 3 would end before it begins, so right is moved to left and the width is 0, not -2.
RECT ClientScreenRect(const WindowState& w) {
  RECT f = FrameOf(w.style, w.menu != nullptr);
  RECT c{w.rect.left + f.left, w.rect.top + f.top, w.rect.right - f.right, w.rect.bottom - f.bottom};
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

// The ownership flag is tested as well as the id, because the id of a former video thread may
// still be stored.
bool IsVideoThreadLocked() { return WindowRegistry().video_owned && WindowRegistry().video_thread == std::this_thread::get_id(); }

bool IsVideoThread() {
  std::lock_guard<std::mutex> lock(Mutex());
  return IsVideoThreadLocked();
}

// Does nothing on other threads, so it can be called from any of them under the lock. A window
// without an SDL window is passed over and keeps its dirty mark.
void ApplyPendingLocked() {
  Registry& r = WindowRegistry();
  if (!r.video_owned || r.video_thread != std::this_thread::get_id()) return;
  for (auto& [id, w] : r.windows)
    if (w->dirty && w->sdl) ApplySdlLocked(*w);
}

// Gives the oldest window of the calling thread that needs painting; a null filter accepts any.
// With validate the mark is cleared at once, so the next call moves on to another window. Without
// it the same one is found again.
HWND FindInvalidWindowLocked(HWND filter, bool validate) {
  auto self = std::this_thread::get_id();
  for (auto& [id, w] : WindowRegistry().windows) {
    if (w->owner != self || !w->invalid) continue;
    if (filter && w->handle != filter) continue;
    if (validate) w->invalid = false;
    return w->handle;
  }
  return nullptr;
}

// Tests client areas whose right and bottom edges lie outside, so neighbouring windows do not both
// claim a point. The active window wins over those it overlaps; after it the newest is tried
// first, as the registry stores no stacking order.
HWND WindowAtLocked(POINT p) {
  auto inside = [&](const WindowState& w) {
    RECT c = ClientScreenRect(w);
    return w.visible && !w.iconic && p.x >= c.left && p.x < c.right && p.y >= c.top && p.y < c.bottom;
  };
  if (WindowState* a = Find(WindowRegistry().active); a && inside(*a)) return a->handle;
  for (auto it = WindowRegistry().windows.rbegin(); it != WindowRegistry().windows.rend(); ++it)
    if (inside(*it->second)) return it->second->handle;
  return nullptr;
}

HWND GetActiveWindowLocked() { return WindowRegistry().active; }

namespace {
// Messages for windows of the calling thread are sent, not posted, as soon
// as the registry lock is let go: the receiver must see the activation
// before whatever its caller does next, and the desktop's commands in the
// order the desktop gave them.
thread_local std::vector<MSG> t_PendingSends;

// WM_ACTIVATEAPP reaches every top-level window of the program's thread,
// owned ones included.
void SendActivateAppLocked(const WindowState& to, BOOL active) {
  // SendOrPostLocked runs no window procedure, so no window can be added or removed during this
  // loop.
  for (auto& [key, w] : WindowRegistry().windows)
    if (w->owner == to.owner && !(w->style & WS_CHILD)) SendOrPostLocked(*w, WM_ACTIVATEAPP, active, 0);
}
}  // namespace

// A procedure cannot run under the lock, so a message for this thread is put aside. The public
// function that led here must call FlushPendingSends after its lock is gone, or the message waits
// for a later flush on the same thread. Windows of other threads get theirs through PostLocked.
void SendOrPostLocked(WindowState& w, UINT message, WPARAM wparam, LPARAM lparam) {
  if (w.owner == std::this_thread::get_id())
    t_PendingSends.push_back(MSG{w.handle, message, wparam, lparam, 0, {}});
  else
    PostLocked(w.owner, w.handle, message, wparam, lparam, false, 0);
}

// Must be called without the registry lock.
void FlushPendingSends() {
  while (!t_PendingSends.empty()) {
    std::vector<MSG> sends;
    // The list is taken out before the loop because a procedure may queue more sends, or call a
    // public function that flushes by itself. The outer loop goes on until nothing is left.
    sends.swap(t_PendingSends);
    for (const MSG& m : sends) {
      WNDPROC proc = nullptr;
      {
        // Looked up anew for each message, since the procedure of an earlier one may have
        // destroyed the window or replaced its procedure. The lock covers just this lookup.
        std::lock_guard<std::mutex> lock(Mutex());
        if (WindowState* w = Find(m.hwnd)) proc = w->proc;
      }
      if (proc) CallProcedure(proc, m.hwnd, m.message, m.wParam, m.lParam);
    }
  }
}

// Moves the activation and queues its messages, the loser's first. From none to A: WM_ACTIVATEAPP
// with TRUE, then WM_ACTIVATE to A. From A to B: one WM_ACTIVATE each, as the program stays
// active. From A to none: WM_ACTIVATE to A, then WM_ACTIVATEAPP with FALSE. Activating the active
// window sends nothing.
void ActivateLocked(HWND hwnd) {
  Registry& r = WindowRegistry();
  if (r.active == hwnd) return;
  HWND old = r.active;
  r.active = hwnd;
  if (WindowState* o = Find(old)) {
    SendOrPostLocked(*o, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    if (!hwnd) SendActivateAppLocked(*o, FALSE);
  }
  if (WindowState* n = Find(hwnd)) {
    if (!old) SendActivateAppLocked(*n, TRUE);
    SendOrPostLocked(*n, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    // The focus follows the activation to a window; when the activation goes nowhere, the focus
    // entry stays as it was.
    r.focus = hwnd;
  }
}

}  // namespace platform::detail

using namespace platform::detail;

// Returns 0 when the name or the procedure is missing, and also for a name already registered,
// whose first entry stays in force.
ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
  std::lock_guard<std::mutex> lock(Mutex());
  std::string name = wc->lpszClassName;
  if (WindowRegistry().classes.count(name)) return 0;
  ClassEntry e;
  e.wc = *wc;
  e.name = name;
  // A value up to 0xFFFF is a resource number and must not be read as a string. It is not kept:
  // the stored menu name is null in that case.
  if (wc->lpszMenuName && reinterpret_cast<std::uintptr_t>(wc->lpszMenuName) > 0xFFFF) {
    e.menu_name = wc->lpszMenuName;
    e.has_menu_name = true;
  }
  auto& stored = WindowRegistry().classes[name] = std::move(e);
  // Set only after the move into the map. A short std::string keeps its characters inside the
  // object, so a pointer taken from e would go stale, while a map entry stays where it is.
  stored.wc.lpszClassName = stored.name.c_str();
  stored.wc.lpszMenuName = stored.has_menu_name ? stored.menu_name.c_str() : nullptr;
  // The new entry is counted already, so the first class gets 0xC000 + 1 = 0xC001.
  return static_cast<ATOM>(0xC000 + WindowRegistry().classes.size());
}

// A null out only asks whether the class exists. The names in the copied structure point into the
// registry and hold until the class is unregistered.
BOOL GetClassInfoExA(HINSTANCE, LPCSTR class_name, WNDCLASSEXA* out) {
  if (!class_name) return FALSE;
  std::lock_guard<std::mutex> lock(Mutex());
  auto it = WindowRegistry().classes.find(class_name);
  if (it == WindowRegistry().classes.end()) return FALSE;
  if (out) *out = it->second.wc;
  return TRUE;
}

// Windows of the class keep working, because each one copied the procedure when it was created.
BOOL UnregisterClassA(LPCSTR class_name, HINSTANCE) {
  if (!class_name) return FALSE;
  std::lock_guard<std::mutex> lock(Mutex());
  return WindowRegistry().classes.erase(class_name) ? TRUE : FALSE;
}

// Calls that may move the activation come in two parts: the Impl_ function takes the lock, and the
// public one flushes the queued sends after the lock guard has ended. Flushing inside the Impl_
// function would deadlock as soon as a procedure made a call that locks.
static HWND Impl_CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y,
                                int width, int height, HWND parent, HMENU menu);
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE, LPVOID) {
  HWND r = Impl_CreateWindowExA(ex_style, class_name, title, style, x, y, width, height, parent, menu);
  FlushPendingSends();
  return r;
}

static HWND Impl_CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y,
                                int width, int height, HWND parent, HMENU menu) {
  if (!class_name) return nullptr;
  std::lock_guard<std::mutex> lock(Mutex());
  Registry& r = WindowRegistry();
  std::string cls = class_name;
  WNDPROC proc = nullptr;
  // Registered classes come before the built-in control names, so a program may register its own
  // class under such a name.
  auto it = r.classes.find(cls);
  if (it != r.classes.end())
    proc = it->second.wc.lpfnWndProc;
  else if (IsSystemControlClass(cls))
    proc = &DefWindowProcA;
  else
    return nullptr;
  if (parent && !Find(parent)) return nullptr;

  auto w = std::make_unique<WindowState>();
  w->handle = reinterpret_cast<HWND>(r.next_handle);
  r.next_handle += 0x10;
  w->owner = std::this_thread::get_id();
  w->class_name = cls;
  w->proc = proc;
  // Visibility is kept in the visible flag alone; GetWindowLongPtrA adds the bit again when the
  // style is read.
  w->style = style & ~WS_VISIBLE;
  w->ex_style = ex_style;
  // Right and bottom lie just outside the window: x 100 with width 640 gives a right edge of 740.
  // Negative sizes count as 0.
  w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  w->title = title ? title : "";
  w->parent = parent;
  // For a child window the menu argument carries the control's id.
  if (style & WS_CHILD) w->control_id = menu;
  w->ime_context = kDefaultImeContext;

  // Only one thread drives SDL video; its top-level windows get pixels. An
  // owned one (a bar over its owner) is no window of the desktop's own: it
  // keeps on top by itself, never takes the focus, and its frame is drawn
  // here, so that its SDL window holds the whole outer rectangle.
  bool top_level = !(style & WS_CHILD);
  if (top_level && (!r.video_owned || r.video_thread == w->owner)) {
    // The first top-level window claims video for its thread. If the start fails, or another
    // thread has video, the window exists without an SDL window, which is why users of sdl test it
    // for null.
    if (!r.video_owned) StartVideoLocked(r);
    if (r.video_owned) {
      w->own_frame = parent != nullptr;
      RECT c = w->own_frame ? ScreenToDesktopLocked(w->rect) : ClientScreenRect(*w);
      // Created hidden in both cases; ApplySdlLocked shows it, as with any later change of
      // visibility.
      const Uint32 flags = w->own_frame ? SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU |
                                              SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_ALWAYS_ON_TOP
                                        : SDL_WINDOW_HIDDEN;
      w->sdl = SDL_CreateWindow(platform::ShiftJisToUtf8(w->title).c_str(), c.left, c.top,
                                std::max<int>(1, c.right - c.left), std::max<int>(1, c.bottom - c.top), flags);
      if (w->sdl) {
        InstallWindowBridgeOnce();
        platform::PrepareSdlPresenter(w->sdl);
        platform::WatchDisplayConnection(w->sdl);
        ++r.sdl_windows;
        // Records what SDL was just given, so the first pass finds no difference. The size needs
        // the same minimum of 1 as in PlaceSdlLocked.
        w->applied_title = w->title;
        w->applied_x = c.left;
        w->applied_y = c.top;
        w->applied_w = std::max<int>(1, c.right - c.left);
        w->applied_h = std::max<int>(1, c.bottom - c.top);
      } else if (r.sdl_windows == 0) {
        // No SDL window uses video, so it is given back and a later window, on any thread, may try
        // again.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        r.video_owned = false;
      }
    }
  }
  HWND handle = w->handle;
  // Taken before the move, after which w is empty; the WindowState itself keeps its address.
  WindowState& ref = *w;
  r.windows[reinterpret_cast<std::uintptr_t>(handle)] = std::move(w);
  if (style & WS_VISIBLE) {
    ref.visible = true;
    ActivateOwnLocked(handle);
    MarkDirtyAndApplyLocked(ref);
  }
  return handle;
}

static BOOL Impl_DestroyWindow(HWND hwnd);
BOOL DestroyWindow(HWND hwnd) {
  BOOL r = Impl_DestroyWindow(hwnd);
  FlushPendingSends();
  return r;
}

// Sends WM_DESTROY with the lock released and the handle still valid, so the procedure can still
// query its window, and takes the window apart afterwards.
static BOOL Impl_DestroyWindow(HWND hwnd) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(Mutex());
    WindowState* w = Find(hwnd);
    if (!w) return FALSE;
    proc = w->proc;
  }
  if (proc) CallProcedure(proc, hwnd, WM_DESTROY, 0, 0);
  std::lock_guard<std::mutex> lock(Mutex());
  Registry& r = WindowRegistry();
  // Looked up again, because the procedure may itself have destroyed the window; that counts as
  // success.
  WindowState* w = Find(hwnd);
  if (!w) return TRUE;
  // Done while the window is still registered, so its successor is told which window it follows. A
  // WM_ACTIVATE queued here for the dying window itself is dropped by FlushPendingSends, which no
  // longer finds it.
  if (r.active == hwnd) ActivateLocked(SuccessorLocked(*w));
  if (r.desktop_focus.loss_window == hwnd) r.desktop_focus.loss_window = nullptr;
  // An owner that took over the activation has received the focus already; otherwise the entry is
  // cleared here.
  if (r.focus == hwnd) r.focus = nullptr;
  if (w->sdl) {
    // A window on a lost display is let go without a word to the server,
    // which would never answer.
    const bool lost = platform::DisplayServerGone();
    if (!lost) {
      // Watcher and presenter let go of the SDL window before it is destroyed.
      platform::ForgetWatchedWindow(w->sdl);
      platform::ReleaseSdlPresenter(w->sdl);
      SDL_DestroyWindow(w->sdl);
    }
    // Counted down on a lost display too, so that the thread's claim on video ends in that case as
    // well.
    if (--r.sdl_windows == 0 && r.video_owned) {
      if (!lost) SDL_QuitSubSystem(SDL_INIT_VIDEO);
      r.video_owned = false;
      r.video_thread = std::thread::id();
      // With its last window the program leaves the desktop: a next first
      // window comes up in front, as a new program's does.
      r.desktop_focus = DesktopFocus{};
      // SDL keeps per-thread data that it would not free when the thread ends.
      SDL_TLSCleanup();
    }
  }
  // Frees the WindowState; w must not be used after this.
  r.windows.erase(reinterpret_cast<std::uintptr_t>(hwnd));
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Mutex());
  return Find(hwnd) ? TRUE : FALSE;
}

// Reports the wanted state, which the SDL window may not have reached yet.
BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  return w && w->visible ? TRUE : FALSE;
}

static BOOL Impl_ShowWindow(HWND hwnd, int cmd);
BOOL ShowWindow(HWND hwnd, int cmd) {
  BOOL r = Impl_ShowWindow(hwnd, cmd);
  FlushPendingSends();
  return r;
}

// Returns whether the window was visible before, not whether the call succeeded. The switch
// changes only flags; messages, activation and SDL follow from them below.
static BOOL Impl_ShowWindow(HWND hwnd, int cmd) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  if (!w) return FALSE;
  BOOL was_visible = w->visible ? TRUE : FALSE;
  bool was_iconic = w->iconic, was_zoomed = w->zoomed;
  bool activate = false, deactivate = false;
  switch (cmd) {
    case SW_HIDE:
      w->visible = false;
      deactivate = true;
      break;
    case SW_SHOWNORMAL:
      w->visible = true;
      w->iconic = false;
      w->zoomed = false;
      activate = true;
      break;
    case SW_RESTORE:
      w->visible = true;
      // A window minimised while maximised comes back in two steps: the first restore clears only
      // iconic and shows it maximised, the second returns it to normal.
      if (w->iconic)
        w->iconic = false;
      else
        w->zoomed = false;
      activate = true;
      break;
    case SW_SHOWNOACTIVATE:
      w->visible = true;
      w->iconic = false;
      break;
    case SW_SHOW:
      // Leaves iconic as it is, so a window shown while minimised stays so and is not activated
      // below.
      w->visible = true;
      activate = true;
      break;
    case SW_SHOWNA:
      // Differs from SW_SHOWNOACTIVATE in that a minimised window stays minimised.
      w->visible = true;
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      w->visible = true;
      w->iconic = true;
      deactivate = true;
      break;
    case SW_MAXIMIZE:
      w->visible = true;
      w->iconic = false;
      w->zoomed = true;
      activate = true;
      break;
    default:
      // An unknown command changes nothing and posts nothing.
      return was_visible;
  }
  // Hiding or showing alone does not change the size state, so it posts no WM_SIZE.
  if (w->iconic != was_iconic || w->zoomed != was_zoomed)
    PostSizeLocked(*w, w->iconic ? SIZE_MINIMIZED : (w->zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED));
  if (activate && !w->iconic) ActivateOwnLocked(hwnd);
  if (deactivate && WindowRegistry().active == hwnd) ActivateLocked(SuccessorLocked(*w));
  MarkDirtyAndApplyLocked(*w);
  return was_visible;
}

// Paints at once instead of waiting for the message loop. A window of another thread is left
// alone, since its procedure belongs on that thread; this and a window that needs no painting both
// count as success.
BOOL UpdateWindow(HWND hwnd) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(Mutex());
    WindowState* w = Find(hwnd);
    if (!w) return FALSE;
    if (!w->invalid || w->owner != std::this_thread::get_id()) return TRUE;
    // Cleared before the call, so that an InvalidateRect made while painting stays in force for
    // the next round.
    w->invalid = false;
    proc = w->proc;
  }
  if (proc) CallProcedure(proc, hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

// One mark covers the whole window, so the rectangle plays no part here or in InvalidateRect.
BOOL ValidateRect(HWND hwnd, const RECT*) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  if (!w) return FALSE;
  w->invalid = false;
  return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
  if (paint == nullptr) return nullptr;
  *paint = PAINTSTRUCT{};
  // The structure is cleared before this check, so after a failure its hdc is null and EndPaint
  // refuses it. Each call here locks for itself, so BeginPaint must not hold the lock.
  if (!ValidateRect(hwnd, nullptr)) return nullptr;
  GetClientRect(hwnd, &paint->rcPaint);
  paint->hdc = GetDC(hwnd);
  return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (paint == nullptr || paint->hdc == nullptr) return FALSE;
  ReleaseDC(hwnd, paint->hdc);
  return TRUE;
}

// Only sets the mark. Painting comes later through FindInvalidWindowLocked or UpdateWindow, so
// several calls before that lead to one paint.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  if (!w) return FALSE;
  w->invalid = true;
  return TRUE;
}

// Shows or hides at once, without animation. ShowWindow returns the former visibility, so the
// comma drops that and the result says whether the window exists.
BOOL AnimateWindow(HWND hwnd, DWORD, DWORD flags) {
  return ShowWindow(hwnd, (flags & AW_HIDE) ? SW_HIDE : SW_SHOW), IsWindow(hwnd);
}

// Position first, then size measured from the new corner: 10,10,110,60 moved to 30,20 becomes
// 30,20,130,70, and a width of 200 then sets right to 230. The window to be placed after is
// ignored.
BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  if (!w) return FALSE;
  RECT old = w->rect;
  if (!(flags & SWP_NOMOVE)) {
    // Right and bottom shift first, while left and top still hold the old corner.
    w->rect.right += x - w->rect.left;
    w->rect.bottom += y - w->rect.top;
    w->rect.left = x;
    w->rect.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    w->rect.right = w->rect.left + std::max(cx, 0);
    w->rect.bottom = w->rect.top + std::max(cy, 0);
  }
  // Unlike ShowWindow, these flags leave the activation where it is.
  if (flags & SWP_SHOWWINDOW) w->visible = true;
  if (flags & SWP_HIDEWINDOW) w->visible = false;
  bool resized = (old.right - old.left) != (w->rect.right - w->rect.left) ||
                 (old.bottom - old.top) != (w->rect.bottom - w->rect.top);
  // A mere move posts no WM_SIZE. SWP_FRAMECHANGED posts one even at the same outer size, because
  // a new style can change the client area.
  if (resized || (flags & SWP_FRAMECHANGED))
    PostSizeLocked(*w, w->iconic ? SIZE_MINIMIZED : (w->zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED));
  MarkDirtyAndApplyLocked(*w);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER);
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  if (!w || !rect) return FALSE;
  *rect = w->rect;
  return TRUE;
}

// The origin is 0,0, so right and bottom are the width and height.
BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  if (!w || !rect) return FALSE;
  RECT c = ClientScreenRect(*w);
  *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}

// The reverse of ClientScreenRect: 0,0,640,480 with a caption and no menu becomes -3,-26,643,483,
// which is 646 by 509.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD) {
  if (!rect) return FALSE;
  RECT f = FrameOf(style, menu != FALSE);
  rect->left -= f.left;
  rect->top -= f.top;
  rect->right += f.right;
  rect->bottom += f.bottom;
  return TRUE;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  if (!w) return 0;
  switch (index) {
    // Visibility and minimising are held as flags and merged into the style on reading.
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style | (w->visible ? WS_VISIBLE : 0) |
                                                 (w->iconic ? WS_MINIMIZE : 0));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->ex_style);
    case GWLP_USERDATA: return w->user_data;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    default: return 0;
  }
}

// Returns the former value. 0 also stands for an unknown window or index, so a former value of 0
// looks the same.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWL_STYLE: {
      old = static_cast<LONG_PTR>(w->style | (w->visible ? WS_VISIBLE : 0));
      DWORD style = static_cast<DWORD>(value);
      // The visible bit of the new style shows or hides the window. No WM_SIZE is posted for a
      // changed frame; a SetWindowPos with SWP_FRAMECHANGED does that.
      w->style = style & ~WS_VISIBLE;
      w->visible = (style & WS_VISIBLE) != 0;
      MarkDirtyAndApplyLocked(*w);
      break;
    }
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(w->ex_style);
      w->ex_style = static_cast<DWORD>(value);
      break;
    case GWLP_USERDATA:
      old = w->user_data;
      w->user_data = value;
      break;
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    default:
      break;
  }
  return old;
}

LONG GetWindowLongA(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrA(hwnd, index)); }
LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  // Styles are bit masks and are widened without a sign: 0x80000000 stays that value and does not
  // become 0xFFFFFFFF80000000. Other values keep their sign.
  LONG_PTR v = (index == GWL_STYLE || index == GWL_EXSTYLE) ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                                                             : static_cast<LONG_PTR>(value);
  return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, v));
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  if (!w) return FALSE;
  w->title = text ? text : "";
  MarkDirtyAndApplyLocked(*w);
  return TRUE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  if (!w) {
    buffer[0] = '\0';
    return 0;
  }
  // The size includes the closing zero: a buffer of 5 receives 4 bytes of a longer title. The
  // result counts the bytes without the zero.
  int n = std::min<int>(size - 1, static_cast<int>(w->title.size()));
  std::memcpy(buffer, w->title.data(), static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return n;
}

HWND GetActiveWindow() {
  std::lock_guard<std::mutex> lock(Mutex());
  return WindowRegistry().active;
}

static HWND Impl_SetActiveWindow(HWND hwnd);
HWND SetActiveWindow(HWND hwnd) {
  HWND r = Impl_SetActiveWindow(hwnd);
  FlushPendingSends();
  return r;
}

// Returns the former active window even if nothing changed, as with an unknown or minimised window
// or while another program has the focus.
static HWND Impl_SetActiveWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Mutex());
  HWND old = WindowRegistry().active;
  WindowState* w = Find(hwnd);
  if (w && !w->iconic) ActivateOwnLocked(hwnd);
  return old;
}

// Foreground and active window are one and the same state here.
HWND GetForegroundWindow() { return GetActiveWindow(); }
// The result says that the window exists, not that it came to the front: the activation may have
// been held back.
BOOL SetForegroundWindow(HWND hwnd) { return SetActiveWindow(hwnd), IsWindow(hwnd); }

static BOOL Impl_BringWindowToTop(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd) {
  BOOL r = Impl_BringWindowToTop(hwnd);
  FlushPendingSends();
  return r;
}

static BOOL Impl_BringWindowToTop(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  if (!w) return FALSE;
  if (w->visible && !w->iconic) ActivateOwnLocked(hwnd);
  // Must be set before the window is applied. For a hidden or minimised window ApplySdlLocked
  // drops the request.
  w->raise_pending = true;
  MarkDirtyAndApplyLocked(*w);
  return TRUE;
}

// Null clears the focus; an unknown handle changes nothing and returns null. The active window is
// not affected.
HWND SetFocus(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Mutex());
  HWND old = WindowRegistry().focus;
  if (hwnd && !Find(hwnd)) return nullptr;
  WindowRegistry().focus = hwnd;
  return old;
}

HWND GetFocus() {
  std::lock_guard<std::mutex> lock(Mutex());
  return WindowRegistry().focus;
}

BOOL IsIconic(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  return w && w->iconic ? TRUE : FALSE;
}

// A null class or title matches any. Children and owned windows are passed over, and among several
// matches the oldest wins.
HWND FindWindowA(LPCSTR class_name, LPCSTR title) {
  std::lock_guard<std::mutex> lock(Mutex());
  for (auto& [key, w] : WindowRegistry().windows) {
    if (w->parent || (w->style & WS_CHILD)) continue;
    if (class_name && w->class_name != class_name) continue;
    if (title && w->title != title) continue;
    return w->handle;
  }
  return nullptr;
}

BOOL IsZoomed(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  return w && w->zoomed ? TRUE : FALSE;
}

// Holds no lock, because GetDesktopSize takes it. Unknown indexes give 0.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return platform::GetDesktopSize().cx;
    case SM_CYSCREEN: return platform::GetDesktopSize().cy;
    case SM_CYCAPTION: return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER: return kBorder;
    case SM_SWAPBUTTON: return platform::GetSwapMouseButtons() ? 1 : 0;
    default: return 0;
  }
}

HMENU GetMenu(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  return w ? w->menu : nullptr;
}

// A menu adds 20 pixels to the top of the frame, so the client area shrinks or grows while the
// outer rectangle stays.
BOOL SetMenu(HWND hwnd, HMENU menu) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  if (!w) return FALSE;
  w->menu = menu;
  return TRUE;
}

// There are no menu resources: loading gives null, and the calls on a menu only report whether
// they were handed one.
HMENU LoadMenuA(HINSTANCE, LPCSTR) { return nullptr; }
BOOL DestroyMenu(HMENU menu) { return menu ? TRUE : FALSE; }
HMENU GetSystemMenu(HWND, BOOL) { return nullptr; }
BOOL RemoveMenu(HMENU menu, UINT, UINT) { return menu ? TRUE : FALSE; }

// Only the stock icons and cursors exist; named resources are absent.
HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  if (instance || reinterpret_cast<std::uintptr_t>(name) > 0xFFFF) return nullptr;
  // The stock number itself serves as the handle, so there is nothing to free and it must not be
  // dereferenced.
  return reinterpret_cast<HICON>(const_cast<char*>(name));
}
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (instance || reinterpret_cast<std::uintptr_t>(name) > 0xFFFF) return nullptr;
  return reinterpret_cast<HCURSOR>(const_cast<char*>(name));
}

// A null context switches text input off, any other switches it on. SDL has one such switch for
// the whole program and it is touched only on the video thread; elsewhere just the context is
// stored.
HIMC ImmAssociateContext(HWND hwnd, HIMC context) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  if (!w) return nullptr;
  HIMC old = w->ime_context;
  w->ime_context = context;
  if (w->sdl && IsVideoThreadLocked()) {
    if (context)
      SDL_StartTextInput();
    else
      SDL_StopTextInput();
  }
  return old;
}

namespace platform {

// Null also for windows without an SDL window. DestroyWindow destroys the SDL window, so the
// pointer must not be kept past that.
SDL_Window* GetSdlWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  return w ? w->sdl : nullptr;
}

HWND FindWindowBySdlId(std::uint32_t id) {
  std::lock_guard<std::mutex> lock(Mutex());
  for (auto& [key, w] : WindowRegistry().windows)
    if (w->sdl && SDL_GetWindowID(w->sdl) == id) return w->handle;
  return nullptr;
}

// Finds where the client area appears in the pixels of the SDL window. Without an SDL window it is
// the plain client size, in a window the whole SDL window, and in full screen a centred picture of
// the same shape. Only a null view or an unknown window gives false.
bool GetClientViewRect(HWND hwnd, ViewRect* view) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  if (!w || !view) return false;
  RECT c = ClientScreenRect(*w);
  int cw = c.right - c.left, ch = c.bottom - c.top;
  *view = ViewRect{0, 0, cw, ch};
  if (!w->sdl || cw <= 0 || ch <= 0) return true;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(w->sdl, &ww, &wh);
  if (ww <= 0 || wh <= 0) return true;
  if (!w->applied_fullscreen) {
    *view = ViewRect{0, 0, ww, wh};
    return true;
  }
  // Scale to fit, keeping the aspect ratio; bars fill the rest.
  if (static_cast<long long>(ww) * ch <= static_cast<long long>(wh) * cw) {
    // Width is the limit: 640 by 480 on 1280 by 1024 gives a height of 1280 * 480 / 640 = 960 and
    // bars of 32 above and below.
    int h = static_cast<int>(static_cast<long long>(ww) * ch / cw);
    *view = ViewRect{0, (wh - h) / 2, ww, h};
  } else {
    // Height is the limit: 640 by 480 on 1920 by 1080 gives a width of 1080 * 640 / 480 = 1440,
    // starting at x 240.
    int wdt = static_cast<int>(static_cast<long long>(wh) * cw / ch);
    *view = ViewRect{(ww - wdt) / 2, 0, wdt, wh};
  }
  return true;
}

// Turns a position in the SDL window into client coordinates. The functions it calls lock for
// themselves, so it must be entered without the lock. When no view can be found the point is
// returned unchanged.
POINT WindowPixelsToClient(HWND hwnd, int x, int y) {
  ViewRect v{};
  RECT client{};
  if (!GetClientViewRect(hwnd, &v) || !GetClientRect(hwnd, &client) || v.width <= 0 || v.height <= 0)
    return POINT{x, y};
  if (IsWindowFullScreen(hwnd)) {
    // In full screen a point on the bars moves to the nearest pixel of the picture. In a window it
    // may stay outside the client area. The check above for an empty view keeps the clamp limits
    // in order.
    x = std::clamp(x, v.x, v.x + v.width - 1);
    y = std::clamp(y, v.y, v.y + v.height - 1);
  }
  auto map = [](int p, int origin, int view, int size) {
    long long d = static_cast<long long>(p - origin) * size;
    // Floor division keeps positions left of the picture negative.
    long long q = d / view;
    // Division in C++ rounds towards zero: one pixel left of a view of 1440 for a client of 640
    // gives -640 / 1440 = 0, which this corrects to -1.
    if (d % view != 0 && d < 0) --q;
    return static_cast<LONG>(q);
  };
  return POINT{map(x, v.x, v.width, client.right), map(y, v.y, v.height, client.bottom)};
}

// Tells the mode last applied to SDL, not the one the window's style and size ask for.
bool IsWindowFullScreen(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  return w && w->applied_fullscreen;
}

// Shows are returned in cx and hides in cy, counted as the calls actually made to SDL.
SIZE CountSdlShowsAndHides(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  return w ? SIZE{w->sdl_shows, w->sdl_hides} : SIZE{0, 0};
}

// Asks SDL for the real place on the desktop, while GetWindowRect gives the program's own
// coordinates. On false the rectangle is left untouched.
bool GetDesktopRect(HWND hwnd, RECT* rect) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  if (!w || !w->sdl || !rect || !(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN)) return false;
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(w->sdl, &x, &y);
  SDL_GetWindowSize(w->sdl, &width, &height);
  *rect = RECT{x, y, x + width, y + height};
  return true;
}

int CountSdlRaises(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  return w ? w->sdl_raises : 0;
}

int CountWindows() {
  std::lock_guard<std::mutex> lock(Mutex());
  return static_cast<int>(WindowRegistry().windows.size());
}

// Lets a thread take video before it has a window. True also when it has it already; false when
// another thread does or SDL cannot start.
bool ClaimVideoThread() {
  std::lock_guard<std::mutex> lock(Mutex());
  Registry& r = WindowRegistry();
  if (r.video_owned) return r.video_thread == std::this_thread::get_id();
  return StartVideoLocked(r);
}

SIZE GetDesktopSize() {
  std::lock_guard<std::mutex> lock(Mutex());
  return DesktopSizeLocked();
}

void RefreshFullScreenWindows() {
  std::lock_guard<std::mutex> lock(Mutex());
  // Marks all windows, since a change of the forced mode affects the full-screen test as well as
  // the place of owned windows. ApplySdlLocked then acts on the differences.
  for (auto& [key, w] : WindowRegistry().windows) MarkDirtyAndApplyLocked(*w);
}

}  // namespace platform
