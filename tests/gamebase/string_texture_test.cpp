// The text texture on the software device: wrapping by bytes, line breaks,
// dash runs, bottom-aligned placement, appended text, typing and erasing,
// and giving glyphs back to the pool and motions back to their factory.
#include "gamebase/string_texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "gamebase_test_support.h"
#include "graphics/texture_text_pool.h"
#include "platform/gdi/font.h"

namespace gamebase_test {
namespace {

using VeskGameSDK4th::Base::Graphics::CTextureText;
using VeskGameSDK4th::Base::Graphics::CTextureTextPool;
using VeskGameSDK4th::GameBase::CMotionTextureBase;
using VeskGameSDK4th::GameBase::CMotionTextureFactory;
using VeskGameSDK4th::GameBase::CStringTexture;

// Both characters take two bytes each, and line limits are counted in bytes, so 20 of them make
// 40.
const std::string kA = "\x82\xA0";     // あ
const std::string kDash = "\x81\x5C";  // ―

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// One entry per line laid out, so comparing the result checks the number of lines as well as their
// lengths.
std::vector<int> LineBytes(const CStringTexture& t) {
  std::vector<int> bytes;
  for (int line = 0; line < t.GetLineNum(); ++line) bytes.push_back(t.GetLineBytes(line));
  return bytes;
}

class StringTextureTest : public GameBaseDeviceTest {
 protected:
  void SetUp() override {
    GameBaseDeviceTest::SetUp();
    text_.GetFont().m_Height = 16;
  }
  CStringTexture text_;
};

TEST_F(StringTextureTest, WrapsByBytesAndKeepsBreaksAfterAWrap) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<int> bytes;
    std::string dropped;  // what did not fit in the lines
  };
  // The cases rely on the limits of a new text, 40 bytes a line and three lines. The limit is
  // tested where a character starts, not where it ends: "a" and 19 full-width characters make 39
  // bytes, the next one still starts on the line and brings it to 41, and the last one wraps with
  // its 2 bytes.
  const Case cases[] = {
      {"20 full-width fill a line", Repeat(kA, 20) + "b", {40, 1}, ""},
      {"one starting at byte 39 stays", "a" + Repeat(kA, 21), {41, 2}, ""},
      {"a break right after a wrap adds no line", Repeat(kA, 20) + "\nb", {40, 1}, ""},
      {"two breaks leave one empty line", "a\n\nb", {1, 0, 1}, ""},
      {"the last line stops the text", "a\nb\nc\nd", {1, 1, 1}, "d"},
      {"the last line wraps into nothing", Repeat(kA, 60) + kA + "b", {40, 40, 40}, kA + "b"},
      {"breaks past the last line drop nothing", "a\nb\nc\n\n", {1, 1, 1}, ""},
      {"a lead byte without its trail is dropped", "ab\x82", {2}, ""},
  };
  for (const Case& c : cases) {
    text_.SetString(c.text);
    EXPECT_EQ(LineBytes(text_), c.bytes) << c.what;
    EXPECT_EQ(text_.GetDroppedText(), c.dropped) << c.what;
  }
  text_.SetString("a\n\nb");
  EXPECT_EQ(text_.GetChar(2, 0), "b");
  EXPECT_EQ(text_.GetLineCharNum(1), 0);
}

