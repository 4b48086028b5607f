// Events, mutexes, handles and the last-error value of the Windows interface,
// on POSIX primitives. Named mutexes are flock'ed files under $XDG_RUNTIME_DIR
// (or /tmp), so they reach across processes of the same user.
#pragma once

#include <string>

#include "platform/win32/types.h"

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_OWNER = 288;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

DWORD GetLastError();
void SetLastError(DWORD error);

// Events: names are not supported (only unnamed events are used).
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Mutexes: a named one created while another handle of that name is open (in
// this or another process) gives ERROR_ALREADY_EXISTS and is not owned.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);

// Waits on an event, a mutex (re-entrant for its owner thread) or a thread.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);

namespace platform {

// The file that stands for a named mutex (for tests): in $XDG_RUNTIME_DIR,
// else in the application-data folder; empty when the user has neither.
std::string NamedMutexPath(const char* name);

}  // namespace platform
