// The blend blitter against a plain model of the 'over' composition and the
// five opacity modes over every format pair; the row kernels against their
// plain twins and their fixed-point anchors; the surface entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/cpuid.h"
#include "graphics/dib.h"
#include "pixel/blend_blit.h"
#include "pixel/blend_rows.h"
#include "pixel_reference.h"

namespace VeskGameSDK4th::Base::Graphics {
namespace {

using pixel_ref::Buffer;
using pixel_ref::Color;
using pixel_ref::kFormats;
using pixel_ref::Mul;

// Forces the processor flags the blitter reads for the life of the object.
class ScopedCpuFlags {
 public:
  // The call hands back the flags that were in force, and the destructor puts them back even when
  // an ASSERT leaves the test early. Nested objects must end in reverse order, or an outer value
  // is restored too soon.
  explicit ScopedCpuFlags(DWORD flags) : previous_(Auxiliary::ForceCPUIDFlags(flags)) {}
  ~ScopedCpuFlags() { Auxiliary::ForceCPUIDFlags(previous_); }

 private:
  DWORD previous_;
};

// ---- the model -----------------------------------------------------------------

void RefOver(D3DFORMAT df, Color c, uint32_t& p) {
  // A source alpha of 0 must leave the pixel untouched. It also keeps the divisor sum below at 1
  // or more.
  if (c.a == 0) return;
  const int dA = pixel_ref::Read(df, p).a;
  // A destination with alpha 0 has no colour to contribute and an opaque source hides it, so both
  // cases store the source as it is, its alpha included.
  if (dA == 0 || c.a == 255) {
    p = pixel_ref::Write(df, c);
    return;
  }
  // k is the share of the destination alpha that shows through the source. Over an opaque
  // destination the sum is 255 and the weights are simply c.a and 255 - c.a: alpha 128 gives 128
  // and 127. The sum cannot pass 255.
  const int k = Mul(dA, 255 - c.a), sum = c.a + k;
  p = pixel_ref::WriteAlphaKeep(df, p, sum);
  // Both quotients truncate, so the weights may add up to 254 instead of 255, as 170 and 84 do for
  // two alphas of 128. The blitter has to reproduce this rounding bit for bit.
  const int ws = c.a * 255 / sum, wd = k * 255 / sum;
  const Color d = pixel_ref::Read(df, p);
  p = pixel_ref::WriteColorKeep(df, p,
                                {Mul(ws, c.b) + Mul(wd, d.b), Mul(ws, c.g) + Mul(wd, d.g), Mul(ws, c.r) + Mul(wd, d.r)});
}

// A copy within one format returns the raw value, so bits that carry no colour, such as the top
// byte of X8R8G8B8, travel along. A conversion goes through Color and stores alpha 255.
uint32_t RefWhole(D3DFORMAT df, D3DFORMAT sf, uint32_t sv) {
  Color c = pixel_ref::Read(sf, sv);
  c.a = 255;
  return df == sf ? sv : pixel_ref::Write(df, c);
}

void RefMode0(D3DFORMAT df, D3DFORMAT sf, uint32_t sv, uint32_t& p, int o) {
  if (o == 0) return;
  Color s = pixel_ref::Read(sf, sv);
  // Equality is tested on the unscaled source, alpha included, before any blending. Without it
  // truncation would darken equal pixels: 100 over 100 at opacity 128 would give 50 + 49 = 99.
  if (pixel_ref::Read(df, p) == s) return;
  // At full opacity a source without alpha takes the raw copy; going through RefOver would rebuild
  // the pixel from its Color and could change the unused bits.
  if (o == 255 && !pixel_ref::HasAlpha(sf)) {
    p = RefWhole(df, sf, sv);
    return;
  }
  s.a = o == 255 ? s.a : Mul(s.a, o);
  RefOver(df, s, p);
}

// The separate plane holds the alpha of the destination, so a visible destination is composed with
// it and an empty one is simply filled. Both the pixel and its plane byte are updated.
void RefMode3(D3DFORMAT df, D3DFORMAT sf, uint32_t sv, uint32_t& p, uint8_t& plane, int o) {
  if (o == 0) return;
  Color s = pixel_ref::Read(sf, sv);
  if (pixel_ref::HasAlpha(sf) && s.a == 0) return;
  Color d = pixel_ref::Read(df, p);
  // The effective destination alpha is the product of the plane and the pixel's own alpha. If
  // either factor is 0 nothing is visible there, and the source replaces the pixel outright.
  if (plane != 0 && d.a != 0) {
    d.a = Mul(plane, d.a);
    s.a = Mul(o, s.a);
    // The composition runs in A8R8G8B8 whatever df is, so that the resulting alpha keeps all eight
    // bits for the plane. The pixel itself is then stored with alpha 255, because its transparency
    // now lives in the plane.
    uint32_t composed = pixel_ref::Write(D3DFMT_A8R8G8B8, d);
    RefOver(D3DFMT_A8R8G8B8, s, composed);
    Color out = pixel_ref::Read(D3DFMT_A8R8G8B8, composed);
    plane = uint8_t(out.a);
    out.a = 255;
    p = pixel_ref::Write(df, out);
  } else {
    // The colour goes in at full strength and the opacity only into the plane: white at 90 over an
    // empty spot stores white and plane 90. Alpha is set to 255 separately because RefWhole may
    // return the raw source value.
    p = pixel_ref::WriteAlphaKeep(df, RefWhole(df, sf, sv), 255);
    plane = uint8_t(Mul(o, s.a));
  }
}

// One pixel by mode: 0 opacity, 1 key, 2 mask, 3 plane, 4 plane with mask.
void RefPixel(int mode, D3DFORMAT df, D3DFORMAT sf, uint32_t sv, uint32_t& p, uint8_t& plane, int mask, DWORD key,
              int o) {
  switch (mode) {
    case 0: RefMode0(df, sf, sv, p, o); break;
    case 1: {
      const Color s = pixel_ref::Read(sf, sv);
      // The key is compared with the whole colour, blue in the low byte and alpha in the high one.
      // A source without alpha reads as 255 there, so a key with another top byte cannot match it.
      if ((DWORD(s.b) | DWORD(s.g) << 8 | DWORD(s.r) << 16 | DWORD(s.a) << 24) == key) return;
      RefMode0(df, sf, sv, p, o);
      break;
    }
    // The mask scales the opacity by multiplication, so mask 128 at 200 draws at 100. Mode 4
    // subtracts instead.
    case 2: RefMode0(df, sf, sv, p, Mul(o, mask)); break;
    case 3: RefMode3(df, sf, sv, p, plane, o); break;
    case 4:
      // The two transparencies add up: mask 128 at opacity 200 leaves 128 + 200 - 255 = 73, and a
      // result of 0 or less draws nothing. Mask 255 leaves the opacity unchanged, which makes this
      // mode 3.
      if (o != 0 && mask + o - 255 > 0) RefMode3(df, sf, sv, p, plane, mask + o - 255);
      break;
  }
}

// Decides for one source pixel whether it may be drawn: it must lie in the source rectangle and
// the source, and its target in the clip and the destination. The target is offset from s.left and
// s.top, so a negative left edge shifts the visible part instead of moving the picture.
bool Drawn(int sx, int sy, const RECT& s, int x, int y, const RECT& clip, int dw, int dh, int sw, int sh) {
  const int dx = x + sx - s.left, dy = y + sy - s.top;
  return sx >= s.left && sx < s.right && sy >= s.top && sy < s.bottom && sx >= 0 && sy >= 0 && sx < sw && sy < sh &&
         dx >= clip.left && dx < clip.right && dy >= clip.top && dy < clip.bottom && dx >= 0 && dy >= 0 && dx < dw &&
         dy < dh;
}

class Blend : public ::testing::Test {
 protected:
  // The seed is fixed and googletest builds a new fixture for each test, so every test sees the
  // same sequence on each run and a failure can be repeated.
  std::mt19937 rng{777};
  int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
};

TEST_F(Blend, EveryPairAndModeMatchesTheModel) {
  // The row kernels round differently from the model in places, so the flags are cleared to
  // compare the per-pixel path alone.
  ScopedCpuFlags plainPath(0);
  // The iteration number picks the entry, so this list must hold as many values as the loop has
  // rounds. The last two lie outside 0 to 255 and check the clamping.
  const int opacities[] = {0, 1, 64, 127, 128, 200, 254, 255, -5, 300};
  for (D3DFORMAT df : kFormats)
    for (D3DFORMAT sf : kFormats)
      for (int planes = 0; planes < 4; ++planes)  // bit 0: destination plane, bit 1: source mask
        for (int iter = 0; iter < 10; ++iter) {
          const int dw = Rand(1, 8), dh = Rand(1, 5), sw = Rand(1, 8), sh = Rand(1, 5);
          Buffer dst(df, dw, dh, pixel_ref::Bytes(df), rng), src(sf, sw, sh, pixel_ref::Bytes(sf), rng);
          Buffer plane(D3DFMT_UNKNOWN, dw, dh, 1, rng, 3), mask(D3DFMT_UNKNOWN, sw, sh, 1, rng, 2);
          // Equal pixels, transparent pixels and full planes must all occur.
          if (iter % 3 == 0) src.set(0, 0, pixel_ref::Write(sf, pixel_ref::Read(df, dst.get(0, 0))));
          if (iter % 4 == 1) plane.at(0, 0, 1)[0] = 0, mask.at(0, 0, 1)[0] = 255;
          const bool hasPlane = planes & 1, hasMask = planes & 2, keyFlag = iter % 2 == 0;
          const Color kc = pixel_ref::Read(sf, src.get(Rand(0, sw - 1), Rand(0, sh - 1)));
          // Most rounds take the key from a pixel of the source, since a random 32-bit key would
          // hardly ever match one.
          const DWORD key = iter % 5 == 4 ? DWORD(rng())
                                          : DWORD(kc.b) | DWORD(kc.g) << 8 | DWORD(kc.r) << 16 | DWORD(kc.a) << 24;
          const int opacity = opacities[iter];
          const int o = std::clamp(opacity, 0, 255);
          // A plane or a mask takes precedence over the key. The key flag is still passed to the
          // blitter in those rounds, which checks that it is ignored there.
          const int mode = hasPlane && hasMask ? 4 : hasPlane ? 3 : hasMask ? 2 : keyFlag ? 1 : 0;
          // The ranges reach beyond both edges and let left exceed right, so clipped, empty and
          // inverted rectangles all come up.
          const RECT s{Rand(-2, sw), Rand(-2, sh), Rand(0, sw + 2), Rand(0, sh + 2)};
          const RECT clip{Rand(-2, dw), Rand(-2, dh), Rand(0, dw + 2), Rand(0, dh + 2)};
          const int x = Rand(-3, dw), y = Rand(-3, dh);

          // The copies are taken after the special pixels are planted and before the blit, so that
          // model and blitter start from the same bytes.
          Buffer expected = dst, expectedPlane = plane;
          for (int sy = s.top; sy < s.bottom; ++sy)
            for (int sx = s.left; sx < s.right; ++sx) {
              if (!Drawn(sx, sy, s, x, y, clip, dw, dh, sw, sh)) continue;
              const int dx = x + sx - s.left, dy = y + sy - s.top;
              uint32_t p = expected.get(dx, dy);
              RefPixel(mode, df, sf, src.get(sx, sy), p, expectedPlane.at(dx, dy, 1)[0], mask.at(sx, sy, 1)[0], key,
                       o);
              expected.set(dx, dy, p);
            }
          ASSERT_TRUE(DispatchBlendBlit(dst.base(), src.base(), df, sf, hasPlane ? plane.base() : nullptr,
                                        hasMask ? mask.base() : nullptr, keyFlag, key, dst.pitch, src.pitch,
                                        plane.pitch, mask.pitch, opacity, dw, dh, sw, sh, x, y, s, clip));
          // The whole buffers are compared, so a write outside the drawn pixels fails the test
          // too.
          ASSERT_EQ(dst.bytes, expected.bytes) << "dst " << df << " src " << sf << " mode " << mode << " o " << opacity;
          ASSERT_EQ(plane.bytes, expectedPlane.bytes) << "dst " << df << " src " << sf << " mode " << mode;
        }
}

// One pixel of each format from a 32-bit value (little-endian bytes).
template <typename Fn>
uint32_t OnPixel(uint32_t pixel, Fn fn) {
  // All four bytes are returned, so with a 16-bit or 24-bit pixel a stray write into the bytes
  // above it shows in the result.
  fn(&pixel);
  return pixel;
}

TEST_F(Blend, PerPixelAnchors) {
  // 200 with alpha 128 over 100 with alpha 128: k 63, alpha 191, weights 170 and 84.
  EXPECT_EQ(OnPixel(0x80646464u,
                    [](void* d) {
                      // Weight 170 on 200 gives 133 and weight 84 on 100 gives 32; together they
                      // are 165, or 0xA5, beside the alpha 191, or 0xBF.
                      const uint32_t s = 0x80C8C8C8;
                      BlendPixel_A8R8G8B8_A8R8G8B8(&s, d, 255);
                    }),
            0xBFA5A5A5u);
  const uint32_t white = 0xFFFFFF, black = 0, hundred = 0x646464;
  EXPECT_EQ(OnPixel(black, [&](void* d) { BlendPixel_R8G8B8_R8G8B8(&white, d, 128); }), 0x808080u);
  EXPECT_EQ(OnPixel(white, [&](void* d) { BlendPixel_R8G8B8_R8G8B8(&black, d, 128); }), 0x7F7F7Fu);
  EXPECT_EQ(OnPixel(hundred, [&](void* d) { BlendPixel_R8G8B8_R8G8B8(&hundred, d, 128); }), hundred);
  // A1 with the bit clear draws nothing; with it set it replaces outright.
  const uint16_t a1Clear = 0x7FFF, a1Set = 0xFC00;
  EXPECT_EQ(OnPixel(0x12345678, [&](void* d) { BlendPixel_A8R8G8B8_A1R5G5B5(&a1Clear, d, 255); }), 0x12345678u);
  EXPECT_EQ(OnPixel(0x12345678, [&](void* d) { BlendPixel_A8R8G8B8_A1R5G5B5(&a1Set, d, 255); }), 0xFFF80000u);
  // A4 nibble 1 draws with alpha 31: white over opaque black gives 31.
  const uint16_t a4 = 0x1FFF;
  // The expected channels are 0x1D, or 29, below the alpha of 31: a full colour nibble expands to
  // less than 255.
  EXPECT_EQ(OnPixel(0xFF000000, [&](void* d) { BlendPixel_A8R8G8B8_A4R4G4B4(&a4, d, 255); }), 0xFF1D1D1Du);
  // Pure red at 128 onto R5G6B5 red stays red; white at 128 onto opaque black A1.
  const uint32_t red = 0xFF0000;
  EXPECT_EQ(OnPixel(0xF800, [&](void* d) { BlendPixel_R5G6B5_R8G8B8(&red, d, 128); }), 0xF800u);
  // Each channel blends to 128, of which the top five bits are 16. With the alpha bit kept set,
  // 0x8000 + 0x4000 + 0x200 + 0x10 makes 0xC210.
  EXPECT_EQ(OnPixel(0x8000, [&](void* d) { BlendPixel_A1R5G5B5_R8G8B8(&white, d, 128); }), 0xC210u);
  // The key 0xFF00FF00 matches a pure green 24-bit pixel, never an R5G6B5 one,
  // and a key without alpha 255 never matches a source without alpha.
  const uint32_t green = 0x00FF00;
  const uint16_t green565 = 0x07E0;
  EXPECT_EQ(OnPixel(0, [&](void* d) { BlendPixelColorKey_R8G8B8_R8G8B8(&green, 0xFF00FF00, d, 255); }), 0u);
  EXPECT_EQ(OnPixel(0, [&](void* d) { BlendPixelColorKey_R5G6B5_R5G6B5(&green565, 0xFF00FF00, d, 255); }), 0x07E0u);
  EXPECT_EQ(OnPixel(0, [&](void* d) { BlendPixelColorKey_R8G8B8_R8G8B8(&green, 0x0000FF00, d, 255); }), 0x00FF00u);
}

TEST_F(Blend, PlaneAndMaskModes) {
  const uint32_t white = 0xFFFFFF;
  uint32_t d = 0;
  BYTE plane = 0;
  BlendPixelDestAlpha_X8R8G8B8_R8G8B8(&white, &d, &plane, 90);
  EXPECT_EQ(d, 0xFFFFFFu);
  EXPECT_EQ(plane, 90);
  d = 0;
  plane = 255;
  // Over a full plane the alphas are 128 + 127 = 255, so the plane stays full and the colour
  // becomes the usual half blend.
  BlendPixelDestAlpha_X8R8G8B8_R8G8B8(&white, &d, &plane, 128);
  EXPECT_EQ(plane, 255);
  EXPECT_EQ(d, 0x808080u);

  // Mode 4: mask 255 is mode 3, mask 0 never draws, mask 128 at 200 draws at 73.
  uint32_t d3 = 0, d4 = 0;
  BYTE p3 = 0, p4 = 0;
  BlendPixelDestAlpha_X8R8G8B8_R8G8B8(&white, &d3, &p3, 200);
  BlendPixelDestAlphaMask_X8R8G8B8_R8G8B8(&d4, &p4, &white, 255, 200);
  EXPECT_EQ(d3, d4);
  EXPECT_EQ(p3, p4);
  d4 = 0, p4 = 0;
  BlendPixelDestAlphaMask_X8R8G8B8_R8G8B8(&d4, &p4, &white, 0, 255);
  EXPECT_EQ(d4, 0u);
  EXPECT_EQ(p4, 0);
  BlendPixelDestAlphaMask_X8R8G8B8_R8G8B8(&d4, &p4, &white, 128, 200);
  EXPECT_EQ(p4, 73);

  // Mode 2 through the context: mask 128 at 200 draws at 100; an unknown mode
  // draws nothing.
  BYTE mask = 128;
  uint32_t src = white, dst2 = 0;
  PixelBlitContext c;
  InitPixelBlitContext(&c, nullptr, reinterpret_cast<BYTE*>(&src), &mask, reinterpret_cast<BYTE*>(&dst2), true, 0, 4,
                       4, 0, 1);
  // The mask wins although the key flag is set. With no alpha plane the step is 0, so moving along
  // a row does not advance a null plane pointer.
  EXPECT_EQ(c.mode, 2);
  EXPECT_EQ(c.alphaStep, 0);
  BlendPixelByMode_X8R8G8B8_R8G8B8(&c, 0, 0, 200);
  EXPECT_EQ(dst2, 0x646464u);
  c.mode = 7;
  dst2 = 0;
  BlendPixelByMode_X8R8G8B8_R8G8B8(&c, 0, 0, 255);
  EXPECT_EQ(dst2, 0u);
  BYTE alpha = 0;
  InitPixelBlitContext(&c, &alpha, reinterpret_cast<BYTE*>(&src), &mask, reinterpret_cast<BYTE*>(&dst2), true, 0, 4,
                       4, 1, 1);
  EXPECT_EQ(c.mode, 4);
}

TEST_F(Blend, CursorsSeekAndMove) {
  BYTE dst[64] = {}, src[64] = {}, alpha[16] = {}, mask[16] = {};
  PixelBlitContext c;
  InitPixelBlitContext(&c, alpha, src, mask, dst, false, 0, 20, 16, 4, 3);
  SeekBlitDest24(&c, 2, 1);
  // Seeking is absolute: row 2 at pitch 16 plus three 2-byte pixels is 38. The mask cursor moves
  // with the source, at its own pitch of 3 and one byte per pixel.
  SeekBlitSource16(&c, 3, 2);
  EXPECT_EQ(c.destCursor, dst + 20 + 6);
  EXPECT_EQ(c.alphaCursor, alpha + 4 + 2);
  EXPECT_EQ(c.sourceCursor, src + 32 + 6);
  EXPECT_EQ(c.maskCursor, mask + 6 + 3);
  MoveBlitDest24(&c, 1, 1);
  // Moving is relative, and the pixel size comes from the function called, not from the context:
  // one 24-bit step back takes the offset from 38 to 35.
  MoveBlitSource24(&c, -1, 0);
  EXPECT_EQ(c.destCursor, dst + 40 + 9);
  EXPECT_EQ(c.alphaCursor, alpha + 8 + 3);
  EXPECT_EQ(c.sourceCursor, src + 32 + 3);
  EXPECT_EQ(c.maskCursor, mask + 6 + 2);
}

TEST_F(Blend, DispatcherRefusesAndClamps) {
  uint32_t d = 0x123456, s = 0xFFFFFF;
  const RECT one{0, 0, 1, 1};
  EXPECT_FALSE(DispatchBlendBlit(&d, &s, D3DFMT_A8, D3DFMT_X8R8G8B8, nullptr, nullptr, false, 0, 4, 4, 0, 0, 255, 1,
                                 1, 1, 1, 0, 0, one, one));
  EXPECT_FALSE(DispatchBlendBlit(&d, &s, D3DFMT_X8R8G8B8, static_cast<D3DFORMAT>(99), nullptr, nullptr, false, 0, 4, 4,
                                 0, 0, 255, 1, 1, 1, 1, 0, 0, one, one));
  EXPECT_FALSE(DispatchBlendBlit(nullptr, &s, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, nullptr, nullptr, false, 0, 4, 4, 0, 0,
                                 255, 1, 1, 1, 1, 0, 0, one, one));
  EXPECT_EQ(d, 0x123456u);
  EXPECT_TRUE(DispatchBlendBlit(&d, &s, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, nullptr, nullptr, false, 0, 4, 4, 0, 0, 0, 1, 1,
                                1, 1, 5, 0, one, one));  // off the clip: success, nothing drawn
  EXPECT_EQ(d, 0x123456u);
  EXPECT_TRUE(DispatchBlendBlit(&d, &s, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, nullptr, nullptr, false, 0, 4, 4, 0, 0, -5, 1,
                                1, 1, 1, 0, 0, one, one));
  EXPECT_EQ(d, 0x123456u);
  EXPECT_TRUE(DispatchBlendBlit(&d, &s, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, nullptr, nullptr, false, 0, 4, 4, 0, 0, 300, 1,
                                1, 1, 1, 0, 0, one, one));
  EXPECT_EQ(d, 0xFFFFFFu);
}

// ---- row kernels ---------------------------------------------------------------

struct KernelSet {
  const char* name;
  D3DFORMAT format;
  int bytes;
  // Entry 0 is the Mmx variant, which serves as the reference, and entry 1 the Sse variant under
  // test. Both get the same inputs.
  void (*plain[2])(VESK_BLEND_ROWS_PARAMS);
  void (*masked[2])(VESK_BLEND_ROWS_MASK_PARAMS);
};
const KernelSet kKernels[] = {
    {"R8G8B8", D3DFMT_R8G8B8, 3, {BlendRowsMmx_R8G8B8, BlendRowsSse_R8G8B8},
     {BlendRowsMaskMmx_R8G8B8, BlendRowsMaskSse_R8G8B8}},
    {"X8R8G8B8", D3DFMT_X8R8G8B8, 4, {BlendRowsMmx_X8R8G8B8, BlendRowsSse_X8R8G8B8},
     {BlendRowsMaskMmx_X8R8G8B8, BlendRowsMaskSse_X8R8G8B8}},
    {"R5G6B5", D3DFMT_R5G6B5, 2, {BlendRowsMmx_R5G6B5, BlendRowsSse_R5G6B5},
     {BlendRowsMaskMmx_R5G6B5, BlendRowsMaskSse_R5G6B5}},
    {"X1R5G5B5", D3DFMT_X1R5G5B5, 2, {BlendRowsMmx_X1R5G5B5, BlendRowsSse_X1R5G5B5},
     {BlendRowsMaskMmx_X1R5G5B5, BlendRowsMaskSse_X1R5G5B5}},
};

TEST_F(Blend, VectorKernelsMatchTheirPlainTwins) {
  for (const auto& k : kKernels)
    for (int n = 1; n <= 40; ++n)
      for (int o = 0; o < 256; ++o)
        for (int masked = 0; masked < 2; ++masked) {
          Buffer src(k.format, n, 2, k.bytes, rng), dst(k.format, n, 2, k.bytes, rng);
          Buffer mask(D3DFMT_UNKNOWN, n, 2, 1, rng, 1);
          // Zero mask runs (whole groups and halves) and full masks must occur.
          for (int i = 0; i < n; ++i) {
            // Four neighbouring pixels share r, so zeros fill runs in the first row and 255 in the
            // second. Adding the opacity shifts the pattern along the row from one round to the
            // next.
            const int r = (i / 4 + o) % 5;
            if (r == 0) mask.at(i, 0, 1)[0] = 0;
            if (r == 1) mask.at(i, 1, 1)[0] = 255;
          }
          Buffer twin = dst;
          const RECT rect{0, 0, n, 2};
          if (masked) {
            k.masked[0](twin.base(), src.base(), mask.base(), twin.pitch, src.pitch, mask.pitch, 0, 0, rect, BYTE(o));
            k.masked[1](dst.base(), src.base(), mask.base(), dst.pitch, src.pitch, mask.pitch, 0, 0, rect, BYTE(o));
          } else {
            k.plain[0](twin.base(), src.base(), twin.pitch, src.pitch, 0, 0, rect, BYTE(o));
            k.plain[1](dst.base(), src.base(), dst.pitch, src.pitch, 0, 0, rect, BYTE(o));
          }
          ASSERT_EQ(dst.bytes, twin.bytes) << k.name << " n " << n << " o " << o << " masked " << masked;
        }
}

// Runs one same-format blit of a single row through the dispatcher.
template <typename T, std::size_t N>
std::vector<T> BlitRow(D3DFORMAT f, std::vector<T> dst, const std::vector<T>& src, int opacity,
                       const std::vector<BYTE>* mask = nullptr, int pixels = int(N)) {
  // The template argument N only supplies the default pixel count; it is not the length of the
  // vector. Nine bytes of R8G8B8 are N = 3.
  const int bytes = pixel_ref::Bytes(f);
  const int n = pixels;
  const RECT r{0, 0, n, 1};
  DispatchBlendBlit(dst.data(), src.data(), f, f, nullptr, mask ? mask->data() : nullptr, false, 0, n * bytes,
                    n * bytes, 0, n, opacity, n, 1, n, 1, 0, 0, r, r);
  return dst;
}

TEST_F(Blend, KernelAnchorsOnEveryVariant) {
  // The expected values are the same for each flag combination, so which row kernel runs must not
  // show in the picture.
  for (DWORD flags : {1u, 2u, 3u}) {
    ScopedCpuFlags cpu(flags);
    // R8G8B8 at 255 over a 9-byte row: 8 bytes copied, the ninth one short.
    std::vector<BYTE> d9(9, 0), s9(9, 255);
    EXPECT_EQ((BlitRow<BYTE, 3>(D3DFMT_R8G8B8, d9, s9, 255)),
              (std::vector<BYTE>{255, 255, 255, 255, 255, 255, 255, 255, 254}))
        << flags;
    // R5G6B5 at 255 copies exactly, also the 1-3 pixels after the groups.
    std::vector<WORD> d7(7, 0x0000), s7 = {0xFFFF, 0x1234, 0xF81F, 0x07E0, 0x8001, 0x7BEF, 0xFFFF};
    EXPECT_EQ((BlitRow<WORD, 7>(D3DFMT_R5G6B5, d7, s7, 255)), s7);
    // At 128: red 31 over 0 and 0 over 31 both give 15.
    std::vector<WORD> d4 = {0x0000, 0xF800, 0, 0}, s4 = {0xF800, 0x0000, 0, 0};
    EXPECT_EQ((BlitRow<WORD, 4>(D3DFMT_R5G6B5, d4, s4, 128)), (std::vector<WORD>{0x7800, 0x7800, 0, 0}));
    // X1R5G5B5 groups clear bit 15; the pixel after them follows the per-pixel rule.
    std::vector<WORD> dx(5, 0x8000), sx(5, 0x8000);
    EXPECT_EQ((BlitRow<WORD, 5>(D3DFMT_X1R5G5B5, dx, sx, 255)),
              (std::vector<WORD>{0, 0, 0, 0, 0x8000}));
    // X8R8G8B8 blends byte 3 in pairs; the odd last pixel keeps it.
    std::vector<DWORD> d3(3, 0xFF000000), s3(3, 0x00FFFFFF);
    EXPECT_EQ((BlitRow<DWORD, 3>(D3DFMT_X8R8G8B8, d3, s3, 255)),
              (std::vector<DWORD>{0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF}));
    EXPECT_EQ((BlitRow<DWORD, 3>(D3DFMT_X8R8G8B8, d3, s3, 128)),
              (std::vector<DWORD>{0x7E808080, 0x7E808080, 0xFF808080}));

    // Masked: at 255 with mask 128, R5G6B5 weighs 129/256 and R8G8B8 128/256;
    // at 128 with mask 128 the weight is 1.
    std::vector<BYTE> half(8, 128), zero(8, 0);
    std::vector<WORD> d8(8, 0), s8(8, 0xFFFF);
    // The truncated products are 31 * 129 / 256 = 15 for red and blue and 63 * 129 / 256 = 31 for
    // green.
    EXPECT_EQ((BlitRow<WORD, 8>(D3DFMT_R5G6B5, d8, s8, 255, &half))[0], (15 << 11) | (31 << 5) | 15);
    std::vector<BYTE> d24(24, 0), s24(24, 255);
    EXPECT_EQ((BlitRow<BYTE, 8>(D3DFMT_R8G8B8, d24, s24, 255, &half, 8))[0], 127);
    // The weight is 128 + 128 - 255 = 1, and 255 / 256 truncates to 0. The rows combine mask and
    // opacity by subtraction, whereas per-pixel mode 2 multiplies them.
    EXPECT_EQ((BlitRow<BYTE, 8>(D3DFMT_R8G8B8, d24, s24, 128, &half, 8))[0], 0);
    std::vector<WORD> dz(8, 0x8421);
    EXPECT_EQ((BlitRow<WORD, 8>(D3DFMT_X1R5G5B5, dz, s8, 255, &zero)), dz);
  }
  // Without either flag the same blit gives the per-pixel results.
  ScopedCpuFlags none(0);
  std::vector<WORD> d4 = {0x0000, 0xF800, 0, 0}, s4 = {0xF800, 0x0000, 0, 0};
  WORD p0 = 0, p1 = 0xF800;
  BlendPixel_R5G6B5_R5G6B5(&s4[0], &p0, 128);
  BlendPixel_R5G6B5_R5G6B5(&s4[1], &p1, 128);
  const auto out = BlitRow<WORD, 4>(D3DFMT_R5G6B5, d4, s4, 128);
  EXPECT_EQ(out[0], p0);
  EXPECT_EQ(out[1], p1);
}

TEST_F(Blend, ArgbOverX8RowsMatchThePerPixelKernel) {
  for (int o = 0; o < 256; ++o) {
    // An odd length leaves single pixels after the vector groups, so the tail code runs as well.
    const int n = 37;
    std::vector<DWORD> src(n), dst(n);
    for (int i = 0; i < n; ++i) {
      dst[i] = DWORD(rng());
      const DWORD alpha = i % 4 == 0 ? 0 : i % 4 == 1 ? 255 : DWORD(rng()) & 255;
      src[i] = (DWORD(rng()) & 0xFFFFFF) | alpha << 24;
      if (i % 7 == 3) src[i] = (dst[i] & 0xFFFFFF) | 0xFF000000;  // equal opaque colour
    }
    std::vector<DWORD> expected = dst, sse2 = dst, avx2 = dst;
    for (int i = 0; i < n; ++i) BlendPixel_X8R8G8B8_A8R8G8B8(&src[i], &expected[i], BYTE(o));
    const BYTE* s = reinterpret_cast<const BYTE*>(src.data());
    BlendRowArgbOverX8Sse2(reinterpret_cast<BYTE*>(sse2.data()), s, n, BYTE(o));
    ASSERT_EQ(sse2, expected) << "opacity " << o;
    // The AVX2 row is compared only when it returns true; otherwise the SSE2 check stands alone.
    if (BlendRowArgbOverX8Avx2(reinterpret_cast<BYTE*>(avx2.data()), s, n, BYTE(o))) {
      ASSERT_EQ(avx2, expected) << "opacity " << o;
    }
  }
}

// A8R8G8B8 over A8R8G8B8 at full opacity goes a pair of pixels at a time:
// opaque pairs, transparent pairs, mixed pairs and an odd last pixel, over
// destinations with and without alpha.
TEST_F(Blend, ArgbOverArgbRowsMatchThePerPixelKernel) {
  const int n = 37, rows = 3;
  std::vector<DWORD> src(n * rows), dst(n * rows);
  for (int i = 0; i < n * rows; ++i) {
    // The kind follows the index through the whole array. Since n is odd, the second row starts in
    // the middle of a pair, so its pairs mix neighbouring kinds.
    const int kind = (i / 2) % 5;  // pairs: opaque, clear, part, opaque and clear, part
    const DWORD alpha = kind == 0 ? 255 : kind == 1 ? 0 : kind == 3 ? (i % 2 ? 255 : 0) : DWORD(rng()) & 255;
    src[i] = (DWORD(rng()) & 0xFFFFFF) | alpha << 24;
    dst[i] = i % 3 == 0 ? DWORD(rng()) & 0xFFFFFF : DWORD(rng());
    if (i % 11 == 4) src[i] = dst[i];  // an equal pixel
  }
  std::vector<DWORD> expected = dst;
  for (int i = 0; i < n * rows; ++i) BlendPixel_A8R8G8B8_A8R8G8B8(&src[i], &expected[i], 255);
  const RECT all{0, 0, n, rows};
  // No flags are forced here, so the dispatcher takes the path of the running processor, and that
  // must still agree with the per-pixel kernel.
  ASSERT_TRUE(DispatchBlendBlit(dst.data(), src.data(), D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, nullptr, nullptr, false, 0,
                                n * 4, n * 4, 0, 0, 255, n, rows, n, rows, 0, 0, all, all));
  EXPECT_EQ(dst, expected);
}

// ---- surface entries -----------------------------------------------------------

class NotedSurface : public CDIB {
 public:
  int blts = 0;
  RECT affected{-1, -1, -1, -1};
  int opacity = -1;
  // Overridden to record what the blend reports to its destination. The -1 start values tell a
  // missing notification from a real one.
  void OnBlt(ISurface*, int, int, const RECT&, const RECT&, int o, int, const RECT& a) override {
    ++blts;
    affected = a;
    opacity = o;
  }
};

TEST_F(Blend, SurfaceEntriesBlendCopyAndNotify) {
  ScopedCpuFlags plainPath(0);
  NotedSurface dst;
  CDIB src;
  ASSERT_TRUE(dst.Create(8, 8, false, false, D3DFMT_X8R8G8B8, 0));
  ASSERT_TRUE(src.Create(4, 4, false, false, D3DFMT_R8G8B8, 0));
  ASSERT_TRUE(dst.Fill(0));
  ASSERT_TRUE(src.Fill(0xFFFFFF));
  // Only the top left 2 by 2 pixels of the source fit at (6, 6), and the reported rectangle is the
  // clipped one.
  EXPECT_TRUE(BlendSurface(&src, &dst, 128, 6, 6));
  EXPECT_EQ(dst.blts, 1);
  EXPECT_EQ((std::vector<LONG>{dst.affected.left, dst.affected.top, dst.affected.right, dst.affected.bottom}),
            (std::vector<LONG>{6, 6, 8, 8}));
  EXPECT_EQ(dst.GetPixel(7, 7), 0xFF808080u);
  EXPECT_EQ(dst.GetPixel(5, 5), 0xFF000000u);
  EXPECT_TRUE(CopySurfaceRect(&src, &dst, 0, 0, RECT{0, 0, 2, 2}));
  EXPECT_EQ(dst.opacity, 255);
  EXPECT_EQ(dst.GetPixel(1, 1), 0xFFFFFFFFu);
  EXPECT_FALSE(BlendSurface(nullptr, &dst, 255, 0, 0));
  EXPECT_FALSE(BlendSurfaceRect(&src, &dst, 255, 0, 0, RECT{0, 0, 0, 4}));
  CDIB empty;
  EXPECT_FALSE(BlendSurface(&empty, &dst, 255, 0, 0));
  // The blend and the copy each notified once; the three refused calls must not notify.
  EXPECT_EQ(dst.blts, 2);
}

TEST_F(Blend, SurfaceColorKeySkipsKeyPixelsOfEveryFormat) {
  ScopedCpuFlags plainPath(0);
  // Sources without alpha read opaque; the default key must still match them.
  for (D3DFORMAT f : {D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_R3G3B2,
                      D3DFMT_X4R4G4B4, D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8R3G3B2}) {
    CDIB dst, src;
    ASSERT_TRUE(dst.Create(2, 1, false, false, D3DFMT_X8R8G8B8, 0));
    ASSERT_TRUE(src.Create(2, 1, false, true, f, 0));
    ASSERT_TRUE(dst.Fill(0xFF102030));
    ASSERT_TRUE(src.SetPixel(0, 0, 0xFF00FF00));  // the key colour
    ASSERT_TRUE(src.SetPixel(1, 0, 0xFFFFFFFF));
    // The test sets no key itself and relies on the surface's default one, which must match the
    // green pixel after it was stored in the source format.
    ASSERT_TRUE(BlendSurface(&src, &dst, 255, 0, 0));
    EXPECT_EQ(dst.GetPixel(0, 0), 0xFF102030u) << f;
    // Only a change is required, because narrow formats may not read white back as full 255.
    EXPECT_NE(dst.GetPixel(1, 0), 0xFF102030u) << f;
  }
}

}  // namespace
}  // namespace VeskGameSDK4th::Base::Graphics
