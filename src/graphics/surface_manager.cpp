#include "graphics/surface_manager.h"

#include <algorithm>

namespace VeskGameSDK4th::Base::Graphics {

CSurfaceManager& CSurfaceManager::GetInstance() {
  static CSurfaceManager instance;
  return instance;
}

void CSurfaceManager::Register(ISurface* surface) {
  if (!surface || !surface->IsManaged()) return;
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Registry.push_back({surface, surface->GetHWnd()});
}

void CSurfaceManager::Unregister(ISurface* surface) {
  std::lock_guard<std::mutex> lock(m_Lock);
  auto it = std::find_if(m_Registry.begin(), m_Registry.end(), [&](const Entry& e) { return e.surface == surface; });
  if (it != m_Registry.end()) m_Registry.erase(it);
}

bool CSurfaceManager::IsRegistered(const ISurface* surface) {
  std::lock_guard<std::mutex> lock(m_Lock);
  return std::any_of(m_Registry.begin(), m_Registry.end(), [&](const Entry& e) { return e.surface == surface; });
}

std::size_t CSurfaceManager::GetCount() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Registry.size();
}

}  // namespace VeskGameSDK4th::Base::Graphics
