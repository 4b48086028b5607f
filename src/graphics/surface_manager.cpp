/*
 * Keeps a locked list of managed surfaces with their windows. Duplicates are not filtered: a
 * surface registered twice needs two Unregister calls.
 */
#include "graphics/surface_manager.h"

#include <algorithm>

#include "base/critical_lock.h"

namespace VeskGameSDK4th::Base::Graphics {

CSurfaceManager& CSurfaceManager::GetInstance() {
  // Only the pointer is static, so no destructor runs for the object at exit.
  static CSurfaceManager* instance = new CSurfaceManager;
  return *instance;
}

void CSurfaceManager::Register(ISurface* surface) {
  if (!surface || !surface->IsManaged()) return;
  CCriticalLock lock(&m_Lock);
  // The window is the one held at registration; a later change is not followed.
  m_Registry.push_back({surface, surface->GetHWnd()});
}

void CSurfaceManager::Unregister(ISurface* surface) {
  CCriticalLock lock(&m_Lock);
  // Only addresses are compared, so the surface itself is not touched.
  auto it = std::find_if(m_Registry.begin(), m_Registry.end(), [&](const Entry& e) { return e.surface == surface; });
  if (it != m_Registry.end()) m_Registry.erase(it);
}

bool CSurfaceManager::IsRegistered(const ISurface* surface) {
  CCriticalLock lock(&m_Lock);
  return std::any_of(m_Registry.begin(), m_Registry.end(), [&](const Entry& e) { return e.surface == surface; });
}

std::size_t CSurfaceManager::GetCount() {
  CCriticalLock lock(&m_Lock);
  return m_Registry.size();
}

}  // namespace VeskGameSDK4th::Base::Graphics
