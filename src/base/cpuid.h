// Processor identification: the instruction-set flags that choose the pixel
// engine's row kernels and the memory copier, and the vendor and brand texts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base::Auxiliary {

class CCPUID {
 public:
  enum : DWORD {
    kFlagMMX = 1 << 0,
    kFlagSSE = 1 << 1,
    kFlagSSE2 = 1 << 2,
    kFlag3DNow = 1 << 3,
    kFlag3DNowExt = 1 << 4,
    // Beyond the classic five: the wider kernels of the pixel engine and the
    // rasteriser choose by these.
    kFlagSSSE3 = 1 << 5,
    kFlagAVX2 = 1 << 6,
    kFlagAVX512BW = 1 << 7,
  };

  static CCPUID* GetInstance();
  virtual ~CCPUID();

  std::string GetVendor() const { return m_Vendor; }
  std::string GetBrand() const { return m_Brand; }
  // Clock estimate from the time-stamp counter over 100 ms, measured on the
  // first call; 0 where the processor has no such counter.
  static std::uint64_t GetClockMHz();
  // Starts that measurement on a thread of its own, so that the first caller
  // (the system report, as the device is made) does not wait the 100 ms.
  static void StartClockMeasurement();
  // True while that measurement runs: GetClockMHz would wait for it.
  static bool IsClockBeingMeasured();

  // Read directly by the users of the flags.
  DWORD m_Flags = 0;

 protected:
  CCPUID();
  std::string m_Vendor;
  std::string m_Brand;
};

// The engine's kernel families choose their variant once, not per call:
// `choose` runs now with the flags, and again whenever a test forces others
// (ForceCPUIDFlags). Returns true, for a namespace-scope constant beside the
// family's dispatcher; the chooser keeps its choice in atomics.
bool ChooseKernels(void (*choose)(DWORD flags));

// Test hook: replaces the flags that the engine reads (and the platform's
// processor bits, which the rasteriser reads) and answers the previous value
// (pass it back to restore). Lets tests reach the plain code paths.
DWORD ForceCPUIDFlags(DWORD flags);

// Test hook: GetClockMHz answers `mhz` instead of measuring (0 measures
// again). Answers the previous forced value.
std::uint64_t ForceCPUClockMHz(std::uint64_t mhz);

}  // namespace VeskGameSDK4th::Base::Auxiliary
