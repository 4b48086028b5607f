#include "base/thread_local_value.h"

#include "base/app_initializer.h"
#include "base/function_callback.h"

namespace VeskGameSDK4th::Base {

// Values that exist when the program starts are detached then, so that the
// ones destroyed at exit after this manager never reach it.
ThreadLocalManager::ThreadLocalManager() {
  CAppInitializer::AddInitCallback(new function_callback_vm0<ThreadLocalManager>(this, &ThreadLocalManager::DetachAll));
}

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
