// A slow, plain model of the pixel rules for comparing with the fast routines:
// per-format reads and writes by a switch on the format at run time, and
// buffers with padded pitches and guard bytes on both sides.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/d3d8/d3d8_types.h"

namespace pixel_ref {

struct Color {
  int b = 0, g = 0, r = 0, a = 255;
  bool operator==(const Color&) const = default;
};

inline const D3DFORMAT kFormats[10] = {D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                                       D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_R3G3B2,
                                       D3DFMT_A8R3G3B2, D3DFMT_X4R4G4B4};

inline int Bytes(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 4;
    case D3DFMT_R3G3B2: return 1;
    default: return 2;
  }
}
inline bool HasAlpha(D3DFORMAT f) {
  return f == D3DFMT_A8R8G8B8 || f == D3DFMT_A1R5G5B5 || f == D3DFMT_A4R4G4B4 || f == D3DFMT_A8R3G3B2;
}

inline uint32_t LoadPixel(D3DFORMAT f, const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 0; i < Bytes(f); ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}
inline void StorePixel(D3DFORMAT f, uint8_t* p, uint32_t v) {
  for (int i = 0; i < Bytes(f); ++i) p[i] = uint8_t(v >> (8 * i));
}

// Widening: fields moved to the top of the byte; alpha 255 without alpha.
inline Color Read(D3DFORMAT f, uint32_t v) {
  Color c;
  switch (f) {
    case D3DFMT_R8G8B8:
    case D3DFMT_X8R8G8B8: c = {int(v & 255), int((v >> 8) & 255), int((v >> 16) & 255), 255}; break;
    case D3DFMT_A8R8G8B8: c = {int(v & 255), int((v >> 8) & 255), int((v >> 16) & 255), int(v >> 24)}; break;
    case D3DFMT_R5G6B5: c = {int(v & 31) * 8, int((v >> 5) & 63) * 4, int((v >> 11) & 31) * 8, 255}; break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      c = {int(v & 31) * 8, int((v >> 5) & 31) * 8, int((v >> 10) & 31) * 8, 255};
      if (f == D3DFMT_A1R5G5B5) c.a = (v & 0x8000) ? 255 : 0;
      break;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
      c = {int(v & 15) * 16, int((v >> 4) & 15) * 16, int((v >> 8) & 15) * 16, 255};
      int n = int(v >> 12) & 15;
      if (f == D3DFMT_A4R4G4B4) c.a = n == 0 ? 0 : n * 16 + 15;
      break;
    }
    case D3DFMT_R3G3B2:
    case D3DFMT_A8R3G3B2:
      c = {int(v & 3) * 64, int((v >> 2) & 7) * 32, int((v >> 5) & 7) * 32, 255};
      if (f == D3DFMT_A8R3G3B2) c.a = int(v >> 8) & 255;
      break;
    default: break;
  }
  return c;
}

// Narrowing: top bits kept; unused fields X8 = 0, X1 = 0, X4 = 1111.
inline uint32_t Write(D3DFORMAT f, Color c) {
  const uint32_t b = c.b, g = c.g, r = c.r, a = c.a;
  switch (f) {
    case D3DFMT_R8G8B8: return b | g << 8 | r << 16;
    case D3DFMT_X8R8G8B8: return b | g << 8 | r << 16;
    case D3DFMT_A8R8G8B8: return b | g << 8 | r << 16 | a << 24;
    case D3DFMT_R5G6B5: return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    case D3DFMT_X1R5G5B5: return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    case D3DFMT_A1R5G5B5: return (a ? 0x8000u : 0u) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    case D3DFMT_A4R4G4B4: return (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
    case D3DFMT_X4R4G4B4: return 0xF000u | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
    case D3DFMT_R3G3B2: return (r >> 5) << 5 | (g >> 5) << 2 | (b >> 6);
    case D3DFMT_A8R3G3B2: return a << 8 | (r >> 5) << 5 | (g >> 5) << 2 | (b >> 6);
    default: return 0;
  }
}

// Only the colour channels; alpha and unused bits kept (X1 bit 15 cleared).
inline uint32_t WriteColorKeep(D3DFORMAT f, uint32_t old, Color c) {
  switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return (old & 0xFF000000u) | (Write(D3DFMT_R8G8B8, c));
    case D3DFMT_A1R5G5B5: return (old & 0x8000u) | Write(D3DFMT_X1R5G5B5, c);
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: return (old & 0xF000u) | (Write(D3DFMT_X4R4G4B4, c) & 0x0FFFu);
    case D3DFMT_A8R3G3B2: return (old & 0xFF00u) | Write(D3DFMT_R3G3B2, c);
    default: return Write(f, c);
  }
}

// Only the alpha field, narrowed.
inline uint32_t WriteAlphaKeep(D3DFORMAT f, uint32_t old, int a) {
  switch (f) {
    case D3DFMT_A8R8G8B8: return (old & 0x00FFFFFFu) | uint32_t(a) << 24;
    case D3DFMT_A1R5G5B5: return (old & 0x7FFFu) | (a ? 0x8000u : 0u);
    case D3DFMT_A4R4G4B4: return (old & 0x0FFFu) | uint32_t(a >> 4) << 12;
    case D3DFMT_A8R3G3B2: return (old & 0x00FFu) | uint32_t(a) << 8;
    default: return old;
  }
}

inline int Mul(int a, int b) { return a * b / 255; }

// A pixel buffer with a padded pitch and guard bytes before and after, filled
// with random bytes; compare whole buffers to catch stray writes.
struct Buffer {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  int width = 0, height = 0, pitch = 0;
  static constexpr int kGuard = 32;
  std::vector<uint8_t> bytes;

  Buffer() = default;
  Buffer(D3DFORMAT f, int w, int h, int bytesPerPixel, std::mt19937& rng, int padding = 5)
      : format(f), width(w), height(h), pitch(w * bytesPerPixel + padding) {
    bytes.resize(size_t(pitch) * h + 2 * kGuard);
    for (auto& b : bytes) b = uint8_t(rng());
  }
  uint8_t* base() { return bytes.data() + kGuard; }
  uint8_t* at(int x, int y, int bpp) { return base() + ptrdiff_t(y) * pitch + ptrdiff_t(x) * bpp; }
  uint8_t* px(int x, int y) { return at(x, y, Bytes(format)); }
  uint32_t get(int x, int y) { return LoadPixel(format, px(x, y)); }
  void set(int x, int y, uint32_t v) { StorePixel(format, px(x, y), v); }
};

}  // namespace pixel_ref
