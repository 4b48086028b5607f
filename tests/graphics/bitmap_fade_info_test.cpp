/*
 * Builds fade maps from rule pictures held in memory and checks their bytes: the blue of a rule
 * pixel becomes one byte of the map, and the picture is repeated or cut to fill the size asked
 * for. The pixels are written through CDIB with known values, so an expected byte can be worked
 * out from its coordinates. An info object is created again within a test, which also covers a
 * later Create replacing, or on failure dropping, the earlier map.
 */
#include "graphics/bitmap_fade_info.h"

#include <gtest/gtest.h>

#include "graphics/dib.h"

using VeskGameSDK4th::Base::Graphics::CBitmapFadeInfo;
using VeskGameSDK4th::Base::Graphics::CDIB;

namespace {

TEST(BitmapFadeInfo, MapIsTheBlueChannelTiledOrCut) {
  CDIB rule;
  ASSERT_TRUE(rule.Create(4, 4, false, false, D3DFMT_R8G8B8, 0));
  // Blue is the pixel's index times ten, 0 to 150. Red 0xAA (170) and green 0x55 (85) are not
  // among those values, so a map read from the wrong channel fails.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) rule.SetPixel(x, y, 0xFFAA5500u | (y * 4 + x) * 10);

  CBitmapFadeInfo info;
  ASSERT_TRUE(info.Create(&rule, 0, 0));  // the rule picture's own size
  EXPECT_EQ(info.GetWidth(), 4);
  EXPECT_EQ(info.GetHeight(), 4);
  EXPECT_EQ(info.GetPitch(), 4);
  EXPECT_EQ(info.GetMap()[2 * 4 + 3], 110);

  ASSERT_TRUE(info.Create(&rule, 8, 2));  // repeated across, cut below
  EXPECT_EQ(info.GetPitch(), 8);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(info.GetMap()[y * 8 + x], (y * 4 + x % 4) * 10) << x << "," << y;

  ASSERT_TRUE(info.Create(&rule, 6, 9));
  // Width 6 has a pitch of 8, so rows must be stepped by GetPitch() and not by GetWidth().
  EXPECT_EQ(info.GetPitch(), 8);
  EXPECT_EQ(info.GetMap()[8 * 8 + 5], (0 * 4 + 1) * 10);  // row 8 is rule row 0, column 5 is column 1
}

TEST(BitmapFadeInfo, BlueOfSixteenBitFormats) {
  struct Case {
    D3DFORMAT format;
    WORD pixel;
    BYTE blue;
  } cases[] = {{D3DFMT_R5G6B5, 0x001F, 248},   {D3DFMT_X1R5G5B5, 0x001F, 248}, {D3DFMT_A4R4G4B4, 0x000F, 240},
               {D3DFMT_R5G6B5, 0xFFE0, 0},     {D3DFMT_A4R4G4B4, 0xFFF3, 48},  {D3DFMT_A1R5G5B5, 0x8010, 128}};
  // The short blue field is shifted up and the low bits stay zero: five bits of 31 give 31 * 8 =
  // 248, four bits of 3 give 3 * 16 = 48.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    CDIB rule;
    ASSERT_TRUE(rule.Create(2, 1, false, false, c.format, 0));
    auto* p = static_cast<WORD*>(rule.GetBits());
    p[0] = p[1] = c.pixel;
    CBitmapFadeInfo info;
    ASSERT_TRUE(info.Create(&rule, 3, 1));
    EXPECT_EQ(info.GetMap()[0], c.blue);
    // Column 2 of a two-pixel rule wraps round to column 0.
    EXPECT_EQ(info.GetMap()[2], c.blue);
  }
}

TEST(BitmapFadeInfo, RefusalsLeaveNoMapAndKeepTheVagueness) {
  CDIB rule;
  ASSERT_TRUE(rule.Create(2, 2, false, false, D3DFMT_X8R8G8B8, 0));
  CBitmapFadeInfo info;
  EXPECT_EQ(info.GetVagueness(), 255);
  info.SetVagueness(40);
  ASSERT_TRUE(info.Create(&rule, 0, 0));
  // The info holds a good map at this point, so the refusal has to drop it and zero the sizes.
  EXPECT_FALSE(info.Create(nullptr, 0, 0));
  EXPECT_EQ(info.GetMap(), nullptr);
  EXPECT_EQ(info.GetWidth(), 0);
  EXPECT_EQ(info.GetPitch(), 0);
  CDIB empty;
  EXPECT_FALSE(info.Create(&empty, 4, 4));
  EXPECT_FALSE(info.Create(&rule, 1 << 20, 1 << 20));  // far beyond any screen: refused, not a crash
  EXPECT_EQ(info.GetMap(), nullptr);
  EXPECT_EQ(info.GetVagueness(), 40);
}

}  // namespace
