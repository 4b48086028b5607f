/*
 * Owns a named mutex handle; Create takes ownership only when the name is new, so
 * CMutexSection::Enter waits when it already existed.
 */
#include "base/mutex.h"

namespace VeskGameSDK4th::Base {

int CMutex::Create(const char* name) {
  Close();
  m_handle = CreateMutexA(nullptr, TRUE, name);
  if (m_handle == nullptr) return 0;
  // CreateMutexA ignores the request for ownership when the mutex exists.
  return GetLastError() == ERROR_ALREADY_EXISTS ? 2 : 1;
}

void CMutex::Lock(DWORD milliseconds) {
  if (m_handle != nullptr) WaitForSingleObject(m_handle, milliseconds);
}

void CMutex::Close() {
  if (m_handle != nullptr) {
    // Closing the handle alone would not give up ownership.
    ReleaseMutex(m_handle);
    CloseHandle(m_handle);
  }
  m_handle = nullptr;
}

CMutex::~CMutex() { CMutex::Close(); }

bool CMutexSection::Enter(const char* name) {
  switch (m_mutex.Create(name)) {
    case 1:
      return true;
    case 2:
      m_mutex.Lock(INFINITE);
      return true;
    default:
      return false;
  }
}

void CMutexSection::Leave() { m_mutex.Close(); }

CMutexSection::~CMutexSection() { m_mutex.Close(); }

}  // namespace VeskGameSDK4th::Base
