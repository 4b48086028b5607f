/*
 * Keeps resources registered per window and passes Release, Restore or Discard on to the enabled
 * ones of a given window. The public calls lead to _Add, _Remove and _Broadcast, which share one
 * lock; a broadcast holds it while it calls the resources. Those calls may register, unregister or
 * broadcast again, so during a walk additions go to m_Pending and removals clear a flag, and the
 * outermost broadcast applies both at its end.
 */
#include "graphics/restore_manager.h"

#include <algorithm>

#include "base/app_manager.h"
#include "base/critical_lock.h"
#include "base/singleton.h"

namespace VeskGameSDK4th::Base::Graphics {

CRestore3DResourceManager* CRestore3DResourceManager::GetInstance() {
  return CSingleton<CRestore3DResourceManager>::GetInstance();
}

// The key is the application window at the time of registering; a broadcast for another window
// passes this entry by.
void CRestore3DResourceManager::Register(IRestore3DResource* resource) { _Add(resource, CAppManager::GetHWnd()); }

void CRestore3DResourceManager::Unregister(IRestore3DResource* resource) { _Remove(resource); }

void CRestore3DResourceManager::ReleaseAll(HWND key) { _Broadcast(key, Operation::kRelease); }
void CRestore3DResourceManager::RestoreAll(HWND key) { _Broadcast(key, Operation::kRestore); }
void CRestore3DResourceManager::DiscardAll(HWND key) { _Broadcast(key, Operation::kDiscard); }

int CRestore3DResourceManager::CountEntries(IRestore3DResource* resource) {
  CCriticalLock lock(&m_Lock);
  int n = 0;
  for (const Entry& e : m_Entries)
    if (e.resource == resource && e.enabled) ++n;
  for (const Entry& e : m_Pending)
    if (e.resource == resource) ++n;
  return n;
}

void CRestore3DResourceManager::_Add(IRestore3DResource* resource, HWND key) {
  if (resource == nullptr) return;
  CCriticalLock lock(&m_Lock);
  auto registered = [&](const std::vector<Entry>& list) {
    return std::any_of(list.begin(), list.end(), [&](const Entry& e) {
      // A disabled entry does not count, so a resource removed and added again during a broadcast
      // gets a pending entry that outlives the clean-up.
      return e.resource == resource && e.key == key && e.enabled;
    });
  };
  if (m_bBroadcasting) {
    // The resource being called keeps its entry as it is: registering or unregistering itself from
    // within its own callback has no effect.
    if (resource == m_pCalling) return;
    if (registered(m_Entries) || registered(m_Pending)) return;
    m_Pending.push_back({resource, key, true});
    return;
  }
  if (registered(m_Entries)) return;
  m_Entries.push_back({resource, key, true});
}

void CRestore3DResourceManager::_Remove(IRestore3DResource* resource) {
  CCriticalLock lock(&m_Lock);
  if (m_bBroadcasting) {
    if (resource == m_pCalling) return;
    for (Entry& e : m_Entries)
      if (e.resource == resource && e.enabled) {
        e.enabled = false;
        break;
      }
    // A resource registered and gone again within one broadcast must not
    // reach the main list, where it would be called after its destruction.
    std::erase_if(m_Pending, [&](const Entry& e) { return e.resource == resource; });
    return;
  }
  auto it = std::find_if(m_Entries.begin(), m_Entries.end(), [&](const Entry& e) { return e.resource == resource; });
  if (it != m_Entries.end()) m_Entries.erase(it);
}

void CRestore3DResourceManager::_Broadcast(HWND key, Operation operation) {
  CCriticalLock lock(&m_Lock);
  const bool nested = m_bBroadcasting;
  IRestore3DResource* const outer = m_pCalling;
  m_bBroadcasting = true;
  // The list does not grow or shrink during the walk: additions wait in the
  // pending list and removals only disable.
  for (std::size_t i = 0; i < m_Entries.size(); ++i) {
    // The flag is tested at each step, so a resource unregistered by an earlier callback is no
    // longer called.
    if (m_Entries[i].key != key || !m_Entries[i].enabled) continue;
    IRestore3DResource* r = m_Entries[i].resource;
    m_pCalling = r;
    switch (operation) {
      case Operation::kRelease: r->Release(); break;
      case Operation::kRestore: r->Restore(); break;
      case Operation::kDiscard: r->Discard(); break;
    }
    // Back to the outer resource, not to null, so that after a nested broadcast _Add and _Remove
    // still recognise the resource whose callback is running.
    m_pCalling = outer;
  }
  if (nested) return;  // the outer broadcast settles the lists
  m_bBroadcasting = false;
  m_Entries.insert(m_Entries.end(), m_Pending.begin(), m_Pending.end());
  m_Pending.clear();
  std::erase_if(m_Entries, [](const Entry& e) { return !e.enabled; });
}

}  // namespace VeskGameSDK4th::Base::Graphics
