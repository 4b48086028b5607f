// Threads of the Windows interface on POSIX threads. Priorities are kept and
// applied as nice values where the system allows it (best effort).
#pragma once

#include "platform/win32/sync.h"
#include "platform/win32/types.h"

constexpr DWORD CREATE_SUSPENDED = 0x4;

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

// A thread id is never 0 and unique among live threads.
DWORD GetCurrentThreadId();

// stack_size 0 gives the system default; the thread always gets at least the size
// asked (more under AddressSanitizer, whose frames are larger). A thread created
// suspended does not start its routine until ResumeThread brings the count to 0.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, std::size_t stack_size, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creation_flags, DWORD* thread_id);
// Suspension holds only a thread that has not begun its routine yet; a running
// thread cannot be stopped from outside here, so the count is kept but not acted on.
DWORD SuspendThread(HANDLE thread);
DWORD ResumeThread(HANDLE thread);
int GetThreadPriority(HANDLE thread);
BOOL SetThreadPriority(HANDLE thread, int priority);
