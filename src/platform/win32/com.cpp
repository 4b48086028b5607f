/*
 * Imitates COM with per-thread counters and a fixed choice of two classes. CoInitialize and
 * CoUninitialize move the nesting depth, and CoCreateInstance refuses to work while that depth is
 * zero. Since the state is thread_local, one thread's initialisation does nothing for another.
 */
#include "platform/win32/com.h"

#include "platform/dshow/dshow.h"
#include "platform/dsound/dsound.h"

namespace platform {
namespace {
thread_local int t_depth = 0;
thread_local ComCalls t_calls;
thread_local HRESULT t_forced = S_OK;
}  // namespace

ComCalls ComCallsOnThisThread() { return t_calls; }
void SetCoInitializeResultOnThisThread(HRESULT result) { t_forced = result; }

}  // namespace platform

HRESULT CoInitialize(LPVOID) {
  ++platform::t_calls.initialize;
  // A forced failure is counted as a call but leaves the depth alone, so it needs no matching
  // CoUninitialize.
  if (FAILED(platform::t_forced)) return platform::t_forced;
  return platform::t_depth++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  ++platform::t_calls.uninitialize;
  // Surplus calls are counted, but the depth stops at zero.
  if (platform::t_depth > 0) --platform::t_depth;
}

HRESULT CoCreateInstance(const GUID& clsid, void* outer, DWORD context, const GUID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (platform::t_depth == 0) return CO_E_NOTINITIALIZED;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  if (clsid == CLSID_DirectSound) {
    if (!(iid == IID_IDirectSound)) return E_NOINTERFACE;
    IDirectSound* sound = nullptr;
    HRESULT hr = platform::dsound::CreateDirectSound(&sound);
    if (FAILED(hr)) return hr;
    *out = sound;
    return S_OK;
  }
  if (clsid == CLSID_FilterGraph) return platform::dshow::CreateFilterGraph(iid, out);
  return REGDB_E_CLASSNOTREG;
}