// In the expected lists, 4 is the first dash of a run, 7 one in the middle and 3 the last.
// Everything else, a lone dash included, has type 2.
TEST_F(StringTextureTest, DashRunsGetJoiningTypesWithinEachLine) {
  struct Case {
    const char* what;
    int maxBytes;
    std::string text;
    std::vector<int> types;  // of every glyph in order
  };
  const std::string d = kDash;
  const Case cases[] = {
      {"three at the end of the text", 40, "a" + d + d + d, {2, 4, 7, 3}},
      {"three inside the text", 40, d + d + d + "a", {4, 7, 3, 2}},
      {"a single dash keeps its type", 40, "a" + d + "b", {2, 2, 2}},
      // "a――" fills line 0 (5 bytes), the third dash wraps alone.
      {"a wrap breaks the run", 4, "a" + d + d + d, {2, 4, 3, 2}},
  };
  for (const Case& c : cases) {
    // The limit is set before the text so that the layout works with it. At 4 bytes the second
    // dash starts at byte 3 and still fits, and the third starts the next line as a single dash.
    text_.SetMaxCharNum(c.maxBytes);
    text_.SetString(c.text);
    std::vector<int> types;
    for (int line = 0; line < text_.GetLineNum(); ++line)
      for (int i = 0; i < text_.GetLineCharNum(line); ++i) types.push_back(text_.GetCharType(line, i));
    EXPECT_EQ(types, c.types) << c.what;
  }
  // The first of a run advances one pixel more.
  text_.SetMaxCharNum(40);
  text_.SetString(d + d);
  const SIZE w = text_.GetCharSize(0, 0);
  const POINT o = text_.GetCharOffset(0, 0);
  // The usual advance is the image width less its x offset. The extra pixel comes on top of that.
  EXPECT_EQ(text_.GetCharPos(0, 1).x, w.cx - o.x + 1);
}

TEST_F(StringTextureTest, GlyphsSitOnTheBottomOfTheirLine) {
  text_.SetPosition(100, 50);
  CStringTexture::CFont big = text_.GetFont();
  big.m_Height = 32;
  text_.SetStyleFont(0, 1, big);
  text_.SetString("a" + kA + "b\ncd");
  ASSERT_EQ(text_.GetLineNum(), 2);
  const SIZE large = text_.GetCharSize(0, 1);
  ASSERT_GT(large.cy, text_.GetCharSize(0, 0).cy);
  // A line is as high as its tallest glyph, where a glyph counts as its image height less its y
  // offset.
  auto lineHeight = [&](int line) {
    int h = 0;
    for (int i = 0; i < text_.GetLineCharNum(line); ++i)
      h = std::max<int>(h, text_.GetCharSize(line, i).cy - text_.GetCharOffset(line, i).y);
    return h;
  };
  // Bottoms line up; x advances by each image's width less its offset, and
  // the next line starts one line interval (4) below.
  const int tops[] = {50, 50 + lineHeight(0) + 4};
  for (int line = 0; line < 2; ++line) {
    int x = 100;
    for (int i = 0; i < text_.GetLineCharNum(line); ++i) {
      const POINT p = text_.GetCharPos(line, i);
      const SIZE s = text_.GetCharSize(line, i);
      EXPECT_EQ(p.x, x) << line << "," << i;
      EXPECT_EQ(p.y + s.cy, tops[line] + lineHeight(line)) << line << "," << i;
      x += s.cx - text_.GetCharOffset(line, i).x;
    }
  }
  // The last glyph counts with its whole image width, without taking off its offset as the advance
  // does.
  EXPECT_EQ(text_.GetSize().cx, text_.GetCharPos(0, 2).x - 100 + text_.GetCharSize(0, 2).cx);
  // The override held for one layout only.
  text_.SetString("a" + kA);
  EXPECT_LT(text_.GetCharSize(0, 1).cy, large.cy);
  // Outside the text every query answers zero.
  EXPECT_EQ(text_.GetCharPos(5, 0).x, 0);
  EXPECT_EQ(text_.GetCharSize(0, 9).cx, 0);
  EXPECT_EQ(text_.GetChar(0, -1), "");
}

