// COM initialisation of a thread. There is no COM here: the calls only keep the
// per-thread state that callers can observe through their results.
#pragma once

#include "platform/win32/types.h"

constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);

// S_OK on the thread's first call, S_FALSE on nested calls.
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();

namespace platform {

struct ComCalls {
  int initialize = 0;
  int uninitialize = 0;
};
// Calls made by the calling thread so far (for tests).
ComCalls ComCallsOnThisThread();
// Makes the calling thread's CoInitialize answer `result` (S_OK restores).
void SetCoInitializeResultOnThisThread(HRESULT result);

}  // namespace platform
