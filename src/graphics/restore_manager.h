// Device resources that must survive a lost device register here; the device
// asks them to give back their objects before a reset, to rebuild them after
// it, and to drop them for good when the device goes.
#pragma once

#include <vector>

#include "base/critical_section.h"
#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base::Graphics {

class IRestore3DResource {
 public:
  // Before a device reset: give back the device objects, remembering how to
  // make them again.
  virtual void Release() = 0;
  // After a successful reset: make them again.
  virtual void Restore() = 0;
  // The device is being destroyed: give them back for good.
  virtual void Discard() = 0;
  virtual ~IRestore3DResource() = default;
};

// A class whose own Release means something else (a texture, a vertex buffer,
// a shader) cannot also override this interface's Release: it holds a link
// that forwards the three operations to its ReleaseForReset,
// RestoreAfterReset and Discard, and registers the link.
template <class T>
class CRestore3DResourceLink final : public IRestore3DResource {
 public:
  explicit CRestore3DResourceLink(T* owner) : m_pOwner(owner) {}
  CRestore3DResourceLink(const CRestore3DResourceLink&) = delete;
  CRestore3DResourceLink& operator=(const CRestore3DResourceLink&) = delete;
  void Release() override { m_pOwner->ReleaseForReset(); }
  void Restore() override { m_pOwner->RestoreAfterReset(); }
  void Discard() override { m_pOwner->Discard(); }

 private:
  T* m_pOwner;
};

// Registrations and unregistrations made from inside a broadcast's callbacks
// are safe: the resource being called is never added or removed by them, new
// resources wait for the next broadcast and removed ones are never called again.
class CRestore3DResourceManager {
 public:
  static CRestore3DResourceManager* GetInstance();

  CRestore3DResourceManager() = default;
  virtual ~CRestore3DResourceManager() = default;
  CRestore3DResourceManager(const CRestore3DResourceManager&) = delete;
  CRestore3DResourceManager& operator=(const CRestore3DResourceManager&) = delete;

  // Under the window of the calling thread's application.
  void Register(IRestore3DResource* resource);
  void Unregister(IRestore3DResource* resource);

  void ReleaseAll(HWND key);
  void RestoreAll(HWND key);
  void DiscardAll(HWND key);

  // Entries of the resource under any key (tests and diagnostics).
  int CountEntries(IRestore3DResource* resource);
  // Held by every operation, the broadcasts with their callbacks included.
  CCriticalSection& GetLock() { return m_Lock; }

  void _Add(IRestore3DResource* resource, HWND key);
  void _Remove(IRestore3DResource* resource);

 private:
  struct Entry {
    IRestore3DResource* resource;
    HWND key;
    bool enabled;
  };
  enum class Operation { kRelease, kRestore, kDiscard };
  void _Broadcast(HWND key, Operation operation);

  std::vector<Entry> m_Entries;
  std::vector<Entry> m_Pending;
  IRestore3DResource* m_pCalling = nullptr;
  bool m_bBroadcasting = false;
  CCriticalSection m_Lock;
};

}  // namespace VeskGameSDK4th::Base::Graphics
