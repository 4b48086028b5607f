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

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

// Creates an object of one of the classes this platform provides
// (CLSID_DirectSound, CLSID_FilterGraph). The calling thread must have initialised COM.
HRESULT CoCreateInstance(const GUID& clsid, void* outer, DWORD context, const GUID& iid, void** out);
