// Row converters of the movie renderer, per instruction set.
#pragma once

#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base::MovieRows {

// `width` pixels of B, G, R become B, G, R, 0xFF.
void ToA8R8G8B8(const BYTE* src, BYTE* dst, int width);
void ToA8R8G8B8Ssse3(const BYTE* src, BYTE* dst, int width);

}  // namespace VeskGameSDK4th::Base::MovieRows
