// The product table of every scalar alpha and opacity step of the engine:
// MulDiv255Table[a][b] = a * b / 255, truncated. Built at compile time, so it
// holds its products in every program before any code runs (a table filled by
// a start-up call would read all zero in a program that draws without it,
// and every alpha product would come out 0); read-only.
#pragma once

#include <array>

#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base::Graphics {

using BlendProductRow = std::array<BYTE, 256>;
extern const std::array<BlendProductRow, 256> MulDiv255Table;

// Kept for the start-up sequence; the table needs no filling any more.
void InitBlendTables();

}  // namespace VeskGameSDK4th::Base::Graphics
