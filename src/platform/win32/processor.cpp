/*
 * Probes the processor's features once and lets registered choosers pick kernels from the
 * resulting bits. ChooseKernels runs a chooser at once and keeps it, so that
 * ForceProcessorFeatures can run them all again with other bits; one mutex covers both, so no
 * chooser misses a change. Vendor and brand texts are read from CPUID at each call and are empty
 * in builds without it.
 */
#include "platform/win32/processor.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VESK_HAVE_CPUID 1
#endif

namespace platform {
namespace {

unsigned Probe() {
  unsigned bits = 0;
#ifdef VESK_HAVE_CPUID
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    if (edx & (1u << 23)) bits |= kProcessorMMX;
    if (edx & (1u << 25)) bits |= kProcessorSSE;
    if (edx & (1u << 26)) bits |= kProcessorSSE2;
  }
  const unsigned highestExtended = __get_cpuid_max(0x80000000u, nullptr);
  if (highestExtended >= 0x80000001u && __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx)) {
    if (edx & (1u << 31)) bits |= kProcessor3DNow;
    if (edx & (1u << 30)) bits |= kProcessor3DNowExt;
  }
  // These also need the system's support for the wider registers, which
  // the compiler's own check includes.
  __builtin_cpu_init();  // may run before the runtime's own constructors
  if (__builtin_cpu_supports("ssse3")) bits |= kProcessorSSSE3;
  if (__builtin_cpu_supports("avx2")) bits |= kProcessorAVX2;
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) bits |= kProcessorAVX512BW;
  // VBMI is reported only together with BW, so a kernel chosen on the probed VBMI bit can use
  // both.
  if ((bits & kProcessorAVX512BW) != 0 && __builtin_cpu_supports("avx512vbmi")) bits |= kProcessorAVX512VBMI;
#endif
  return bits;
}

std::atomic<unsigned>& Features() {
  static std::atomic<unsigned> features{Probe()};
  return features;
}

}  // namespace

unsigned ProcessorFeatures() { return Features().load(std::memory_order_relaxed); }

namespace {
struct Choosers {
  std::mutex lock;
  std::vector<KernelChooser> list;
};
Choosers& AllChoosers() {
  static Choosers choosers;
  return choosers;
}
}  // namespace

// The chooser runs with the lock held, so it must not call ChooseKernels or ForceProcessorFeatures
// itself: std::mutex is not recursive.
bool ChooseKernels(KernelChooser choose) {
  Choosers& c = AllChoosers();
  std::lock_guard<std::mutex> hold(c.lock);
  c.list.push_back(choose);
  choose(ProcessorFeatures());
  return true;
}

// The bits are not checked against the processor. Passing the returned value back restores the
// earlier choice.
unsigned ForceProcessorFeatures(unsigned bits) {
  Choosers& c = AllChoosers();
  std::lock_guard<std::mutex> hold(c.lock);
  const unsigned previous = Features().exchange(bits);
  for (KernelChooser choose : c.list) choose(bits);
  return previous;
}

std::string ProcessorVendor() {
#ifdef VESK_HAVE_CPUID
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
    char vendor[13] = {};
    // The text lies in EBX, EDX, ECX, in that order; the 13th byte stays zero and ends it.
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    return vendor;
  }
#endif
  return std::string();
}

std::string ProcessorBrand() {
#ifdef VESK_HAVE_CPUID
  // The compilers' headers disagree on the signedness of its result.
  if (static_cast<unsigned>(__get_cpuid_max(0x80000000u, nullptr)) >= 0x80000004u) {
    // Three leaves of four 4-byte registers give 48 characters; the 49th byte of `brand` stays
    // zero.
    unsigned regs[12] = {};
    for (unsigned i = 0; i < 3; ++i)
      __get_cpuid(0x80000002u + i, &regs[i * 4], &regs[i * 4 + 1], &regs[i * 4 + 2], &regs[i * 4 + 3]);
    char brand[49] = {};
    std::memcpy(brand, regs, 48);
    return brand;
  }
#endif
  return std::string();
}

}  // namespace platform
