// Rows of texels drawn 1:1 onto a 32-bit target, read in place from the
// texture: the AVX2 kernel (in d3d8_span_rows_avx2.cpp), its 512-bit twin
// (d3d8_texel_rows_avx512bw.cpp) and their form. Internal to the software
// device; plain types only, as the kernels' files are built for their sets.
#pragma once

#include <cstdint>

namespace platform::raster_simd {

// How a row of texels becomes target pixels, byte for byte as modulating
// into a buffer and then writing the buffer's span would:
//   s = texel | texel_or, times `modulate` channel by channel (skipped for
//       0xFFFFFFFF), then | source_or;
//   blend: target = (s over (target | target_or) by s's alpha) | target_or,
//   else   target = s | target_or.
struct TexelRowForm {
  std::uint32_t texel_or = 0;
  std::uint32_t modulate = 0xFFFFFFFFu;
  std::uint32_t source_or = 0;
  std::uint32_t target_or = 0;
  bool blend = false;
};

// dst[0 .. n-1] from src[0 .. n-1] by form. ahead (or null): n texels of a
// row drawn soon, fetched into the cache on the way.
void TexelRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int n, const TexelRowForm& form,
                  const std::uint32_t* ahead);

// TexelRowAvx2 for a form that blends, with the target's pixels taken as
// under[i] | under_or (the row of an opaque copy drawn there just before),
// not read from dst. under_ahead (or null): n texels of under's row drawn soon.
void TexelOverRowAvx2(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* under, int n,
                      const TexelRowForm& form, std::uint32_t under_or, const std::uint32_t* ahead,
                      const std::uint32_t* under_ahead);

// The same two with 512-bit registers (d3d8_texel_rows_avx512bw.cpp), for
// processors with AVX-512BW: the same bytes.
void TexelRowAvx512(std::uint32_t* dst, const std::uint32_t* src, int n, const TexelRowForm& form,
                    const std::uint32_t* ahead);
void TexelOverRowAvx512(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* under, int n,
                        const TexelRowForm& form, std::uint32_t under_or, const std::uint32_t* ahead,
                        const std::uint32_t* under_ahead);

}  // namespace platform::raster_simd
