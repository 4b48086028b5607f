/*
 * Checks the archive that turns fields into bytes and back through the same Serialize calls, with
 * its mode choosing the direction. Storing appends fixed-width, little-endian fields to a buffer,
 * and loading reads them from a position that moves forward. The bytes carry no names or types, so
 * both sides must use the same order. Save and Load pack and unpack the whole buffer as one
 * compressed block, inside a temporary game folder here. Many inputs are built by hand to give
 * lengths and counts that the data cannot meet.
 */
#include "base/file/archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/file/zip.h"
#include "support/temp_game_folder.h"
#include "support/trace_capture.h"

using namespace VeskGameSDK4th::Base::File;

namespace {

struct Record : ISerialize {
  std::int32_t number = 0;
  bool flag = false;
  std::string text;
  // One function serves both directions, so the order of saving and loading cannot drift apart.
  void Serialize(IArchive& ar) override { ar.Serialize(number).Serialize(flag).Serialize(text); }
};

// Unpacks a saved file with CZip directly instead of CArchive::Load, so the stored layout is
// checked on its own. An empty result means that the block could not be unpacked.
std::vector<std::uint8_t> Inflated(const std::vector<std::uint8_t>& file) {
  std::vector<std::uint8_t> block = file;
  CZip zip;
  zip.SetCompressed(block.data(), static_cast<std::uint32_t>(block.size()));
  if (!zip.Uncompress()) return {};
  return std::vector<std::uint8_t>(zip.GetUncompressed(), zip.GetUncompressed() + zip.GetUncompressedSize());
}

// Gives a loading archive its bytes without a file: the buffer is filled while storing, then the
// mode is switched.
CArchive LoadingFrom(const std::vector<std::uint8_t>& bytes) {
  CArchive ar(true);
  ar.GetBuffer() = bytes;
  ar.SetMode(false);
  return ar;
}

}  // namespace

TEST(Archive, SavesOneCompressedBlockOfFixedWidthFields) {
  vesk_test::TempGameFolder game;
  Record r;
  r.number = 7;
  r.flag = true;
  r.text = "ab";
  CArchive out(true);
  out.Serialize(r);
  ASSERT_TRUE(out.Save("save\\slot.sav"));  // the folder is created
  // Four bytes for the number 7, one for the flag, four for the text length 2, then the two
  // characters without a closing zero.
  EXPECT_EQ(Inflated(game.ReadBytes("save/slot.sav")),
            (std::vector<std::uint8_t>{7, 0, 0, 0, 1, 2, 0, 0, 0, 'a', 'b'}));

  CArchive in(false);
  // The folder was saved as "save", so names are matched regardless of case.
  ASSERT_TRUE(in.Load("SAVE\\slot.sav"));
  EXPECT_TRUE(in.IsLoading());
  Record back;
  in.Serialize(back);
  EXPECT_EQ(back.number, 7);
  EXPECT_TRUE(back.flag);
  EXPECT_EQ(back.text, "ab");
  // 4 + 1 + 4 + 2 bytes, so the whole buffer has been read.
  EXPECT_EQ(in.GetPosition(), 11);
}

TEST(Archive, EveryWidthRoundTripsLittleEndian) {
  CArchive ar(true);
  // Negative numbers and values with the top bit set make a lost sign or a wrong width show up.
  RECT rc{-1, 2, 3, 0x7FFFFFFF};
  POINT pt{-5, 6};
  SIZE sz{7, -8};
  double d = -2.5;
  std::int64_t i64 = -0x123456789LL;
  std::uint64_t u64 = 0x0102030405060708ULL;
  std::uint16_t u16 = 0xBEEF;
  std::int16_t i16 = -2;
  float f = 1.5f;
  char32_t c32 = 0x1F600;
  char c = 'z';
  signed char sc = -3;
  std::uint8_t u8 = 200;
  std::uint32_t u32 = 0xDEADBEEF;
  ar.Serialize(rc).Serialize(pt).Serialize(sz).Serialize(d).Serialize(i64).Serialize(u64);
  ar.Serialize(u16).Serialize(i16).Serialize(f).Serialize(c32).Serialize(c).Serialize(sc).Serialize(u8).Serialize(u32);
  const auto& b = ar.GetBuffer();
  // The sizes in the order written: RECT, POINT, SIZE, double, the two 64-bit and two 16-bit
  // integers, float, char32_t, three single bytes and a 32-bit integer.
  ASSERT_EQ(b.size(), 16u + 8 + 8 + 8 + 8 + 8 + 2 + 2 + 4 + 4 + 1 + 1 + 1 + 4);
  // The fields before it take 16 + 8 + 8 + 8 + 8 = 48 bytes.
  EXPECT_EQ(b[48], 0x08);  // u64, lowest byte first
  EXPECT_EQ(b[55], 0x01);

  CArchive in = LoadingFrom(b);
  RECT rc2{};
  POINT pt2{};
  SIZE sz2{};
  double d2 = 0;
  std::int64_t i642 = 0;
  std::uint64_t u642 = 0;
  std::uint16_t u162 = 0;
  std::int16_t i162 = 0;
  float f2 = 0;
  char32_t c322 = 0;
  char c2 = 0;
  signed char sc2 = 0;
  std::uint8_t u82 = 0;
  std::uint32_t u322 = 0;
  in.Serialize(rc2).Serialize(pt2).Serialize(sz2).Serialize(d2).Serialize(i642).Serialize(u642);
  in.Serialize(u162).Serialize(i162).Serialize(f2).Serialize(c322).Serialize(c2).Serialize(sc2).Serialize(u82).Serialize(u322);
  EXPECT_TRUE(rc2.left == -1 && rc2.top == 2 && rc2.right == 3 && rc2.bottom == 0x7FFFFFFF);
  EXPECT_TRUE(pt2.x == -5 && pt2.y == 6 && sz2.cx == 7 && sz2.cy == -8);
  EXPECT_EQ(d2, -2.5);
  EXPECT_EQ(i642, i64);
  EXPECT_EQ(u642, u64);
  EXPECT_EQ(u162, 0xBEEF);
  EXPECT_EQ(i162, -2);
  EXPECT_EQ(f2, 1.5f);
  EXPECT_EQ(c322, c32);
  EXPECT_EQ(c2, 'z');
  EXPECT_EQ(sc2, -3);
  EXPECT_EQ(u82, 200);
  EXPECT_EQ(u322, 0xDEADBEEFu);
}

