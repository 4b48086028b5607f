#include "base/unit_static.h"

#include <cstdlib>

#include "base/critical_lock.h"
#include "base/singleton.h"

// Referenced from the link line of every program (see src/CMakeLists.txt), so
// that the seeding below runs even where nothing else of this file is used.
extern "C" {
int vesk_unit_static_anchor = 0;
}

namespace VeskGameSDK4th::Base {

void SeedCrtRandom() { std::srand(kCrtRandomSeed); }

namespace {
struct EngineSeed {
  EngineSeed() {
    CCriticalLock lock(GetSingletonLock());
    SeedCrtRandom();
  }
} g_engine_seed;
}  // namespace

}  // namespace VeskGameSDK4th::Base
