/*
 * Saves surfaces as 24-bit BMP files with SaveSurfaceBitmap and checks the result in three ways:
 * byte by byte against the header layout, by loading it back through CImageFile, and by making the
 * save fail. Make paints the pictures that the tests save into the fixture's temporary folder.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "graphics/dib.h"
#include "graphics/image_file.h"
#include "writers/bmp_writer.h"
#include "writers/read_file.h"
#include "writers/temp_folder.h"

using VeskGameSDK4th::Base::Graphics::CDIB;
using VeskGameSDK4th::Base::Graphics::CImageFile;
using VeskGameSDK4th::Base::Graphics::SaveSurfaceBitmap;

namespace {

class ImageSaveTest : public ::testing::Test {
 protected:
  // A w x h X8R8G8B8 picture whose pixels all differ.
  void Make(CDIB& dib, int w, int h) {
    ASSERT_TRUE(dib.Create(w, h, false, false, D3DFMT_X8R8G8B8, 0));
    // Pixel (4, 0) gets red 4 * 40 + 1 = 161, green 2 and blue 7, the bytes the first test looks
    // for.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) dib.SetPixel(x, y, 0xFF000000u | (x * 40 + 1) << 16 | (y * 50 + 2) << 8 | 7);
  }
  vesk_test::TempFolder dir_;
};

// 5 pixels of 3 bytes are 15, padded to 16; with 54 header bytes the file has 70, and the stored
// image size counts the padding.
TEST_F(ImageSaveTest, FiveByOneIsSeventyBytesWithZeroPadding) {
  CDIB dib;
  Make(dib, 5, 1);
  const std::string path = dir_.File("thumb.bmp");
  ASSERT_TRUE(SaveSurfaceBitmap(&dib, path));
  const auto bytes = vesk_test::ReadBytes(path);
  ASSERT_EQ(bytes.size(), 70u);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(vesk_test::GetLE32(bytes, 2), 70u);
  EXPECT_EQ(vesk_test::GetLE32(bytes, 10), 54u);
  EXPECT_EQ(vesk_test::GetLE32(bytes, 14), 40u);
  EXPECT_EQ(vesk_test::GetLE32(bytes, 18), 5u);
  EXPECT_EQ(vesk_test::GetLE32(bytes, 22), 1u);
  EXPECT_EQ(vesk_test::GetLE16(bytes, 26), 1u);
  EXPECT_EQ(vesk_test::GetLE16(bytes, 28), 24u);
  EXPECT_EQ(vesk_test::GetLE32(bytes, 30), 0u);
  EXPECT_EQ(vesk_test::GetLE32(bytes, 34), 16u);
  EXPECT_EQ(bytes[54 + 3 * 4 + 0], 7);  // pixel 4: blue, green, red
  EXPECT_EQ(bytes[54 + 3 * 4 + 1], 2);
  EXPECT_EQ(bytes[54 + 3 * 4 + 2], 161);
  EXPECT_EQ(bytes[69], 0);  // the padding byte
}

TEST_F(ImageSaveTest, SavedPictureLoadsBackUpright) {
  for (int w : {1, 3, 5}) {
    SCOPED_TRACE(w);
    CDIB dib;
    Make(dib, w, 3);
    const std::string path = dir_.File("round.bmp");
    ASSERT_TRUE(SaveSurfaceBitmap(&dib, path));
    CImageFile image;
    ASSERT_TRUE(image.Load(path));
    ASSERT_EQ(image.GetBitCount(), 24);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < w; ++x) {
        const BYTE* p = image.GetBits() + (2 - y) * image.GetPitch() + x * 3;
        const DWORD argb = dib.GetPixel(x, y);
        EXPECT_EQ(p[0], argb & 0xFF);
        EXPECT_EQ(p[1], (argb >> 8) & 0xFF);
        EXPECT_EQ(p[2], (argb >> 16) & 0xFF);
      }
  }
}

TEST_F(ImageSaveTest, FailuresAnswerFalseAndLeaveNoFile) {
  CDIB empty;
  EXPECT_FALSE(SaveSurfaceBitmap(&empty, dir_.File("empty.bmp")));
  EXPECT_FALSE(SaveSurfaceBitmap(nullptr, dir_.File("null.bmp")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("empty.bmp")));

  CDIB dib;
  Make(dib, 5, 5);
  EXPECT_FALSE(SaveSurfaceBitmap(&dib, dir_.File("missing/folder.bmp")));

  // A disk that fills up half-way: the write fails, the partial file goes.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
  // ignored the write returns an error instead.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // The picture needs 54 + 5 * 16 = 134 bytes, so a limit of 60 breaks off inside the first row.
  // The soft limit alone changes, which lets it be raised again.
  small.rlim_cur = 60;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = SaveSurfaceBitmap(&dib, dir_.File("full.bmp"));
  // The limit holds for the whole process, so it is lifted before the checks, which may themselves
  // write output.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(saved);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("full.bmp")));
}

}  // namespace
