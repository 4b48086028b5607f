/*
 * Renders short strings with CTextSurface and compares colours, alpha plane, size and margins with
 * values worked out separately. A test sets colour, edge or shadow first, calls Create, then locks
 * the surface and reads it through Rgb and Plane. Plain text is measured against Coverage, which
 * draws the same string through GDI and averages it down. Shadow and outline are measured against
 * a plain surface of the same text, shifted by the offsets the effect should give. The last tests
 * follow a surface's entry in the shared CSurfaceManager through refusal, Recreate and Release.
 */
#include "graphics/text_surface.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/surface_manager.h"
#include "pixel/blend_table.h"
#include "platform/gdi/font.h"

using VeskGameSDK4th::Base::Graphics::CFont;
using VeskGameSDK4th::Base::Graphics::CSurfaceManager;
using VeskGameSDK4th::Base::Graphics::CTextSurface;

namespace {

class TextSurfaceTest : public ::testing::Test {
 protected:

  static BYTE Plane(CTextSurface& s, int x, int y) { return s.GetAlphaBits()[y * s.GetAlphaPitch() + x]; }
  // Puts the bytes, stored as blue, green, red, together as 0xRRGGBB and drops the fourth, so
  // results compare directly with colour constants. It assumes four bytes per pixel.
  static DWORD Rgb(CTextSurface& s, int x, int y) {
    const BYTE* p = static_cast<const BYTE*>(s.GetBits()) + y * s.GetPitch() + x * 4;
    return static_cast<DWORD>(p[0] | p[1] << 8 | p[2] << 16);
  }

