// Window-message hooks: every message of a window passes the hooks in the
// order they were added; the first that answers non-zero ends the dispatch.
#pragma once

#include <mutex>
#include <vector>

#include "platform/win32/messages.h"

namespace VeskGameSDK4th::Base {

class IWinMsgHook {
 public:
  // 0: not handled. Anything else ends the dispatch and is the result.
  virtual LRESULT OnWinMsg(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) = 0;
  virtual ~IWinMsgHook() = default;
};

class CWinMsgHookList {
 public:
  CWinMsgHookList() = default;
  CWinMsgHookList(const CWinMsgHookList&) = delete;
  CWinMsgHookList& operator=(const CWinMsgHookList&) = delete;

  virtual void Add(IWinMsgHook* hook);
  // Removes every occurrence.
  virtual void Remove(IWinMsgHook* hook);
  virtual void Clear();
  // The hooks run under the list lock; the previous (or default) procedure
  // runs after it is released.
  virtual LRESULT Dispatch(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, WNDPROC previous,
                           bool allow_default);
  virtual ~CWinMsgHookList() = default;

 private:
  std::vector<IWinMsgHook*> m_Hooks;
  // Re-entrant: a hook may pump messages (a modal box) and so dispatch again.
  std::recursive_mutex m_Lock;
};

}  // namespace VeskGameSDK4th::Base