TEST_F(StringTextureTest, AddStringContinuesTheLayout) {
  text_.SetString("ab\n");
  text_.AddString("cd");
  EXPECT_EQ(LineBytes(text_), (std::vector<int>{2, 2}));
  EXPECT_EQ(text_.GetCharPos(1, 0).x, 0);
  text_.AddString("e");
  // A second addition goes on right after "cd", so "e" gets index 2 on the same line.
  EXPECT_EQ(text_.GetChar(1, 2), "e");
  EXPECT_EQ(text_.GetString(), "ab\ncde");

  // Nothing laid out yet starts at line 0.
  text_.ClearAll();
  text_.AddString("x");
  EXPECT_EQ(text_.GetChar(0, 0), "x");

  // A start at the maximum lines lays out nothing (and reads no heights
  // beyond the lines that exist).
  text_.SetString("a\nb\nc");
  text_.SetMaxLineNum(2);
  text_.AddString("\nd");
  EXPECT_EQ(LineBytes(text_), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(text_.GetDroppedText(), "\nd");
  text_.SetMaxLineNum(3);
  text_.SetString("a\nb\nc\n");
  text_.AddString("d");
  EXPECT_EQ(LineBytes(text_), (std::vector<int>{1, 1, 2}));
}

int Started(const CStringTexture& t) {
  int n = 0;
  for (int i = 0; i < t.GetLineCharNum(0); ++i)
    if (t.GetCharShowMotion(0, i)->GetState() != CMotionTextureBase::kStart) ++n;
  return n;
}

TEST_F(StringTextureTest, TypingBringsOneCharacterPerWaitAndEraseEndsInClear) {
  text_.SetShowMotionKind(1);  // fade
  text_.SetShowMotionTime(8);
  text_.SetString("abcd");
  text_.Show();
  EXPECT_TRUE(text_.IsShowing());
  // Show itself starts the first character, and each further one waits for an Update.
  EXPECT_EQ(Started(text_), 1);
  text_.Update();
  EXPECT_EQ(Started(text_), 2);

  // Erasing while typing shows everything first.
  text_.Erase();
  // Erase does not wait for the typing. The show motions of all four characters, two of which had
  // not started, must be at their end at once.
  EXPECT_TRUE(text_.IsErasing());
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(text_.GetCharShowMotion(0, i)->GetState(), CMotionTextureBase::kEnd) << i;
  // The cap keeps the test from hanging if the erasing never ends, and the check after the loop
  // makes reaching it a failure.
  int frames = 0;
  while (text_.IsActive() && frames < 100) {
    text_.Update();
    ++frames;
  }
  EXPECT_FALSE(text_.IsActive());
  EXPECT_LT(frames, 100);

  // Without a wait every character comes at once.
  text_.SetShowWait(0);
  text_.SetString("abcd");
  text_.Show();
  EXPECT_EQ(Started(text_), 4);
  // The motion time of 8 set above still holds, so 20 updates are ample. The loop stops as soon as
  // the text is shown.
  for (int i = 0; i < 20 && text_.IsShowing(); ++i) text_.Update();
  EXPECT_EQ(text_.GetState(), CStringTexture::kShown);
}

TEST_F(StringTextureTest, AlphaIsClampedAndReachesEveryMotion) {
  // The text comes first because motions exist only for glyphs that have been laid out. Each glyph
  // has one motion for showing and one for erasing, and the alpha has to reach both.
  text_.SetString("ab");
  for (const auto& c : {std::pair{300, 255}, std::pair{-5, 0}, std::pair{128, 128}}) {
    text_.SetAlpha(c.first);
    EXPECT_EQ(text_.GetAlpha(), c.second);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(text_.GetCharShowMotion(0, i)->GetAlpha(), c.second);
      EXPECT_EQ(text_.GetCharEraseMotion(0, i)->GetAlpha(), c.second);
    }
  }
}

// Counts the calls and passes them on, so the text still works with real motions.
class CountingFactory : public CMotionTextureFactory {
 public:
  CMotionTextureBase* Create(int kind) override {
    ++created;
    return CMotionTextureFactory::Create(kind);
  }
  void Destroy(CMotionTextureBase* texture) override {
    ++destroyed;
    CMotionTextureFactory::Destroy(texture);
  }
  int created = 0;
  int destroyed = 0;
};

