/*
 * Computes one step of the flame directly on pixel memory. AuraFlameStepPixels places a hot band
 * by phase and heat, writes the seed row, then runs the rise from the top row down, in place. The
 * 32-bit rise goes through a function pointer that starts at the SSE2 form and moves to the AVX2
 * form when both the processor and the build have it; 16-bit pixels have a scalar loop of their
 * own.
 */
#include "talk/cg/talk_cg_image_aura_rows.h"

#include <atomic>

#include "base/cpuid.h"
#include "base/sin_table.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

// The rise computes no alpha; it sets this opaque value on each pixel it writes.
constexpr std::uint32_t kAlpha = 0xFF000000u;

// Centre and below masks: 0xF9 and 0xF2 in the cooled channel.
constexpr AURA_COLOR_KIND kKinds[3] = {
    // Red plain, green cooled, blue zero.
    {0xFF808000u, 0xFFFFFF00u, 0xFFFFF9FFu, 0xFFFFF2FFu, 0x00FFFF00u},
    // Blue plain, green cooled, red zero.
    {0xFF008080u, 0xFF0080FFu, 0xFFFFF9FFu, 0xFFFFF2FFu, 0x0000FFFFu},
    // Green plain, blue cooled, red zero.
    {0xFF008080u, 0xFF00FFFFu, 0xFFFFFFF9u, 0xFFFFFFF2u, 0x0000FFFFu},
};

// Keeps the top four bits of each channel: 0xFF808000 becomes 0xF880.
std::uint16_t To4444(std::uint32_t argb) {
  return static_cast<std::uint16_t>(((argb >> 16) & 0xF000u) | ((argb >> 12) & 0x0F00u) | ((argb >> 8) & 0x00F0u) |
                                    ((argb >> 4) & 0x000Fu));
}

}  // namespace

const AURA_COLOR_KIND& GetAuraColorKind(int kind) { return kKinds[kind >= 0 && kind < 3 ? kind : 0]; }

// The generator is drawn from only outside the band, where about one pixel in three becomes a
// spark. The 16-bit form draws in the same pattern, so equal generators give equal layouts.
void AuraSeedRow8888(std::uint32_t* row, int width, int bandStart, int bandWidth, const AURA_COLOR_KIND& kind,
                     Base::CRandom& random) {
  for (int i = 0; i < width; ++i) {
    if (i >= bandStart && i < bandStart + bandWidth)
      row[i] = kind.band;
    else
      row[i] = random.Next() % 3 != 0 ? 0u : kind.spark;
  }
}

void AuraSeedRow4444(std::uint16_t* row, int width, int bandStart, int bandWidth, const AURA_COLOR_KIND& kind,
                     Base::CRandom& random) {
  const std::uint16_t band = To4444(kind.band), spark = To4444(kind.spark);
  for (int i = 0; i < width; ++i) {
    if (i >= bandStart && i < bandStart + bandWidth)
      row[i] = band;
    else
      row[i] = random.Next() % 3 != 0 ? 0u : spark;
  }
}

// The masks make one channel fade faster than the other, which shifts the colour as the flame
// climbs. With kind 0 and four neighbours at 255, red stays 1020 >> 2 = 255, while green gives 255
// + 249 + 255 + 242 = 1001, >> 2 = 250. The end columns are read but not written, and a width
// under 3 writes nothing.
void AuraRiseRow8888Scalar(std::uint32_t* out, const std::uint32_t* center, const std::uint32_t* below, int width,
                           const AURA_COLOR_KIND& kind) {
  for (int k = 1; k < width - 1; ++k) {
    const std::uint32_t l = center[k - 1], c = center[k] & kind.centerMask, r = center[k + 1],
                        d = below[k] & kind.belowMask;
    std::uint32_t pixel = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const std::uint32_t sum = ((l >> shift) & 0xFF) + ((c >> shift) & 0xFF) + ((r >> shift) & 0xFF) +
                                ((d >> shift) & 0xFF);
      pixel |= (sum >> 2) << shift;
    }
    out[k] = (pixel & kind.keepMask) | kAlpha;
  }
}

