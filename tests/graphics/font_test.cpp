/*
 * Checks how CFont measures and draws text, together with SplitTextLines. The three share one
 * rule: a line feed ends a line unless it is the second byte of a double-byte character. Drawing
 * goes through the device context of a CDIBSection, whose pixels are read back once the context is
 * released. The remaining tests cover copying, choosing a face by number and the font smoothing
 * setting.
 */
#include "graphics/font.h"

#include <gtest/gtest.h>

#include "graphics/dib_section.h"
#include "graphics/font_initializer.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/font.h"

using VeskGameSDK4th::Base::Graphics::CDIBSection;
using VeskGameSDK4th::Base::Graphics::CFont;
using VeskGameSDK4th::Base::Graphics::CFontInitializer;
using VeskGameSDK4th::Base::Graphics::SplitTextLines;

namespace {

// Written as byte escapes so the comparison with m_FaceName does not depend on this file's
// encoding.
const char kGothic[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";
const char kPGothic[] = "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";

TEST(Font, ExtentCountsEveryLineWithItsSpacing) {
  CFont font;  // "ＭＳ ゴシック", cell height 12: half-width 6, full-width 12 pixels
  struct Case {
    const char* text;
    int spacing;
    LONG width, height;
  } cases[] = {
      {"", 2, 0, 0},
      {"ab", 0, 12, 12},
      {"ab\ncd", 2, 12, 2 * (12 + 2)},
      {"a\nbcd", 0, 18, 24},
      {"ab\n", 0, 12, 24},          // a trailing line feed adds an empty line
      {"\n\n", 1, 0, 3 * 13},       // only empty lines: no width
      {"a\r\nbb\r", 0, 12, 24},     // carriage returns do not count
      {"\x82\xA0\n\x82\xA0\x82\xA0", 0, 24, 24},
      {"\x82\x0A" "a", 0, 18, 12},  // a lead byte takes the line feed as its second byte
  };
  // Width is that of the widest line. Height adds the spacing after every line, the last included:
  // "ab\ncd" with spacing 2 is 2 x 14 = 28, not 26. Empty text measures 0 even with spacing, while
  // "\n\n" makes three empty lines, 3 x 13 = 39.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    font.m_LineSpacing = c.spacing;
    const SIZE s = font.GetTextExtent(c.text);
    EXPECT_EQ(s.cx, c.width);
    EXPECT_EQ(s.cy, c.height);
  }
}

TEST(Font, LinesSplitAtLineFeedsOutsideDoubleByteCharacters) {
  EXPECT_EQ(SplitTextLines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(SplitTextLines("a\n"), (std::vector<std::string>{"a", ""}));
  // The first 0x0A belongs to the character begun by 0x82; only the second one splits, leaving an
  // empty last line.
  EXPECT_EQ(SplitTextLines("\x82\x0A\n"), (std::vector<std::string>{"\x82\x0A", ""}));
  // A lead byte with nothing after it is kept as it stands.
  EXPECT_EQ(SplitTextLines("x\x82"), (std::vector<std::string>{"x\x82"}));
}

TEST(Font, TextOutDrawsEachLineOneCellAndSpacingBelowTheLast) {
  CFont font;
  // Lines start 12 + 3 = 15 rows apart, so the three lines begin at rows 0, 15 and 30.
  font.m_LineSpacing = 3;
  font.m_TextColor = 0xFFFFFFFFu;
  font.m_bTransparent = true;
  CDIBSection canvas;
  ASSERT_TRUE(canvas.Create(40, 60, false, false, D3DFMT_X8R8G8B8, 0));
  canvas.Fill(0xFF000000u);
  HDC dc = canvas.GetDC();
  ASSERT_NE(dc, nullptr);
  EXPECT_TRUE(font.TextOut(dc, "W\n\nW"));
  EXPECT_TRUE(font.TextOut(dc, ""));
  canvas.ReleaseDC();
  canvas.Lock();
  // Counts pixels whose first byte is not 0 in rows top up to, but not including, bottom. White
  // text on black makes that one byte enough.
  auto ink_in_rows = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < 40; ++x) n += static_cast<const BYTE*>(canvas.GetBits())[y * canvas.GetPitch() + x * 4] != 0;
    return n;
  };
  EXPECT_GT(ink_in_rows(0, 12), 0);
  EXPECT_EQ(ink_in_rows(12, 30), 0);  // the empty second line advances but draws nothing
  EXPECT_GT(ink_in_rows(30, 42), 0);  // third line at 2 x (12 + 3)
  EXPECT_EQ(ink_in_rows(42, 60), 0);
  canvas.Unlock();
}

TEST(Font, OpaqueTextOutFillsTheBackgroundAndPutsTheContextBack) {
  CFont font;
  font.m_BackColor = 0xFF102030u;
  CDIBSection canvas;
  ASSERT_TRUE(canvas.Create(20, 14, false, false, D3DFMT_X8R8G8B8, 0));
  canvas.Fill(0xFF000000u);
  HDC dc = canvas.GetDC();
  // These differ from what an opaque TextOut has to set, so the checks below notice if the context
  // is not put back.
  SetTextColor(dc, RGB(1, 2, 3));
  SetBkMode(dc, TRANSPARENT);
  font.TextOut(dc, " ");
  EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  canvas.ReleaseDC();
  // The space's cell is 6 x 12: its corners (0,0) and (5,11) take the background color, while
  // (6,0) and (0,12), one step outside, stay black. The mask leaves out the top byte.
  EXPECT_EQ(canvas.GetPixel(0, 0) & 0xFFFFFF, 0x102030u);
  EXPECT_EQ(canvas.GetPixel(5, 11) & 0xFFFFFF, 0x102030u);
  EXPECT_EQ(canvas.GetPixel(6, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(canvas.GetPixel(0, 12) & 0xFFFFFF, 0u);
}

TEST(Font, AssignmentCopiesTheWholeDescriptionAndFaceKinds) {
  CFont a;
  a.m_Width = 7;
  a.m_Height = 20;
  a.m_Weight = 700;
  a.m_Escapement = 5;
  a.m_bItalic = a.m_bUnderline = a.m_bStrikeOut = true;
  a.m_Quality = 3;
  a.m_LineSpacing = 4;
  a.m_TextColor = 0x80112233u;
  a.m_BackColor = 0x01020304u;
  a.m_bTransparent = true;
  a.SetFaceKind(3);
  CFont b;
  EXPECT_FALSE(a == b);
  b = a;
  EXPECT_TRUE(a == b);
  CFont c(a);
  EXPECT_TRUE(c == a);
  // One differing field is enough for inequality, and line spacing counts although it is not part
  // of the face.
  c.m_LineSpacing = 5;
  EXPECT_TRUE(c != a);

  CFont d;
  EXPECT_EQ(d.m_FaceName, kGothic);
  d.SetFaceKind(1);
  EXPECT_EQ(d.m_FaceName, kPGothic);
  // 5 and -1 are out of range and are ignored, so the face chosen before remains.
  d.SetFaceKind(5);
  d.SetFaceKind(-1);
  EXPECT_EQ(d.m_FaceName, kPGothic);
}

TEST(Font, FontSmoothingIsOnOnceAFontExists) {
  CFont font;
  // Starts as FALSE so that a query that writes nothing cannot pass the test.
  BOOL on = FALSE;
  SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, &on, 0);
  EXPECT_TRUE(on);
  EXPECT_EQ(CFontInitializer::GetInstance(), CFontInitializer::GetInstance());
}

}  // namespace
