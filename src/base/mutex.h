// A named mutex shared between processes (single-instance checks, the script
// tool's shared memory) and a holder that creates or opens it and waits for it.
#pragma once

#include "platform/win32/sync.h"

namespace VeskGameSDK4th::Base {

class CMutex {
 public:
  CMutex() = default;
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;

  // 0: failed; 1: created and owned; 2: it already existed and is not owned.
  virtual int Create(const char* name);
  virtual void Lock(DWORD milliseconds);
  virtual void Close();
  virtual ~CMutex();

  HANDLE GetHandle() const { return m_handle; }

 private:
  HANDLE m_handle = nullptr;
};

class CMutexSection {
 public:
  CMutexSection() = default;
  CMutexSection(const CMutexSection&) = delete;
  CMutexSection& operator=(const CMutexSection&) = delete;

  // Creates the mutex, or opens it and waits until it is ours.
  virtual bool Enter(const char* name);
  virtual void Leave();
  virtual ~CMutexSection();

 private:
  CMutex m_mutex;
};

}  // namespace VeskGameSDK4th::Base
