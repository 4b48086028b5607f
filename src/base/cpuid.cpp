#include "base/cpuid.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <type_traits>

#include "platform/win32/processor.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define VESK_HAVE_CPUID 1
#endif

namespace VeskGameSDK4th::Base::Auxiliary {

// The flags come from the platform's one processor probe, so the engine, the
// pixel engine and the rasteriser agree on what this machine runs.
CCPUID::CCPUID()
    : m_Flags(platform::ProcessorFeatures()),
      m_Vendor(platform::ProcessorVendor()),
      m_Brand(platform::ProcessorBrand()) {}

CCPUID::~CCPUID() = default;

CCPUID* CCPUID::GetInstance() {
  static CCPUID instance;
  return &instance;
}

namespace {
std::atomic<std::uint64_t> g_ForcedClockMHz{0};
std::atomic<bool> g_ClockStarted{false};
std::atomic<bool> g_ClockMeasured{false};
std::uint64_t MeasureClockMHz();
}  // namespace

std::uint64_t CCPUID::GetClockMHz() {
  if (const std::uint64_t forced = g_ForcedClockMHz.load()) return forced;
  // The clock does not change while the program runs: measure once, so a
  // rebuilt Direct3D object does not wait again.
  static const std::uint64_t measured = [] {
    const std::uint64_t mhz = MeasureClockMHz();
    g_ClockMeasured.store(true, std::memory_order_release);
    return mhz;
  }();
  return measured;
}

void CCPUID::StartClockMeasurement() {
  g_ClockStarted.store(true, std::memory_order_release);
  // Detached: it only sleeps and reads the counter; a caller meanwhile waits
  // for the one measurement through the static's guard.
  std::thread([] { GetClockMHz(); }).detach();
}

bool CCPUID::IsClockBeingMeasured() {
  return g_ForcedClockMHz.load() == 0 && g_ClockStarted.load(std::memory_order_acquire) &&
         !g_ClockMeasured.load(std::memory_order_acquire);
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

static_assert(std::is_same_v<void (*)(DWORD), platform::KernelChooser>, "the flags are the platform's bits");
bool ChooseKernels(void (*choose)(DWORD flags)) { return platform::ChooseKernels(choose); }

DWORD ForceCPUIDFlags(DWORD flags) {
  CCPUID* cpu = CCPUID::GetInstance();
  const DWORD previous = cpu->m_Flags;
  cpu->m_Flags = flags;
  platform::ForceProcessorFeatures(flags);
  return previous;
}

}  // namespace VeskGameSDK4th::Base::Auxiliary
