// An application: an object with its own application thread, which creates
// the window, runs the application's main work and pumps the window's
// messages, and on the way out destroys the window and stops the others.
#pragma once

#include <atomic>
#include <mutex>

#include "base/event.h"
#include "base/thread.h"
#include "base/win_msg_hook.h"
#include "base/window.h"

namespace VeskGameSDK4th::Base {

class CIntervalTimer;

class IAppBase {
 public:
  virtual void Execute() = 0;
  virtual bool Run() = 0;
  virtual void Close() = 0;
  virtual void ForceClose() = 0;
  virtual bool Update() = 0;
  virtual void RequestStop() = 0;
  virtual IWindow* GetWindow() = 0;
  virtual HWND GetHWnd() = 0;
  virtual CIntervalTimer* GetIntervalTimer() = 0;
  virtual ~IAppBase() = default;
};

class CAppBase : public IAppBase, public IWinMsgHook, public CThread {
 public:
  CAppBase();
  ~CAppBase() override;

  // Default main work: pump and sleep until asked to stop.
  void Execute() override;
  // Starts the application thread and waits up to 10 s for the window.
  bool Run() override;
  void Close() override;
  void ForceClose() override;
  bool Update() override;
  void RequestStop() override;
  IWindow* GetWindow() override { return m_pWindow; }
  HWND GetHWnd() override { return m_pWindow ? m_pWindow->GetHWnd() : nullptr; }
  CIntervalTimer* GetIntervalTimer() override;

  virtual void SetQuitOnDestroy(bool quit) { m_QuitOnDestroy = quit; }
  virtual bool IsQuitOnDestroy() { return m_QuitOnDestroy; }
  virtual void OnPreCreateWindow() {}
  virtual void OnCreateWindowInfo(CWindowInfo& info) { (void)info; }
  virtual void OnReservedHook() {}
  virtual void OnPostExecute() {}
  // Asked on WM_CLOSE; true lets the application end.
  virtual bool QueryClose() { return true; }
  virtual void PumpMessages();

  LRESULT OnWinMsg(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;
  void ThreadProc() override;

 protected:
  virtual void _CreateWindow();
  virtual void _DestroyWindow();
  // Ends the application thread's work on a failure or at the end: stops
  // the interval timer, unhooks and unregisters.
  void _Leave(bool stop_all);

  IWindow* m_pWindow = nullptr;
  CIntervalTimer* m_pIntervalTimer = nullptr;
  CEvent m_CreateWndEvent;
  std::atomic<bool> m_ForceClose{false};
  bool m_QuitOnDestroy = true;
  std::recursive_mutex m_CloseLock;
};

// The application whose window switches between windowed and full screen.
class CGameAppBase : public CAppBase {
 public:
  CGameAppBase() = default;
  ~CGameAppBase() override;

  // Called by the window after every change of screen mode.
  virtual void OnChangeScreenMode(int screen_mode) { (void)screen_mode; }

 protected:
  void _CreateWindow() override;
};

}  // namespace VeskGameSDK4th::Base
