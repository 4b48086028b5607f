// Mouse polled once per frame. Its window hook folds the button and wheel
// messages seen since the last frame into the next snapshot, so a click
// made between two frames still reads as pressed for one frame.
#pragma once

#include "base/keyboard.h"
#include "base/input_guard.h"
#include "base/win_msg_hook.h"
#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base {

class IWindow;

// Button kinds: 1 left, 2 right, 4 middle.
class IMouse : public IKeyBase {
 public:
  virtual bool SetPos(const POINT& point) = 0;
  virtual bool SetPos(int x, int y) = 0;
  virtual void GetPos(POINT* point) = 0;
  virtual void GetPos(int* x, int* y) = 0;
  virtual bool IsPushL() = 0;
  virtual bool IsPushR() = 0;
  virtual bool IsPushM() = 0;
  virtual bool IsTriggerL() = 0;
  virtual bool IsTriggerR() = 0;
  virtual bool IsTriggerM() = 0;
  virtual bool IsReleaseL() = 0;
  virtual bool IsReleaseR() = 0;
  virtual bool IsReleaseM() = 0;
  // Whole notches gathered for this frame, negative when the wheel turns away from the user.
  virtual int GetWheel() = 0;
  virtual void SetGuardTime(DWORD milliseconds) = 0;
  virtual void SetGuardFrames(DWORD frames) = 0;
  virtual bool IsGuard() = 0;
  virtual bool IsCreated() = 0;
  virtual ~IMouse() = default;
};

// Back end that hooks itself into the window messages for its whole lifetime. OnWinMsg writes
// m_Down, m_Pressed and the wheel sums; Update folds them into m_Buttons and m_Wheel, which are
// what the queries read.
class CMouseWin32API : public IMouse, public IWinMsgHook {
 public:
  CMouseWin32API();
  ~CMouseWin32API() override;
  // A copy would not be registered as a hook, yet its destructor would try to remove itself.
  CMouseWin32API(const CMouseWin32API&) = delete;
  CMouseWin32API& operator=(const CMouseWin32API&) = delete;

  bool Update() override;
  bool IsPush(int kind) override;
  bool IsTrigger(int kind) override;
  bool IsRelease(int kind) override;
  bool SetPos(const POINT& point) override { return SetPos(point.x, point.y); }
  bool SetPos(int x, int y) override;
  void GetPos(POINT* point) override;
  void GetPos(int* x, int* y) override;
  bool IsPushL() override { return _Push(0); }
  bool IsPushR() override { return _Push(1); }
  bool IsPushM() override { return _Push(2); }
  bool IsTriggerL() override { return _Trigger(0); }
  bool IsTriggerR() override { return _Trigger(1); }
  bool IsTriggerM() override { return _Trigger(2); }
  bool IsReleaseL() override { return _Release(0); }
  bool IsReleaseR() override { return _Release(1); }
  bool IsReleaseM() override { return _Release(2); }
  // Reading does not use the value up; it stands until the next Update or a clear.
  int GetWheel() override { return IsGuard() ? 0 : m_Wheel; }
  void SetGuardTime(DWORD milliseconds) override;
  void SetGuardFrames(DWORD frames) override;
  bool IsGuard() override { return m_Guard.IsActive(); }
  bool IsCreated() override { return true; }

  // Never claims a message.
  LRESULT OnWinMsg(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  // These three take a button index from 0 to 2, not a kind, and do not check it.
  bool _Push(int button);
  bool _Trigger(int button);
  bool _Release(int button);
  // Forgets both snapshots and what the hook has gathered; the guard keeps running.
  void _ClearAll();
  bool _MapsToClient();

  HWND m_hWnd = nullptr;
  IWindow* m_pWindow = nullptr;
  // Column of m_Buttons that holds the latest frame; the other, 1 - m_Current, holds the one
  // before.
  int m_Current = 0;
  // First index is the button (0 left, 1 right, 2 middle), second the snapshot.
  bool m_Buttons[3][2] = {};
  // Total published by the last Update, as opposed to m_WheelSum, which still grows.
  int m_Wheel = 0;
  CInputGuard m_Guard;
  // Live state from the messages, changed between frames.
  bool m_Down[3] = {};
  // Set when a button goes down, cleared once Update has taken it into a snapshot.
  bool m_Pressed[3] = {};
  int m_WheelSum = 0;
  // Wheel movement short of a whole notch, kept for the next message so
  // that fine-grained wheels still step.
  int m_WheelRemainder = 0;
};

// The mouse that other code holds. Before Create and after Destroy its queries give false, 0 or
// the point (0, 0), and its setters do nothing.
class CMouse : public IMouse {
 public:
  CMouse() = default;
  ~CMouse() override { Destroy(); }
  CMouse(const CMouse&) = delete;
  CMouse& operator=(const CMouse&) = delete;

  bool Update() override { return IsCreated() && m_pBackEnd->Update(); }
  bool IsPush(int kind) override { return IsCreated() && m_pBackEnd->IsPush(kind); }
  bool IsTrigger(int kind) override { return IsCreated() && m_pBackEnd->IsTrigger(kind); }
  bool IsRelease(int kind) override { return IsCreated() && m_pBackEnd->IsRelease(kind); }
  bool SetPos(const POINT& point) override { return IsCreated() && m_pBackEnd->SetPos(point); }
  bool SetPos(int x, int y) override { return IsCreated() && m_pBackEnd->SetPos(x, y); }
  // Also gives (0, 0) while the guard is active, though the back end itself would still report the
  // cursor.
  void GetPos(POINT* point) override;
  void GetPos(int* x, int* y) override;
  bool IsPushL() override { return IsCreated() && m_pBackEnd->IsPushL(); }
  bool IsPushR() override { return IsCreated() && m_pBackEnd->IsPushR(); }
  bool IsPushM() override { return IsCreated() && m_pBackEnd->IsPushM(); }
  bool IsTriggerL() override { return IsCreated() && m_pBackEnd->IsTriggerL(); }
  bool IsTriggerR() override { return IsCreated() && m_pBackEnd->IsTriggerR(); }
  bool IsTriggerM() override { return IsCreated() && m_pBackEnd->IsTriggerM(); }
  bool IsReleaseL() override { return IsCreated() && m_pBackEnd->IsReleaseL(); }
  bool IsReleaseR() override { return IsCreated() && m_pBackEnd->IsReleaseR(); }
  bool IsReleaseM() override { return IsCreated() && m_pBackEnd->IsReleaseM(); }
  int GetWheel() override { return m_pBackEnd ? m_pBackEnd->GetWheel() : 0; }
  void SetGuardTime(DWORD milliseconds) override {
    if (IsCreated()) m_pBackEnd->SetGuardTime(milliseconds);
  }
  void SetGuardFrames(DWORD frames) override {
    if (IsCreated()) m_pBackEnd->SetGuardFrames(frames);
  }
  bool IsGuard() override { return IsCreated() && m_pBackEnd->IsGuard(); }
  bool IsCreated() override { return m_pBackEnd && m_pBackEnd->IsCreated(); }

  // Starts over with a new back end, so a guard set before is lost.
  virtual bool Create();
  virtual void Destroy();

 private:
  CMouseWin32API* m_pBackEnd = nullptr;
};

}  // namespace VeskGameSDK4th::Base
