// Which variant of the software device's row kernels runs, chosen once from
// the processor's features for every file of the device: the SSE2 baseline
// (where the row paths that need more are not taken), AVX2, or the 512-bit
// forms where the processor has AVX-512BW (and VBMI, for the kernels with a
// byte-permute form). Each call site reads the one chosen set; nothing else
// looks at the processor.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform::raster {

struct RowKernelSet {
  bool avx2 = false;         // the AVX2 rows
  bool avx512 = false;       // their 512-bit forms (AVX-512BW, with AVX2)
  bool avx512_vbmi = false;  // with AVX-512 VBMI byte permutes too
};

// The set for a processor's features (kProcessor... bits): the one place
// that says what each variant needs.
RowKernelSet RowKernelSetFor(unsigned features);

// The chosen set as bits, read by every band thread for every row: kept on
// a cache line apart from any count the threads write.
enum : std::uint8_t { kRowKernelsAvx2 = 1, kRowKernelsAvx512 = 2, kRowKernelsAvx512Vbmi = 4 };
extern std::atomic<std::uint8_t> g_row_kernels;

inline RowKernelSet RowKernels() {
  const std::uint8_t bits = g_row_kernels.load(std::memory_order_relaxed);
  return RowKernelSet{(bits & kRowKernelsAvx2) != 0, (bits & kRowKernelsAvx512) != 0,
                      (bits & kRowKernelsAvx512Vbmi) != 0};
}

}  // namespace platform::raster
