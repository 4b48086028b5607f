/*
 * Fills the product table with a compile-time double loop in int arithmetic, where even 255 * 255
 * = 65025 divides back down to a byte.
 */
#include "pixel/blend_table.h"

namespace VeskGameSDK4th::Base::Graphics {
namespace {

constexpr std::array<BlendProductRow, 256> MakeMulDiv255Table() {
  std::array<BlendProductRow, 256> table{};
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) table[a][b] = static_cast<BYTE>(a * b / 255);
  return table;
}

}  // namespace

constexpr std::array<BlendProductRow, 256> MulDiv255Table = MakeMulDiv255Table();

void InitBlendTables() {}

}  // namespace VeskGameSDK4th::Base::Graphics
