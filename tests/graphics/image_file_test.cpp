/*
 * Builds small BMP files in memory, writes them to a temporary folder and loads them through
 * CImageFile, then compares the held size, pitch and pixel bytes with the source colours. A test
 * picture runs from Pattern through MakeBmp and the fixture's Write into Load, and HeldPixel finds
 * a pixel again in the bottom-up buffer. Other tests cover the .alp companion, malformed and
 * randomly damaged headers, the row size and file name helpers, and drawing into a device context.
 */
#include "graphics/image_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "graphics/dib_section.h"
#include "support/trace_capture.h"
#include "writers/bmp_writer.h"
#include "writers/read_file.h"
#include "writers/temp_folder.h"

using vesk_test::MakeBmp;
using VeskGameSDK4th::Base::Graphics::CImageFile;
using VeskGameSDK4th::Base::Graphics::CImageFileBMP;
using VeskGameSDK4th::Base::Graphics::GetAlphaFileName;

namespace {

// A picture whose every pixel differs, so a flipped or shifted row shows.
std::vector<std::uint32_t> Pattern(int w, int h) {
  // The result lists the top row first, one 0xAARRGGBB value a pixel. Pixel (1, 2) gets red 2 * 40
  // + 7 + 1 = 88, green 31 + 3 = 34 and blue 2 * 17 + 5 = 39, so 0x80582227. Each channel must
  // stay below 256 or it spills into the next one; the sizes used here, up to 5 wide and 4 high,
  // do.
  std::vector<std::uint32_t> p;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p.push_back(0x80000000u | (y * 40 + x * 7 + 1) << 16 | (x * 31 + 3) << 8 | (y * 17 + 5));
  return p;
}

// Pixel (x, y) of the picture (y = 0 top) as the reader holds it: bottom-up rows.
const BYTE* HeldPixel(CImageFile& image, int x, int y) {
  // With 3 rows of 24-bit pixels at a pitch of 12, pixel (1, 0) lies at (3 - 1 - 0) * 12 + 1 * 3 =
  // 27. The image must be loaded, as nothing here checks for a null buffer or the range of x and
  // y.
  const int h = image.GetSize().cy;
  const int bpp = image.GetBitCount() / 8;
  return image.GetBits() + (h - 1 - y) * image.GetPitch() + x * bpp;
}

class ImageFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = dir_.File(name);
    EXPECT_TRUE(vesk_test::WriteBytes(path, bytes));
    return path;
  }
  vesk_test::TempFolder dir_;
};

// Widths 1, 3 and 5 make 24-bit rows of 3, 9 and 15 bytes, which are padded to 4, 12 and 16, so a
// reader that ignores padding shifts the rows after the first.
TEST_F(ImageFileTest, RoundTripOfEveryKindKeepsBottomUpRowsAndPitch) {
  for (int bits : {8, 24, 32}) {
    for (int w : {1, 3, 5}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, width " << w);
      const int h = 3;
      auto pixels = Pattern(w, h);
      std::vector<std::uint32_t> stored = pixels, palette;
      if (bits == 8) {  // pixel i is palette entry i
        for (std::size_t i = 0; i < pixels.size(); ++i) {
          palette.push_back(pixels[i] & 0xFFFFFF);
          stored[i] = static_cast<std::uint32_t>(i);
        }
      }
      const std::string path = Write("pic.bmp", MakeBmp(w, h, bits, stored, palette));
      CImageFile image;
      ASSERT_TRUE(image.Load(path));
      EXPECT_TRUE(image.IsLoaded());
      const int held = bits == 8 ? 24 : bits;
      EXPECT_EQ(image.GetBitCount(), held);
      EXPECT_EQ(image.GetSize().cx, w);
      EXPECT_EQ(image.GetSize().cy, h);
      // The pitch follows the held depth and not the one in the file: an 8-bit picture 5 wide has
      // 8-byte rows on disk but 16-byte rows once widened to 24 bits.
      EXPECT_EQ(image.GetPitch(), vesk_test::BmpRowBytes(w, held));
      EXPECT_EQ(image.GetAlphaBits(), nullptr);
      EXPECT_EQ(image.GetAlphaPitch(), 0);
      EXPECT_EQ(image.GetFileName(), path);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const std::uint32_t p = pixels[y * w + x];
          const BYTE* got = HeldPixel(image, x, y);
          // Bytes lie in blue, green, red order, so the low byte of the value comes first. The
          // fourth byte exists for 32-bit pictures alone, where it must still be the 0x80 of
          // Pattern.
          EXPECT_EQ(got[0], p & 0xFF);
          EXPECT_EQ(got[1], (p >> 8) & 0xFF);
          EXPECT_EQ(got[2], (p >> 16) & 0xFF);
          if (bits == 32) {
            EXPECT_EQ(got[3], p >> 24);
          }
        }
    }
  }
}

