// Start-up code shared by source files: a file-local lock and the one-time
// seeding of the C runtime's random numbers, so that the start-up thread's rand
// sequence is the same in every run.
#pragma once

#include "base/critical_section.h"

namespace VeskGameSDK4th::Base {

constexpr unsigned int kCrtRandomSeed = 58931;

// The engine's own seeding runs during static initialisation under the
// process-wide singleton lock; game source files may call it again through
// SeedCrtRandomOnce below, which seeds once per file.
void SeedCrtRandom();

}  // namespace VeskGameSDK4th::Base

// One copy per source file that includes this header.
namespace {

[[maybe_unused]] VeskGameSDK4th::Base::CCriticalSection* GetUnitStaticLock() {
  static VeskGameSDK4th::Base::CCriticalSection lock;
  return &lock;
}

[[maybe_unused]] void SeedCrtRandomOnce() {
  static int seeded = 0;
  if (seeded != 0) return;
  VeskGameSDK4th::Base::CCriticalSection* lock = GetUnitStaticLock();
  lock->Enter();
  if (seeded == 0) {
    VeskGameSDK4th::Base::SeedCrtRandom();
    seeded = -1;
  }
  lock->Leave();
}

}  // namespace
