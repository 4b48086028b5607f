// Reading and writing single pixels of the device's formats as A8R8G8B8, in
// namespace platform::texel: the rule of the software device's texel reads.
// Reads widen each field by repeating its bits (a 5-bit 31 reads 255), so that
// white stays white and opaque stays opaque in every format; formats without
// alpha read alpha 255. Writes keep the top bits of each channel and set
// unused (X) bits to 1.
// The pixel engine's CPU conversions keep a different rule on purpose (low
// bits zero, 31 -> 248): that one lives in src/pixel/pixel_format.h.
#pragma once

#include <cstring>

#include "platform/d3d8/d3d8_types.h"
#include "platform/d3d8/raster/d3d8_rasterizer_simd.h"

namespace platform {

// Bytes per pixel of the formats a resource can have; 0 for any other.
constexpr int D3DFormatBytes(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      return 4;
    case D3DFMT_R8G8B8:
      return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
      return 2;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
      return 1;
    default:
      return 0;
  }
}

constexpr bool D3DFormatHasAlpha(D3DFORMAT f) {
  return f == D3DFMT_A8R8G8B8 || f == D3DFMT_A1R5G5B5 || f == D3DFMT_A4R4G4B4 || f == D3DFMT_A8R3G3B2 ||
         f == D3DFMT_A8;
}

namespace texel {
namespace detail {
inline std::uint32_t Expand(std::uint32_t v, int bits) {
  switch (bits) {
    case 1:
      return v ? 255u : 0u;
    case 2:
      return v * 0x55u;
    case 3:
      return (v << 5) | (v << 2) | (v >> 1);
    case 4:
      return v * 0x11u;
    case 5:
      return (v << 3) | (v >> 2);
    case 6:
      return (v << 2) | (v >> 4);
    default:
      return v;
  }
}
inline std::uint16_t Load16(const BYTE* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Store16(BYTE* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
using raster_simd::Pack;
}  // namespace detail

inline std::uint32_t ReadPixel(D3DFORMAT f, const BYTE* p) {
  using namespace detail;
  switch (f) {
    case D3DFMT_A8R8G8B8: {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case D3DFMT_X8R8G8B8: {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      return v | 0xFF000000u;
    }
    case D3DFMT_R8G8B8:
      return Pack(255, p[2], p[1], p[0]);
    case D3DFMT_R5G6B5: {
      std::uint32_t v = Load16(p);
      return Pack(255, Expand(v >> 11, 5), Expand((v >> 5) & 63, 6), Expand(v & 31, 5));
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
      std::uint32_t v = Load16(p);
      std::uint32_t a = f == D3DFMT_A1R5G5B5 ? Expand(v >> 15, 1) : 255u;
      return Pack(a, Expand((v >> 10) & 31, 5), Expand((v >> 5) & 31, 5), Expand(v & 31, 5));
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
      std::uint32_t v = Load16(p);
      std::uint32_t a = f == D3DFMT_A4R4G4B4 ? Expand(v >> 12, 4) : 255u;
      return Pack(a, Expand((v >> 8) & 15, 4), Expand((v >> 4) & 15, 4), Expand(v & 15, 4));
    }
    case D3DFMT_R3G3B2: {
      std::uint32_t v = p[0];
      return Pack(255, Expand(v >> 5, 3), Expand((v >> 2) & 7, 3), Expand(v & 3, 2));
    }
    case D3DFMT_A8R3G3B2: {
      std::uint32_t v = Load16(p);
      return Pack(v >> 8, Expand((v >> 5) & 7, 3), Expand((v >> 2) & 7, 3), Expand(v & 3, 2));
    }
    case D3DFMT_A8:
      return static_cast<std::uint32_t>(p[0]) << 24;
    default:
      return 0;
  }
}

inline void WritePixel(D3DFORMAT f, BYTE* p, std::uint32_t c) {
  using namespace detail;
  std::uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  switch (f) {
    case D3DFMT_A8R8G8B8:
      std::memcpy(p, &c, 4);
      break;
    case D3DFMT_X8R8G8B8: {
      std::uint32_t v = c | 0xFF000000u;
      std::memcpy(p, &v, 4);
      break;
    }
    case D3DFMT_R8G8B8:
      p[0] = static_cast<BYTE>(b);
      p[1] = static_cast<BYTE>(g);
      p[2] = static_cast<BYTE>(r);
      break;
    case D3DFMT_R5G6B5:
      Store16(p, static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)));
      break;
    case D3DFMT_X1R5G5B5:
      Store16(p, static_cast<std::uint16_t>(0x8000u | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)));
      break;
    case D3DFMT_A1R5G5B5:
      Store16(p, static_cast<std::uint16_t>(((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)));
      break;
    case D3DFMT_A4R4G4B4:
      Store16(p, static_cast<std::uint16_t>(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4)));
      break;
    case D3DFMT_X4R4G4B4:
      Store16(p, static_cast<std::uint16_t>(0xF000u | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4)));
      break;
    case D3DFMT_R3G3B2:
      p[0] = static_cast<BYTE>(((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6));
      break;
    case D3DFMT_A8R3G3B2:
      Store16(p, static_cast<std::uint16_t>((a << 8) | ((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6)));
      break;
    case D3DFMT_A8:
      p[0] = static_cast<BYTE>(a);
      break;
    default:
      break;
  }
}

}  // namespace texel
}  // namespace platform