TEST_F(ImageFileTest, PalettisedPictureBecomesTwentyFourBits) {
  std::vector<std::uint32_t> palette(256, 0);
  palette[5] = 0x302010;  // red 0x30, green 0x20, blue 0x10
  palette[7] = 0xABCDEF;
  const std::string path = Write("pal.bmp", MakeBmp(3, 2, 8, {5, 7, 5, 7, 7, 5}, palette));
  CImageFile image;
  ASSERT_TRUE(image.Load(path));
  EXPECT_EQ(image.GetBitCount(), 24);
  EXPECT_EQ(image.GetPitch(), 12);
  const BYTE* p = HeldPixel(image, 0, 0);
  EXPECT_EQ(p[0], 0x10);
  EXPECT_EQ(p[1], 0x20);
  EXPECT_EQ(p[2], 0x30);
  const BYTE* q = HeldPixel(image, 0, 1);  // index 7, bottom row
  EXPECT_EQ(q[0], 0xEF);
  EXPECT_EQ(q[1], 0xCD);
  EXPECT_EQ(q[2], 0xAB);
}

TEST_F(ImageFileTest, AlphaCompanionIsTopRowFirstAndNeedsWidthTimesHeightBytes) {
  for (int bits : {8, 24, 32}) {
    SCOPED_TRACE(bits);
    const auto bmp = MakeBmp(3, 2, bits, bits == 8 ? std::vector<std::uint32_t>(6, 1) : Pattern(3, 2), {0x123456});
    const std::string path = Write("a.bmp", bmp);
    // One byte a pixel without row padding: 3 x 2 = 6. The memcmp against the bytes as written
    // shows that the alpha rows are not turned over, unlike the colour rows.
    std::vector<std::uint8_t> alpha = {1, 2, 3, 4, 5, 6};

    {  // exact size
      Write("a.alp", alpha);
      CImageFile image;
      ASSERT_TRUE(image.Load(path));
      ASSERT_NE(image.GetAlphaBits(), nullptr);
      EXPECT_EQ(image.GetAlphaPitch(), 3);
      EXPECT_EQ(0, std::memcmp(image.GetAlphaBits(), alpha.data(), 6));
    }
    {  // longer: cut to width x height
      auto longer = alpha;
      longer.insert(longer.end(), 10, 0xEE);
      Write("a.alp", longer);
      CImageFile image;
      ASSERT_TRUE(image.Load(path));
      ASSERT_NE(image.GetAlphaBits(), nullptr);
      EXPECT_EQ(0, std::memcmp(image.GetAlphaBits(), alpha.data(), 6));
    }
    {  // one byte short: no alpha, the picture still loads
      Write("a.alp", std::vector<std::uint8_t>(alpha.begin(), alpha.end() - 1));
      CImageFile image;
      ASSERT_TRUE(image.Load(path));
      EXPECT_EQ(image.GetAlphaBits(), nullptr);
      EXPECT_EQ(image.GetAlphaPitch(), 0);
    }
    std::remove(dir_.File("a.alp").c_str());
    CImageFile image;  // no companion at all
    ASSERT_TRUE(image.Load(path));
    EXPECT_EQ(image.GetAlphaBits(), nullptr);
  }
}

