/*
 * Offers a window message to a locked list of borrowed hook pointers and, when none claims it,
 * hands it to the previous or default procedure. A hook added twice is asked twice.
 */
#include "base/win_msg_hook.h"

#include <algorithm>

namespace VeskGameSDK4th::Base {

void CWinMsgHookList::Add(IWinMsgHook* hook) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_Hooks.push_back(hook);
}

void CWinMsgHookList::Remove(IWinMsgHook* hook) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_Hooks.erase(std::remove(m_Hooks.begin(), m_Hooks.end(), hook), m_Hooks.end());
}

void CWinMsgHookList::Clear() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_Hooks.clear();
}

LRESULT CWinMsgHookList::Dispatch(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, WNDPROC previous,
                                  bool allow_default) {
  {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // By index: a hook may add or remove hooks while it runs.
    for (std::size_t i = 0; i < m_Hooks.size(); ++i) {
      // The pointer is copied out first, since an Add during the call may move the vector's
      // storage.
      IWinMsgHook* hook = m_Hooks[i];
      if (!hook) continue;
      LRESULT r = hook->OnWinMsg(hwnd, message, wparam, lparam);
      if (r != 0) return r;
    }
  }
  // Without allow_default an unclaimed message ends here with 0.
  if (!allow_default) return 0;
  if (previous) return CallWindowProcA(previous, hwnd, message, wparam, lparam);
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

}  // namespace VeskGameSDK4th::Base
