// The input method on SDL text input. The desktop's input method composes
// and shows its own candidate list; what it composes reaches the window with
// the focus as WM_IME_* messages, its strings converted to Shift-JIS, and is
// read with ImmGetCompositionStringA while the message is handled. Plain
// typing without an input method arrives as a composition that starts and
// ends with its result at once.
#pragma once

#include <string>

#include "platform/win32/messages.h"
#include "platform/win32/types.h"
#include "platform/win32/window.h"  // HIMC and ImmAssociateContext

constexpr UINT WM_IME_STARTCOMPOSITION = 0x010D;
constexpr UINT WM_IME_ENDCOMPOSITION = 0x010E;
constexpr UINT WM_IME_COMPOSITION = 0x010F;
constexpr UINT WM_IME_SETCONTEXT = 0x0281;
constexpr UINT WM_IME_NOTIFY = 0x0282;

// WM_IME_COMPOSITION flags and ImmGetCompositionStringA indices.
constexpr DWORD GCS_COMPSTR = 0x0008;
constexpr DWORD GCS_CURSORPOS = 0x0080;
constexpr DWORD GCS_RESULTSTR = 0x0800;

// WM_IME_NOTIFY
constexpr WPARAM IMN_CLOSESTATUSWINDOW = 0x0001;
constexpr WPARAM IMN_OPENSTATUSWINDOW = 0x0002;
constexpr WPARAM IMN_CHANGECANDIDATE = 0x0003;
constexpr WPARAM IMN_CLOSECANDIDATE = 0x0004;
constexpr WPARAM IMN_OPENCANDIDATE = 0x0005;

// ImmNotifyIME
constexpr DWORD NI_COMPOSITIONSTR = 0x0015;
constexpr DWORD CPS_COMPLETE = 0x0001;
constexpr DWORD CPS_CANCEL = 0x0004;

// COMPOSITIONFORM styles
constexpr DWORD CFS_DEFAULT = 0x0000;
constexpr DWORD CFS_FORCE_POSITION = 0x0020;

constexpr LONG IMM_ERROR_NODATA = -1;
constexpr LONG IMM_ERROR_GENERAL = -2;

struct COMPOSITIONFORM {
  DWORD dwStyle;
  POINT ptCurrentPos;
  RECT rcArea;
};

// The context associated with the window; null while it is detached.
HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC context);
// NI_COMPOSITIONSTR with CPS_CANCEL drops the composition without messages.
BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value);
BOOL ImmSetOpenStatus(HIMC context, BOOL open);
BOOL ImmGetOpenStatus(HIMC context);
// Kept only: the program draws the composition itself.
BOOL ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form);
BOOL ImmGetCompositionWindow(HIMC context, COMPOSITIONFORM* form);
// GCS_COMPSTR and GCS_RESULTSTR copy at most `length` bytes (never half a
// character) and answer the bytes copied; a null buffer or length 0 answers
// the size. GCS_CURSORPOS answers the cursor as a byte offset into the
// composition. The last result stays until the next composition starts.
LONG ImmGetCompositionStringA(HIMC context, DWORD index, LPVOID buffer, DWORD length);

namespace platform {

// Test hooks: the input method of the window's context composes `utf8` with
// the cursor before character `cursor` (an empty text ends the composition),
// or commits `utf8` (typed text without a composition included), as the SDL
// text events do. The messages follow on the next pump.
void PostTextEditing(HWND hwnd, const std::string& utf8, int cursor);
void PostTextInput(HWND hwnd, const std::string& utf8);

}  // namespace platform