TEST_F(ImageFileTest, ExtensionDecidesTheReader) {
  const auto bmp = MakeBmp(2, 2, 24, Pattern(2, 2));
  CImageFile image;
  EXPECT_TRUE(image.Load(Write("TITLE.BMP", bmp)));
  EXPECT_FALSE(image.Load(Write("title.png", bmp)));
  // The picture loaded from TITLE.BMP must be gone too: a refused load leaves the object empty and
  // does not keep the previous picture.
  EXPECT_FALSE(image.IsLoaded());
  EXPECT_FALSE(image.Load(Write("title", bmp)));
  EXPECT_FALSE(image.Load(dir_.File("missing.bmp")));
  EXPECT_EQ(image.GetFileName(), "");
  EXPECT_EQ(image.GetBits(), nullptr);
  EXPECT_EQ(image.GetSize().cx, 0);
}

TEST_F(ImageFileTest, MalformedFilesAreRefusedWithATrace) {
  // The 24-bit base file has rows of exactly 12 bytes and the 8-bit one rows of 4, so neither has
  // padding. Cutting even one byte off the end therefore removes pixel data.
  const auto good24 = MakeBmp(4, 3, 24, Pattern(4, 3));
  const auto good8 = MakeBmp(4, 3, 8, std::vector<std::uint32_t>(12, 1), {0x112233, 0x445566});
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  auto with = [](std::vector<std::uint8_t> b, auto edit) {
    edit(b);
    return b;
  };
  cases.push_back({"wrong magic", with(good24, [](auto& b) { b[0] = 'X'; })});
  cases.push_back({"info header too small", with(good24, [](auto& b) { vesk_test::PutLE32(b, 14, 12); })});
  cases.push_back({"info header beyond file", with(good24, [](auto& b) { vesk_test::PutLE32(b, 14, 0x7FFFFFF0); })});
  cases.push_back({"zero width", with(good24, [](auto& b) { vesk_test::PutLE32(b, 18, 0); })});
  cases.push_back({"negative width", with(good24, [](auto& b) { vesk_test::PutLE32(b, 18, 0xFFFFFFFC); })});
  cases.push_back({"top-down rows", with(good24, [](auto& b) { vesk_test::PutLE32(b, 22, 0xFFFFFFFD); })});
  // 2^30 pixels of 24 bits make 6 * 2^32 bits, which would wrap to zero in 32-bit arithmetic and
  // let the row size pass as tiny.
  cases.push_back({"huge width", with(good24, [](auto& b) { vesk_test::PutLE32(b, 18, 0x40000000); })});
  cases.push_back({"huge height", with(good24, [](auto& b) { vesk_test::PutLE32(b, 22, 100000); })});
  cases.push_back({"16 bits", with(good24, [](auto& b) { vesk_test::PutLE16(b, 28, 16); })});
  cases.push_back({"compressed", with(good24, [](auto& b) { vesk_test::PutLE32(b, 30, 1); })});
  cases.push_back({"bit fields", with(good24, [](auto& b) { vesk_test::PutLE32(b, 30, 3); })});
  cases.push_back({"data offset elsewhere", with(good24, [](auto& b) { vesk_test::PutLE32(b, 10, 60); })});
  cases.push_back({"rows cut short", with(good24, [](auto& b) { b.resize(b.size() - 1); })});
  cases.push_back({"header only", with(good24, [](auto& b) { b.resize(54); })});
  cases.push_back({"shorter than a header", with(good24, [](auto& b) { b.resize(20); })});
  cases.push_back({"empty file", {}});
  cases.push_back({"short palette", with(good8, [](auto& b) { vesk_test::PutLE32(b, 46, 16); })});
  cases.push_back({"8-bit rows cut short", with(good8, [](auto& b) { b.resize(b.size() - 4); })});
  cases.push_back({"8-bit palette missing", with(good8, [](auto& b) { b.resize(54 + 100); })});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("bad.bmp", c.bytes);
    vesk_test::TraceCapture trace;
    CImageFile image;
    EXPECT_FALSE(image.Load(path));
    EXPECT_FALSE(image.IsLoaded());
    EXPECT_EQ(image.GetBits(), nullptr);
    EXPECT_TRUE(trace.Contains("CImageFileBMP::Load()"));
  }
  // The unmodified files load, so each case above fails for its own reason.
  CImageFile image;
  EXPECT_TRUE(image.Load(Write("good24.bmp", good24)));
  EXPECT_TRUE(image.Load(Write("good8.bmp", good8)));
}

