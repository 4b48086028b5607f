/*
 * Keeps one lock in a function-local static, shared by all callers.
 */
#include "base/singleton.h"

namespace VeskGameSDK4th::Base {

CCriticalSection* GetSingletonLock() {
  static CCriticalSection lock;
  return &lock;
}

}  // namespace VeskGameSDK4th::Base