TEST_F(StringTextureTest, FreedGlyphsGoBackToThePoolAndTheirFactory) {
  CountingFactory first, second;
  // The factory has to be in place before the text, since the layout creates the motions from it.
  text_.SetMotionTextureFactory(&first);
  text_.SetString(kA + kA);
  auto* image = static_cast<CTextureText*>(text_.GetCharShowMotion(0, 0)->GetTexture());
  ASSERT_NE(image, nullptr);
  // A repeated character is rendered once.
  EXPECT_EQ(text_.GetCharShowMotion(0, 1)->GetTexture(), image);
  CTextureTextPool* pool = CTextureTextPool::GetInstance();
  // Both glyphs use the same image and each holds its own reference, so at least two are counted.
  const int before = pool->GetReferenceCount(image);
  EXPECT_GE(before, 2);
  // Changing the factory while glyphs are alive is the point here: they must go back to the one
  // that made them, not to the current one.
  text_.SetMotionTextureFactory(&second);
  text_.ClearAll();
  // Two glyphs with a show and an erase motion each make four.
  EXPECT_EQ(first.created, 4);
  EXPECT_EQ(first.destroyed, 4);
  EXPECT_EQ(second.destroyed, 0);
  EXPECT_LE(pool->GetReferenceCount(image), before - 2);
  // Null puts another factory in place of the local one, which the fixture's text outlives.
  text_.SetMotionTextureFactory(nullptr);
  EXPECT_NE(text_.GetMotionTextureFactory(), &second);
}

// Motions that note where they are drawn.
std::vector<POINT>* g_drawn = nullptr;
class NotingMotion : public VeskGameSDK4th::GameBase::CNullMotionTexture {
 public:
  void Draw() override {
    // A global is used because the text creates the motions through its factory and a test cannot
    // hand them a list. While it is null nothing is noted.
    if (g_drawn) g_drawn->push_back(GetPosition());
  }
};
class NotingFactory : public CMotionTextureFactory {
 public:
  // The kind is ignored, so show and erase motions alike note where they are drawn.
  CMotionTextureBase* Create(int) override { return new NotingMotion(); }
};

TEST_F(StringTextureTest, DrawsTheActiveMotionsInOrderAtTheirGlyphs) {
  NotingFactory factory;
  std::vector<POINT> drawn;
  g_drawn = &drawn;
  text_.SetMotionTextureFactory(&factory);
  text_.SetPosition(4, 6);
  text_.SetString("ab");
  text_.Draw();
  EXPECT_TRUE(drawn.empty()) << "nothing before it is shown";
  text_.Show();  // one character the first frame
  text_.Draw();
  ASSERT_EQ(drawn.size(), 1u);
  // Emptied before each Draw, so the list holds the positions of a single pass.
  drawn.clear();
  text_.ShowAll();
  text_.Draw();
  ASSERT_EQ(drawn.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    // Comparing by index also checks the order, as the first position noted must be that of
    // character 0.
    EXPECT_EQ(drawn[static_cast<std::size_t>(i)].x, text_.GetCharPos(0, i).x) << i;
    EXPECT_EQ(drawn[static_cast<std::size_t>(i)].y, text_.GetCharPos(0, i).y) << i;
  }
  drawn.clear();
  // Clear is enough to stop the drawing, without freeing the glyphs through ClearAll.
  text_.Clear();
  text_.Draw();
  EXPECT_TRUE(drawn.empty());
  // The motions are given back while the factory that made them still exists, since the text
  // outlives this test body. The global is reset for the same reason, as it points to a local
  // list.
  text_.ClearAll();
  g_drawn = nullptr;
}

