// The instruction-set forms of the blend row kernels (blend_rows.h), each set
// in its own file compiled with that set's flags: blend_rows_sse2.cpp and
// blend_rows_avx2.cpp. blend_rows.cpp chooses among them from the processor
// probe (CCPUID). Internal to the pixel engine.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/d3d8/d3d8_types.h"

namespace VeskGameSDK4th::Base::Graphics::blend_rows_simd {

// The threshold weight of the masked kernels: max(0, m + o - 255).
inline int Threshold(BYTE m, BYTE o) {
  const int t = m + o - 255;
  return t > 0 ? t : 0;
}

inline std::uint64_t Load64(const BYTE* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Field layouts of the two 16-bit formats: red shift, green mask.
template <D3DFORMAT F>
struct Fields16;
template <>
struct Fields16<D3DFMT_R5G6B5> {
  static constexpr int kRedShift = 11;
  static constexpr int kGreenMask = 0x3F;
};
template <>
struct Fields16<D3DFMT_X1R5G5B5> {
  static constexpr int kRedShift = 10;
  static constexpr int kGreenMask = 0x1F;
};

// SSE2 (blend_rows_sse2.cpp): the same bytes as the plain integer forms.
// Groups of 8 bytes at one opacity.
void BytesPlainGroupsSse2(BYTE* d, const BYTE* s, int groups, BYTE o);
// Groups of 4 pixels of a 16-bit format.
void Fields16GroupsSse2R5G6B5(BYTE* d, const BYTE* s, int groups, BYTE o);
void Fields16GroupsSse2X1R5G5B5(BYTE* d, const BYTE* s, int groups, BYTE o);
// Masked groups of 8 pixels.
void MaskBytes3GroupsSse2(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o);
void MaskBytes4GroupsSse2(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o);
void MaskFields16GroupsSse2R5G6B5(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o);
void MaskFields16GroupsSse2X1R5G5B5(BYTE* d, const BYTE* s, const BYTE* m, int groups, BYTE o);
// A8R8G8B8 over X8R8G8B8, whole groups of 4 pixels; answers the pixels done.
int ArgbOverX8Sse2(BYTE* d, const BYTE* s, int n, BYTE o);

// AVX2 (blend_rows_avx2.cpp): A8R8G8B8 over X8R8G8B8, whole groups of 8
// pixels; answers the pixels done. Only on a processor with AVX2.
int ArgbOverX8Avx2(BYTE* d, const BYTE* s, int n, BYTE o);

}  // namespace VeskGameSDK4th::Base::Graphics::blend_rows_simd
