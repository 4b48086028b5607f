// Our backend's waitable objects behind HANDLE (events, mutexes, threads).
#pragma once

#include "platform/win32/types.h"

namespace platform {

class KernelObject {
 public:
  KernelObject();
  virtual ~KernelObject();
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
  // WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
  virtual DWORD Wait(DWORD milliseconds) = 0;

  // The object behind a handle, or null when the handle is not one of ours.
  static KernelObject* FromHandle(HANDLE handle);
  HANDLE AsHandle() { return this; }

 private:
  std::uint32_t magic_;
};

}  // namespace platform
