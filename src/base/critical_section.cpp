#include "base/critical_section.h"

#include "base/debug_trace.h"
#include "platform/win32/thread.h"

namespace VeskGameSDK4th::Base {

CCriticalSection::CCriticalSection() = default;

CCriticalSection::~CCriticalSection() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_count <= 0) return;
  const bool own = m_owner == GetCurrentThreadId();
  const int count = m_count;
  lock.unlock();
  DebugTrace("CCriticalSection::~CCriticalSection() Leave()されていないまま解放されようとしている。");
  if (own) {
    for (int i = 0; i < count; ++i) Leave();
  } else {
    // Held by another thread: nothing can be left on its behalf; forget the owner
    // so that the section's own state is clean when it goes.
    lock.lock();
    m_owner = 0;
    m_count = 0;
  }
}

void CCriticalSection::Enter() {
  const DWORD self = GetCurrentThreadId();
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_owner != self) {
    m_released.wait(lock, [this] { return m_owner == 0; });
    m_owner = self;
  }
  ++m_count;
}

void CCriticalSection::Leave() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count > 0 && m_owner == GetCurrentThreadId()) {
      if (--m_count == 0) {
        m_owner = 0;
        m_released.notify_one();
      }
      return;
    }
  }
  DebugTrace("CCriticalSection::Leave() Enter()されていないのにLeave()が呼び出された。");
}

int CCriticalSection::GetCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_count;
}

bool CCriticalSection::IsOwnedByCurrentThread() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_count > 0 && m_owner == GetCurrentThreadId();
}

}  // namespace VeskGameSDK4th::Base
