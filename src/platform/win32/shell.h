// The shell services the engine uses: the per-user application-data folder and
// opening an address with the desktop's opener.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

constexpr int CSIDL_APPDATA = 0x001A;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// CSIDL_APPDATA only: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share, written into path (MAX_PATH bytes) in the engine's form
// (Shift-JIS, '\' separators). E_FAIL when there is none or it does not fit.
HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);

constexpr int SE_ERR_NOASSOC = 31;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_FNF = 2;

// Opens an http or https address with xdg-open, started directly (never
// through a shell) with the address as its single argument. The verb must be
// empty (or null) or "open"; parameters and folder must be empty. Returns a
// value above 32 when the opener was started; SE_ERR_NOASSOC for anything
// else that is not such an address, SE_ERR_FNF when the opener cannot run.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show);

namespace platform {

// Test hook: receives the argument vector instead of starting a process and
// says whether it "started". Pass nullptr to start real processes again.
using ProcessLauncher = std::function<bool(const std::vector<std::string>& argv)>;
void SetProcessLauncher(ProcessLauncher launcher);

// The user's application-data folder ($XDG_DATA_HOME, else ~/.local/share),
// native; empty when the user has no home folder.
std::string DataHome();

}  // namespace platform
