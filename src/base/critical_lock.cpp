/*
 * Counts how often this object has entered its section, so that code may leave and re-enter by
 * hand and the destructor still leaves the right number of times.
 */
#include "base/critical_lock.h"

#include "base/debug_trace.h"

namespace VeskGameSDK4th::Base {

CCriticalLock::CCriticalLock(ICriticalSection* section) : m_section(section) {
  if (m_section == nullptr) DebugTrace("CCriticalLock::CCriticalLock() 無効なクリティカルセクションが渡された。");
  CCriticalLock::Enter();
}

CCriticalLock::~CCriticalLock() {
  // Works on a copy, since each Leave lowers m_held.
  for (int n = m_held; n > 0; --n) CCriticalLock::Leave();
}

void CCriticalLock::Enter() {
  if (m_section != nullptr) m_section->Enter();
  ++m_held;
}

void CCriticalLock::Leave() {
  if (m_held == 0) {
    DebugTrace("CCriticalLock::Leave() Enter()されていないのにLeaveが呼び出された。");
    return;
  }
  --m_held;
  if (m_section != nullptr) m_section->Leave();
}

}  // namespace VeskGameSDK4th::Base
