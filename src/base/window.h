// The application's window: class registration, creation from a CWindowInfo,
// the hook list every message passes, and the switch between windowed and
// full-screen display through a display changer. CGameWindow adds full
// screen from the system commands and the caption bar of full-screen play.
#pragma once

#include <mutex>
#include <string>

#include "base/change_display.h"
#include "base/mediator.h"
#include "base/win_msg_hook.h"
#include "platform/win32/window.h"

namespace VeskGameSDK4th::Base {

class CGameAppBase;

// Parameters of window creation, with the defaults of the application.
class CWindowInfo {
 public:
  CWindowInfo();
  virtual ~CWindowInfo() = default;

  // Clears every field to zero and empty text (no window).
  void Clear();

  WNDCLASSEXA m_WndClass{};  // lpszClassName/lpszMenuName follow the strings below
  std::string m_ClassName;
  std::string m_MenuName;
  std::string m_Title;
  DWORD m_Style = 0;
  DWORD m_ExStyle = 0;
  int m_X = 0;
  int m_Y = 0;
  int m_Width = 0;
  int m_Height = 0;
  HWND m_hParent = nullptr;
  bool m_Center = false;
  bool m_ClientSize = false;
  bool m_SetFocus = false;
  // With WS_VISIBLE: the owner shows the window itself once what it builds
  // at start (a device, a size) is ready, so the desktop sees it once.
  bool m_ShowLater = false;
  HMENU m_ChildId = nullptr;
};

// Keeps the input method away from a window while it lives, except while
// text is entered: then the detached context is given back for a while.
class CIME {
 public:
  explicit CIME(HWND hwnd);
  virtual ~CIME();
  CIME(const CIME&) = delete;
  CIME& operator=(const CIME&) = delete;

  // Gives the window its detached context back; nothing when none is kept.
  void RestoreContext();
  // Detaches the window's context again; nothing while one is kept.
  void DetachContext();
  HIMC GetDetachedContext() const { return m_hContext; }

 private:
  HWND m_hWnd;
  HIMC m_hContext;
};

class IWindow {
 public:
  virtual bool Create(const CWindowInfo& info) = 0;
  virtual void Destroy() = 0;
  virtual bool ShowAnimated(DWORD ms) = 0;
  virtual bool Show() = 0;
  virtual bool HideAnimated(DWORD ms) = 0;
  virtual bool Hide() = 0;
  virtual bool SetStyle(DWORD style) = 0;
  virtual bool SetExStyle(DWORD style) = 0;
  virtual bool SetPosition(int x, int y) = 0;
  virtual bool SetClientSize(int width, int height) = 0;
  virtual bool SetSize(int width, int height) = 0;
  virtual bool SetTitle(const char* text) = 0;
  virtual std::string GetTitle() = 0;
  virtual void ApplyStyle() = 0;
  virtual void ApplyExStyle() = 0;
  virtual bool ApplyPosition() = 0;
  virtual void ApplyClientSize() = 0;
  virtual HWND GetHWnd() = 0;
  virtual SIZE GetClientSize() = 0;
  virtual bool IsActive() = 0;
  virtual bool IsIconic() = 0;
  virtual bool HasMenu() = 0;
  virtual bool SetFocus() = 0;
  virtual CIME* GetIME() = 0;
  virtual void AddWinMsgHook(IWinMsgHook* hook) = 0;
  virtual void RemoveWinMsgHook(IWinMsgHook* hook) = 0;
  virtual LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) = 0;
  virtual bool ChangeScreenMode(int depth) = 0;
  virtual bool IsDisplayModeSupported(int depth) = 0;
  virtual void SetDisplayChangerType(int type) = 0;
  virtual bool IsFullScreen() = 0;
  virtual int GetScreenMode() = 0;
  virtual ~IWindow() = default;
};

class CWindow : public IWindow {
 public:
  CWindow();
  ~CWindow() override;
  CWindow(const CWindow&) = delete;
  CWindow& operator=(const CWindow&) = delete;

