// Tells the calling thread which application it works for: the application
// object, its window handle and its frame. The application thread registers
// its application and frame; a worker that acts for an application attaches
// its thread to the application's thread first. Everything else finds the
// window (and the per-window device, DirectDraw and sound objects) through
// the calling thread's id.
#pragma once

#include <vector>

#include "base/critical_section.h"
#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base {

class IAppBase;
class IAppFrame;
class IWinMsgHook;

class CAppManager {
 public:
  static CAppManager* GetInstance();

  CAppManager();
  virtual ~CAppManager();
  CAppManager(const CAppManager&) = delete;
  CAppManager& operator=(const CAppManager&) = delete;

  // The window of the calling thread's application; null without one.
  static HWND GetHWnd();
  static IAppBase* GetCurrentApp();
  static IAppFrame* GetCurrentFrame();
  // Appends the calling thread to the entries owned by that thread (normally
  // one); nothing when it owns none.
  static void AttachThread(DWORD owner_thread_id);
  // The calling thread's application's window gets or loses the hook; nothing
  // without an application or window. The window's hook list is locked inside
  // the registry's lock.
  static void AddWinMsgHook(IWinMsgHook* hook);
  static void RemoveWinMsgHook(IWinMsgHook* hook);

  // The calling thread's entry gets the application; without one a new entry
  // is appended with the calling thread as its owner.
  void RegisterApp(IAppBase* app);
  // The first entry holding it loses it; an entry with neither application nor
  // frame is removed.
  void UnregisterApp(IAppBase* app);
  void RegisterFrame(IAppFrame* frame);
  void UnregisterFrame(IAppFrame* frame);

  // The application and frame that the given thread works for.
  IAppBase* GetAppOfThread(DWORD thread_id);
  IAppFrame* GetFrameOfThread(DWORD thread_id);
  // Forgets a thread that has ended: its id leaves every attached list and the
  // entries it owned go, so a new thread that the system gives the same id
  // starts unregistered. Called for every ending CThread.
  void DetachThread(DWORD thread_id);

 private:
  struct Entry {
    DWORD owner = 0;
    IAppBase* app = nullptr;
    IAppFrame* frame = nullptr;
    std::vector<DWORD> attached;
  };

  // First entry whose owner is the thread or that has it attached; null if none.
  Entry* Find(DWORD thread_id);
  void RemoveIfEmpty(Entry* entry);
  static void OnThreadEnd(DWORD thread_id, void* user);

  std::vector<Entry> m_Entries;
  CCriticalSection m_Lock;
};

}  // namespace VeskGameSDK4th::Base
