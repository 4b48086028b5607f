// The product table of every scalar alpha and opacity step of the engine:
// MulDiv255Table[a][b] = a * b / 255, truncated. Filled once by InitBlendTables
// at start-up, before anything draws; read-only afterwards.
#pragma once

#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base::Graphics {

extern BYTE MulDiv255Table[256][256];

void InitBlendTables();

}  // namespace VeskGameSDK4th::Base::Graphics