  bool Create(const CWindowInfo& info) override;
  void Destroy() override;
  bool ShowAnimated(DWORD ms) override;
  bool Show() override;
  bool HideAnimated(DWORD ms) override;
  bool Hide() override;
  bool SetStyle(DWORD style) override;
  bool SetExStyle(DWORD style) override;
  bool SetPosition(int x, int y) override;
  bool SetClientSize(int width, int height) override;
  bool SetSize(int width, int height) override;
  bool SetTitle(const char* text) override;
  std::string GetTitle() override;
  void ApplyStyle() override;
  void ApplyExStyle() override;
  bool ApplyPosition() override;
  void ApplyClientSize() override;
  HWND GetHWnd() override { return m_hWnd; }
  SIZE GetClientSize() override { return SIZE{m_Info.m_Width, m_Info.m_Height}; }
  bool IsActive() override;
  bool IsIconic() override;
  bool HasMenu() override { return !m_Info.m_MenuName.empty(); }
  bool SetFocus() override;
  CIME* GetIME() override { return m_pIME; }
  void AddWinMsgHook(IWinMsgHook* hook) override { m_HookList.Add(hook); }
  void RemoveWinMsgHook(IWinMsgHook* hook) override { m_HookList.Remove(hook); }
  LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool ChangeScreenMode(int depth) override;
  bool IsDisplayModeSupported(int depth) override;
  void SetDisplayChangerType(int type) override { _CreateDisplayChanger(type); }
  bool IsFullScreen() override;
  int GetScreenMode() override { return m_ScreenMode; }

  virtual LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  // The stored information of the last creation.
  const CWindowInfo& GetInfo() const { return m_Info; }
  IChangeDisplay* GetDisplayChanger() { return m_pChangeDisplay; }

 protected:
  virtual void _CreateDisplayChanger(int type);
  virtual void _DeleteDisplayChanger();
  bool _Create(const CWindowInfo& info);
  // The window procedure of every window of ours.
  static LRESULT _StaticWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  // Outer rectangle of the stored client size, with the stored style.
  RECT _AdjustedStoredRect();

  HWND m_hWnd = nullptr;
  HMENU m_hMenu = nullptr;
  CWindowInfo m_Info;
  CIME* m_pIME = nullptr;
  CWinMsgHookList m_HookList;
  WNDPROC m_PrevWndProc = nullptr;
  IChangeDisplay* m_pChangeDisplay = nullptr;
  int m_ScreenMode = 0;
  std::recursive_mutex m_Lock;
};

class CGameWindow : public CWindow {
 public:
  CGameWindow() = default;
  ~CGameWindow() override;

  bool Create(const CWindowInfo& info) override;
  void Destroy() override;
  bool IsActive() override;
  LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool ChangeScreenMode(int depth) override;

  virtual void OnChangeScreenMode(int screen_mode);

  bool IsCaptionBarShown() const { return m_CaptionBarShown; }
  HWND GetCaptionBarHWnd() const { return m_hCaptionBar; }
  int GetCaptionBarHeight() const { return m_CaptionBarHeight; }

 protected:
  LRESULT _OnGameMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void _ShowCaptionBar();
  void _HideCaptionBar();
  // Black over the whole picture after a change of mode.
  void _FillBlack();

  bool m_MinimizedFromFullScreen = false;
  int m_SavedDepth = 0;
  bool m_CaptionBarShown = false;
  bool m_EraseOnce = false;
  HWND m_hCaptionBar = nullptr;
  int m_CaptionBarWidth = 0;
  int m_CaptionBarHeight = 0;
  bool m_Active = false;
  bool m_CaptionBarActive = false;
};

// The game window of a CGameAppBase: tells its application of every change
// between windowed and full-screen display.
class CGameWindowEx : public CGameWindow, public mediator<CGameAppBase> {
 public:
  CGameWindowEx() = default;
  ~CGameWindowEx() override;
  void OnChangeScreenMode(int screen_mode) override;
};

}  // namespace VeskGameSDK4th::Base
