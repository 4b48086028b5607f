// One-pixel primitives by name, for callers that work on single pixels (the
// transition rasterisers, the surfaces). Each takes the source pixel (or colour
// bytes blue, green, red, alpha) and where the result goes, and returns the
// result pointer. They are thin forms of the format traits.
#pragma once

#include "pixel/pixel_format.h"

namespace VeskGameSDK4th::Base::Graphics {

namespace pixel_detail {
inline PixelColor ColorAt(const void* p) {
  const BYTE* b = static_cast<const BYTE*>(p);
  return {b[0], b[1], b[2], b[3]};
}
inline void* PutColor(void* out, PixelColor c) {
  BYTE* b = static_cast<BYTE*>(out);
  b[0] = c.b;
  b[1] = c.g;
  b[2] = c.r;
  b[3] = c.a;
  return out;
}
inline void* PutColor24(void* out, PixelColor c) {
  BYTE* b = static_cast<BYTE*>(out);
  b[0] = c.b;
  b[1] = c.g;
  b[2] = c.r;
  return out;
}
template <D3DFORMAT F>
inline void* Pack(const void* colour, void* out) {
  PixelFormatTraits<F>::Write(static_cast<BYTE*>(out), ColorAt(colour));
  return out;
}
template <D3DFORMAT F>
inline PixelColor ReadAt(const void* p) {
  return PixelFormatTraits<F>::Read(static_cast<const BYTE*>(p));
}
}  // namespace pixel_detail

// Packers: colour bytes in, one pixel out.
inline void* PackPixel_R5G6B5(const void* colour, void* out) { return pixel_detail::Pack<D3DFMT_R5G6B5>(colour, out); }
inline void* PackPixel_X1R5G5B5(const void* colour, void* out) {
  return pixel_detail::Pack<D3DFMT_X1R5G5B5>(colour, out);
}
inline void* PackPixel_A1R5G5B5(const void* colour, void* out) {
  return pixel_detail::Pack<D3DFMT_A1R5G5B5>(colour, out);
}
inline void* PackPixel_A4R4G4B4(const void* colour, void* out) {
  return pixel_detail::Pack<D3DFMT_A4R4G4B4>(colour, out);
}
inline void* EncodeX4R4G4B4(const void* colour, void* out) { return pixel_detail::Pack<D3DFMT_X4R4G4B4>(colour, out); }
inline void* PackPixel_A8R3G3B2(const void* colour, void* out) {
  return pixel_detail::Pack<D3DFMT_A8R3G3B2>(colour, out);
}

// Unpackers whose fourth byte is a filler 0 (for X8R8G8B8 destinations).
// Names made here: UnpackPixel_X4R4G4B4, UnpackPixel_R3G3B2, UnpackPixel_A1R5G5B5, UnpackPixel_X1R5G5B5,
// UnpackPixel_R5G6B5.
#define VESK_UNPACK_FILLER(Name, Fmt)                                 \
  inline void* UnpackPixel_##Name(const void* pixel, void* out) {     \
    PixelColor c = pixel_detail::ReadAt<D3DFMT_##Fmt>(pixel);         \
    c.a = 0;                                                          \
    return pixel_detail::PutColor(out, c);                            \
  }
VESK_UNPACK_FILLER(X4R4G4B4, X4R4G4B4)
VESK_UNPACK_FILLER(R3G3B2, R3G3B2)
VESK_UNPACK_FILLER(A1R5G5B5, A1R5G5B5)
VESK_UNPACK_FILLER(X1R5G5B5, X1R5G5B5)
VESK_UNPACK_FILLER(R5G6B5, R5G6B5)
#undef VESK_UNPACK_FILLER

