// The ten pixel formats of the software engine as compile-time traits. Every
// family of routines (conversions, copies, fills, blends) is one template over
// these traits; the widening and narrowing rules live here and nowhere else.
//
// Widening moves a field to the top of the byte with zero low bits (31 -> 248);
// narrowing keeps the top bits. Only the 4-bit alpha widens with ones
// (ExpandAlpha4), so that nibble 15 means fully opaque. This is the pixel
// engine's rule for CPU conversions, in namespace VeskGameSDK4th::Base::Graphics;
// the software device reads texels by repeating bits instead (31 -> 255), a
// different rule on purpose, kept in platform::texel
// (src/platform/d3d8/d3d8_pixel_format.h).
#pragma once

#include <array>
#include <cstring>
#include <utility>

#include "platform/d3d8/d3d8_types.h"

namespace VeskGameSDK4th::Base::Graphics {

// The pseudo-format "the display's format" that surfaces resolve at creation.
inline constexpr D3DFORMAT kPixelFormatDisplay = static_cast<D3DFORMAT>(103);

// The working colour: the bytes of an A8R8G8B8 pixel in memory order.
struct PixelColor {
  BYTE b, g, r, a;
  friend bool operator==(const PixelColor&, const PixelColor&) = default;
};

inline PixelColor ColorFromArgb(DWORD argb) {
  return {static_cast<BYTE>(argb), static_cast<BYTE>(argb >> 8), static_cast<BYTE>(argb >> 16),
          static_cast<BYTE>(argb >> 24)};
}
inline DWORD ArgbFromColor(PixelColor c) {
  return static_cast<DWORD>(c.b) | (static_cast<DWORD>(c.g) << 8) | (static_cast<DWORD>(c.r) << 16) |
         (static_cast<DWORD>(c.a) << 24);
}

namespace pixel_detail {
// Pixels are read and written as whole little-endian words; rows need not be
// aligned, so every access goes through memcpy (one move after optimisation).
inline WORD Load16(const BYTE* p) {
  WORD v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Store16(BYTE* p, WORD v) { std::memcpy(p, &v, 2); }
inline DWORD Load32(const BYTE* p) {
  DWORD v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(BYTE* p, DWORD v) { std::memcpy(p, &v, 4); }
inline WORD Pack565(PixelColor c) {
  return static_cast<WORD>(((c.r & 0xF8) << 8) | ((c.g & 0xFC) << 3) | (c.b >> 3));
}
inline WORD Pack555(PixelColor c) {
  return static_cast<WORD>(((c.r & 0xF8) << 7) | ((c.g & 0xF8) << 2) | (c.b >> 3));
}
inline WORD Pack444(PixelColor c) {
  return static_cast<WORD>(((c.r & 0xF0) << 4) | (c.g & 0xF0) | (c.b >> 4));
}
inline BYTE Pack332(PixelColor c) { return static_cast<BYTE>((c.r & 0xE0) | ((c.g & 0xE0) >> 3) | (c.b >> 6)); }
inline PixelColor Widen565(WORD p, BYTE a) {
  return {static_cast<BYTE>((p & 0x1F) << 3), static_cast<BYTE>(((p >> 5) & 0x3F) << 2),
          static_cast<BYTE>(((p >> 11) & 0x1F) << 3), a};
}
inline PixelColor Widen555(WORD p, BYTE a) {
  return {static_cast<BYTE>((p & 0x1F) << 3), static_cast<BYTE>(((p >> 5) & 0x1F) << 3),
          static_cast<BYTE>(((p >> 10) & 0x1F) << 3), a};
}
inline PixelColor Widen444(WORD p, BYTE a) {
  return {static_cast<BYTE>((p & 0xF) << 4), static_cast<BYTE>(((p >> 4) & 0xF) << 4),
          static_cast<BYTE>(((p >> 8) & 0xF) << 4), a};
}
inline PixelColor Widen332(BYTE p, BYTE a) {
  return {static_cast<BYTE>((p & 0x3) << 6), static_cast<BYTE>(((p >> 2) & 0x7) << 5),
          static_cast<BYTE>(((p >> 5) & 0x7) << 5), a};
}
}  // namespace pixel_detail

// The 8-bit alpha of a 4-bit alpha nibble: 0 stays 0, otherwise the low bits
// are filled with ones (1 -> 31, 15 -> 255).
inline BYTE ExpandAlpha4(unsigned nibble) {
  nibble &= 0xF;
  return nibble == 0 ? 0 : static_cast<BYTE>((nibble << 4) | 0x0F);
}

// Traits of one format:
//   kBytes, kHasAlpha
//   Read(p)          the pixel as a working colour; alpha 255 without alpha field
//   Write(p, c)      the whole pixel from a colour (unused bits by the format's rule)
//   WriteColor(p, c) only the colour channels; alpha and unused bits kept
//                    (X1R5G5B5 bit 15 is cleared: it is never kept)
//   WriteAlpha(p, a) only the alpha field, narrowed; no-op without one
//   Blue(p)          the widened blue channel
template <D3DFORMAT F>
struct PixelFormatTraits;

template <>
struct PixelFormatTraits<D3DFMT_R8G8B8> {
  static constexpr int kBytes = 3;
  static constexpr bool kHasAlpha = false;
  static PixelColor Read(const BYTE* p) { return {p[0], p[1], p[2], 255}; }
  static void Write(BYTE* p, PixelColor c) {
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
  }
  static void WriteColor(BYTE* p, PixelColor c) { Write(p, c); }
  static void WriteAlpha(BYTE*, BYTE) {}
  static BYTE Blue(const BYTE* p) { return p[0]; }
};

template <>
struct PixelFormatTraits<D3DFMT_A8R8G8B8> {
  static constexpr int kBytes = 4;
  static constexpr bool kHasAlpha = true;
  static PixelColor Read(const BYTE* p) { return {p[0], p[1], p[2], p[3]}; }
  static void Write(BYTE* p, PixelColor c) {
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
    p[3] = c.a;
  }
  static void WriteColor(BYTE* p, PixelColor c) {
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
  }
  static void WriteAlpha(BYTE* p, BYTE a) { p[3] = a; }
  static BYTE Blue(const BYTE* p) { return p[0]; }
};

template <>
struct PixelFormatTraits<D3DFMT_X8R8G8B8> {
  static constexpr int kBytes = 4;
  static constexpr bool kHasAlpha = false;
  static PixelColor Read(const BYTE* p) { return {p[0], p[1], p[2], 255}; }
  static void Write(BYTE* p, PixelColor c) {
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
    p[3] = 0;
  }
  static void WriteColor(BYTE* p, PixelColor c) {
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
  }
  static void WriteAlpha(BYTE*, BYTE) {}
  static BYTE Blue(const BYTE* p) { return p[0]; }
};

template <>
struct PixelFormatTraits<D3DFMT_R5G6B5> {
  static constexpr int kBytes = 2;
  static constexpr bool kHasAlpha = false;
  static PixelColor Read(const BYTE* p) { return pixel_detail::Widen565(pixel_detail::Load16(p), 255); }
  static void Write(BYTE* p, PixelColor c) { pixel_detail::Store16(p, pixel_detail::Pack565(c)); }
  static void WriteColor(BYTE* p, PixelColor c) { Write(p, c); }
  static void WriteAlpha(BYTE*, BYTE) {}
  static BYTE Blue(const BYTE* p) { return static_cast<BYTE>((p[0] & 0x1F) << 3); }
};

template <>
struct PixelFormatTraits<D3DFMT_X1R5G5B5> {
  static constexpr int kBytes = 2;
  static constexpr bool kHasAlpha = false;
  static PixelColor Read(const BYTE* p) { return pixel_detail::Widen555(pixel_detail::Load16(p), 255); }
  static void Write(BYTE* p, PixelColor c) { pixel_detail::Store16(p, pixel_detail::Pack555(c)); }
  static void WriteColor(BYTE* p, PixelColor c) { Write(p, c); }
  static void WriteAlpha(BYTE*, BYTE) {}
  static BYTE Blue(const BYTE* p) { return static_cast<BYTE>((p[0] & 0x1F) << 3); }
};

template <>
struct PixelFormatTraits<D3DFMT_A1R5G5B5> {
  static constexpr int kBytes = 2;
  static constexpr bool kHasAlpha = true;
  static PixelColor Read(const BYTE* p) {
    WORD v = pixel_detail::Load16(p);
    return pixel_detail::Widen555(v, (v & 0x8000) ? 255 : 0);
  }
  static void Write(BYTE* p, PixelColor c) {
    pixel_detail::Store16(p, static_cast<WORD>(pixel_detail::Pack555(c) | (c.a ? 0x8000 : 0)));
  }
  static void WriteColor(BYTE* p, PixelColor c) {
    WORD v = pixel_detail::Load16(p);
    pixel_detail::Store16(p, static_cast<WORD>((v & 0x8000) | pixel_detail::Pack555(c)));
  }
  static void WriteAlpha(BYTE* p, BYTE a) {
    WORD v = pixel_detail::Load16(p);
    pixel_detail::Store16(p, static_cast<WORD>((v & 0x7FFF) | (a ? 0x8000 : 0)));
  }
  static BYTE Blue(const BYTE* p) { return static_cast<BYTE>((p[0] & 0x1F) << 3); }
};

template <>
struct PixelFormatTraits<D3DFMT_A4R4G4B4> {
  static constexpr int kBytes = 2;
  static constexpr bool kHasAlpha = true;
  static PixelColor Read(const BYTE* p) {
    WORD v = pixel_detail::Load16(p);
    return pixel_detail::Widen444(v, ExpandAlpha4(v >> 12));
  }
  static void Write(BYTE* p, PixelColor c) {
    pixel_detail::Store16(p, static_cast<WORD>(((c.a & 0xF0) << 8) | pixel_detail::Pack444(c)));
  }
  static void WriteColor(BYTE* p, PixelColor c) {
    WORD v = pixel_detail::Load16(p);
    pixel_detail::Store16(p, static_cast<WORD>((v & 0xF000) | pixel_detail::Pack444(c)));
  }
  static void WriteAlpha(BYTE* p, BYTE a) {
    WORD v = pixel_detail::Load16(p);
    pixel_detail::Store16(p, static_cast<WORD>((v & 0x0FFF) | ((a & 0xF0) << 8)));
  }
  static BYTE Blue(const BYTE* p) { return static_cast<BYTE>((p[0] & 0xF) << 4); }
};

template <>
struct PixelFormatTraits<D3DFMT_X4R4G4B4> {
  static constexpr int kBytes = 2;
  static constexpr bool kHasAlpha = false;
  static PixelColor Read(const BYTE* p) { return pixel_detail::Widen444(pixel_detail::Load16(p), 255); }
  static void Write(BYTE* p, PixelColor c) {
    pixel_detail::Store16(p, static_cast<WORD>(0xF000 | pixel_detail::Pack444(c)));
  }
  static void WriteColor(BYTE* p, PixelColor c) {
    WORD v = pixel_detail::Load16(p);
    pixel_detail::Store16(p, static_cast<WORD>((v & 0xF000) | pixel_detail::Pack444(c)));
  }
  static void WriteAlpha(BYTE*, BYTE) {}
  static BYTE Blue(const BYTE* p) { return static_cast<BYTE>((p[0] & 0xF) << 4); }
};

template <>
struct PixelFormatTraits<D3DFMT_R3G3B2> {
  static constexpr int kBytes = 1;
  static constexpr bool kHasAlpha = false;
  static PixelColor Read(const BYTE* p) { return pixel_detail::Widen332(p[0], 255); }
  static void Write(BYTE* p, PixelColor c) { p[0] = pixel_detail::Pack332(c); }
  static void WriteColor(BYTE* p, PixelColor c) { Write(p, c); }
  static void WriteAlpha(BYTE*, BYTE) {}
  static BYTE Blue(const BYTE* p) { return static_cast<BYTE>((p[0] & 0x3) << 6); }
};

template <>
struct PixelFormatTraits<D3DFMT_A8R3G3B2> {
  static constexpr int kBytes = 2;
  static constexpr bool kHasAlpha = true;
  static PixelColor Read(const BYTE* p) { return pixel_detail::Widen332(p[0], p[1]); }
  static void Write(BYTE* p, PixelColor c) {
    p[0] = pixel_detail::Pack332(c);
    p[1] = c.a;
  }
  static void WriteColor(BYTE* p, PixelColor c) { p[0] = pixel_detail::Pack332(c); }
  static void WriteAlpha(BYTE* p, BYTE a) { p[1] = a; }
  static BYTE Blue(const BYTE* p) { return static_cast<BYTE>((p[0] & 0x3) << 6); }
};

// The ten formats in dispatch-table order.
inline constexpr std::array<D3DFORMAT, 10> kPixelFormats = {
    D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5,
    D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_R3G3B2,   D3DFMT_A8R3G3B2, D3DFMT_X4R4G4B4};

// Index of a format in kPixelFormats, or -1 for any other value (A8 included).
constexpr int PixelFormatIndex(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_R8G8B8: return 0;
    case D3DFMT_A8R8G8B8: return 1;
    case D3DFMT_X8R8G8B8: return 2;
    case D3DFMT_R5G6B5: return 3;
    case D3DFMT_X1R5G5B5: return 4;
    case D3DFMT_A1R5G5B5: return 5;
    case D3DFMT_A4R4G4B4: return 6;
    case D3DFMT_R3G3B2: return 7;
    case D3DFMT_A8R3G3B2: return 8;
    case D3DFMT_X4R4G4B4: return 9;
    default: return -1;
  }
}
constexpr bool IsSoftwarePixelFormat(D3DFORMAT f) { return PixelFormatIndex(f) >= 0; }

// Bytes per pixel of one of the ten formats; 0 for any other value.
constexpr int PixelFormatBytes(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 4;
    case D3DFMT_R3G3B2: return 1;
    default: return IsSoftwarePixelFormat(f) ? 2 : 0;
  }
}
constexpr bool PixelFormatHasAlpha(D3DFORMAT f) {
  return f == D3DFMT_A8R8G8B8 || f == D3DFMT_A1R5G5B5 || f == D3DFMT_A4R4G4B4 || f == D3DFMT_A8R3G3B2;
}

// A colour reduced to the precision of a format: narrowed into it and widened
// back (alpha 255 when the format has none).
template <D3DFORMAT F>
inline PixelColor ReduceColor(PixelColor c) {
  BYTE tmp[4] = {0, 0, 0, 0};
  PixelFormatTraits<F>::Write(tmp, c);
  return PixelFormatTraits<F>::Read(tmp);
}

// A colour key (X8R8G8B8) as a surface or texture of the format holds it: its
// fields at the format's precision and alpha 0. Formats of 8 bits a field keep
// the key as it was given.
inline DWORD ReduceColorKey(DWORD key, D3DFORMAT format) {
  const PixelColor c = ColorFromArgb(key);
  PixelColor reduced;
  switch (format) {
    case D3DFMT_R5G6B5: reduced = ReduceColor<D3DFMT_R5G6B5>(c); break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: reduced = ReduceColor<D3DFMT_X1R5G5B5>(c); break;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: reduced = ReduceColor<D3DFMT_X4R4G4B4>(c); break;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8R3G3B2: reduced = ReduceColor<D3DFMT_R3G3B2>(c); break;
    default: return key;
  }
  reduced.a = 0;
  return ArgbFromColor(reduced);
}

// Builds a 10 x 10 table of Op<Dst, Src>::Run, indexed [dst][src].
template <template <D3DFORMAT, D3DFORMAT> class Op, std::size_t D, std::size_t... S>
constexpr auto MakePixelPairRow(std::index_sequence<S...>) {
  return std::array{&Op<kPixelFormats[D], kPixelFormats[S]>::Run...};
}
template <template <D3DFORMAT, D3DFORMAT> class Op, std::size_t... D>
constexpr auto MakePixelPairTableImpl(std::index_sequence<D...>) {
  return std::array{MakePixelPairRow<Op, D>(std::make_index_sequence<10>())...};
}
template <template <D3DFORMAT, D3DFORMAT> class Op>
constexpr auto MakePixelPairTable() {
  return MakePixelPairTableImpl<Op>(std::make_index_sequence<10>());
}
// Builds a table of Op<Fmt>::Run indexed like kPixelFormats.
template <template <D3DFORMAT> class Op, std::size_t... I>
constexpr auto MakePixelFormatTableImpl(std::index_sequence<I...>) {
  return std::array{&Op<kPixelFormats[I]>::Run...};
}
template <template <D3DFORMAT> class Op>
constexpr auto MakePixelFormatTable() {
  return MakePixelFormatTableImpl<Op>(std::make_index_sequence<10>());
}

}  // namespace VeskGameSDK4th::Base::Graphics

