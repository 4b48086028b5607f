// Message boxes through SDL, each shown by a process of its own. Texts are
// Shift-JIS. Tests replace the box by a scripted answer, or its process by a
// stand-in.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

constexpr UINT MB_OK = 0x00000000u;
constexpr UINT MB_OKCANCEL = 0x00000001u;
constexpr UINT MB_YESNOCANCEL = 0x00000003u;
constexpr UINT MB_YESNO = 0x00000004u;
constexpr UINT MB_ICONERROR = 0x00000010u;
constexpr UINT MB_ICONHAND = 0x00000010u;
constexpr UINT MB_ICONQUESTION = 0x00000020u;
constexpr UINT MB_ICONWARNING = 0x00000030u;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030u;
constexpr UINT MB_ICONINFORMATION = 0x00000040u;
constexpr UINT MB_ICONASTERISK = 0x00000040u;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The answer, or 0 when no box could be shown or the program was asked to
// stop (SIGINT, SIGTERM) while it waited: the box then goes at once.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

namespace platform {

struct MessageBoxCall {
  HWND owner;
  std::string text;     // Shift-JIS, as given
  std::string caption;  // Shift-JIS, as given
  UINT type;
};

// Where a box of the given size goes: centred on the owner's client area
// (screen coordinates), moved as little as needed to lie inside the
// desktop's usable area (wholly, when it fits).
RECT PlaceMessageBox(const RECT& owner_client, const RECT& desktop, SIZE box);

// The buttons' labels (UTF-8) of a box of the type: in Japanese for a text
// that holds any character past ASCII (Shift-JIS or UTF-8), in English for
// one of plain ASCII.
std::vector<std::string> MessageBoxButtonLabels(UINT type, const std::string& text);

// Installs a handler that answers instead of showing a box (empty to remove).
using MessageBoxHandler = std::function<int(const MessageBoxCall&)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

// The box is shown by a process of its own, which a stop request, or the
// program's end, takes with it: `path` is run as
//   path --message-box DRIVER TYPE CORNER OWNER CAPTION TEXT
// (SDL's video driver or "", the type in decimal, the hidden placement
// parent's corner as "x,y" or "", the desktop's id of the owner's window in
// decimal or "", caption and text in UTF-8) with its signals
// at their defaults and no file of the program open but 0 to 2 and
// kMessageBoxAnswerFd, where it writes the button's id as a decimal line (0
// or nothing: no box could be shown). Without a program (the default) no box
// is shown. The game runs a copy of itself; tests run stand-ins.
void SetMessageBoxProgram(std::string path);
inline constexpr const char* kMessageBoxProcessArgument = "--message-box";
constexpr int kMessageBoxAnswerFd = 3;

// A box owned by a window of the calling thread is modal to it, as on the
// desktop the game stands in for: the box is kept above the owner's window
// (transient for it; the desktop sends a click on the owner to the box),
// the owner and the windows it owns take no input and no close request of
// the desktop while it is open, and the thread goes on dispatching its
// messages (paints, the program's own messages) while it waits.

// Test hook: the desktop's id of a window, where the video driver has none
// (0 removes it).
void SetDesktopWindowIdForTest(HWND hwnd, unsigned long id);
// Test hook: the desktop's close box pressed on a window; its event is taken
// by the window's thread on its next pump, as the desktop's own.
void SimulateDesktopCloseRequest(HWND hwnd);

// Whether a program was started as a box's process, and that process's whole
// work: the box from a fresh start of SDL video, then the answer.
bool IsMessageBoxProcess(int argc, char** argv);
[[noreturn]] void RunMessageBoxProcess(int argc, char** argv);

}  // namespace platform
