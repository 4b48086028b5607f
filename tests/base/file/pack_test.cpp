/*
 * Tests the archive format from the inside out: first the scrambled zlib block, then the names and
 * keys, then whole archives damaged one field at a time, and last the index kept between loads.
 * Good archives come from the pack writer; the damage tests patch their bytes with PutLE32 and
 * GetLE32 and load them through CFile or CZip. Patching relies on two reversible steps:
 * ScrambleBlock undoes itself when applied again, and index numbers are XORed with the key of the
 * entry's name.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/file/file.h"
#include "base/file/pack_index.h"
#include "base/file/whole_file.h"
#include "base/file/zip.h"
#include "support/temp_game_folder.h"
#include "support/trace_capture.h"
#include "writers/pack_writer.h"

using namespace VeskGameSDK4th::Base::File;

namespace {

// Low byte first: 999 is stored as E7 03 00 00. The four bytes must already exist, since nothing
// here grows the vector.
void PutLE32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetLE32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v = 0;
  // The cast comes before the shift, so a high byte moved up by 24 stays unsigned.
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
  return v;
}

// The block without scrambling: zlib level 9 and the length.
std::vector<std::uint8_t> PlainBlock(const std::string& data) {
  // compressBound gives the worst case for the buffer; compress2 then sets len to the real size,
  // and the length trailer goes directly behind the stream.
  uLongf len = compressBound(data.size());
  std::vector<std::uint8_t> out(len + 4);
  EXPECT_EQ(compress2(out.data(), &len, reinterpret_cast<const Bytef*>(data.data()), data.size(), 9), Z_OK);
  out.resize(len + 4);
  PutLE32(out, len, static_cast<std::uint32_t>(data.size()));
  return out;
}

// Works on its own copy of the block, so the caller's bytes stay as they were whatever CZip does
// with them, and the copy lives until the result has been taken out.
bool Inflate(std::vector<std::uint8_t> block, std::string* out) {
  CZip zip;
  zip.SetCompressed(block.data(), static_cast<std::uint32_t>(block.size()));
  if (!zip.Uncompress()) return false;
  out->assign(reinterpret_cast<const char*>(zip.GetUncompressed()), zip.GetUncompressedSize());
  return true;
}

}  // namespace

TEST(CompressedBlock, ScramblesAtMostTheFirst32Bytes) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += static_cast<char>(i * 7);
  // "ab" makes a block shorter than 32 bytes, so its trailer is scrambled too; the 400-byte text
  // makes a longer one whose rest must equal plain zlib output.
  for (const std::string& data : {std::string("ab"), text}) {
    std::vector<std::uint8_t> block;
    ASSERT_TRUE(CompressBlock(data.data(), static_cast<std::uint32_t>(data.size()), &block));
    std::vector<std::uint8_t> plain = PlainBlock(data);
    ASSERT_EQ(block.size(), plain.size());
    std::size_t scrambled = std::min<std::size_t>(block.size(), 32);
    for (std::size_t i = 0; i < block.size(); ++i) {
      if (i < scrambled)
        EXPECT_NE(block[i], plain[i]) << i;
      else
        EXPECT_EQ(block[i], plain[i]) << i;
    }
    std::string back;
    ASSERT_TRUE(Inflate(block, &back));
    EXPECT_EQ(back, data);
  }
  // A 3-byte block has exactly its 3 bytes scrambled.
  std::uint8_t three[4] = {1, 2, 3, 0xEE};
  // The fourth byte is a guard that shows whether scrambling runs past the given length.
  ScrambleBlock(three, 3);
  EXPECT_EQ(three[3], 0xEE);
  EXPECT_TRUE(three[0] != 1 && three[1] != 2 && three[2] != 3);
  // Applying it a second time restores the bytes. The damage tests below depend on this to open a
  // block, change it and close it again.
  ScrambleBlock(three, 3);
  EXPECT_EQ(std::vector<std::uint8_t>(three, three + 3), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(CompressedBlock, DamagedBlocksAreRefused) {
  const std::string data(1000, 'q');
  std::vector<std::uint8_t> good;
  ASSERT_TRUE(CompressBlock(data.data(), 1000, &good));
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  // Damage is applied to the unscrambled block, then scrambled again.
  const Case cases[] = {
      {"shorter than its trailer", [](auto& b) { b.resize(3); }},
      {"cut stream", [](auto& b) {
         // Half of the block is dropped, but the true length is put back behind it, so the broken
         // stream is the only thing left to notice.
         std::uint32_t n = GetLE32(b, b.size() - 4);
         b.resize(b.size() / 2);
         b.resize(b.size() + 4);
         PutLE32(b, b.size() - 4, n);
       }},
      {"trailer too small", [](auto& b) { PutLE32(b, b.size() - 4, 999); }},
      {"trailer too large", [](auto& b) { PutLE32(b, b.size() - 4, 1001); }},
      {"trailer wraps", [](auto& b) { PutLE32(b, b.size() - 4, 0xFFFFFFFFu); }},
      {"trailer beyond any ratio", [](auto& b) { PutLE32(b, b.size() - 4, 0x7FFFFFFFu); }},
      {"stream garbage", [](auto& b) { b[4] ^= 0x55; b[5] ^= 0xAA; }},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> b = good;
    ScrambleBlock(b.data(), static_cast<std::uint32_t>(b.size()));
    c.damage(b);
    // Uses the size after the damage, which may have shortened the block.
    ScrambleBlock(b.data(), static_cast<std::uint32_t>(b.size()));
    vesk_test::TraceCapture capture;
    std::string out;
    EXPECT_FALSE(Inflate(b, &out)) << c.what;
    // A refusal must also leave a trace, not just return false.
    EXPECT_FALSE(capture.Lines().empty()) << c.what;
  }
  CZip empty;
  // An empty source cannot be compressed, so a block always stands for at least one byte.
  empty.SetSource("", 0);
  EXPECT_FALSE(empty.Compress());
}

TEST(PackNames, KeyAndSingleFileArchiveName) {
  // The key is the sum of the name's bytes as signed values, so 0x83 counts as 131 - 256 = -125.
  EXPECT_EQ(PackNameKey(""), 0);
  EXPECT_EQ(PackNameKey("\x83"), -125);
  EXPECT_EQ(PackNameKey("ab"), 97 + 98);
  // The extension after the last dot is replaced by the decimal codes of its bytes: b, m, p become
  // 98, 109, 112. Upper case gives other digits, a name without a dot stays as it is, and bytes
  // from 0x80 up appear as negative numbers.
  EXPECT_EQ(SingleFilePackName("a.bmp"), "a98109112.pak");
  EXPECT_EQ(SingleFilePackName("a.BMP"), "a667780.pak");
  EXPECT_EQ(SingleFilePackName("x.y.z"), "x.y122.pak");
  EXPECT_EQ(SingleFilePackName("readme"), "readme.pak");
  EXPECT_EQ(SingleFilePackName("a.\x83"), "a-125.pak");
}

TEST(PackNames, EntriesMatchWithoutRegardToCaseAndSeparator) {
  vesk_test::TempGameFolder game;
  CFolderPackWriter writer;
  ASSERT_TRUE(writer.Add("Sub\\A.BMP", "1"));
  ASSERT_TRUE(writer.Add("sub/b.bmp", "2"));
  ASSERT_TRUE(writer.Add("sub\\c/mixed.bmp", "3"));
  ASSERT_TRUE(writer.Add("sub\\\x95\x5C.txt", "4"));  // trail byte 0x5C is no separator
  ASSERT_TRUE(writer.Add("sub/\x83\x41.txt", "5"));   // trail byte 'A' keeps its case
  // Equal to "sub/b.bmp" once case and separator are ignored. The writer accepts the duplicate,
  // and lookups get the entry added first.
  ASSERT_TRUE(writer.Add("SUB\\B.BMP", "first wins"));
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(writer.Build(&bytes));
  game.WriteBytes("p.pak", bytes);
  auto load = [](const std::string& name) {
    CFile f;
    if (f.Load(name) != 1) return std::string("<none>");
    std::string s(f.GetSize(), '\0');
    f.Read(s.data(), 1, f.GetSize());
    return s;
  };
  EXPECT_EQ(load("p\\sub\\a.bmp"), "1");
  EXPECT_EQ(load("P/SUB/B.BMP"), "2");
  // A stored name that uses both separators is found neither by this spelling nor by the next,
  // unlike names that keep to one kind.
  EXPECT_EQ(load("p\\sub\\c\\mixed.bmp"), "<none>");
  EXPECT_EQ(load("p\\sub/c\\mixed.bmp"), "<none>");
  EXPECT_EQ(load("p\\SUB\\\x95\x5C.TXT"), "4");
  EXPECT_EQ(load("p\\sub\\\x83\x41.txt"), "5");
  // 0x83 0x61 is another character than 0x83 0x41; folding case byte by byte would wrongly make
  // them equal.
  EXPECT_EQ(load("p\\sub\\\x83\x61.txt"), "<none>");
}

// Each damaged archive is refused for the entry it damages, with a trace,
// and without reading outside what the file holds.
TEST(PackDamage, DamagedArchivesAreRefusedCleanly) {
  CFolderPackWriter writer;
  ASSERT_TRUE(writer.Add("a.txt", "alpha"));
  std::vector<std::uint8_t> good;
  ASSERT_TRUE(writer.Build(&good));
  // Layout: magic, N, [L=6, "a.txt\0", offset^key, length^key], 0, block.
  const std::size_t entryOffset = 14 + 4 + 6;
  const auto key = static_cast<std::uint32_t>(PackNameKey("a.txt"));
  // Offsets are stored XORed with the key and count from the start of the file; XORing again gives
  // the plain value.
  const std::uint32_t blockAt = GetLE32(good, entryOffset) ^ key;
  // traced is false where the archive is still well formed: a first length of 0 ends the index at
  // once, so the entry is merely absent and nothing is reported.
  struct Case {
    const char* what;
    bool traced;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"bad magic", true, [](auto& b) { b[9] = 'B'; }},
      {"header cut", true, [](auto& b) { b.resize(12); }},
      {"index longer than the file", true, [](auto& b) { PutLE32(b, 10, 0xFFFFFFF0u); }},
      {"first length 0", false, [](auto& b) { PutLE32(b, 14, 0); }},
      {"name length over 260", true, [](auto& b) { PutLE32(b, 14, 261); }},
      {"name length past the index", true, [](auto& b) { PutLE32(b, 14, 200); }},
      {"name without zero", true, [](auto& b) { b[14 + 4 + 5] = 'x'; }},
      {"offset beyond the file", true, [&](auto& b) { PutLE32(b, entryOffset, 0x7FFFFFF0u ^ key); }},
      {"length beyond the file", true, [&](auto& b) { PutLE32(b, entryOffset + 4, 0xFFFFFFF0u ^ key); }},
      {"offset plus length wraps", true,
       [&](auto& b) {
         // In 32 bits 0xFFFFFFF0 + 0x20 is 0x10, so a check of the sum alone would let this pair
         // through.
         PutLE32(b, entryOffset, 0xFFFFFFF0u ^ key);
         PutLE32(b, entryOffset + 4, 0x20u ^ key);
       }},
      {"block cut", true,
       [&](auto& b) {
         // The stored length is made to fit the shortened file, so the range checks pass and the
         // block itself has to be found bad.
         b.resize(b.size() - 3);
         PutLE32(b, entryOffset + 4, static_cast<std::uint32_t>(b.size() - blockAt) ^ key);
       }},
      {"wrong trailer", true,
       [&](auto& b) {
         // The block is opened, its trailer set to 4 where "alpha" has 5 bytes, and then scrambled
         // again.
         auto n = static_cast<std::uint32_t>(b.size() - blockAt);
         ScrambleBlock(b.data() + blockAt, n);
         PutLE32(b, b.size() - 4, 4);
         ScrambleBlock(b.data() + blockAt, n);
       }},
  };
  for (const Case& c : cases) {
    vesk_test::TempGameFolder game;
    std::vector<std::uint8_t> b = good;
    c.damage(b);
    game.WriteBytes("p.pak", b);
    vesk_test::TraceCapture capture;
    CFile f;
    EXPECT_EQ(f.Load("p\\a.txt"), 0) << c.what;
    EXPECT_FALSE(f.IsOpen()) << c.what;
    EXPECT_EQ(!capture.Lines().empty(), c.traced) << c.what;
  }
}

// A single-file archive sits next to the place of the file itself, so it is loaded by the bare
// name. Each damage here must be traced, unlike the empty index of a folder archive.
TEST(PackDamage, DamagedSingleFileArchivesAreRefusedCleanly) {
  std::vector<std::uint8_t> good;
  ASSERT_TRUE(BuildSinglePack("a.txt", "alpha", 5, &good));
  const std::string pack = SingleFilePackName("a.txt");
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"bad magic", [](auto& b) { b[0] = 'X'; }},
      {"name length over 260", [](auto& b) { PutLE32(b, 10, 300); }},
      {"name length past the file", [](auto& b) { PutLE32(b, 10, 250); }},
      {"name without zero", [](auto& b) { b[14 + 5] = 'x'; }},
      {"length beyond the file", [](auto& b) { PutLE32(b, 14 + 6 + 4, 0x10000u ^ PackNameKey("a.txt")); }},
  };
  for (const Case& c : cases) {
    vesk_test::TempGameFolder game;
    std::vector<std::uint8_t> b = good;
    c.damage(b);
    game.WriteBytes(pack, b);
    vesk_test::TraceCapture capture;
    CFile f;
    EXPECT_EQ(f.Load("a.txt"), 0) << c.what;
    EXPECT_FALSE(capture.Lines().empty()) << c.what;
  }
  // The undamaged archive shows that the refusals above came from the damage.
  vesk_test::TempGameFolder game;
  game.WriteBytes(pack, good);
  CFile f;
  EXPECT_EQ(f.Load("A.txt"), 1);  // the extension's case picks the archive
  // "a.TXT" asks for a848884.pak, while the archive on disk is a116120116.pak.
  EXPECT_EQ(f.Load("a.TXT"), 0);
  EXPECT_EQ(f.Load("b.txt"), 0);
}

// Both rounds write to the same path with content of different length, so an index kept from the
// first round would describe the wrong entry in the second.
TEST(PackIndexCache, AChangedArchiveIsReadAgain) {
  vesk_test::TempGameFolder game;
  for (const char* content : {"one", "second"}) {
    CFolderPackWriter writer;
    ASSERT_TRUE(writer.Add("x", content));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(writer.Build(&bytes));
    ASSERT_TRUE(WriteWholeFile(game.Native("p.pak"), bytes));
    CFile f;
    ASSERT_EQ(f.Load("p\\x"), 1);
    std::string s(f.GetSize(), '\0');
    f.Read(s.data(), 1, f.GetSize());
    EXPECT_EQ(s, content);
  }
}

TEST(PackIndexCache, ThreadsShareIndexesSafely) {
  vesk_test::TempGameFolder game;
  CFolderPackWriter writer;
  // Entry i is 1000 + i copies of its own letter, so both a wrong entry and a cut one differ from
  // what is expected.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(writer.Add("e" + std::to_string(i), std::string(1000 + i, 'a' + i)));
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(writer.Build(&bytes));
  game.WriteBytes("p.pak", bytes);
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&good, t] {
      for (int k = 0; k < 50; ++k) {
        // Threads at the same step ask for different entries of the one archive.
        int i = (t + k) % 8;
        CFile f;
        // A failed load is only skipped here; it shows as a total below 4 * 50 = 200.
        if (f.Load("p\\E" + std::to_string(i)) != 1) continue;
        std::string s(f.GetSize(), '\0');
        f.Read(s.data(), 1, f.GetSize());
        good += s == std::string(1000 + i, 'a' + i);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(good, 200);
}
