// Pixel primitives, the product table and the clipping rules, by their
// documented anchors.
#include <gtest/gtest.h>

#include "pixel/blend_table.h"
#include "pixel/clip_rect.h"
#include "pixel/pixel_primitives.h"

namespace VeskGameSDK4th::Base::Graphics {
namespace {

// Checks the pixel converters, the product table and the two clipping functions against literal
// values. Unpack and Pack adapt converters that take untyped source and destination pointers to
// plain integers, so that the case tables can hold packed words and ARGB values side by side. A
// colour lies in memory as blue, green, red, alpha, which makes blue the low byte of the DWORD.
// Unpack fills its buffer with 0xAA first, so a byte the converter fails to write shows up in the
// comparison.
DWORD Unpack(void* (*fn)(const void*, void*), WORD pixel) {
  BYTE out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  fn(&pixel, out);
  return DWORD(out[0]) | DWORD(out[1]) << 8 | DWORD(out[2]) << 16 | DWORD(out[3]) << 24;
}
WORD Pack(void* (*fn)(const void*, void*), DWORD argb) {
  BYTE colour[4] = {BYTE(argb), BYTE(argb >> 8), BYTE(argb >> 16), BYTE(argb >> 24)};
  WORD out = 0;
  fn(colour, &out);
  return out;
}

// A field moves to the top of its byte and is not stretched to 255: five set bits give 0xF8, six
// give 0xFC. Four-bit alpha differs: n becomes n * 16 + 15, so 1 gives 31 and 15 gives 255, while
// 0 stays 0 to keep transparent pixels transparent.
TEST(PixelPrimitives, WideningFillsLowBitsWithZero) {
  struct Case {
    const char* what;
    void* (*fn)(const void*, void*);
    WORD pixel;
    DWORD argb;
  } cases[] = {
      {"R5G6B5 white", UnpackPixelAlpha_R5G6B5, 0xFFFF, 0xFFF8FCF8},
      {"X4R4G4B4 white", UnpackPixelAlpha_X4R4G4B4, 0x0FFF, 0xFFF0F0F0},
      {"R3G3B2 white", UnpackPixelAlpha_R3G3B2, 0x00FF, 0xFFE0E0C0},
      {"X1 blue", UnpackPixelAlpha_X1R5G5B5, 0x001F, 0xFF0000F8},
      {"A1 blue, bit clear", UnpackPixelAlpha_A1R5G5B5, 0x001F, 0x000000F8},
      {"A4 alpha 1", UnpackPixelAlpha_A4R4G4B4, 0x1000, 0x1F000000},
      {"A4 alpha 0", UnpackPixelAlpha_A4R4G4B4, 0x0FFF, 0x00F0F0F0},
      {"A4 alpha 15", UnpackPixelAlpha_A4R4G4B4, 0xF000, 0xFF000000},
      {"A8R3G3B2", UnpackPixelAlpha_A8R3G3B2, 0x80FF, 0x80E0E0C0},
      {"R5G6B5 filler", UnpackPixel_R5G6B5, 0xFFFF, 0x00F8FCF8},
      {"A1 filler", UnpackPixel_A1R5G5B5, 0x801F, 0x000000F8},
      {"X1 filler", UnpackPixel_X1R5G5B5, 0x801F, 0x000000F8},
  };
  for (const auto& c : cases) EXPECT_EQ(Unpack(c.fn, c.pixel), c.argb) << c.what;
  EXPECT_EQ(ExpandAlpha4(1), 31);
  EXPECT_EQ(ExpandAlpha4(0), 0);
}

// Each channel loses its low bits without rounding: 0x7F102030 keeps the nibbles 7, 1, 2, 3 and
// packs to 0x7123. One-bit alpha is a test for nonzero, so alpha 1 already sets bit 15.
TEST(PixelPrimitives, NarrowingKeepsTopBitsAndUnusedFields) {
  struct Case {
    const char* what;
    void* (*fn)(const void*, void*);
    DWORD argb;
    WORD pixel;
  } cases[] = {
      {"R5G6B5 drops low bits", PackPixel_R5G6B5, 0x00070307, 0x0000},
      {"A1 alpha 1 is opaque", PackPixel_A1R5G5B5, 0x01000000, 0x8000},
      {"A1 alpha 0", PackPixel_A1R5G5B5, 0x00FFFFFF, 0x7FFF},
      {"X1 bit 15 clear", PackPixel_X1R5G5B5, 0xFFFFFFFF, 0x7FFF},
      {"X4 top bits set", EncodeX4R4G4B4, 0x00000000, 0xF000},
      {"A4", PackPixel_A4R4G4B4, 0x7F102030, 0x7123},
      {"A8R3G3B2", PackPixel_A8R3G3B2, 0x80FFFFFF, 0x80FF},
  };
  for (const auto& c : cases) EXPECT_EQ(Pack(c.fn, c.argb), c.pixel) << c.what;

  WORD a4 = 0x5ABC, x4 = 0;
  ConvertPixel_X4R4G4B4_A4R4G4B4(&a4, &x4);
  EXPECT_EQ(x4, 0xFABC);
  BYTE rgb[3] = {0x07, 0x03, 0x07};
  // Starts with all bits set, so the zero expected below proves that the whole word was written.
  WORD r565 = 0xFFFF;
  ConvertPixel_R5G6B5_R8G8B8(rgb, &r565);
  EXPECT_EQ(r565, 0);
  WORD px = 0x0123;
  // Only the top nibble of 0x9F fits the field, and the colour bits 0x123 must survive.
  SetPixelAlpha_A4R4G4B4(&px, 0x9F);
  EXPECT_EQ(px, 0x9123);
  SetPixelAlpha_A1R5G5B5(&px, 1);
  EXPECT_EQ(px, 0x9123 | 0x8000);
  WORD red = 0x07FF;
  // 0x10 >> 3 is 2, which lands at bit 11 as 0x1000; green and blue stay full.
  SetPixelRed_R5G6B5(&red, 0x10);
  EXPECT_EQ(red, 0x17FF);
}

// No test of this program fills the table: a drawing program that skips the
// start-up call must still find every product in it.
TEST(BlendTables, HoldTruncatedProductsWithoutAStartUpCall) {
  EXPECT_EQ(MulDiv255Table[255][200], 200);
  EXPECT_EQ(MulDiv255Table[200][255], 200);
  EXPECT_EQ(MulDiv255Table[0][77], 0);
  EXPECT_EQ(MulDiv255Table[128][255], 128);
  // 127 * 128 / 255 is about 63.7, so this entry tells truncation from rounding.
  EXPECT_EQ(MulDiv255Table[127][128], 63);
  EXPECT_EQ(MulDiv255Table[128][128], 64);
  EXPECT_EQ(MulDiv255Table[254][254], 253);
  EXPECT_EQ(MulDiv255Table[1][254], 0);
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) ASSERT_EQ(MulDiv255Table[a][b], MulDiv255Table[b][a]);
}

TEST(ClipBlitRect, ClipsByTheDocumentedExamples) {
  RECT src{0, 0, 100, 50};
  // Ten columns hang off the left edge, so the source starts at 10 and the point moves to 0.
  POINT pt{-10, 5};
  ASSERT_TRUE(ClipBlitRect(&src, &pt, 0, 0, 640, 480, 640, 480, 100, 50));
  EXPECT_EQ((std::vector<LONG>{src.left, src.top, src.right, src.bottom, pt.x, pt.y}),
            (std::vector<LONG>{10, 0, 100, 50, 0, 5}));

  // Here the source rectangle begins before its surface: the five missing columns shift the point
  // right instead.
  src = {-5, 0, 20, 10};
  pt = {0, 0};
  ASSERT_TRUE(ClipBlitRect(&src, &pt, 0, 0, 640, 480, 640, 480, 100, 50));
  EXPECT_EQ((std::vector<LONG>{src.left, src.top, src.right, src.bottom, pt.x, pt.y}),
            (std::vector<LONG>{0, 0, 20, 10, 5, 0}));
}

TEST(ClipBlitRect, NothingToDrawLeavesArgumentsAlone) {
  struct Case {
    const char* what;
    POINT pt;
    // Clip edges, then destination size, then source size, in the order of the call.
    int cl, ct, cr, cb, dw, dh, sw, sh;
  } cases[] = {
      {"right of the clip", {700, 0}, 0, 0, 640, 480, 640, 480, 100, 50},
      {"clip right not above left", {0, 0}, 10, 0, 10, 480, 640, 480, 100, 50},
      {"empty destination", {0, 0}, 0, 0, 640, 480, 0, 480, 100, 50},
      {"empty source", {0, 0}, 0, 0, 640, 480, 640, 480, 100, 0},
      {"far away point", {-2000000000, 0}, 0, 0, 640, 480, 640, 480, 100, 50},
  };
  for (const auto& c : cases) {
    RECT src{0, 0, 100, 50};
    POINT pt = c.pt;
    EXPECT_FALSE(ClipBlitRect(&src, &pt, c.cl, c.ct, c.cr, c.cb, c.dw, c.dh, c.sw, c.sh)) << c.what;
    EXPECT_EQ(src.right, 100) << c.what;
    EXPECT_EQ(pt.x, c.pt.x) << c.what;
  }
}

TEST(ClipScaledBlitRect, ScalesEdgesBetweenFirstAndLastPixel) {
  RECT dst{-50, 0, 151, 201}, src{0, 0, 101, 101};
  // Cutting 50 columns on the left moves the source edge by 50 * 100 / 200 = 25; the right edge,
  // 150 columns in, maps to 75.
  ASSERT_TRUE(ClipScaledBlitRect(&dst, &src, 0, 0, 100, 100, 100, 100, 101, 101));
  EXPECT_EQ((std::vector<LONG>{dst.left, dst.right, src.left, src.right}), (std::vector<LONG>{0, 100, 25, 75}));

  // A side one pixel wide has no distance between first and last pixel to scale by, so it is
  // refused as destination and as source.
  RECT thin{0, 0, 1, 10}, other{0, 0, 10, 10};
  EXPECT_FALSE(ClipScaledBlitRect(&thin, &other, 0, 0, 100, 100, 100, 100, 10, 10));
  EXPECT_FALSE(ClipScaledBlitRect(&other, &thin, 0, 0, 100, 100, 100, 100, 10, 10));
}

}  // namespace
}  // namespace VeskGameSDK4th::Base::Graphics