  // The glyph coverage drawn white on black at f times the font's size, the
  // way GDI draws the supersampled canvas.
  static std::vector<BYTE> Coverage(const CFont& font, const char* text, int f, int w, int h) {
    HFONT handle = CreateFontA(font.m_Height * f, 0, 0, 0, 0, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, ANTIALIASED_QUALITY,
                               0, font.m_FaceName.c_str());
    // Rows are packed with no padding, and the index in the averaging loop relies on that. The
    // zero fill is the black ground on which white text reads as coverage.
    std::vector<BYTE> rgb(static_cast<std::size_t>(w * f * 3) * h * f, 0);
    platform::gdi::Canvas c{rgb.data(), w * f, h * f, w * f * 3, 24};
    platform::gdi::DrawText(platform::gdi::FontFromHandle(handle), c, 0, 0, text, static_cast<int>(strlen(text)),
                            RGB(255, 255, 255), false, 0);
    platform::gdi::DeleteFont(handle);
    std::vector<BYTE> out(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Averages the f x f samples behind one output pixel, rounding down: at f = 2, samples
        // 255, 255, 0, 0 sum to 510 and give 127. One channel is enough because white on black
        // keeps all three equal.
        int sum = 0;
        for (int j = 0; j < f; ++j)
          for (int i = 0; i < f; ++i) sum += rgb[((y * f + j) * w * f + x * f + i) * 3];
        out[y * w + x] = static_cast<BYTE>(sum / (f * f));
      }
    return out;
  }
};

TEST_F(TextSurfaceTest, PlainTextHasTheTextColourEverywhereAndCoverageInThePlane) {
  for (int aa : {0, 1, 2}) {
    SCOPED_TRACE(aa);
    CTextSurface s;
    s.SetColor(0xFF336699u);
    // Two single-byte letters and one double-byte Shift-JIS character, so both kinds of character
    // are measured and drawn.
    const char* text = "Ag\x82\xa0";
    ASSERT_TRUE(s.Create(text, 0, aa, D3DFMT_X8R8G8B8, aa == 1));
    const SIZE extent = s.m_Font.GetTextExtent(text);
    ASSERT_EQ(s.GetSize().cx, extent.cx);
    ASSERT_EQ(s.GetSize().cy, extent.cy);
    EXPECT_EQ(s.GetSurfaceType(), 7);
    EXPECT_EQ(s.GetMargin().cx, 0);
    const int f = aa == 0 ? 1 : (aa == 1 ? 2 : 4);
    const auto expected = Coverage(s.m_Font, text, f, extent.cx, extent.cy);
    s.Lock();
    int ink = 0;
    for (int y = 0; y < extent.cy; ++y)
      for (int x = 0; x < extent.cx; ++x) {
        EXPECT_EQ(Rgb(s, x, y), 0x336699u);
        ASSERT_EQ(Plane(s, x, y), expected[y * extent.cx + x]) << x << "," << y;
        // Counting inked pixels keeps two blank pictures from passing as equal.
        ink += Plane(s, x, y) != 0;
      }
    EXPECT_GT(ink, 20);
    s.Unlock();
  }
}

TEST_F(TextSurfaceTest, EffectsAddTheirMargins) {
  CFont font;
  const char* text = "abc";
  const SIZE e = font.GetTextExtent(text);
  struct Case {
    int kind;
    // How far the surface outgrows the bare text extent. Kind 3, for example, must be one pixel
    // wider and two taller, and GetMargin must report the same 1 and 2.
    LONG mw, mh;
  } cases[] = {{2, 2, 2}, {3, 1, 2}, {4, 1, 2}, {5, 2, 1}, {6, 2, 1}, {7, 0, 2}, {8, 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    CTextSurface s;
    ASSERT_TRUE(s.Create(text, c.kind, 0, D3DFMT_X8R8G8B8, false));
    EXPECT_EQ(s.GetSize().cx, e.cx + c.mw);
    EXPECT_EQ(s.GetSize().cy, e.cy + c.mh);
    EXPECT_EQ(s.GetMargin().cx, c.mw);
    EXPECT_EQ(s.GetMargin().cy, c.mh);
  }
}

TEST_F(TextSurfaceTest, ShadowLiesAtTheOffsetAndTheTextOnTop) {
  const char* text = "\x81\xA1";  // a filled square: full coverage in its middle
  CTextSurface plain;
  ASSERT_TRUE(plain.Create(text, 0, 0, D3DFMT_X8R8G8B8, false));
  CTextSurface s;
  s.SetColor(0xFFFFFFFFu);
  s.SetEdgeColor(0xFF0000FFu);
  s.SetShadowOffset(-3, 2);
  ASSERT_TRUE(s.Create(text, 1, 0, D3DFMT_X8R8G8B8, false));
  EXPECT_EQ(s.GetSize().cx, plain.GetSize().cx + 3);
  EXPECT_EQ(s.GetSize().cy, plain.GetSize().cy + 2);
  EXPECT_EQ(s.GetMargin().cx, 3);
  EXPECT_EQ(s.GetMargin().cy, 2);
  plain.Lock();
  s.Lock();
  const SIZE ps = plain.GetSize();
  int text_pixels = 0, shadow_pixels = 0;
  for (int y = 0; y < s.GetSize().cy; ++y)
    for (int x = 0; x < s.GetSize().cx; ++x) {
      auto cov = [&](int px, int py) {
        return px >= 0 && py >= 0 && px < ps.cx && py < ps.cy ? Plane(plain, px, py) : 0;
      };
      // Maps a surface pixel back to the plain text. The shadow goes 3 left, so the text moves to
      // column 3 and the shadow starts at column 0; surface pixel (10, 5) is text pixel (7, 5) and
      // shadow pixel (10, 3). Partly covered text pixels match no branch below, as their colour is
      // a blend.
      const int text_cov = cov(x - 3, y), shadow_cov = cov(x, y - 2);
      if (text_cov == 255) {
        EXPECT_EQ(Rgb(s, x, y), 0xFFFFFFu);  // text at (3, 0)
        EXPECT_EQ(Plane(s, x, y), 255);
        ++text_pixels;
      } else if (text_cov == 0 && shadow_cov == 255) {
        EXPECT_EQ(Rgb(s, x, y), 0x0000FFu);  // shadow at (0, 2)
        EXPECT_EQ(Plane(s, x, y), 255);
        ++shadow_pixels;
      } else if (text_cov == 0 && shadow_cov == 0) {
        EXPECT_EQ(Plane(s, x, y), 0);
      }
    }
  EXPECT_GT(text_pixels, 20);
  EXPECT_GT(shadow_pixels, 4);
  s.Unlock();
  plain.Unlock();
}

TEST_F(TextSurfaceTest, OutlineSurroundsTheTextAndZeroEdgeOpacityLeavesOnlyTheText) {
  const char* text = "\x81\xA1";  // a filled square
  CTextSurface plain;
  ASSERT_TRUE(plain.Create(text, 0, 0, D3DFMT_X8R8G8B8, false));
  for (int edge_alpha : {255, 0}) {
    SCOPED_TRACE(edge_alpha);
    CTextSurface s;
    s.SetEdgeAlpha(edge_alpha);
    s.SetEdgeColor(0xFFFF0000u);
    s.SetColor(0xFF00FF00u);
    ASSERT_TRUE(s.Create(text, 2, 0, D3DFMT_X8R8G8B8, false));
    plain.Lock();
    s.Lock();
    int edge_only = 0;
    for (int y = 0; y < s.GetSize().cy; ++y)
      for (int x = 0; x < s.GetSize().cx; ++x) {
        auto cov = [&](int px, int py) {
          return px >= 0 && py >= 0 && px < plain.GetSize().cx && py < plain.GetSize().cy ? Plane(plain, px, py) : 0;
        };
        const int t = cov(x - 1, y - 1);
        // The text sits at (1, 1) inside the 2 x 2 margin. These are the coverages of its right,
        // left, lower and upper neighbours, which is what copies shifted by one pixel would put
        // here.
        const int around = std::max({cov(x, y - 1), cov(x - 2, y - 1), cov(x - 1, y), cov(x - 1, y - 2)});
        if (edge_alpha == 0) {
          EXPECT_EQ(Plane(s, x, y), t) << x << "," << y;
        } else if (t == 0 && around > 0) {
          // Only edge copies reach here: red, at least as covered as the strongest copy.
          EXPECT_EQ(Rgb(s, x, y) & 0xFFFF, 0u);
          EXPECT_GE(Rgb(s, x, y) >> 16, 250u);
          EXPECT_GE(Plane(s, x, y), around);
          ++edge_only;
        } else if (t == 0) {
          EXPECT_EQ(Plane(s, x, y), 0);
        }
        if (t == 255) {
          EXPECT_EQ(Rgb(s, x, y), 0x00FF00u);
        }
      }
    if (edge_alpha == 255) {
      EXPECT_GT(edge_only, 4);
    }
    s.Unlock();
    plain.Unlock();
  }
}

TEST_F(TextSurfaceTest, RefusedRequestsLeaveTheSurfaceEmpty) {
  struct Case {
    const char* text;
    // Refused are text without extent (empty or a lone line break), kinds -1 and 9, and smoothing
    // levels 3 and 5, the last with a kind that is otherwise accepted.
    int kind, aa;
  } cases[] = {{"", 0, 0}, {"\n", 0, 0}, {"a", 9, 0}, {"a", -1, 0}, {"a", 0, 3}, {"a", 2, 5}, {"", 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " " << c.kind << " " << c.aa);
    CTextSurface s;
    EXPECT_FALSE(s.Create(c.text, c.kind, c.aa, D3DFMT_X8R8G8B8, false));
    EXPECT_FALSE(s.IsCreated());
    EXPECT_FALSE(CSurfaceManager::GetInstance().IsRegistered(&s));
  }
}

TEST_F(TextSurfaceTest, RecreateRendersTheSameAgainAndReleaseEmpties) {
  CTextSurface s;
  ASSERT_TRUE(s.Create("ab\ncd", 4, 1, D3DFMT_A8R8G8B8, true));
  EXPECT_TRUE(CSurfaceManager::GetInstance().IsRegistered(&s));
  const SIZE size = s.GetSize();
  s.Lock();
  // Copies whole rows by pitch, so any bytes beyond the width are compared after Recreate as well.
  std::vector<BYTE> plane(s.GetAlphaBits(), s.GetAlphaBits() + s.GetAlphaPitch() * size.cy);
  s.Unlock();
  ASSERT_TRUE(s.Recreate());
  EXPECT_EQ(s.m_Text, "ab\ncd");
  ASSERT_EQ(s.GetSize().cx, size.cx);
  s.Lock();
  EXPECT_EQ(std::vector<BYTE>(s.GetAlphaBits(), s.GetAlphaBits() + s.GetAlphaPitch() * size.cy), plane);
  s.Unlock();
  s.Release();
  EXPECT_FALSE(s.IsCreated());
  EXPECT_EQ(s.m_Text, "");
  EXPECT_EQ(s.GetMargin().cx, 0);
  EXPECT_FALSE(CSurfaceManager::GetInstance().IsRegistered(&s));
  // Release has cleared the text, so there is nothing left to render again.
  EXPECT_FALSE(s.Recreate());
}

}  // namespace
