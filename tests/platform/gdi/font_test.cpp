/*
 * Checks the GDI font layer from face name to pixels: which font file a face resolves to, how text
 * is measured, and what is drawn into a memory canvas. Most font tests create a handle, look up
 * the font behind it, measure or draw with it and then delete the handle. Text lengths are counted
 * in Shift-JIS bytes, not characters. The warning sink, the hidden font families and the smoothing
 * switch outlive a single call, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/win32/shift_jis.h"

namespace {

using platform::gdi::Canvas;
using platform::gdi::FontFromHandle;

// The four standard faces in Shift-JIS.
const char kGothic[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";
const char kPGothic[] = "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";
const char kMincho[] = "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9";
const char kPMincho[] = "\x82\x6C\x82\x72\x20\x82\x6F\x96\xBE\x92\xA9";
const char kAiu[] = "\x82\xA0\x82\xA2\x82\xA4";  // three full-width kana

// Defaults to the fixed-pitch Gothic face with antialiasing. The caller owns the handle and frees
// it with DeleteFont.
HFONT MakeFont(int height, const char* face = kGothic, DWORD quality = ANTIALIASED_QUALITY) {
  return CreateFontA(height, 0, 0, 0, 0, 0, 0, 0, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     quality, 0, face);
}

// A zero-filled canvas that owns its pixels, so a non-zero byte after drawing is ink or
// background. The canvas holds a raw pointer into the vector; a copy of this struct would still
// point at the original's pixels.
struct Buffer {
  // Rows are padded to a multiple of 4 bytes: at 24 bits a width of 21 needs 63 bytes and gets a
  // pitch of 64. The allocation and the pitch must use the same formula, or the last rows would
  // run past the vector.
  Buffer(int w, int h, int bpp) : data(static_cast<std::size_t>(((w * (bpp / 8)) + 3) & ~3) * h, 0) {
    canvas.bits = data.data();
    canvas.width = w;
    canvas.height = h;
    canvas.pitch = ((w * (bpp / 8)) + 3) & ~3;
    canvas.bits_per_pixel = bpp;
  }
  const BYTE* At(int x, int y) const { return &data[y * canvas.pitch + x * (canvas.bits_per_pixel / 8)]; }
  std::vector<BYTE> data;
  Canvas canvas;
};


TEST(GdiFont, StandardFacesMapToTheirOwnFontsAndOthersToGothic) {
  const std::string gothic = platform::gdi::ResolveFaceFile(kGothic);
  ASSERT_FALSE(gothic.empty());
  const std::string faces[] = {gothic, platform::gdi::ResolveFaceFile(kPGothic),
                               platform::gdi::ResolveFaceFile(kMincho), platform::gdi::ResolveFaceFile(kPMincho)};
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) EXPECT_NE(faces[i], faces[j]) << i << " " << j;
  EXPECT_EQ(platform::gdi::ResolveFaceFile("Arial"), gothic);
  EXPECT_EQ(platform::gdi::ResolveFaceFile(""), gothic);
}

// Kept at namespace scope because the sink below is a lambda without captures and can only reach a
// global.
std::vector<std::string> g_FontWarnings;

// A face whose font is not installed is said once, with the package that
// installs it, and the Gothic face stands in.
TEST(GdiFont, AMissingFontIsSaidOnceWithItsPackage) {
  // Resolved before any family is hidden, to have the normal Gothic file to compare with.
  const std::string gothic = platform::gdi::ResolveFaceFile(kGothic);
  g_FontWarnings.clear();
  platform::gdi::SetFontWarningSink([](const char* line) { g_FontWarnings.push_back(line); });
  platform::gdi::HideFontFamiliesForTest({"IPAPGothic", "IPAMincho"});
  // The second request for the same face must add no second line, and Gothic itself is not hidden
  // and adds none. Four lookups therefore leave two warnings, in the order of first use.
  EXPECT_EQ(platform::gdi::ResolveFaceFile(kPGothic), gothic);
  EXPECT_EQ(platform::gdi::ResolveFaceFile(kPGothic), gothic);
  EXPECT_EQ(platform::gdi::ResolveFaceFile(kMincho), gothic);
  EXPECT_EQ(platform::gdi::ResolveFaceFile(kGothic), gothic);
  platform::gdi::HideFontFamiliesForTest({});
  platform::gdi::SetFontWarningSink(nullptr);
  EXPECT_EQ(g_FontWarnings,
            (std::vector<std::string>{"vesk: no font for the face \"ＭＳ Ｐゴシック\": fontconfig has no IPAPGothic "
                                      "(install the Debian package fonts-ipafont-gothic); using IPAGothic instead",
                                      "vesk: no font for the face \"ＭＳ 明朝\": fontconfig has no IPAMincho "
                                      "(install the Debian package fonts-ipafont-mincho); using IPAGothic instead"}));
  EXPECT_NE(platform::gdi::ResolveFaceFile(kPGothic), gothic);
}

TEST(GdiFont, CellHeightAndAdvancesFollowTheFixedPitchGrid) {
  HFONT h = MakeFont(12);
  auto* f = FontFromHandle(h);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(platform::gdi::MeasureText(f, " ", 1).cy, 12);
  // A half-width character advances by half the cell height and a full-width one by all of it: at
  // height 12, four letters give 4 * 6 = 24 and three kana give 3 * 12 = 36.
  EXPECT_EQ(platform::gdi::MeasureText(f, "a", 1).cx, 6);
  EXPECT_EQ(platform::gdi::MeasureText(f, "abcd", 4).cx, 24);
  EXPECT_EQ(platform::gdi::MeasureText(f, kAiu, 6).cx, 36);
  EXPECT_EQ(platform::gdi::MeasureText(f, "", 0).cx, 0);
  TEXTMETRICA tm;
  ASSERT_TRUE(platform::gdi::GetFontMetrics(f, &tm));
  EXPECT_EQ(tm.tmHeight, 12);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, 12);
  // Deleting ends the lookup as well: the handle no longer finds a font and a second delete
  // reports failure. The font pointer taken earlier must not be used from here on.
  EXPECT_TRUE(platform::gdi::DeleteFont(h));
  EXPECT_EQ(FontFromHandle(h), nullptr);
  EXPECT_FALSE(platform::gdi::DeleteFont(h));

  HFONT p = MakeFont(24, kPGothic);
  auto* pf = FontFromHandle(p);
  // The proportional face has no half-width grid, so only the order of the widths is checked, not
  // their exact values.
  EXPECT_LT(platform::gdi::MeasureText(pf, "i", 1).cx, platform::gdi::MeasureText(pf, "W", 1).cx);
  EXPECT_EQ(platform::gdi::MeasureText(pf, " ", 1).cy, 24);
  platform::gdi::DeleteFont(p);
}

TEST(GdiFont, DrawnTextHasInkInsideItsCellOnly) {
  for (int bpp : {24, 32}) {
    for (DWORD quality : {ANTIALIASED_QUALITY, NONANTIALIASED_QUALITY}) {
      SCOPED_TRACE(testing::Message() << bpp << " bits, quality " << quality);
      HFONT h = MakeFont(16, kMincho, quality);
      auto* f = FontFromHandle(h);
      // Larger than the text on all sides, so that ink spilling out of the cells lands on the
      // canvas and is counted.
      Buffer b(64, 24, bpp);
      ASSERT_TRUE(platform::gdi::DrawText(f, b.canvas, 5, 3, kAiu, 6, RGB(255, 255, 255), false, 0));
      int inside = 0, outside = 0, partial = 0;
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 64; ++x) {
          const BYTE* p = b.At(x, y);
          EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]);  // white on black stays grey
          if (!p[0]) continue;
          // Three kana of 16 pixels drawn at (5, 3) cover x from 5 to 52 and y from 3 to 18.
          const bool in = x >= 5 && x < 5 + 48 && y >= 3 && y < 3 + 16;
          (in ? inside : outside)++;
          if (p[0] != 255) ++partial;
          const int glyph = (x - 5) / 16;  // each kana has ink in its own cell
          EXPECT_TRUE(glyph >= 0 && glyph < 3);
        }
      EXPECT_GT(inside, 30);
      EXPECT_EQ(outside, 0);
      // Without antialiasing a pixel is either 0 or 255; with it, some edge pixels must lie in
      // between.
      if (quality == NONANTIALIASED_QUALITY) EXPECT_EQ(partial, 0);
      else EXPECT_GT(partial, 0);
      platform::gdi::DeleteFont(h);
    }
  }
}

TEST(GdiFont, OpaqueModeFillsTheCellWithTheBackground) {
  HFONT h = MakeFont(12);
  auto* f = FontFromHandle(h);
  Buffer b(20, 14, 32);
  // Spaces leave no ink, so the pixels show the background fill alone: two advances of 6 by a
  // height of 12, from (1, 1) to (12, 12).
  ASSERT_TRUE(platform::gdi::DrawText(f, b.canvas, 1, 1, "  ", 2, RGB(0, 0, 0), true, RGB(10, 20, 30)));
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool in = x >= 1 && x < 13 && y >= 1 && y < 13;
      // Pixels are stored blue first while RGB takes red first, so byte 0 holds 30 and byte 2
      // holds 10.
      EXPECT_EQ(b.At(x, y)[0], in ? 30 : 0) << x << "," << y;
      EXPECT_EQ(b.At(x, y)[2], in ? 10 : 0) << x << "," << y;
    }
  // Drawing partly off the canvas is clipped, not an error.
  EXPECT_TRUE(platform::gdi::DrawText(f, b.canvas, -7, 10, kAiu, 6, RGB(255, 0, 0), true, RGB(1, 2, 3)));
  platform::gdi::DeleteFont(h);
}

TEST(GdiFont, ShiftJisDecoding) {
  // Even a broken sequence reports at least one byte taken, with code point 0, so a loop that
  // advances by this count keeps moving.
  struct Case {
    const char* bytes;
    int length;
    int taken;
    char32_t cp;
  } cases[] = {
      {"A", 1, 1, U'A'},
      {"\x82\xA0", 2, 2, U'\u3042'},
      {"\xB1", 1, 1, U'\uFF71'},  // half-width katakana
      {"\x81\x5F", 2, 2, U'\uFF3C'},
      {"\x82", 1, 1, 0},  // lead byte without its trail
      {"\x82\x0A", 2, 2, 0},  // the trail is taken even when it is a line feed
  };
  for (const auto& c : cases) {
    // Starts at 1 so that an expected 0 must have been written by the decoder.
    char32_t cp = 1;
    EXPECT_EQ(platform::DecodeShiftJisChar(c.bytes, c.length, &cp), c.taken) << c.bytes;
    EXPECT_EQ(cp, c.cp);
  }
}

TEST(GdiFont, FontSmoothingIsAProcessSwitch) {
  // The setting is shared by the whole process, so the old value is read first and restored at the
  // end for the tests that follow.
  BOOL old = FALSE;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, &old, 0));
  // Setting passes the new value in the second argument, while reading returns it through the
  // pointer.
  EXPECT_TRUE(SystemParametersInfoA(SPI_SETFONTSMOOTHING, FALSE, nullptr, 0));
  BOOL now = TRUE;
  SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, &now, 0);
  EXPECT_FALSE(now);
  SystemParametersInfoA(SPI_SETFONTSMOOTHING, old, nullptr, 0);
}

}  // namespace
