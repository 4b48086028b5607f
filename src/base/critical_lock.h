// Scoped holder of a critical section. Code that waits or calls out while
// holding it leaves and re-enters through the same object; the destructor
// balances whatever is still held.
#pragma once

#include "base/critical_section.h"

namespace VeskGameSDK4th::Base {

class CCriticalLock {
 public:
  // A null section is reported; the lock then only counts.
  explicit CCriticalLock(ICriticalSection* section);
  virtual void Enter();
  virtual void Leave();
  virtual ~CCriticalLock();
  CCriticalLock(const CCriticalLock&) = delete;
  CCriticalLock& operator=(const CCriticalLock&) = delete;

  int GetHeld() const { return m_held; }

 private:
  ICriticalSection* m_section;
  int m_held = 0;
};

}  // namespace VeskGameSDK4th::Base
