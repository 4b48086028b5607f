// Shared state of the window backend (window registry, queues, SDL video).
#pragma once

#include <SDL.h>

#include <mutex>
#include <string>
#include <thread>

#include "platform/win32/messages.h"
#include "platform/win32/window.h"

namespace platform::detail {

struct WindowState {
  HWND handle = nullptr;
  std::thread::id owner;
  std::string class_name;
  WNDPROC proc = nullptr;
  LONG_PTR user_data = 0;
  DWORD style = 0;
  DWORD ex_style = 0;
  RECT rect{};  // outer rectangle, screen coordinates
  std::string title;  // Shift-JIS
  HWND parent = nullptr;
  HMENU menu = nullptr;
  HMENU control_id = nullptr;
  bool visible = false;
  bool iconic = false;
  bool zoomed = false;
  bool invalid = false;
  HIMC ime_context = nullptr;
  SDL_Window* sdl = nullptr;
  // What was last handed to SDL, so that only changes are applied.
  std::string applied_title;
  int applied_x = -100000, applied_y = -100000, applied_w = -1, applied_h = -1;
  bool applied_visible = false, applied_fullscreen = false, applied_iconic = false;
  int sdl_shows = 0, sdl_hides = 0, sdl_raises = 0;  // what the desktop saw, for tests
  bool dirty = true;
  // Raised on the desktop with the next change (BringWindowToTop).
  bool raise_pending = false;
  // An owned window: the desktop neither decorates nor manages it, so its SDL
  // window covers the whole outer rectangle and its frame is drawn here.
  bool own_frame = false;
  // SDL reported the window minimised (and not restored since).
  bool sdl_minimized = false;
  // Test stand-in for what the desktop did to the SDL window (-1: ask SDL).
  int simulated_minimized = -1;
  // When the window was last shown, hidden, minimised, restored or switched
  // into or out of full screen on the desktop (timeGetTime).
  DWORD desktop_change_at = 0;
  // Times the desktop's placement of the window was set right since then.
  int placement_fixes = 0;
  // System boxes owned by the window open now (they may nest), and whether
  // the desktop gave one of them the focus.
  int boxes_open = 0;
  bool focus_to_box = false;
};

// How long after the window's own change on the desktop what the desktop
// reports of it may still be its answer to that change: a focus loss then
// waits for the gain that often follows it, and a move puts the window
// where it was asked to be.
constexpr DWORD kDesktopSettleMs = 500;

// The desktop's word on the program's focus (under Mutex()).
struct DesktopFocus {
  // Another program has the focus: the program's own shows and activations
  // do not take it back; only the desktop's next gain does.
  bool elsewhere = false;
  // A loss the desktop reported and nothing took back yet, and the window
  // that reported it.
  bool loss_pending = false;
  HWND loss_window = nullptr;
  // When a box that had the focus closed (0: none did): the desktop gives
  // the focus back to the window under it a moment later.
  DWORD box_closed_at = 0;
};
DesktopFocus& FocusLocked();

// Guards the registry, the queues and the SDL bookkeeping. Never held while
// a window procedure runs.
std::mutex& Mutex();
// Under Mutex(): the state of a live window, or null.
WindowState* Find(HWND hwnd);

// Frame added around the client area by a style (left, top, right, bottom).
RECT FrameOf(DWORD style, bool menu);
// Client area of a window, screen coordinates (under Mutex()).
RECT ClientScreenRect(const WindowState& w);

// Under Mutex(): SDL changes for every dirty window of the calling thread,
// when it is the video thread.
void ApplyPendingLocked();
// True on the thread that owns SDL video.
bool IsVideoThread();
bool IsVideoThreadLocked();  // the same, under Mutex()

// Queue side used by the event translation.
void PostLocked(std::thread::id thread, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, bool input,
                int input_vk);
// Turns pending SDL events into messages (video thread, without Mutex()).
void PumpSdlEvents();

// The window bridge of the Direct3D device, installed once per process.
void InstallWindowBridgeOnce();

// Display mode in force (desktop full screen), from the display unit.
bool ForcedDisplayMode(int* width, int* height);
// The desktop size a test set, if any (display unit; takes its own lock).
bool TestDesktopSize(SIZE* size);

// Under Mutex(): a window of the calling thread that needs painting (only
// the filter window when given); validates it when asked.
HWND FindInvalidWindowLocked(HWND filter, bool validate);

// A system box owned by the window opens or closes. While one is open the
// window and those it owns are disabled, as under a modal box: what the
// player does to them and the desktop's close requests are lost, and the
// desktop's focus going to the box is not the program being left. When the
// last one closes having had the focus, the program counts as left unless
// the desktop gives the focus back within kDesktopSettleMs. Takes Mutex().
void NoteOwnedBoxOpen(HWND owner, bool open);
// Under Mutex(): the top-level window that owns the window (or is it), when
// a box it owns is open; else null.
WindowState* OwnerUnderBoxLocked(HWND hwnd);

// Under Mutex(): the visible window whose client area holds a screen point,
// the active one first; null when none.
HWND WindowAtLocked(POINT screen);

// Activation bookkeeping (under Mutex()); sends WM_ACTIVATE and, when the
// program itself becomes active or inactive, WM_ACTIVATEAPP to each of its
// top-level windows.
void ActivateLocked(HWND hwnd);
HWND GetActiveWindowLocked();
// The window and the active one belong to one top-level window (one owns the
// other, or a third owns both).
bool SameOwnerLocked(HWND a, HWND b);
// Under Mutex(): a message for a window, sent as soon as the lock is let go
// when the window is the calling thread's (see FlushPendingSends), else
// posted.
void SendOrPostLocked(WindowState& w, UINT message, WPARAM wparam, LPARAM lparam);
// Without Mutex(): delivers the messages held for this thread.
void FlushPendingSends();

// Runs a window procedure. What the procedures change of windows reaches the
// desktop when the thread's outermost call returns, as one change: a
// procedure that hides, shows, moves and minimises a window in turn makes it
// neither flash nor take the focus.
LRESULT CallProcedure(WNDPROC proc, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// The frame of an owned window, drawn as the desktop would draw a caption:
// the title, then the minimise and close boxes at the right (window_frame.cpp).
// Painted into its SDL window under Mutex(), on the video thread.
void PaintOwnFrameLocked(WindowState& w);
// What a point (screen coordinates) of such a window is: HTCLIENT, HTCAPTION,
// HTMINBUTTON, HTCLOSE or HTNOWHERE.
WPARAM HitTestOwnFrameLocked(const WindowState& w, POINT screen);
// Where a rectangle of the screen shows on the desktop: in full screen the
// screen is the mode, scaled onto the desktop as the full-screen window is.
RECT ScreenToDesktopLocked(const RECT& screen);

}  // namespace platform::detail
