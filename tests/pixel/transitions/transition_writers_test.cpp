// The Bit3 block writers and the ZyamiZyami2 pixel writers: where they write,
// which plane bytes they use, and that they hand the cursors back.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include "pixel/blend_blit.h"
#include "pixel/blend_table.h"
#include "pixel/transitions/transition_blit.h"
#include "pixel/pixel_reference.h"

namespace VeskGameSDK4th::Base::Graphics {
namespace {

using pixel_ref::Buffer;

class TransitionWriters : public ::testing::Test {
 protected:
  std::mt19937 rng{31};
};

struct Cursors {
  BYTE* dest;
  const BYTE* source;
  BYTE* alpha;
  const BYTE* mask;
  bool operator==(const Cursors&) const = default;
};
Cursors Of(const PixelBlitContext& c) { return {c.destCursor, c.sourceCursor, c.alphaCursor, c.maskCursor}; }

// An R8G8B8 destination and an A8R8G8B8 source, both 16 x 12, with planes;
// the cursors stand on row 2, column 1 of each.
struct Fixture {
  Buffer dst, src, plane, mask;
  PixelBlitContext c{};
  explicit Fixture(std::mt19937& rng)
      : dst(D3DFMT_R8G8B8, 16, 12, 3, rng), src(D3DFMT_A8R8G8B8, 16, 12, 4, rng),
        plane(D3DFMT_UNKNOWN, 16, 12, 1, rng, 3), mask(D3DFMT_UNKNOWN, 16, 12, 1, rng, 3) {
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) {
        dst.set(x, y, 0x000000);
        src.set(x, y, 0xFF000000u | uint32_t(0x10101 * (x + 16 * y + 1)));  // opaque, distinct, never black
        plane.at(x, y, 1)[0] = 0;
        mask.at(x, y, 1)[0] = 255;
      }
    InitPixelBlitContext(&c, plane.base(), src.base(), mask.base(), dst.base(), false, 0, dst.pitch, src.pitch,
                         plane.pitch, mask.pitch);
    SeekBlitDest24(&c, 1, 2);
    SeekBlitSource32(&c, 1, 2);
  }
  // Destination pixels and plane bytes that changed, as (x, y).
  std::vector<std::pair<int, int>> ChangedPixels() {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x)
        if (dst.get(x, y) != 0) out.push_back({x, y});
    return out;
  }
  std::vector<std::pair<int, int>> ChangedPlane() {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x)
        if (plane.at(x, y, 1)[0] != 0) out.push_back({x, y});
    return out;
  }
};