TEST_F(ImageFileTest, LastRowWithoutItsPaddingLoads) {
  // 3 pixels of 24 bits: 9 bytes a row, padded to 12; some writers stop the
  // file right after the last pixel. One byte fewer is still refused.
  const auto pattern = Pattern(3, 2);
  auto bytes = MakeBmp(3, 2, 24, pattern);
  bytes.resize(bytes.size() - 3);
  CImageFile image;
  ASSERT_TRUE(image.Load(Write("short24.bmp", bytes)));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const BYTE* p = HeldPixel(image, x, y);
      const std::uint32_t want = pattern[static_cast<std::size_t>(y * 3 + x)];
      EXPECT_EQ(p[0], want & 0xFF);
      EXPECT_EQ(p[1], (want >> 8) & 0xFF);
      EXPECT_EQ(p[2], (want >> 16) & 0xFF);
    }
  // The padding the file left out reads as zero.
  const BYTE* last_row = image.GetBits() + image.GetPitch();
  // Rows are held bottom-up, so the last one in the buffer is the picture's top row. Its 9 colour
  // bytes fill 0 to 8, and bytes 9 to 11 are the padding.
  EXPECT_EQ(last_row[9] | last_row[10] | last_row[11], 0);
  bytes.resize(bytes.size() - 1);
  EXPECT_FALSE(image.Load(Write("shorter24.bmp", bytes)));

  // The same for a palettised picture: 5 indices, padded to 8.
  auto bytes8 = MakeBmp(5, 2, 8, std::vector<std::uint32_t>(10, 1), {0x112233, 0x445566});
  bytes8.resize(bytes8.size() - 3);
  ASSERT_TRUE(image.Load(Write("short8.bmp", bytes8)));
  // Pixel (4, 0) holds the last index in the shortened file. Index 1 selects 0x445566, whose blue
  // byte is 0x66.
  EXPECT_EQ(HeldPixel(image, 4, 0)[0], 0x66);
}

TEST(ImageFileNames, AlphaFileNameUsesBackslashesAndTheBaseName) {
  EXPECT_EQ(GetAlphaFileName("a\\b.bmp"), "a\\b.alp");
  EXPECT_EQ(GetAlphaFileName("b.bmp"), "b.alp");
  EXPECT_EQ(GetAlphaFileName("a/b.bmp"), "a\\b.alp");
  // Runs of either slash shrink to one backslash, and just the last extension is replaced,
  // whatever its case: b.x.BMP becomes b.x.alp.
  EXPECT_EQ(GetAlphaFileName("a//c\\\\b.x.BMP"), "a\\c\\b.x.alp");
  // 0x95 0x5C is one Shift-JIS character whose second byte looks like a backslash.
  EXPECT_EQ(GetAlphaFileName("\x95\x5C\\b.bmp"), "\x95\x5C\\b.alp");
}

TEST(ImageFileRows, RowBytesArePaddedToFour) {
  // The depth comes first, then the width: 3 pixels of 24 bits are 72 bits or 9 bytes, rounded up
  // to 12. A depth of 16, which the loader refuses, answers 0, and alpha rows stay unpadded.
  EXPECT_EQ(CImageFileBMP::GetRowBytes(24, 3), 12);
  EXPECT_EQ(CImageFileBMP::GetRowBytes(8, 3), 4);
  EXPECT_EQ(CImageFileBMP::GetRowBytes(32, 3), 12);
  EXPECT_EQ(CImageFileBMP::GetRowBytes(16, 3), 0);
  EXPECT_EQ(CImageFileBMP::GetAlphaRowBytes(3), 3);
}

}  // namespace

