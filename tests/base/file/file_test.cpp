/*
 * Pins down how a game file name becomes data: which plain file or archive answers, how names are
 * matched, and how reads, seeks and writes behave at their edges. The two writer helpers lay out
 * archives in a temporary game folder and LoadAll fetches a name through CFile, so most lookup
 * checks compare one string. FileEdges runs the same steps on a plain file and on an archived
 * entry to show where the two differ. The write tests show that output goes to plain files even
 * where an archive of that name exists.
 */
#include "base/file/file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file/compress_file.h"
#include "base/file/data_path.h"
#include "base/file/find_file.h"
#include "base/file/normal_file.h"
#include "support/temp_game_folder.h"
#include "support/trace_capture.h"
#include "writers/pack_writer.h"

using namespace VeskGameSDK4th::Base::File;

namespace {

// Entry names are relative to the folder the archive stands for: "bg\\a.bmp" in data.pak answers
// to data\bg\a.bmp. A failed ASSERT leaves only this helper, and the calling test goes on.
void WriteFolderPack(const vesk_test::TempGameFolder& game, const std::string& relative,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
  CFolderPackWriter writer;
  for (const auto& [name, data] : entries) ASSERT_TRUE(writer.Add(name, data));
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(writer.Build(&bytes));
  game.WriteBytes(relative, bytes);
}

// The folder is joined to the archive name as it is, so it must end with a separator.
void WriteSinglePack(const vesk_test::TempGameFolder& game, const std::string& folder, const std::string& fileName,
                     const std::string& data) {
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(BuildSinglePack(fileName, data.data(), static_cast<std::uint32_t>(data.size()), &bytes));
  game.WriteBytes(folder + SingleFilePackName(fileName), bytes);
}

std::string LoadAll(const std::string& name) {
  CFile f;
  if (f.Load(name) != 1) return "<none>";
  std::string s(f.GetSize(), '\0');
  if (!s.empty() && f.Read(s.data(), 1, f.GetSize()) != f.GetSize()) return "<short>";
  return s;
}

}  // namespace

TEST(FileLookup, PlainFileThenSingleArchiveThenNearestFolderArchive) {
  vesk_test::TempGameFolder game;
  WriteFolderPack(game, "data.pak", {{"bg\\a.bmp", "outer a"}, {"bg\\b.bmp", "outer b"}, {"c.bmp", "outer c"}});
  WriteFolderPack(game, "data/bg.pak", {{"a.bmp", "inner a"}});
  WriteSinglePack(game, "data/", "c.bmp", "single c");
  game.Write("data/d.bmp", "plain d");
  WriteFolderPack(game, "data2.pak", {{"d.bmp", "packed d"}});

  // The nearest archive answers alone: bg.pak lacks b.bmp, and data.pak is
  // not asked then.
  EXPECT_EQ(LoadAll("data\\bg\\a.bmp"), "inner a");
  EXPECT_EQ(LoadAll("data\\bg\\b.bmp"), "<none>");
  // data.pak holds c.bmp too ("outer c"), but the archive made for the single file is asked first.
  EXPECT_EQ(LoadAll("data\\c.bmp"), "single c");
  EXPECT_EQ(LoadAll("data\\d.bmp"), "plain d");
  EXPECT_EQ(LoadAll("data2\\d.bmp"), "packed d");
  EXPECT_EQ(LoadAll("data2\\missing.bmp"), "<none>");
}

TEST(FileLookup, NamesMatchDiskWithoutRegardToCaseOrSeparator) {
  vesk_test::TempGameFolder game;
  game.Write("Cfg/Init.ini", "x");
  game.Write("voice/\xE3\x81\x82.ogg", "sjis");  // a Japanese name on disk (UTF-8)
  EXPECT_EQ(LoadAll("cfg\\init.ini"), "x");
  EXPECT_EQ(LoadAll("CFG/INIT.INI"), "x");
  EXPECT_EQ(LoadAll("./cfg//Init.ini"), "x");
  // An absolute name that leads into the game folder finds the same file.
  EXPECT_EQ(LoadAll(game.Path() + "/Cfg/Init.ini"), "x");
  EXPECT_EQ(LoadAll("VOICE\\\x82\xA0.OGG"), "sjis");  // the same name in Shift-JIS
  EXPECT_TRUE(CFindFile::FolderExists("CFG"));
  EXPECT_FALSE(CFindFile::Exists("cfg\\*.ini"));  // no wildcards
}

TEST(FileLookup, ArchivesAboveTheGameFolderAreNotSearched) {
  vesk_test::TempGameFolder root;
  WriteFolderPack(root, "game.pak", {{"x.txt", "above"}, {"sub\\y.txt", "above"}});
  std::filesystem::create_directories(root.Native("game/sub"));
  // Moves the game folder one level down, so game.pak now lies beside it and no longer inside.
  SetGameFolder(root.Native("game"));
  EXPECT_EQ(LoadAll("x.txt"), "<none>");
  EXPECT_EQ(LoadAll("sub\\y.txt"), "<none>");
  // Spelling out the full path does not widen the search either.
  EXPECT_EQ(LoadAll(root.Native("game/x.txt")), "<none>");
  // The same name is found once an archive inside the game folder holds it, although the empty
  // folder sub exists on disk as well.
  WriteFolderPack(root, "game/sub.pak", {{"y.txt", "inside"}});
  EXPECT_EQ(LoadAll("sub\\y.txt"), "inside");
}