TEST_F(TransitionWriters, BlockWriterPlacesBlocksAndRestoresCursors) {
  struct Case {
    int mode, destColumn, sourceColumn, width, height;
  };
  const Case cases[] = {{0, 8, 8, 3, 2}, {1, 0, 0, 4, 4}, {2, 4, 4, 1, 3}, {3, 2, 2, 2, 1}, {4, 8, 3, 3, 2},
                        {5, 0, 0, 4, 4}, {-1, 0, 0, 4, 4}, {0, 0, 0, 0, 4}, {0, 0, 0, -2, 4}, {3, 0, 0, 4, 0},
                        {4, 1, 1, 4, -1}};
  for (const Case& k : cases) {
    Fixture f(rng);
    const Buffer srcBefore = f.src, maskBefore = f.mask;
    f.c.mode = k.mode;
    const Cursors before = Of(f.c);
    Bit3BlitBlock_R8G8B8_A8R8G8B8(&f.c, k.destColumn, k.sourceColumn, 255, k.width, k.height);
    EXPECT_EQ(Of(f.c), before) << "mode " << k.mode;
    std::vector<std::pair<int, int>> pixels, planeBytes;
    if (k.mode >= 0 && k.mode <= 4)
      for (int r = 0; r < k.height; ++r)
        for (int i = 0; i < k.width; ++i) {
          pixels.push_back({1 + k.destColumn + i, 2 + r});
          if (k.mode >= 3) planeBytes.push_back({1 + k.destColumn + i, 2 + r});
        }
    std::sort(pixels.begin(), pixels.end(), [](auto a, auto b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
    std::sort(planeBytes.begin(), planeBytes.end(), [](auto a, auto b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
    EXPECT_EQ(f.ChangedPixels(), pixels) << "mode " << k.mode;
    EXPECT_EQ(f.ChangedPlane(), planeBytes) << "mode " << k.mode;
    EXPECT_EQ(f.src.bytes, srcBefore.bytes);
    EXPECT_EQ(f.mask.bytes, maskBefore.bytes);
    // Each written pixel shows the source pixel of its own column offset.
    if (k.mode == 0 && k.width > 0 && k.height > 0) {
      EXPECT_EQ(f.dst.get(1 + k.destColumn, 2), f.src.get(1 + k.sourceColumn, 2) & 0xFFFFFF);
    }
  }
}

TEST_F(TransitionWriters, BlockPlaneFollowsDestinationAndMaskFollowsSource) {
  Fixture f(rng);
  // Mode 4 at opacity 255 draws at the mask byte: zero at the source column
  // the block reads skips the pixel; the plane byte is the destination's.
  f.mask.at(1 + 3, 2, 1)[0] = 0;
  Bit3BlitBlock_R8G8B8_A8R8G8B8(&f.c, 8, 3, 255, 2, 1);
  const std::vector<std::pair<int, int>> expected = {{10, 2}};
  EXPECT_EQ(f.ChangedPixels(), expected);
  EXPECT_EQ(f.ChangedPlane(), expected);

  // Mode 2: the opacity times the mask byte, from the product table.
  for (auto [opacity, maskByte, drawn] : {std::tuple{255, 0, false}, {255, 255, true}, {128, 255, true}}) {
    Fixture g(rng);
    g.c.mode = 2;
    g.mask.at(1, 2, 1)[0] = BYTE(maskByte);
    Bit3BlitBlock_R8G8B8_A8R8G8B8(&g.c, 0, 0, BYTE(opacity), 1, 1);
    EXPECT_EQ(g.dst.get(1, 2) != 0, drawn) << opacity << " " << maskByte;
  }
}

TEST_F(TransitionWriters, PixelWriterAddressesOffsetsAndRestoresCursors) {
  struct Case {
    int mode, destColumn, destRow, sourceColumn, sourceRow;
  };
  const Case cases[] = {{0, 0, 0, 0, 0}, {3, 2, 5, 1, 7}, {4, 2, 5, 1, 7}, {4, 3, 1, 0, 4}, {1, -1, -2, 2, -1},
                        {2, 0, 3, 5, 3}, {5, 2, 5, 1, 7}, {-1, 2, 5, 1, 7}};
  for (const Case& k : cases) {
    Fixture f(rng);
    f.c.mode = k.mode;
    const Cursors before = Of(f.c);
    ZyamiZyami2BlitPixelAt_R8G8B8_A8R8G8B8(&f.c, 255, k.destColumn, k.destRow, k.sourceColumn, k.sourceRow);
    EXPECT_EQ(Of(f.c), before) << "mode " << k.mode;
    const std::pair<int, int> at{1 + k.destColumn, 2 + k.destRow};
    const bool writes = k.mode >= 0 && k.mode <= 4;
    using Pixels = std::vector<std::pair<int, int>>;
    const Pixels none, one{at};
    EXPECT_EQ(f.ChangedPixels(), writes ? one : none) << "mode " << k.mode;
    EXPECT_EQ(f.ChangedPlane(), writes && k.mode >= 3 ? one : none) << "mode " << k.mode;
    if (writes) {
      EXPECT_EQ(f.dst.get(at.first, at.second), f.src.get(1 + k.sourceColumn, 2 + k.sourceRow) & 0xFFFFFF)
          << "mode " << k.mode;
    }
  }
  // The mask byte follows the source offsets: a zero there skips the pixel.
  Fixture f(rng);
  f.mask.at(1 + 1, 2 + 7, 1)[0] = 0;
  ZyamiZyami2BlitPixelAt_R8G8B8_A8R8G8B8(&f.c, 255, 2, 5, 1, 7);
  EXPECT_TRUE(f.ChangedPixels().empty());
}

TEST_F(TransitionWriters, PixelWriterReadsThreeOrFourByteSources) {
  // An X4R4G4B4 destination at source column 1: 4 bytes on for X8R8G8B8,
  // 3 for R8G8B8; both show the same colour.
  const BYTE x8[8] = {0, 0, 0, 0, 0x30, 0x60, 0x90, 0x00};
  const BYTE r8[6] = {0, 0, 0, 0x30, 0x60, 0x90};
  WORD a = 0, b = 0;
  PixelBlitContext c{};
  InitPixelBlitContext(&c, nullptr, x8, nullptr, reinterpret_cast<BYTE*>(&a), false, 0, 2, 8, 0, 0);
  ZyamiZyami2BlitPixelAt_X4R4G4B4_X8R8G8B8(&c, 255, 0, 0, 1, 0);
  InitPixelBlitContext(&c, nullptr, r8, nullptr, reinterpret_cast<BYTE*>(&b), false, 0, 2, 6, 0, 0);
  ZyamiZyami2BlitPixelAt_X4R4G4B4_R8G8B8(&c, 255, 0, 0, 1, 0);
  EXPECT_EQ(a, 0xF963);
  EXPECT_EQ(b, a);
  EXPECT_EQ(c.alphaCursor, nullptr);
  EXPECT_EQ(c.maskCursor, nullptr);
}

}  // namespace
}  // namespace VeskGameSDK4th::Base::Graphics