TEST(Archive, ReadingPastTheEndGivesZerosAndKeepsThePosition) {
  CArchive in = LoadingFrom({0x34, 0x12});
  std::int32_t i = 99;
  in.Serialize(i);
  // Four bytes are wanted and two are left: the result is 0 rather than a partial value, and the
  // old 99 is overwritten.
  EXPECT_EQ(i, 0);
  EXPECT_EQ(in.GetPosition(), 0);
  std::uint16_t s = 0;
  in.Serialize(s);
  // The failed read used up nothing, so 0x34 and 0x12 are still there for a field that fits.
  EXPECT_EQ(s, 0x1234);
}

TEST(Archive, StringLengthsAreCheckedAgainstWhatIsLeft) {
  // Embedded zero: cut at it, but the whole length is consumed.
  CArchive a = LoadingFrom({3, 0, 0, 0, 'a', 0, 'b', 9});
  std::string s = "old";
  std::uint8_t after = 0;
  a.Serialize(s).Serialize(after);
  EXPECT_EQ(s, "a");
  // The position is 4 + 3 = 7, past the cut-off 'b'; stopping at the zero would have read that
  // instead.
  EXPECT_EQ(after, 9);

  // 5 is more than the two bytes left. The other two would be negative as a signed int and so
  // could slip past a signed comparison.
  for (std::uint32_t n : {5u, 0xFFFFFFFFu, 0x80000000u}) {
    CArchive b = LoadingFrom({static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                              static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24), 'x', 'y'});
    std::string t = "old";
    b.Serialize(t);
    EXPECT_EQ(t, "") << n;
    EXPECT_EQ(b.GetPosition(), 4) << n;  // only the length field
    std::uint16_t rest = 0;
    b.Serialize(rest);
    // The refused length leaves both characters unread.
    EXPECT_EQ(rest, 'x' | ('y' << 8));
  }
}

TEST(Archive, CountsBeyondTheDataMarkTheArchiveFailed) {
  CArchive in = LoadingFrom({1, 2, 3, 4, 5, 6, 7, 8, 9});
  std::uint8_t first = 0;
  in.Serialize(first);  // 8 bytes left
  // 2 * 4 is exactly the 8 bytes left, and a count of 0 fits whatever the element size.
  EXPECT_TRUE(in.CanHold(2, 4));
  EXPECT_TRUE(in.CanHold(0, 0xFFFFFFFFu));
  EXPECT_FALSE(in.IsFailed());
  // In 32 bits the product would wrap to 1, which would seem to fit.
  EXPECT_FALSE(in.CanHold(0xFFFFFFFFu, 0xFFFFFFFFu));  // no 32-bit wrap of the product
  EXPECT_TRUE(in.IsFailed());
  EXPECT_TRUE(in.CanHold(1, 1));  // later counts are still judged, the mark stays
  EXPECT_TRUE(in.IsFailed());
  CArchive copy(true);
  copy.CopyFrom(in);
  // The mark travels with a copy, and Clear() is what removes it.
  EXPECT_TRUE(copy.IsFailed());
  in.Clear();
  EXPECT_FALSE(in.IsFailed());

  CArchive out(true);
  EXPECT_TRUE(out.CanHold(1000, 1000));  // storing checks nothing
  EXPECT_FALSE(out.IsFailed());
}

