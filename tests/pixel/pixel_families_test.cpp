// Every conversion, copy, alpha-from-image and fill routine against the plain
// model, over all format pairs, random pixels, planes and rectangles, with
// padded pitches and guard bytes around every buffer.
#include <gtest/gtest.h>

#include <random>

#include "pixel/alpha_from_image.h"
#include "pixel/blend_table.h"
#include "pixel/convert_rows.h"
#include "pixel/copy_blit.h"
#include "pixel/fill_rect.h"
#include "pixel_reference.h"

namespace VeskGameSDK4th::Base::Graphics {
namespace {

using pixel_ref::Buffer;
using pixel_ref::Color;
using pixel_ref::kFormats;

// Shared setup for the tests below. GoogleTest builds a new fixture object for each TEST_F, so
// each test starts from the same generator state whatever ran before it. Within a test, adding,
// removing or reordering a random draw changes all the data after it.
class PixelFamilies : public ::testing::Test {
 protected:
  std::mt19937 rng{12345};
  int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  // One byte per pixel, so cells are reached through at(x, y, 1)[0] instead of the format-aware
  // get and set. It serves both as an alpha plane and as a source mask.
  Buffer Plane(int w, int h) { return Buffer(D3DFMT_UNKNOWN, w, h, 1, rng, 3); }
};

// Rounds a colour to what format f can hold by writing it and reading it back. In a format with
// five bits of green, 255 and 248 both come back as the same value, which is what lets key
// comparisons ignore lost low bits.
Color Reduce(D3DFORMAT f, Color c) { return pixel_ref::Read(f, pixel_ref::Write(f, c)); }

TEST_F(PixelFamilies, ConversionCopiesMatchTheModel) {
  enum Policy { kImage, kPlane, kKey };
  // The four iterations differ on purpose: odd ones supply an alpha plane and may put noise in the
  // key, iteration 2 allows widths up to 80, and iteration 3 also plants the key colour in the
  // first stored pixel.
  for (D3DFORMAT df : kFormats)
    for (D3DFORMAT sf : kFormats)
      for (int policy = kImage; policy <= kKey; ++policy)
        for (int iter = 0; iter < 4; ++iter) {
          const int w = Rand(1, iter == 2 ? 80 : 9), h = Rand(1, 5);  // wide rows reach the vector paths
          Buffer src(sf, w, h, pixel_ref::Bytes(sf), rng), dst(df, w, h, pixel_ref::Bytes(df), rng);
          Buffer plane = Plane(w, h);
          const bool withPlane = iter % 2 == 1;
          // A key taken from a source pixel, with noise in the low bits that the
          // reduction to the source's precision must drop.
          Color keyColor = pixel_ref::Read(sf, src.get(Rand(0, w - 1), Rand(0, h - 1)));
          // The key is packed with blue in the low byte, then green, then red. Its top byte stays
          // zero here.
          DWORD key = DWORD(keyColor.b) | DWORD(keyColor.g) << 8 | DWORD(keyColor.r) << 16;
          // The three formats with eight bits per channel are left out, because there the lowest
          // bit is significant and setting it would produce a different key colour.
          if (sf != D3DFMT_R8G8B8 && sf != D3DFMT_A8R8G8B8 && sf != D3DFMT_X8R8G8B8) key |= 0x00010101 * (iter & 1);
          if (iter == 3) src.set(0, 0, pixel_ref::Write(sf, keyColor));

          // Starting from a copy of the random destination means bytes the model never sets must
          // also come back unchanged.
          Buffer expected = dst;
          // The key goes through the source precision first and the destination precision second,
          // the same two steps a pixel takes. Two source colours that merge in the destination
          // format therefore both count as the key.
          const Color keyRef = Reduce(df, Reduce(sf, {int(key & 255), int((key >> 8) & 255), int((key >> 16) & 255)}));
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
              // Source rows are stored bottom first: with h = 5, destination row 0 reads source
              // row 4.
              const uint32_t sv = src.get(x, h - 1 - y);
              const Color c = pixel_ref::Read(sf, sv);
              // Between equal formats the raw value is copied, so bits that carry no channel
              // survive. Going through Read and Write could normalise them.
              uint32_t out = df == sf ? sv : pixel_ref::Write(df, c);
              // A destination without alpha gets the plain conversion, so the plane and the key
              // have no effect on it.
              if (policy != kImage && pixel_ref::HasAlpha(df)) {
                // The plane is indexed with the destination's y and is not flipped, unlike the
                // picture. Without a plane the pixel becomes opaque.
                int a = withPlane ? plane.at(x, y, 1)[0] : 255;
                const Color r = Reduce(df, c);
                // The key is tested after the plane value is fetched, so a matching pixel ends
                // with alpha 0 even where the plane says otherwise.
                if (policy == kKey && r.b == keyRef.b && r.g == keyRef.g && r.r == keyRef.r) a = 0;
                out = pixel_ref::WriteAlphaKeep(df, out, a);
              }
              expected.set(x, y, out);
            }
          const BYTE* pl = withPlane ? plane.base() : nullptr;
          bool ok = false;
          switch (policy) {
            case kImage: ok = DispatchConvertRows(dst.base(), dst.pitch, df, src.base(), src.pitch, sf, w, h); break;
            case kPlane:
              ok = DispatchConvertRowsAlphaPlane(dst.base(), dst.pitch, df, src.base(), src.pitch, sf, w, h, pl,
                                                 plane.pitch);
              break;
            case kKey:
              ok = DispatchConvertRowsColorKey(dst.base(), dst.pitch, df, src.base(), src.pitch, sf, w, h, pl, key,
                                               plane.pitch);
              break;
          }
          ASSERT_TRUE(ok);
          ASSERT_EQ(dst.bytes, expected.bytes) << "dst " << df << " src " << sf << " policy " << policy;
        }
}

// Hand-written results that do not pass through pixel_ref, so a mistake shared by the model and
// the routines would still show.
TEST_F(PixelFamilies, ConversionAnchors) {
  // Two stored rows, red then blue, land upside down; X8 byte 3 is 0.
  const BYTE image[2][8] = {{0, 0, 255, 0, 0, 255, 0, 0}, {255, 0, 0, 255, 0, 0, 0, 0}};
  DWORD out[4];
  ASSERT_TRUE(DispatchConvertRows(out, 8, D3DFMT_X8R8G8B8, image, 8, D3DFMT_R8G8B8, 2, 2));
  EXPECT_EQ((std::vector<DWORD>(out, out + 4)), (std::vector<DWORD>{0xFF, 0xFF, 0xFF0000, 0xFF0000}));
  // The first two plane bytes go to the top output row although its colours come from the second
  // stored row: 10 becomes the 0x0A in front of blue, and 30 the 0x1E in front of red.
  const BYTE plane[4] = {10, 20, 30, 40};
  ASSERT_TRUE(DispatchConvertRowsAlphaPlane(out, 8, D3DFMT_A8R8G8B8, image, 8, D3DFMT_R8G8B8, 2, 2, plane, 2));
  EXPECT_EQ((std::vector<DWORD>(out, out + 4)),
            (std::vector<DWORD>{0x0A0000FF, 0x140000FF, 0x1EFF0000, 0x28FF0000}));

  // A 24-bit picture keyed with the default key lands transparent on a 16-bit
  // target whose key reads back at 16-bit precision, and with the raw key too.
  const BYTE green[4] = {0, 255, 0, 0};
  // Green 255, 252 and 248 all shift down to 31 in five bits, so each key matches. The pixel keeps
  // its green as 31 << 5 = 0x03E0 and bit 15, the alpha bit, is clear. The 0xFF in the first key's
  // top byte plays no part.
  for (DWORD key : {0xFF00FF00u, 0x0000FC00u, 0x0000F800u}) {
    WORD a1 = 0;
    ASSERT_TRUE(DispatchConvertRowsColorKey(&a1, 2, D3DFMT_A1R5G5B5, green, 4, D3DFMT_R8G8B8, 1, 1, nullptr, key, 1));
    EXPECT_EQ(a1, 0x03E0) << std::hex << key;
  }
  // A key with low bits set still matches the 16-bit source pixel it reduces to.
  const WORD magenta = 0xF81F;
  // The key 0x00FF00FF reduces to 0xF81F in 5-6-5. The matched pixel keeps its widened colour,
  // with 31 becoming 0xF8, and only its alpha is zero.
  DWORD argb = 0;
  ASSERT_TRUE(DispatchConvertRowsColorKey(&argb, 4, D3DFMT_A8R8G8B8, &magenta, 2, D3DFMT_R5G6B5, 1, 1, nullptr,
                                          0x00FF00FF, 1));
  EXPECT_EQ(argb, 0x00F800F8u);

  // D3DFMT_A8 is refused as a destination and as a source, and a refused call must leave the
  // output untouched.
  DWORD untouched = 0x12345678;
  EXPECT_FALSE(DispatchConvertRows(&untouched, 4, D3DFMT_A8, image, 8, D3DFMT_R8G8B8, 1, 1));
  EXPECT_FALSE(DispatchConvertRowsAlphaPlane(&untouched, 4, D3DFMT_A8R8G8B8, image, 8, D3DFMT_A8, 1, 1, nullptr, 0));
  EXPECT_EQ(untouched, 0x12345678u);
}

// The new alpha is the blue channel of the source pixel, read from bottom-up rows, while the
// destination's colour is kept. The source arguments come first in this call, the reverse of the
// conversion routines.
TEST_F(PixelFamilies, AlphaFromImageMatchesTheModel) {
  for (D3DFORMAT df : kFormats)
    for (D3DFORMAT sf : kFormats) {
      const int w = Rand(1, 9), h = Rand(1, 5);
      Buffer src(sf, w, h, pixel_ref::Bytes(sf), rng), dst(df, w, h, pixel_ref::Bytes(df), rng);
      Buffer expected = dst;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          expected.set(x, y, pixel_ref::WriteAlphaKeep(df, dst.get(x, y), pixel_ref::Read(sf, src.get(x, h - 1 - y)).b));
      ASSERT_TRUE(DispatchAlphaFromImage(src.base(), sf, src.pitch, dst.base(), df, dst.pitch, w, h));
      ASSERT_EQ(dst.bytes, expected.bytes) << "dst " << df << " src " << sf;
    }
  DWORD px = 0;
  EXPECT_FALSE(DispatchAlphaFromImage(&px, D3DFMT_A8, 4, &px, D3DFMT_A8R8G8B8, 4, 1, 1));
}

// Which source pixels a blit draws, by plain membership: inside the source
// rectangle and surface, landing inside the clip and the destination.
bool Drawn(int sx, int sy, const RECT& s, int x, int y, const RECT& clip, int dw, int dh, int sw, int sh) {
  // The point (x, y) is where the rectangle's own corner lands, even if that corner is off the
  // surface. With s.left = -2 and x = 0, source column 0 lands in column 2, not column 0.
  const int dx = x + sx - s.left, dy = y + sy - s.top;
  // All bounds are half open, so an empty rectangle draws nothing.
  return sx >= s.left && sx < s.right && sy >= s.top && sy < s.bottom && sx >= 0 && sy >= 0 && sx < sw && sy < sh &&
         dx >= clip.left && dx < clip.right && dy >= clip.top && dy < clip.bottom && dx >= 0 && dy >= 0 && dx < dw &&
         dy < dh;
}

// Yields rectangles that may start up to three pixels before the surface, run past its far edge or
// be empty, but are never inverted. For w = 8, left lies in -3..8 and right is at most 19.
RECT RandomRect(std::mt19937& rng, int w, int h) {
  auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  RECT rect;
  rect.left = r(-3, w);
  rect.top = r(-3, h);
  rect.right = rect.left + r(0, w + 3);
  rect.bottom = rect.top + r(0, h + 3);
  return rect;
}

TEST_F(PixelFamilies, CopyBlitsMatchTheModel) {
  for (D3DFORMAT df : kFormats)
    for (D3DFORMAT sf : kFormats)
      for (int mode = 0; mode < 4; ++mode)  // bit 0: destination plane, bit 1: source mask
        for (int iter = 0; iter < 6; ++iter) {
          const int dw = Rand(1, 8), dh = Rand(1, 6), sw = Rand(1, 8), sh = Rand(1, 6);
          Buffer dst(df, dw, dh, pixel_ref::Bytes(df), rng), src(sf, sw, sh, pixel_ref::Bytes(sf), rng);
          Buffer plane = Plane(dw, dh), mask = Plane(sw, sh);
          const bool hasPlane = mode & 1, hasMask = mode & 2;
          const RECT s = RandomRect(rng, sw, sh), clip = RandomRect(rng, dw, dh);
          const int x = Rand(-4, dw), y = Rand(-4, dh);
          Buffer expected = dst, expectedPlane = plane;
          // Blits keep row order, so there is no flip here as there is in the conversions.
          for (int sy = s.top; sy < s.bottom; ++sy)
            for (int sx = s.left; sx < s.right; ++sx) {
              if (!Drawn(sx, sy, s, x, y, clip, dw, dh, sw, sh)) continue;
              const int dx = x + sx - s.left, dy = y + sy - s.top;
              const uint32_t sv = src.get(sx, sy);
              const Color c = pixel_ref::Read(sf, sv);
              // A source format without alpha counts as opaque, so with a mask its final alpha
              // comes from the mask.
              int a = pixel_ref::HasAlpha(sf) ? c.a : 255;
              if (hasMask) a = pixel_ref::Mul(a, mask.at(sx, sy, 1)[0]);
              uint32_t out = df == sf ? sv : pixel_ref::Write(df, c);
              // With a destination plane the combined alpha goes there and the pixel itself is
              // made opaque. Without one, the mask result is stored in the pixel, and with neither
              // the pixel keeps the alpha from its conversion.
              if (hasPlane) {
                expectedPlane.at(dx, dy, 1)[0] = uint8_t(a);
                out = pixel_ref::WriteAlphaKeep(df, out, 255);
              } else if (hasMask) {
                out = pixel_ref::WriteAlphaKeep(df, out, a);
              }
              expected.set(dx, dy, out);
            }
          // The model takes no account of the flag passed as iter & 1, so both of its values must
          // give identical bytes.
          ASSERT_TRUE(DispatchCopyBlit(dst.base(), dst.pitch, df, hasPlane ? plane.base() : nullptr, plane.pitch,
                                       src.base(), src.pitch, sf, hasMask ? mask.base() : nullptr, mask.pitch,
                                       iter & 1, dw, dh, sw, sh, x, y, s, clip));
          ASSERT_EQ(dst.bytes, expected.bytes) << "dst " << df << " src " << sf << " mode " << mode;
          // Checked in the modes without a plane too, where expectedPlane is still the original
          // copy.
          ASSERT_EQ(plane.bytes, expectedPlane.bytes) << "dst " << df << " src " << sf << " mode " << mode;
        }
}

TEST_F(PixelFamilies, CopyBlitAnchors) {
  const DWORD src = 0x80112233;
  DWORD dst = 0;
  BYTE plane = 0, mask = 0x80;
  const RECT one{0, 0, 1, 1};
  ASSERT_TRUE(DispatchCopyBlit(&dst, 4, D3DFMT_A8R8G8B8, nullptr, 0, &src, 4, D3DFMT_A8R8G8B8, nullptr, 0, false, 1,
                               1, 1, 1, 0, 0, one, one));
  EXPECT_EQ(dst, src);
  // The source alpha 0x80 moves to the plane and the pixel's own alpha becomes 0xFF.
  ASSERT_TRUE(DispatchCopyBlit(&dst, 4, D3DFMT_A8R8G8B8, &plane, 1, &src, 4, D3DFMT_A8R8G8B8, nullptr, 0, false, 1, 1,
                               1, 1, 0, 0, one, one));
  EXPECT_EQ(dst, 0xFF112233u);
  EXPECT_EQ(plane, 0x80);
  // Alpha and mask multiply as fractions of 255: 128 * 128 / 255 is about 64, or 0x40. The colour
  // channels are not scaled.
  ASSERT_TRUE(DispatchCopyBlit(&dst, 4, D3DFMT_A8R8G8B8, nullptr, 0, &src, 4, D3DFMT_A8R8G8B8, &mask, 1, false, 1, 1,
                               1, 1, 0, 0, one, one));
  EXPECT_EQ(dst, 0x40112233u);

  // Overlapping areas of one surface are copied front to back without a
  // temporary: moving right by one repeats the first pixel.
  BYTE row[6] = {1, 2, 3, 4, 5, 6};
  const RECT first5{0, 0, 5, 1};
  // Each write feeds the next read: row[1] takes 1 from row[0], then row[2] takes that 1, and so
  // on. A copy through a temporary would give 1, 1, 2, 3, 4, 5 instead.
  ASSERT_TRUE(DispatchCopyBlit(row, 6, D3DFMT_R3G3B2, nullptr, 0, row, 6, D3DFMT_R3G3B2, nullptr, 0, false, 6, 1, 6,
                               1, 1, 0, first5, RECT{0, 0, 6, 1}));
  EXPECT_EQ((std::vector<BYTE>(row, row + 6)), (std::vector<BYTE>{1, 1, 1, 1, 1, 1}));

  EXPECT_FALSE(DispatchCopyBlit(nullptr, 4, D3DFMT_A8R8G8B8, nullptr, 0, &src, 4, D3DFMT_A8R8G8B8, nullptr, 0, false,
                                1, 1, 1, 1, 0, 0, one, one));
  EXPECT_FALSE(DispatchCopyBlit(&dst, 4, D3DFMT_A8, nullptr, 0, &src, 4, D3DFMT_A8R8G8B8, nullptr, 0, false, 1, 1, 1,
                                1, 0, 0, one, one));
  // A blit that lands wholly outside the destination is a success with nothing to draw, unlike a
  // null surface or a refused format.
  EXPECT_TRUE(DispatchCopyBlit(&dst, 4, D3DFMT_A8R8G8B8, nullptr, 0, &src, 4, D3DFMT_A8R8G8B8, nullptr, 0, false, 1,
                               1, 1, 1, 5000, 0, one, one));
}

TEST_F(PixelFamilies, BmpRowsAreBottomUpAndWidened) {
  // Red on top, blue below. The output's first row must be blue, in blue-green-red byte order,
  // with 31 widened to 248.
  const WORD surface[2][2] = {{0xF800, 0xF800}, {0x001F, 0x001F}};
  BYTE out[2][6] = {};
  const RECT all{0, 0, 2, 2};
  ASSERT_TRUE(ConvertRowsToBmp24(out, 6, 2, 2, surface, 4, D3DFMT_R5G6B5, 2, 2, 0, 0, all, all));
  EXPECT_EQ((std::vector<BYTE>(out[0], out[0] + 3)), (std::vector<BYTE>{248, 0, 0}));
  EXPECT_EQ((std::vector<BYTE>(out[1], out[1] + 3)), (std::vector<BYTE>{0, 0, 248}));
  EXPECT_FALSE(ConvertRowsToBmp24(out, 6, 2, 2, surface, 4, D3DFMT_A8, 2, 2, 0, 0, all, all));

  for (D3DFORMAT sf : kFormats) {
    const int sw = Rand(1, 7), sh = Rand(1, 5), dw = Rand(1, 7), dh = Rand(1, 5);
    Buffer src(sf, sw, sh, pixel_ref::Bytes(sf), rng), dst(D3DFMT_R8G8B8, dw, dh, 3, rng);
    const RECT s = RandomRect(rng, sw, sh), clip = RandomRect(rng, dw, dh);
    const int x = Rand(-3, dw), y = Rand(-3, dh);
    // The clipped rectangle is the bounding box of the drawn pixels; its rows
    // are written bottom first.
    int l = 1 << 20, t = 1 << 20, r = -1, b = -1;
    // Drawn tests columns and rows independently, so the accepted pixels always form a full
    // rectangle and the bounding box holds no others.
    for (int sy = s.top; sy < s.bottom; ++sy)
      for (int sx = s.left; sx < s.right; ++sx)
        if (Drawn(sx, sy, s, x, y, clip, dw, dh, sw, sh)) {
          l = std::min(l, sx), t = std::min(t, sy), r = std::max(r, sx + 1), b = std::max(b, sy + 1);
        }
    Buffer expected = dst;
    // If nothing was drawn, t and l are still 1 << 20 while b and r are -1, so the loops do not
    // run and expected stays equal to dst.
    for (int sy = t; sy < b; ++sy)
      for (int sx = l; sx < r; ++sx)
        expected.set(x + l - s.left + sx - l, y + t - s.top + sy - t,
                     pixel_ref::Write(D3DFMT_R8G8B8, pixel_ref::Read(sf, src.get(sx, b - 1 - (sy - t)))));
    ASSERT_TRUE(ConvertRowsToBmp24(dst.base(), dst.pitch, dw, dh, src.base(), src.pitch, sf, sw, sh, x, y, s, clip));
    ASSERT_EQ(dst.bytes, expected.bytes) << sf;
  }
}

TEST_F(PixelFamilies, FillsMatchTheModel) {
  for (D3DFORMAT df : kFormats)
    for (int variant = 0; variant < 3; ++variant)  // full, full with plane, colour only
      for (int iter = 0; iter < 8; ++iter) {
        const int dw = Rand(1, 8), dh = Rand(1, 6);
        Buffer dst(df, dw, dh, pixel_ref::Bytes(df), rng), plane = Plane(dw, dh);
        const RECT fill = RandomRect(rng, dw, dh), clip = RandomRect(rng, dw, dh);
        const int x = Rand(-3, dw), y = Rand(-3, dh);
        const DWORD argb = DWORD(rng());
        const Color c{int(argb & 255), int((argb >> 8) & 255), int((argb >> 16) & 255), int(argb >> 24)};
        Buffer expected = dst, expectedPlane = plane;
        for (int sy = fill.top; sy < fill.bottom; ++sy)
          for (int sx = fill.left; sx < fill.right; ++sx) {
            // The fill rectangle is clipped like a source of the destination's own size. With
            // fill.left = -2 and x = 0, the first two columns are dropped and drawing starts at
            // column 2.
            if (!Drawn(sx, sy, fill, x, y, clip, dw, dh, dw, dh)) continue;
            const int dx = x + sx - fill.left, dy = y + sy - fill.top;
            // Colour only keeps the alpha already in the pixel and ignores the alpha in argb.
            if (variant == 2) {
              expected.set(dx, dy, pixel_ref::WriteColorKeep(df, dst.get(dx, dy), c));
            } else if (variant == 1) {
              // As with blits, a plane receives the alpha and the pixel is written opaque.
              Color opaque = c;
              opaque.a = 255;
              expected.set(dx, dy, pixel_ref::Write(df, opaque));
              expectedPlane.at(dx, dy, 1)[0] = uint8_t(c.a);
            } else {
              expected.set(dx, dy, pixel_ref::Write(df, c));
            }
          }
        bool ok = variant == 2 ? DispatchFillRectColor(dst.base(), dst.pitch, df, dw, dh, fill, x, y, clip, argb)
                               : DispatchFillRect(dst.base(), dst.pitch, df, variant == 1 ? plane.base() : nullptr,
                                                  plane.pitch, dw, dh, fill, x, y, clip, argb);
        ASSERT_TRUE(ok);
        ASSERT_EQ(dst.bytes, expected.bytes) << "format " << df << " variant " << variant;
        ASSERT_EQ(plane.bytes, expectedPlane.bytes) << "format " << df << " variant " << variant;
      }
}

TEST_F(PixelFamilies, FillAnchors) {
  const RECT one{0, 0, 1, 1};
  // Each case fills one 16-bit pixel. Colour-only fills keep real alpha, so 0x5000 becomes 0x5FFF,
  // but not the unused bit of X1, where 0x8000 becomes 0x001F. A full fill of X4 with zero sets
  // the unused nibble, giving 0xF000.
  struct Case {
    const char* what;
    D3DFORMAT format;
    bool colorOnly;
    WORD before;
    DWORD color;
    WORD after;
  } cases[] = {
      {"R5G6B5 full", D3DFMT_R5G6B5, false, 0, 0x00FFFFFF, 0xFFFF},
      {"R5G6B5 colour", D3DFMT_R5G6B5, true, 0, 0x00FFFFFF, 0xFFFF},
      {"A1 colour keeps bit", D3DFMT_A1R5G5B5, true, 0x8000, 0x00FFFFFF, 0xFFFF},
      {"A1 colour keeps clear", D3DFMT_A1R5G5B5, true, 0x0000, 0x00FFFFFF, 0x7FFF},
      {"A1 full alpha 0", D3DFMT_A1R5G5B5, false, 0x8000, 0x00000000, 0x0000},
      {"X1 colour blue", D3DFMT_X1R5G5B5, true, 0x8000, 0x000000FF, 0x001F},
      {"A4 colour keeps alpha", D3DFMT_A4R4G4B4, true, 0x5000, 0x00FFFFFF, 0x5FFF},
      {"X4 full zero", D3DFMT_X4R4G4B4, false, 0, 0, 0xF000},
  };
  for (const auto& c : cases) {
    WORD px = c.before;
    ASSERT_TRUE(c.colorOnly ? DispatchFillRectColor(&px, 2, c.format, 1, 1, one, 0, 0, one, c.color)
                            : DispatchFillRect(&px, 2, c.format, nullptr, 0, 1, 1, one, 0, 0, one, c.color))
        << c.what;
    EXPECT_EQ(px, c.after) << c.what;
  }
  WORD a1 = 0;
  BYTE plane = 0x55;
  // Colour 0 has alpha 0, which overwrites the plane's 0x55, while the pixel becomes opaque black:
  // only the alpha bit, 0x8000, is set.
  ASSERT_TRUE(DispatchFillRect(&a1, 2, D3DFMT_A1R5G5B5, &plane, 1, 1, 1, one, 0, 0, one, 0));
  EXPECT_EQ(a1, 0x8000);
  EXPECT_EQ(plane, 0);
  EXPECT_FALSE(DispatchFillRect(nullptr, 2, D3DFMT_R5G6B5, nullptr, 0, 1, 1, one, 0, 0, one, 0));
  EXPECT_FALSE(DispatchFillRectColor(&a1, 2, D3DFMT_A8, 1, 1, one, 0, 0, one, 0));
  // Fill and clip agree with each other but lie wholly left of the surface, so nothing is drawn
  // and the call still reports success.
  EXPECT_TRUE(DispatchFillRect(&a1, 2, D3DFMT_R5G6B5, nullptr, 0, 1, 1, RECT{-5, 0, -1, 1}, -5, 0,
                               RECT{-5, 0, -1, 1}, 0));
}

}  // namespace
}  // namespace VeskGameSDK4th::Base::Graphics
