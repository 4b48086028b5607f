// The pixel rows of the aura's flame: the seed row at the bottom of a strip
// and the rise that moves every row up by one, averaging each pixel's
// neighbours. The rise has a plain scalar form and a SIMD form that must give
// the same bytes.
#pragma once

#include <cstdint>

#include "base/random.h"

namespace VeskGameSDK4th::GameLibrary {

// What one colour kind does to an A8R8G8B8 pixel: the band and spark colours
// of the seed row, and for the rise the masks applied to the centre and the
// pixel below (0xF9 and 0xF2 in the cooled channel, 0xFF elsewhere) and the
// channels kept (the zero channel and alpha are cleared, then alpha set).
struct AURA_COLOR_KIND {
  std::uint32_t band = 0;
  std::uint32_t spark = 0;
  std::uint32_t centerMask = 0;
  std::uint32_t belowMask = 0;
  std::uint32_t keepMask = 0;
};

// Kinds 0 (fire), 1 and 2 (two blue schemes); any other kind burns as 0.
const AURA_COLOR_KIND& GetAuraColorKind(int kind);

// The seed row: pixels in [bandStart, bandStart + bandWidth) get the band
// colour, each other pixel draws Next() mod 3: 0 gives the spark colour, else
// transparent black. `sparkOf16` packs the colours to A4R4G4B4.
void AuraSeedRow8888(std::uint32_t* row, int width, int bandStart, int bandWidth, const AURA_COLOR_KIND& kind,
                     VeskGameSDK4th::Base::CRandom& random);
void AuraSeedRow4444(std::uint16_t* row, int width, int bandStart, int bandWidth, const AURA_COLOR_KIND& kind,
                     VeskGameSDK4th::Base::CRandom& random);

// One row of the rise: pixels 1 .. width - 2 of `out` from the row `center`
// (left, centre and right) and the row `below`. `out` never overlaps the
// other two.
void AuraRiseRow8888Scalar(std::uint32_t* out, const std::uint32_t* center, const std::uint32_t* below, int width,
                           const AURA_COLOR_KIND& kind);
// The widest form the processor has.
void AuraRiseRow8888Simd(std::uint32_t* out, const std::uint32_t* center, const std::uint32_t* below, int width,
                         const AURA_COLOR_KIND& kind);
void AuraRiseRow8888Sse2(std::uint32_t* out, const std::uint32_t* center, const std::uint32_t* below, int width,
                         const AURA_COLOR_KIND& kind);
// False, with nothing written, when built without the instruction set.
bool AuraRiseRow8888Avx2(std::uint32_t* out, const std::uint32_t* center, const std::uint32_t* below, int width,
                         const AURA_COLOR_KIND& kind);
// A4R4G4B4: plain averages in the kept channels, no cooling.
void AuraRiseRow4444(std::uint16_t* out, const std::uint16_t* center, const std::uint16_t* below, int width,
                     int kind);

// The whole flame step on locked pixels (A8R8G8B8 or A4R4G4B4 by `bytes`,
// 4 or 2): the band from the phase and the heat, the seed row h - 2 and the
// rise of rows 1 .. h - 2. Rows outside the picture are never written.
void AuraFlameStepPixels(void* bits, int pitch, int width, int height, int bytes, int phase, int heat, int kind,
                         VeskGameSDK4th::Base::CRandom& random);

}  // namespace VeskGameSDK4th::GameLibrary
