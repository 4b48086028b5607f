// The mixer's kernels for wider instruction sets, each in a file of its own
// (mixer_avx2.cpp), chosen once from the processor probe (mixer.cpp).
#pragma once

#include "platform/win32/types.h"

namespace platform::dsound::detail {

// Adds 16-bit stereo frames times the two gains to the float sums, eight
// frames a step; returns the frames done (a multiple of eight).
int MixUnitS16StereoAvx2(const BYTE* src, float* acc, int count, float gainLeft, float gainRight);

}  // namespace platform::dsound::detail
