// Long-lived services are built on first use and destroyed at exit in the
// reverse order of their construction: a service that builds another one in its
// constructor outlives it. Two threads asking first at once get one instance.
//
//   class CFoo { public: static CFoo* GetInstance() { return CSingleton<CFoo>::GetInstance(); } ... };
//
// A class with a private constructor befriends CSingleton<CFoo>.
#pragma once

#include "base/critical_section.h"

namespace VeskGameSDK4th::Base {

// The process-wide lock of start-up code (built on first use, kept to exit).
CCriticalSection* GetSingletonLock();

template <class T>
class CSingleton {
 public:
  static T* GetInstance() {
    // Built once under the compiler's own guard, which waits for a concurrent
    // first construction and retries after a failed one; destroyed at exit in
    // reverse order of construction.
    static T instance;
    return &instance;
  }
};

}  // namespace VeskGameSDK4th::Base
