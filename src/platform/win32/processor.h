// The one processor probe: which instruction sets this machine runs, asked
// once at start-up. CCPUID (src/base) reports it to the engine; the kernel
// families (pixel engine, rasteriser, mixer, ...) choose their SIMD variants
// from it once, through ChooseKernels.
#pragma once

#include <string>

namespace platform {

// Instruction-set bits; the first five keep CCPUID's flag values.
enum : unsigned {
  kProcessorMMX = 1u << 0,
  kProcessorSSE = 1u << 1,
  kProcessorSSE2 = 1u << 2,
  kProcessor3DNow = 1u << 3,
  kProcessor3DNowExt = 1u << 4,
  kProcessorSSSE3 = 1u << 5,
  kProcessorAVX2 = 1u << 6,
  kProcessorAVX512BW = 1u << 7,  // AVX-512 F and BW, with the system's support
  kProcessorAVX512VBMI = 1u << 8,  // and AVX-512 VBMI (byte permutes)
};

// The bits of this processor (or those a test forced).
unsigned ProcessorFeatures();
inline bool ProcessorHas(unsigned bits) { return (ProcessorFeatures() & bits) == bits; }

// Kernel families choose their variant once, not per call: `choose` runs now
// with the processor's bits, and again whenever a test forces other bits.
// Returns true, so that a family can register from a namespace-scope
// constant next to its dispatcher. A chooser stores its choice in atomics,
// since a test may change it while other threads read it.
using KernelChooser = void (*)(unsigned features);
bool ChooseKernels(KernelChooser choose);

// Test hook: replaces the bits every reader sees, chooses every kernel family
// again, and answers the previous bits (pass them back to restore).
unsigned ForceProcessorFeatures(unsigned bits);

// The vendor text ("GenuineIntel") and brand text of the processor; empty
// where the processor does not say.
std::string ProcessorVendor();
std::string ProcessorBrand();

}  // namespace platform