namespace {

using RiseRow = void (*)(std::uint32_t*, const std::uint32_t*, const std::uint32_t*, int, const AURA_COLOR_KIND&);

// Drops the bool to fit the RiseRow signature; ChooseRise installs it only after the probe
// returned true, so the row is known to be written.
void RiseAvx2(std::uint32_t* out, const std::uint32_t* center, const std::uint32_t* below, int width,
              const AURA_COLOR_KIND& kind) {
  AuraRiseRow8888Avx2(out, center, below, width, kind);
}

// Constant-initialised, so a call made before ChooseRise has run already finds a working row.
std::atomic<RiseRow> g_Rise{AuraRiseRow8888Sse2};

// The flag is tested first, so the AVX2 function is not entered on a processor without the set. A
// probe of width 1 has no inner pixels and writes nothing; only its return value counts. Relaxed
// order is enough, since the pointer publishes no other data and both forms give the same bytes.
void ChooseRise(DWORD flags) {
  std::uint32_t probe = 0;
  // The eight-pixel file may have been built without the set.
  const bool avx2 = (flags & Base::Auxiliary::CCPUID::kFlagAVX2) &&
                    AuraRiseRow8888Avx2(&probe, &probe, &probe, 1, GetAuraColorKind(0));
  g_Rise.store(avx2 ? RiseAvx2 : AuraRiseRow8888Sse2, std::memory_order_relaxed);
}

// Only the initialiser matters here: it hands ChooseRise to ChooseKernels during start-up.
const bool kRiseChosen = Base::Auxiliary::ChooseKernels(ChooseRise);

}  // namespace

void AuraRiseRow8888Simd(std::uint32_t* out, const std::uint32_t* center, const std::uint32_t* below, int width,
                         const AURA_COLOR_KIND& kind) {
  g_Rise.load(std::memory_order_relaxed)(out, center, below, width, kind);
}

void AuraRiseRow4444(std::uint16_t* out, const std::uint16_t* center, const std::uint16_t* below, int width,
                     int kind) {
  // Kind 0 keeps red and green, the blue kinds green and blue.
  const std::uint16_t keep = kind == 1 || kind == 2 ? 0x00FFu : 0x0FF0u;
  for (int k = 1; k < width - 1; ++k) {
    const std::uint16_t l = center[k - 1], c = center[k], r = center[k + 1], d = below[k];
    std::uint16_t pixel = 0;
    for (int shift = 0; shift < 12; shift += 4) {
      // With no masks, fading comes from the truncation alone: 15 + 15 + 15 + 14 = 59 gives 14,
      // while four 15s stay 15.
      const int sum = ((l >> shift) & 0xF) + ((c >> shift) & 0xF) + ((r >> shift) & 0xF) + ((d >> shift) & 0xF);
      pixel = static_cast<std::uint16_t>(pixel | ((sum >> 2) << shift));
    }
    out[k] = static_cast<std::uint16_t>((pixel & keep) | 0xF000u);
  }
}

void AuraFlameStepPixels(void* bits, int pitch, int width, int height, int bytes, int phase, int heat, int kind,
                         Base::CRandom& random) {
  // Under two rows there is no row height - 2 to seed; the index would be negative.
  if (bits == nullptr || width <= 0 || height < 2) return;
  const AURA_COLOR_KIND& colors = GetAuraColorKind(kind);
  // The band sways around the first quarter and widens with heat. For width 64 the quarter is 16,
  // so heat 40 gives 40 * 32 >> 7 = 10 pixels and heat 128 the full 32. A sine value of 65536
  // would start the band at 32, and -65536 at 0. The products are 64-bit so that wide strips do
  // not overflow.
  const int quarter = width >> 2;
  const int bandStart =
      quarter + static_cast<int>((static_cast<std::int64_t>(quarter) * Base::CSinTable::Get(
                                                                            static_cast<unsigned>(phase + 128))) >>
                                 16);
  const int bandWidth = static_cast<int>((static_cast<std::int64_t>(heat) * (width - 2 * quarter)) >> 7);
  auto* base = static_cast<std::uint8_t*>(bits);
  // The pitch is in bytes and may exceed the row's pixels, so rows are stepped on a byte pointer.
  auto row = [&](int y) { return base + static_cast<std::ptrdiff_t>(y) * pitch; };
  if (bytes == 4) {
    AuraSeedRow8888(reinterpret_cast<std::uint32_t*>(row(height - 2)), width, bandStart, bandWidth, colors, random);
    // Going down from the top lets the step work in place: row j - 1 is overwritten only after its
    // last use, and rows j and j + 1 still hold their old pixels. The seed must come first,
    // because the last two rises read it. At j = height - 2 the row below is the bottom one, which
    // is read but never written.
    for (int j = 1; j <= height - 2; ++j)
      AuraRiseRow8888Simd(reinterpret_cast<std::uint32_t*>(row(j - 1)), reinterpret_cast<std::uint32_t*>(row(j)),
                          reinterpret_cast<std::uint32_t*>(row(j + 1)), width, colors);
  } else if (bytes == 2) {
    AuraSeedRow4444(reinterpret_cast<std::uint16_t*>(row(height - 2)), width, bandStart, bandWidth, colors, random);
    for (int j = 1; j <= height - 2; ++j)
      AuraRiseRow4444(reinterpret_cast<std::uint16_t*>(row(j - 1)), reinterpret_cast<std::uint16_t*>(row(j)),
                      reinterpret_cast<std::uint16_t*>(row(j + 1)), width, kind);
  }
}

}  // namespace VeskGameSDK4th::GameLibrary
