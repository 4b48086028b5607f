#include "pixel/blend_table.h"

namespace VeskGameSDK4th::Base::Graphics {

BYTE MulDiv255Table[256][256];

void InitBlendTables() {
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) MulDiv255Table[a][b] = static_cast<BYTE>(a * b / 255);
}

}  // namespace VeskGameSDK4th::Base::Graphics