TEST_F(StringTextureTest, ShownGlyphsReachTheBackBuffer) {
  text_.SetPosition(4, 6);
  text_.SetString("ab");
  text_.ShowAll();
  // Lets the show motions finish, with a limit in case they never do.
  for (int i = 0; i < 20 && text_.IsShowing(); ++i) text_.Update();
  InScene([&] { text_.Draw(); });
  for (int i = 0; i < 2; ++i) {
    const POINT p = text_.GetCharPos(0, i);
    const SIZE s = text_.GetCharSize(0, i);
    // Counts the pixels that are not black inside the glyph's own image. One is enough, since only
    // its presence there is tested.
    int lit = 0;
    for (int y = p.y; y < p.y + s.cy; ++y)
      for (int x = p.x; x < p.x + s.cx; ++x) lit += BackPixel(x, y) != 0;
    EXPECT_GT(lit, 0) << i;
  }
  // Around the text the back buffer stays as it was.
  EXPECT_EQ(BackPixel(2, 2), 0u);
  EXPECT_EQ(BackPixel(4 + text_.GetSize().cx + 4, 6), 0u);
}

// The rows from the highest to the lowest ink of the characters, as FreeType
// renders them at an em of `pixels`.
int FreeTypeInkRows(const std::string& file, int pixels, const std::string& chars) {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return -1;
  // Start values beyond any real glyph, so the first character replaces both. If the face cannot
  // be opened they stay, and the result of -2000 fails the comparison in the test.
  int top = -1000, bottom = 1000;
  if (FT_New_Face(lib, file.c_str(), 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, pixels) == 0) {
    for (char c : chars) {
      if (FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_RENDER) != 0) continue;
      top = std::max(top, face->glyph->bitmap_top);
      // bitmap_top is the height of the top row above the baseline, so taking off the rows gives
      // the lower edge. A bitmap with its top at 9 and 12 rows reaches down to -3.
      bottom = std::min(bottom, face->glyph->bitmap_top - static_cast<int>(face->glyph->bitmap.rows));
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return top - bottom;
}

class DescenderTest : public GameBaseDeviceTest {
 protected:
  // The size is set in the constructor because it runs before SetUp. It has to hold the largest
  // area scanned below: at size 36 that is 10 + 8 * 36 = 298 across and 10 + 2 * 36 = 82 down.
  DescenderTest() {
    width_ = 320;
    height_ = 100;
  }
};

// The message face's descenders reach below its cell; a line still shows
// every row of their ink, at every size.
TEST_F(DescenderTest, DescendersKeepTheirWholeInk) {
  const char kPGothic[] = "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";
  // The expected rows are measured from the font file itself, so the name has to resolve to a file
  // first.
  const std::string file = platform::gdi::ResolveFaceFile(kPGothic);
  ASSERT_FALSE(file.empty());
  const std::string chars = "gjpqy,";
  // A new text is made for each size and quality, and they are set before SetString so that the
  // glyphs are made with them.
  for (const int size : {16, 24, 28, 36})
    for (const int quality : {0, 2}) {
    SCOPED_TRACE(testing::Message() << size << " quality " << quality);
    CStringTexture text;
    text.SetQuality(quality);
    text.SetFaceKind(1);
    text.GetFont().m_Height = size;
    text.SetPosition(10, 10);
    text.SetString(chars);
    text.ShowAll();
    for (int i = 0; i < 100; ++i) text.Update();  // typed, and every glyph's motion at rest
    InScene([&] {
      // The picture of the previous round would otherwise stay and add its rows to this one.
      frame_->Clear(0);
      text.Draw();
    });
    // The first and last rows with any lit pixel. Both stay -1 when nothing was drawn, which the
    // check against 10 then catches.
    int first = -1, last = -1;
    for (int y = 0; y < 10 + 2 * size; ++y)
      for (int x = 0; x < 10 + 8 * size; ++x)
        if (BackPixel(x, y) != 0) {
          if (first < 0) first = y;
          last = y;
        }
    EXPECT_GE(first, 10);
    // Both ends count, hence the + 1: ink from row 12 to row 23 is 12 rows. A difference of one
    // row from FreeType is allowed.
    EXPECT_NEAR(last - first + 1, FreeTypeInkRows(file, size, chars), 1) << first << " " << last;
  }
}

}  // namespace
}  // namespace gamebase_test
