/*
 * Packs the processor's feature bits into one atomic byte during static initialisation, from which
 * RowKernels() rebuilds the flags.
 */
#include "platform/d3d8/raster/d3d8_row_kernels.h"

#include "platform/win32/processor.h"

namespace platform::raster {

RowKernelSet RowKernelSetFor(unsigned features) {
  RowKernelSet set;
  set.avx2 = (features & kProcessorAVX2) != 0;
  // The 512-bit forms stand in for AVX2 ones: never without them.
  set.avx512 = set.avx2 && (features & kProcessorAVX512BW) != 0;
  set.avx512_vbmi = set.avx512 && (features & kProcessorAVX512VBMI) != 0;
  return set;
}

// Constant-initialised, so a read before kRowKernelsChosen is initialised finds 0, the baseline.
alignas(64) std::atomic<std::uint8_t> g_row_kernels{0};

namespace {

void ChooseRowKernels(unsigned features) {
  const RowKernelSet set = RowKernelSetFor(features);
  // All three flags give 1 | 2 | 4 = 7, stored at once; relaxed order is enough, as the byte
  // publishes no other data.
  g_row_kernels.store(static_cast<std::uint8_t>((set.avx2 ? kRowKernelsAvx2 : 0) |
                                                (set.avx512 ? kRowKernelsAvx512 : 0) |
                                                (set.avx512_vbmi ? kRowKernelsAvx512Vbmi : 0)),
                      std::memory_order_relaxed);
}

const bool kRowKernelsChosen = ChooseKernels(ChooseRowKernels);

}  // namespace
}  // namespace platform::raster
