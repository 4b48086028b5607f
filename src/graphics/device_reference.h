// The base of every object that lives on the device: the device and the
// capabilities of the calling thread's application window.
#pragma once

#include "base/critical_section.h"

namespace VeskGameSDK4th::Base::Graphics {

class CD3DDevice;
class CD3DDeviceCaps;

class CD3DDeviceReference {
 public:
  virtual ~CD3DDeviceReference() = default;
  // Null on a thread that is neither an application's nor attached to one.
  static CD3DDevice* GetDevice();
  static CD3DDeviceCaps* GetDeviceCaps();
};

// Takes a device resource's own lock in the one order every thread keeps:
// the lock of the calling thread's device (when it has one), then, for a
// change that registers or unregisters the resource, the restore manager's,
// then the resource's own. A device reset holds the first two while it calls
// the resources back, each under its own lock; a thread that held a
// resource's lock and then waited for either would wait for ever.
class CDeviceResourceLock {
 public:
  enum class Kind { kUse, kChange };
  CDeviceResourceLock(CCriticalSection& own, Kind kind);
  ~CDeviceResourceLock();
  CDeviceResourceLock(const CDeviceResourceLock&) = delete;
  CDeviceResourceLock& operator=(const CDeviceResourceLock&) = delete;

 private:
  CCriticalSection* m_pDevice = nullptr;
  CCriticalSection* m_pManager = nullptr;
  CCriticalSection& m_Own;
};

}  // namespace VeskGameSDK4th::Base::Graphics
