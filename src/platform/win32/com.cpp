#include "platform/win32/com.h"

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
  if (FAILED(platform::t_forced)) return platform::t_forced;
  return platform::t_depth++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  ++platform::t_calls.uninitialize;
  if (platform::t_depth > 0) --platform::t_depth;
}
