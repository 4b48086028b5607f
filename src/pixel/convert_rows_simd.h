// The instruction-set forms of the row conversions (convert_rows.h), each set in
// its own file compiled with that set's flags; convert_rows.cpp chooses among
// them from the processor probe (CCPUID). Internal to the pixel engine.
#pragma once

#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base::Graphics::convert_rows_simd {

// SSSE3 (convert_rows_ssse3.cpp): 24-bit pixels to 32-bit ones with the fixed
// fourth byte `top`, whole groups of 16; answers the pixels done.
int Expand24To32Ssse3(BYTE* d, const BYTE* s, int width, DWORD top);
// AVX2 (convert_rows_avx2.cpp): the same, whole groups of 8.
int Expand24To32Avx2(BYTE* d, const BYTE* s, int width, DWORD top);

}  // namespace VeskGameSDK4th::Base::Graphics::convert_rows_simd
