#include "base/cpuid.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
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

DWORD ForceCPUIDFlags(DWORD flags) {
  CCPUID* cpu = CCPUID::GetInstance();
  const DWORD previous = cpu->m_Flags;
  cpu->m_Flags = flags;
  return previous;
}

}  // namespace VeskGameSDK4th::Base::Auxiliary