namespace {

TEST_F(ImageFileTest, DrawCopiesTheTopRowsIntoADeviceContext) {
  const int w = 3, h = 4;
  const auto pixels = Pattern(w, h);
  CImageFile image;
  ASSERT_TRUE(image.Load(Write("d.bmp", MakeBmp(w, h, 24, pixels))));
  VeskGameSDK4th::Base::Graphics::CDIBSection target;
  ASSERT_TRUE(target.Create(5, 5, false, false, D3DFMT_X8R8G8B8, 0));
  target.Fill(0);
  HDC dc = target.GetDC();
  EXPECT_TRUE(image.Draw(dc, 1, 1, 0, 0, w, 2));  // the picture's top two rows
  target.ReleaseDC();
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      // The 3 x 2 copy lands at (1, 1) and so covers x 1 to 3 and y 1 to 2. Target pixel (2, 2)
      // must show source index 1 * 3 + 1 = 4, and the zero fill must survive around the copy.
      const bool in = x >= 1 && x < 1 + w && y >= 1 && y < 3;
      const DWORD want = in ? pixels[(y - 1) * w + (x - 1)] & 0xFFFFFF : 0;
      EXPECT_EQ(target.GetPixel(x, y) & 0xFFFFFF, want) << x << "," << y;
    }
  dc = target.GetDC();
  EXPECT_TRUE(image.Draw(dc, 0, 0, 0, 0, 0, 0));  // 0 x 0 means the whole picture
  target.ReleaseDC();
  EXPECT_EQ(target.GetPixel(2, 3) & 0xFFFFFF, pixels[3 * w + 2] & 0xFFFFFF);
  CImageFile empty;
  EXPECT_FALSE(empty.Draw(dc, 0, 0, 0, 0, 0, 0));
}

}  // namespace

namespace {

// Corrupted headers either load as a consistent picture or are refused; the
// reader never reads past what it was given (the sanitizer build checks that).
TEST_F(ImageFileTest, CorruptedHeadersNeverMisreadTheFile) {
  // A fixed seed makes the same 400 files on each run, so a failure can be repeated. The unsigned
  // arithmetic wraps by definition.
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  const auto good8 = MakeBmp(5, 3, 8, std::vector<std::uint32_t>(15, 2), {0x010203, 0x040506, 0x070809});
  const auto good32 = MakeBmp(5, 3, 32, Pattern(5, 3));
  vesk_test::TraceCapture quiet;
  for (int i = 0; i < 400; ++i) {
    auto bytes = (i & 1) ? good8 : good32;
    // Three random bytes go into the first 58: the 54 header bytes and the 4 that follow them. The
    // value is taken from higher bits, since the low bits of such a generator repeat after short
    // cycles.
    for (int n = 0; n < 3; ++n) bytes[next() % 58] = static_cast<std::uint8_t>(next() >> 16);
    if (next() % 4 == 0) bytes.resize(next() % bytes.size());
    CImageFile image;
    if (!image.Load(Write("fuzz.bmp", bytes))) continue;
    const SIZE size = image.GetSize();
    ASSERT_GT(size.cx, 0);
    ASSERT_GT(size.cy, 0);
    const std::size_t held = static_cast<std::size_t>(image.GetPitch()) * size.cy;
    ASSERT_LE(held, bytes.size() * 3);  // an 8-bit row widens to three bytes a pixel at most
    // Touching the last held byte makes a buffer shorter than pitch times height show up under a
    // memory checker. The volatile variable keeps the read from being optimised away.
    volatile BYTE sink = image.GetBits()[held - 1];
    (void)sink;
  }
}

}  // namespace
