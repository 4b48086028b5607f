#include "base/cpuid.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define VESK_HAVE_CPUID 1
#endif

namespace VeskGameSDK4th::Base::Auxiliary {

CCPUID::CCPUID() {
#ifdef VESK_HAVE_CPUID
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    if (edx & (1u << 23)) m_Flags |= kFlagMMX;
    if (edx & (1u << 25)) m_Flags |= kFlagSSE;
    if (edx & (1u << 26)) m_Flags |= kFlagSSE2;
  }
  const unsigned highestExtended = __get_cpuid_max(0x80000000u, nullptr);
  if (highestExtended >= 0x80000001u && __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx)) {
    if (edx & (1u << 31)) m_Flags |= kFlag3DNow;
    if (edx & (1u << 30)) m_Flags |= kFlag3DNowExt;
  }
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
    char vendor[13] = {};
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    m_Vendor = vendor;
  }
  if (highestExtended >= 0x80000004u) {
    unsigned regs[12] = {};
    for (unsigned i = 0; i < 3; ++i)
      __get_cpuid(0x80000002u + i, &regs[i * 4], &regs[i * 4 + 1], &regs[i * 4 + 2], &regs[i * 4 + 3]);
    char brand[49] = {};
    std::memcpy(brand, regs, 48);
    m_Brand = brand;
  }
#endif
}

CCPUID::~CCPUID() = default;

CCPUID* CCPUID::GetInstance() {
  static CCPUID instance;
  return &instance;
}

namespace {
std::atomic<std::uint64_t> g_ForcedClockMHz{0};
std::uint64_t MeasureClockMHz();
}  // namespace

std::uint64_t CCPUID::GetClockMHz() {
  if (const std::uint64_t forced = g_ForcedClockMHz.load()) return forced;
  // The clock does not change while the program runs: measure once, so a
  // rebuilt Direct3D object does not wait again.
  static const std::uint64_t measured = MeasureClockMHz();
  return measured;
}

namespace {
std::uint64_t MeasureClockMHz() {
#ifdef VESK_HAVE_CPUID
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // cpuid keeps the counter reads from being reordered around the wait.
  __get_cpuid(0, &eax, &ebx, &ecx, &edx);
  const std::uint64_t start = __rdtsc();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  __get_cpuid(0, &eax, &ebx, &ecx, &edx);
  const std::uint64_t cycles = __rdtsc() - start;
  return ((cycles * 1000) / 100) / 1000 / 1000;
#else
  return 0;
#endif
}
}  // namespace

std::uint64_t ForceCPUClockMHz(std::uint64_t mhz) { return g_ForcedClockMHz.exchange(mhz); }

DWORD ForceCPUIDFlags(DWORD flags) {
  CCPUID* cpu = CCPUID::GetInstance();
  const DWORD previous = cpu->m_Flags;
  cpu->m_Flags = flags;
  return previous;
}

}  // namespace VeskGameSDK4th::Base::Auxiliary
