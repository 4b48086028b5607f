// Message boxes through SDL. Texts are Shift-JIS. Tests replace the box by a
// scripted answer.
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

// The answer, or 0 when no box could be shown.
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
// that holds any Shift-JIS character, in English for one of plain ASCII.
std::vector<std::string> MessageBoxButtonLabels(UINT type, const std::string& text);

// Installs a handler that answers instead of showing a box (empty to remove).
using MessageBoxHandler = std::function<int(const MessageBoxCall&)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace platform