TEST(Archive, NestedArchivesKeepTheirBytesAndModes) {
  CArchive inner(true);
  std::int32_t v = 0x01020304;
  inner.Serialize(v);
  CArchive outer(true);
  outer.Serialize(inner);
  // The length 4 comes first, then the inner bytes unchanged, lowest byte of 0x01020304 in front.
  EXPECT_EQ(outer.GetBuffer(), (std::vector<std::uint8_t>{4, 0, 0, 0, 4, 3, 2, 1}));

  CArchive in = LoadingFrom(outer.GetBuffer());
  CArchive nested(false);
  in.Serialize(nested);
  EXPECT_EQ(nested.GetBuffer(), inner.GetBuffer());
  EXPECT_TRUE(nested.IsLoading());
  std::int32_t back = 0;
  nested.Serialize(back);
  EXPECT_EQ(back, v);

  // A nested length beyond the data leaves it empty and allocates nothing.
  CArchive bad = LoadingFrom({0xF0, 0xFF, 0xFF, 0xFF, 1, 2});
  CArchive target(false);
  bad.Serialize(target);
  // The length reads as 0xFFFFFFF0 with two bytes left; as with strings, only the length field is
  // used up.
  EXPECT_TRUE(target.GetBuffer().empty());
  EXPECT_EQ(bad.GetPosition(), 4);

  CArchive copy(true);
  // The copy was made storing, so mode and position must come over along with the bytes.
  copy.CopyFrom(in);
  EXPECT_EQ(copy.GetBuffer(), in.GetBuffer());
  EXPECT_TRUE(copy.IsLoading());
  EXPECT_EQ(copy.GetPosition(), in.GetPosition());
}

TEST(Archive, LoadAndSaveFailures) {
  vesk_test::TempGameFolder game;
  vesk_test::TraceCapture capture;
  CArchive ar(false);
  std::uint8_t keep = 1;
  ar.SetMode(true);
  // Puts a byte in the buffer, so that the failed Load() can be seen to empty it.
  ar.Serialize(keep);
  ar.SetMode(false);
  EXPECT_FALSE(ar.Load("missing.sav"));
  EXPECT_TRUE(ar.GetBuffer().empty());
  // A missing file switches the archive from loading to storing, while the unreadable block below
  // leaves it loading.
  EXPECT_TRUE(ar.IsStoring());

  game.Write("bad.sav", "this is no block at all");
  CArchive loading(false);
  EXPECT_FALSE(loading.Load("bad.sav"));
  EXPECT_TRUE(loading.GetBuffer().empty());
  EXPECT_TRUE(loading.IsLoading());

  // An empty archive saves as an empty file, which loads as nothing.
  CArchive empty(true);
  EXPECT_TRUE(empty.Save("empty.sav"));
  EXPECT_EQ(std::filesystem::file_size(game.Native("empty.sav")), 0u);
  EXPECT_FALSE(loading.Load("empty.sav"));

  // A folder that cannot be made: false, and the old file stays.
  game.Write("file", "old");
  CArchive some(true);
  std::int32_t x = 5;
  some.Serialize(x);
  // A failed save is said on stderr at once, naming the file.
  testing::internal::CaptureStderr();
  // "file" is a plain file, so no folder of that name can be made.
  EXPECT_FALSE(some.Save("file\\slot.sav"));
  // A file written beside itself under ".new" first is named as itself.
  std::filesystem::create_directories(game.Native("sub/slot.sav.new"));
  // The target is a folder here, and the message is expected to name it without the ".new" ending.
  EXPECT_FALSE(some.Save("sub\\slot.sav.new"));
  // Removed again so that it does not count among the entries at the end.
  std::filesystem::remove_all(game.Native("sub"));
  std::filesystem::create_directories(game.Native("dir.sav"));
  // A folder of the target's own name cannot be replaced by a file, and it must still be there
  // afterwards.
  EXPECT_FALSE(some.Save("dir.sav"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("vesk: cannot save sub\\slot.sav: Is a directory\n"), std::string::npos) << err;
  EXPECT_NE(err.find("vesk: cannot save file\\slot.sav: its folder cannot be made\n"), std::string::npos) << err;
  EXPECT_NE(err.find("vesk: cannot save dir.sav: Is a directory\n"), std::string::npos) << err;
  EXPECT_TRUE(std::filesystem::is_directory(game.Native("dir.sav")));

  // A good save replaces the old file and leaves no temporary file behind.
  game.Write("slot.sav", "old contents");
  ASSERT_TRUE(some.Save("slot.sav"));
  CArchive back(false);
  ASSERT_TRUE(back.Load("slot.sav"));
  EXPECT_EQ(back.GetBuffer(), some.GetBuffer());
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(game.Path())) {
    (void)e;
    ++files;
  }
  // A temporary file left by one of the saves would raise the count.
  EXPECT_EQ(files, 5);  // bad, empty, file, dir.sav, slot.sav
}