// "folder" names both a real folder and an archive; neither can be opened as a file. A closed
// CFile answers reads and size queries with 0.
TEST(FileLookup, FailuresLeaveTheFileClosed) {
  vesk_test::TempGameFolder game;
  std::filesystem::create_directories(game.Native("folder"));
  WriteFolderPack(game, "folder.pak", {{"x", "x"}});
  for (const char* name : {"", "missing.txt", "folder"}) {
    CFile f;
    EXPECT_EQ(f.Load(name), 0) << name;
    EXPECT_FALSE(f.IsOpen());
    char c;
    EXPECT_EQ(f.Read(&c, 1, 1), 0u);
    EXPECT_EQ(f.GetSize(), 0u);
  }
  // Used directly, a closed CNormalFile reports its size as 0xFFFFFFFF, not as the 0 that CFile
  // gives, so the two cannot be swapped without care.
  CNormalFile n;
  EXPECT_EQ(n.GetSize(), 0xFFFFFFFFu);
}

// The same reads and seeks on a plain file and on an archived entry.
class FileEdges : public ::testing::TestWithParam<bool> {};

// The parameter is true for the archived run. The data is 30 bytes, "a" to "z" and then "abcd", so
// each position can be told from the text read there.
TEST_P(FileEdges, ReadsAndSeeksAtTheEdges) {
  vesk_test::TempGameFolder game;
  std::string data;
  for (int i = 0; i < 30; ++i) data += static_cast<char>('a' + i % 26);
  if (GetParam()) {
    WriteFolderPack(game, "d.pak", {{"f.bin", data}});
  } else {
    game.Write("d/f.bin", data);
  }
  CFile f;
  ASSERT_EQ(f.Load("d\\f.bin"), 1);
  EXPECT_EQ(f.GetSize(), 30u);
  ASSERT_TRUE(f.Seek(8, 0));
  char buf[40];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(f.Read(buf, 4, 10), 5u);  // 22 bytes left: 5 whole items
  // The two bytes of the unfinished sixth item are copied as well and the position moves to the
  // end, although only whole items are counted.
  EXPECT_EQ(std::string(buf, 22), data.substr(8));
  EXPECT_EQ(buf[22], '#');
  EXPECT_EQ(f.Tell(), 30u);
  EXPECT_EQ(f.Read(buf, 1, 1), 0u);  // at the end
  // Origins are 0 for the start, 1 for the current position and 2 for the end; another value is
  // refused and leaves the position alone.
  EXPECT_FALSE(f.Seek(0, 3));
  EXPECT_EQ(f.Tell(), 30u);
  // Four bytes before the end is 26. Two items of two bytes then lead back to 30, from where -6
  // gives 24.
  ASSERT_TRUE(f.Seek(-4, 2));
  EXPECT_EQ(f.Read(buf, 2, 2), 2u);
  EXPECT_EQ(std::string(buf, 4), data.substr(26));
  ASSERT_TRUE(f.Seek(-6, 1));
  EXPECT_EQ(f.Tell(), 24u);
  f.Rewind();
  EXPECT_EQ(f.Read(buf, 3, 1), 1u);
  EXPECT_EQ(std::string(buf, 3), "abc");
  // An item size of 0 yields 0 items.
  EXPECT_EQ(f.Read(buf, 0, 5), 0u);
  EXPECT_EQ(f.Seek(-10, 0), GetParam());  // archived entries do not check the range
  if (GetParam()) {
    EXPECT_EQ(f.Read(buf, 1, 1), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(PlainAndArchived, FileEdges, ::testing::Bool());

TEST(FileWrite, CreateAppendsOrTruncatesAndAlwaysWritesPlainFiles) {
  vesk_test::TempGameFolder game;
  WriteFolderPack(game, "out.pak", {{"log.txt", "packed"}});
  std::filesystem::create_directories(game.Native("Out"));
  {
    // Each CFile lives in its own block, so it is gone before the next step opens or reads the
    // same file.
    CFile f;
    ASSERT_TRUE(f.Create("out\\log.txt", true));  // the folder matches without regard to case
    EXPECT_EQ(f.Write("abc", 1, 3), 3u);
  }
  {
    CFile f;
    ASSERT_TRUE(f.Create("out\\log.txt", false));
    // The result counts items, not bytes: one item of two bytes gives 1.
    EXPECT_EQ(f.Write("de", 2, 1), 1u);
  }
  EXPECT_EQ(game.Read("Out/log.txt"), "abcde");
  {
    CFile f;
    ASSERT_TRUE(f.Create("OUT\\LOG.TXT", true));
    EXPECT_EQ(f.Write("z", 1, 1), 1u);
  }
  EXPECT_EQ(game.Read("Out/log.txt"), "z");

  vesk_test::TraceCapture capture;
  CFile f;
  // Create() does not make missing folders; it fails, stays closed and traces the name as it was
  // asked for.
  EXPECT_FALSE(f.Create("nowhere\\x.txt", true));
  EXPECT_FALSE(f.IsOpen());
  EXPECT_TRUE(capture.Contains("error：ファイルの作成に失敗しました。<nowhere\\x.txt> [CFileImpl::Create()]"));
}

TEST(FileWrite, ArchiveReadersRefuseToWrite) {
  vesk_test::TempGameFolder game;
  WriteFolderPack(game, "p.pak", {{"x", "123"}});
  CZipArchiveFile reader;
  ASSERT_EQ(reader.Load("p\\x"), 1);
  vesk_test::TraceCapture capture;
  EXPECT_EQ(reader.Write("a", 1, 1), 0u);
  EXPECT_TRUE(capture.Contains("CCompressFileBase::Write() 圧縮ファイル書き出しには対応していません。"));
  // A refused Create() also closes the entry that was open until then.
  EXPECT_FALSE(reader.Create("p\\x", true));
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_TRUE(capture.Contains("CCompressFileBase::Create() 圧縮ファイルの作成には対応していません。"));
}