// Name lists for the per-format and per-pair named routines.
#define VESK_PIXEL_FORMAT_NAMES(X) \
  X(R8G8B8) X(A8R8G8B8) X(X8R8G8B8) X(R5G6B5) X(X1R5G5B5) X(A1R5G5B5) X(A4R4G4B4) X(R3G3B2) X(A8R3G3B2) X(X4R4G4B4)
#define VESK_PIXEL_PAIRS_FOR(X, D)                                                                        \
  X(D, R8G8B8) X(D, A8R8G8B8) X(D, X8R8G8B8) X(D, R5G6B5) X(D, X1R5G5B5) X(D, A1R5G5B5) X(D, A4R4G4B4) \
      X(D, R3G3B2) X(D, A8R3G3B2) X(D, X4R4G4B4)
#define VESK_PIXEL_FORMAT_PAIRS(X)                                                                          \
  VESK_PIXEL_PAIRS_FOR(X, R8G8B8)                                                                           \
  VESK_PIXEL_PAIRS_FOR(X, A8R8G8B8)                                                                         \
  VESK_PIXEL_PAIRS_FOR(X, X8R8G8B8)                                                                         \
  VESK_PIXEL_PAIRS_FOR(X, R5G6B5)                                                                           \
  VESK_PIXEL_PAIRS_FOR(X, X1R5G5B5)                                                                         \
  VESK_PIXEL_PAIRS_FOR(X, A1R5G5B5)                                                                         \
  VESK_PIXEL_PAIRS_FOR(X, A4R4G4B4) VESK_PIXEL_PAIRS_FOR(X, R3G3B2) VESK_PIXEL_PAIRS_FOR(X, A8R3G3B2) \
      VESK_PIXEL_PAIRS_FOR(X, X4R4G4B4)
