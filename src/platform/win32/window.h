// Windows on SDL2. A top-level window made on the video thread (the first
// thread that creates one) is backed by an SDL window; every other window is
// a plain message target without pixels (child windows, windows of other
// threads). Geometry follows the Windows model (outer rectangle, client
// area, frame from the style). The SDL window of an unowned window shows the
// client area inside the desktop's frame; that of an owned window (a bar
// over its owner) shows the whole window, its frame drawn here.
//
// Focus follows the desktop: once it has given the focus to another
// program, the program's own shows and activations neither activate its
// windows nor take the focus back; the desktop's next gain does.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/messages.h"
#include "platform/win32/types.h"

struct SDL_Window;
union SDL_Event;

// Window styles
constexpr DWORD WS_OVERLAPPED = 0x00000000u;
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_MINIMIZE = 0x20000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_MAXIMIZE = 0x01000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_BORDER = 0x00800000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_THICKFRAME = 0x00040000u;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000u;
constexpr DWORD WS_EX_TOPMOST = 0x00000008u;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080u;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000u;

// Get/SetWindowLong
constexpr int GWL_WNDPROC = -4;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_USERDATA = -21;
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_USERDATA = -21;

// ShowWindow
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// SetWindowPos
inline const HWND HWND_TOP = reinterpret_cast<HWND>(0);
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// GetSystemMetrics
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_SWAPBUTTON = 23;

// AnimateWindow
constexpr DWORD AW_HIDE = 0x00010000u;
constexpr DWORD AW_ACTIVATE = 0x00020000u;
constexpr DWORD AW_BLEND = 0x00080000u;

// Resource names
// Not constexpr: a cast from a number to a pointer is no constant expression.
inline LPCSTR MAKEINTRESOURCEA(unsigned id) { return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id)); }
inline const LPCSTR IDI_APPLICATION = MAKEINTRESOURCEA(32512);
inline const LPCSTR IDI_WINLOGO = MAKEINTRESOURCEA(32517);
inline const LPCSTR IDC_ARROW = MAKEINTRESOURCEA(32512);

struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
};

using ATOM = WORD;

ATOM RegisterClassExA(const WNDCLASSEXA* wc);
BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR class_name, WNDCLASSEXA* out);
BOOL UnregisterClassA(LPCSTR class_name, HINSTANCE instance);
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL UpdateWindow(HWND hwnd);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
// The whole client area counts: a part validates all of it.
BOOL ValidateRect(HWND hwnd, const RECT* rect);

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;
// Validates the window; the paint rectangle is its whole client area. The
// context is a memory one (pixels reach the window only through the device).
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
BOOL AnimateWindow(HWND hwnd, DWORD time, DWORD flags);
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style);
LONG GetWindowLongA(HWND hwnd, int index);
LONG SetWindowLongA(HWND hwnd, int index, LONG value);
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
int GetWindowTextA(HWND hwnd, LPSTR buffer, int size);
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
BOOL IsIconic(HWND hwnd);
// Top-level window by class and title (either may be null: any).
HWND FindWindowA(LPCSTR class_name, LPCSTR title);
BOOL IsZoomed(HWND hwnd);
int GetSystemMetrics(int index);

// Menus and icons: the program carries no resources, so loading answers none.
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
BOOL DestroyMenu(HMENU menu);
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
constexpr UINT MF_BYCOMMAND = 0x0000;
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);

// Input method: detaching the context of a window switches text input off
// while it has the focus. Contexts are opaque numbers.
using HIMC = void*;
HIMC ImmAssociateContext(HWND hwnd, HIMC context);

namespace platform {

// The SDL window behind a window handle, or null.
SDL_Window* GetSdlWindow(HWND hwnd);
// The window handle of an SDL window id, or null.
HWND FindWindowBySdlId(std::uint32_t id);

// Where the client area is shown inside the SDL window: scaled to fit and
// centred (letterboxed) in full screen, the whole window otherwise. Mouse
// positions are mapped back through the same rectangle.
struct ViewRect {
  int x, y, width, height;
};
bool GetClientViewRect(HWND hwnd, ViewRect* view);

// Maps a position in SDL window pixels to client coordinates. In full
// screen the picture is the whole screen: a position on the bars beside it
// is at its nearest edge.
POINT WindowPixelsToClient(HWND hwnd, int x, int y);

// Full screen in force for the window (desktop full screen on SDL).
bool IsWindowFullScreen(HWND hwnd);

// Number of windows that exist (tests check that nothing is left behind).
int CountWindows();

// Screen (desktop) size; the dummy driver's desktop when headless.
SIZE GetDesktopSize();

// For a thread about to make the program's first top-level window: SDL video
// starts on it now (as the window would start it), so that what is asked of
// the display before (the desktop's size, to centre the window) does not
// start and stop the video driver once more. True when the calling thread
// drives video.
bool ClaimVideoThread();

// Every SDL event taken by the video thread's pump is shown to the listeners
// first (text input, for one, is not a window message here).
using SdlEventListener = void (*)(const SDL_Event& event, void* user);
void AddSdlEventListener(SdlEventListener listener, void* user);
void RemoveSdlEventListener(SdlEventListener listener, void* user);

// Test hook: how often the window was shown (cx) and hidden (cy) on the
// desktop, and how often raised there (which takes the desktop's focus).
SIZE CountSdlShowsAndHides(HWND hwnd);
int CountSdlRaises(HWND hwnd);
// Test hook: where the window shows on the desktop (its SDL window, in
// desktop pixels); false when it has none or it is not shown there.
bool GetDesktopRect(HWND hwnd, RECT* rect);

// Test hook: the desktop minimises or restores the window (the dummy video
// driver cannot); its SDL event follows on the next pump.
void SimulateDesktopMinimize(HWND hwnd, bool minimized);
// Test hook: the desktop reports that the window gained or lost the input
// focus (the dummy video driver never does); handled on the next pump.
void SimulateDesktopFocus(HWND hwnd, bool gained);

// Test hook: the mouse buttons SDL believes held and those the pointer
// really holds, as SDL button masks (the dummy driver has no pointer of its
// own); null gives SDL's answers back.
using PointerButtonsHook = void (*)(std::uint32_t* believed, std::uint32_t* held);
void SetPointerButtonsHookForTest(PointerButtonsHook hook);

// Lets the software Direct3D device find client sizes, show its frames in
// SDL windows and list display modes. Done by the first SDL window too.
void InstallWindowBridge();

// Re-evaluates full screen of every SDL window after a display change.
void RefreshFullScreenWindows();

}  // namespace platform
