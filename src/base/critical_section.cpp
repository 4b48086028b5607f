#include "base/critical_section.h"

#include "base/debug_trace.h"
#include "platform/win32/thread.h"

namespace VeskGameSDK4th::Base {

CCriticalSection::CCriticalSection() = default;

CCriticalSection::~CCriticalSection() {
  const int count = m_count.load();
  if (count <= 0) return;
  DebugTrace("CCriticalSection::~CCriticalSection() Leave()されていないまま解放されようとしている。");
  // Only the owner can leave; held by another thread, the section can only be
  // reported (that thread is about to touch a dead object anyway).
  if (m_owner.load() == GetCurrentThreadId())
    for (int i = 0; i < count; ++i) Leave();
}

void CCriticalSection::Enter() {
  const DWORD self = GetCurrentThreadId();
  // The owner field holds the caller's id only while the caller holds the
  // section (no other thread writes it), so a nested entry needs no mutex:
  // the device's state calls enter it several times over for every draw.
  if (m_owner.load(std::memory_order_relaxed) != self) {
    Acquire();
    m_owner.store(self, std::memory_order_relaxed);
  }
  // Only the holder writes the count, so no read-modify-write is needed.
  m_count.store(m_count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void CCriticalSection::Leave() {
  // The owner field equals the caller only while the caller holds the section.
  if (m_count.load(std::memory_order_relaxed) <= 0 ||
      m_owner.load(std::memory_order_relaxed) != GetCurrentThreadId()) {
    DebugTrace("CCriticalSection::Leave() Enter()されていないのにLeave()が呼び出された。");
    return;
  }
  const int count = m_count.load(std::memory_order_relaxed) - 1;
  m_count.store(count, std::memory_order_relaxed);
  if (count != 0) return;
  m_owner.store(0, std::memory_order_relaxed);
  Release();
}

void CCriticalSection::Acquire() {
  std::uint32_t free = 0;
  if (!m_state.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed))
    WaitForRelease();
}

void CCriticalSection::Release() {
  if (m_state.exchange(0, std::memory_order_release) == 2) m_state.notify_one();
}

void CCriticalSection::WaitForRelease() {
  // Marked as waited for, so that the holder wakes a sleeper as it lets go.
  while (m_state.exchange(2, std::memory_order_acquire) != 0) m_state.wait(2, std::memory_order_relaxed);
}

int CCriticalSection::GetCount() const { return m_count.load(); }

bool CCriticalSection::IsOwnedByCurrentThread() const {
  return m_count.load() > 0 && m_owner.load() == GetCurrentThreadId();
}

}  // namespace VeskGameSDK4th::Base
