/*
 * Pairs a system event handle with a flag that remembers the last Set or Reset. Both are changed
 * under m_lock, which IsSet also takes, while Wait goes to the handle alone. The two classes
 * differ in the kind of handle their Create makes.
 */
#include "base/event.h"

#include "base/critical_lock.h"

namespace VeskGameSDK4th::Base {

CEvent::CEvent() { CEvent::Create(); }

// The manual kind creates its own handle once its Create is in place.
CEvent::CEvent(ManualTag) {}

CEvent::~CEvent() { CEvent::Close(); }

void CEvent::Set() {
  CCriticalLock lock(&m_lock);
  SetEvent(m_handle);
  m_signalled = true;
}

void CEvent::Reset() {
  CCriticalLock lock(&m_lock);
  ResetEvent(m_handle);
  m_signalled = false;
}

// Takes no lock: a waiter holding m_lock would keep Set out and so never be released.
DWORD CEvent::Wait(DWORD milliseconds) { return WaitForSingleObject(m_handle, milliseconds); }

bool CEvent::IsSet() {
  CCriticalLock lock(&m_lock);
  return m_signalled;
}

HANDLE CEvent::GetHandle() { return m_handle; }

bool CEvent::Create() {
  Close();
  m_handle = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  return m_handle != nullptr;
}

void CEvent::Close() {
  if (m_handle != nullptr) CloseHandle(m_handle);
  m_handle = nullptr;
}

CEventManual::CEventManual() : CEvent(ManualTag{}) { CEventManual::Create(); }

bool CEventManual::Create() {
  Close();
  m_handle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return m_handle != nullptr;
}

}  // namespace VeskGameSDK4th::Base
