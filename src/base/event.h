// Events for hand-offs between threads: auto-reset (CEvent, one waiter is
// released and the event clears) and manual-reset (CEventManual). IsSet tells
// what the last Set or Reset left; a wait that consumes an auto-reset event does
// not change it.
#pragma once


#include "base/critical_section.h"
#include "platform/win32/sync.h"

namespace VeskGameSDK4th::Base {

class IEvent {
 public:
  virtual void Set() = 0;
  virtual void Reset() = 0;
  // WAIT_OBJECT_0 (0), WAIT_TIMEOUT (258) or WAIT_FAILED.
  virtual DWORD Wait(DWORD milliseconds) = 0;
  virtual bool IsSet() = 0;
  virtual ~IEvent() = default;
  virtual HANDLE GetHandle() = 0;
};

class CEvent : public IEvent {
 public:
  CEvent();
  ~CEvent() override;
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  void Set() override;
  void Reset() override;
  DWORD Wait(DWORD milliseconds) override;
  bool IsSet() override;
  HANDLE GetHandle() override;
  virtual bool Create();
  virtual void Close();

 protected:
  struct ManualTag {};
  explicit CEvent(ManualTag);

  HANDLE m_handle = nullptr;
  bool m_signalled = false;
  CCriticalSection m_lock;
};

class CEventManual : public CEvent {
 public:
  CEventManual();
  bool Create() override;
};

}  // namespace VeskGameSDK4th::Base
