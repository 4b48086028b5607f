// Keyboard polled once per frame: two snapshots of the virtual-key array, so
// that "just pressed" and "just released" compare two frames, and a guard
// during which nothing reads as pressed.
#pragma once

#include <cstdint>

#include "base/input_guard.h"
#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base {

class IWindow;

// The first operations shared by keyboard and mouse.
class IKeyBase {
 public:
  virtual bool Update() = 0;
  virtual bool IsPush(int code) = 0;
  virtual bool IsTrigger(int code) = 0;
  virtual bool IsRelease(int code) = 0;

 protected:
  ~IKeyBase() = default;
};

class IKeyboard : public IKeyBase {
 public:
  virtual int GetState(int code) = 0;
  virtual void SetGuardTime(DWORD milliseconds) = 0;
  virtual void SetGuardFrames(DWORD frames) = 0;
  virtual bool IsGuard() = 0;
  virtual bool IsCreated() = 0;
  virtual ~IKeyboard() = default;
};

class CKeyboardWin32API : public IKeyboard {
 public:
  CKeyboardWin32API();
  ~CKeyboardWin32API() override = default;

  bool Update() override;
  bool IsPush(int code) override;
  bool IsTrigger(int code) override;
  bool IsRelease(int code) override;
  // 1 just pressed, 2 held, 3 just released, 0 otherwise.
  int GetState(int code) override;
  void SetGuardTime(DWORD milliseconds) override;
  void SetGuardFrames(DWORD frames) override;
  bool IsGuard() override { return m_Guard.IsActive(); }
  bool IsCreated() override { return true; }

 private:
  bool _Down(int snapshot, int code) const;
  void _Clear();

  IWindow* m_pWindow = nullptr;
  int m_Current = 0;
  BYTE m_Snapshots[2][260] = {};
  // The platform's press counts at the last poll: a key that went down since
  // reads as down for one frame even when it is already up again.
  std::uint32_t m_PressCounts[256] = {};
  CInputGuard m_Guard;
};

// The keyboard that other code holds; without a back end every query is
// false or 0.
class CKeyboard : public IKeyboard {
 public:
  CKeyboard() = default;
  ~CKeyboard() override { Destroy(); }
  CKeyboard(const CKeyboard&) = delete;
  CKeyboard& operator=(const CKeyboard&) = delete;

  bool Update() override { return IsCreated() && m_pBackEnd->Update(); }
  bool IsPush(int code) override { return IsCreated() && m_pBackEnd->IsPush(code); }
  bool IsTrigger(int code) override { return IsCreated() && m_pBackEnd->IsTrigger(code); }
  bool IsRelease(int code) override { return IsCreated() && m_pBackEnd->IsRelease(code); }
  int GetState(int code) override { return IsCreated() ? m_pBackEnd->GetState(code) : 0; }
  void SetGuardTime(DWORD milliseconds) override {
    if (IsCreated()) m_pBackEnd->SetGuardTime(milliseconds);
  }
  void SetGuardFrames(DWORD frames) override {
    if (IsCreated()) m_pBackEnd->SetGuardFrames(frames);
  }
  bool IsGuard() override { return IsCreated() && m_pBackEnd->IsGuard(); }
  bool IsCreated() override { return m_pBackEnd && m_pBackEnd->IsCreated(); }

  virtual bool Create();
  virtual void Destroy();

 private:
  CKeyboardWin32API* m_pBackEnd = nullptr;
};

}  // namespace VeskGameSDK4th::Base