// Unpackers whose fourth byte is the widened alpha (255 without alpha).
// Names made here: UnpackPixelAlpha_A4R4G4B4, _X4R4G4B4, _A1R5G5B5, _X1R5G5B5, _R5G6B5, _R3G3B2, _A8R3G3B2.
#define VESK_UNPACK_ALPHA(Fmt)                                                  \
  inline void* UnpackPixelAlpha_##Fmt(const void* pixel, void* out) {           \
    return pixel_detail::PutColor(out, pixel_detail::ReadAt<D3DFMT_##Fmt>(pixel)); \
  }
VESK_UNPACK_ALPHA(A4R4G4B4)
VESK_UNPACK_ALPHA(X4R4G4B4)
VESK_UNPACK_ALPHA(A1R5G5B5)
VESK_UNPACK_ALPHA(X1R5G5B5)
VESK_UNPACK_ALPHA(R5G6B5)
VESK_UNPACK_ALPHA(R3G3B2)
VESK_UNPACK_ALPHA(A8R3G3B2)
#undef VESK_UNPACK_ALPHA

// Unpackers to three bytes blue, green, red.
// Names made here: UnpackPixel24_X4R4G4B4, _A1R5G5B5, _X1R5G5B5, _R5G6B5.
#define VESK_UNPACK_24(Fmt)                                                       \
  inline void* UnpackPixel24_##Fmt(const void* pixel, void* out) {                \
    return pixel_detail::PutColor24(out, pixel_detail::ReadAt<D3DFMT_##Fmt>(pixel)); \
  }
VESK_UNPACK_24(X4R4G4B4)
VESK_UNPACK_24(A1R5G5B5)
VESK_UNPACK_24(X1R5G5B5)
VESK_UNPACK_24(R5G6B5)
#undef VESK_UNPACK_24

// One pixel of Src converted into Dst: widened, then narrowed. The alpha is the
// source's where both sides have alpha, else opaque. A pixel of the same format
// is copied as it stands.
template <D3DFORMAT Dst, D3DFORMAT Src>
inline void* ConvertPixel(const void* src, void* dst) {
  if constexpr (Dst == Src) {
    std::memcpy(dst, src, PixelFormatTraits<Dst>::kBytes);
  } else {
    PixelFormatTraits<Dst>::Write(static_cast<BYTE*>(dst), pixel_detail::ReadAt<Src>(src));
  }
  return dst;
}
// Names made here: ConvertPixel_<D>_<S> for every pair of the ten formats (<D>, <S> each of R8G8B8 A8R8G8B8
// X8R8G8B8 R5G6B5 X1R5G5B5 A1R5G5B5 A4R4G4B4 R3G3B2 A8R3G3B2 X4R4G4B4).
#define VESK_CONVERT_PIXEL(D, S)                                          \
  inline void* ConvertPixel_##D##_##S(const void* src, void* dst) {       \
    return ConvertPixel<D3DFMT_##D, D3DFMT_##S>(src, dst);                \
  }
VESK_PIXEL_FORMAT_PAIRS(VESK_CONVERT_PIXEL)
#undef VESK_CONVERT_PIXEL

// In-place setters of one field.
inline void* SetPixelAlpha_A4R4G4B4(void* pixel, BYTE alpha) {
  PixelFormatTraits<D3DFMT_A4R4G4B4>::WriteAlpha(static_cast<BYTE*>(pixel), alpha);
  return pixel;
}
inline void* SetPixelAlpha_A1R5G5B5(void* pixel, BYTE alpha) {
  PixelFormatTraits<D3DFMT_A1R5G5B5>::WriteAlpha(static_cast<BYTE*>(pixel), alpha);
  return pixel;
}
inline void* SetPixelRed_R5G6B5(void* pixel, BYTE red) {
  BYTE* p = static_cast<BYTE*>(pixel);
  WORD v = pixel_detail::Load16(p);
  pixel_detail::Store16(p, static_cast<WORD>((v & 0x07FF) | ((red & 0xF8) << 8)));
  return pixel;
}

}  // namespace VeskGameSDK4th::Base::Graphics
