#include "base/thread_local_value.h"

namespace VeskGameSDK4th::Base {

void ThreadLocalManager::Register(ThreadLocalBase* value) {
  CCriticalLock lock(&m_lock);
  m_values.push_back(value);
}

void ThreadLocalManager::Unregister(ThreadLocalBase* value) {
  CCriticalLock lock(&m_lock);
  m_values.erase(std::remove(m_values.begin(), m_values.end(), value), m_values.end());
}

void ThreadLocalManager::DetachAll() {
  CCriticalLock lock(&m_lock);
  for (ThreadLocalBase* value : m_values) value->SetDetached(true);
}

std::size_t ThreadLocalManager::GetCount() {
  CCriticalLock lock(&m_lock);
  return m_values.size();
}

}  // namespace VeskGameSDK4th::Base
