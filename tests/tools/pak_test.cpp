/*
 * Runs the pak program on a small folder and checks its exit status, its messages and the files it
 * leaves behind. Each test starts from the same two source files, and most first pack them into an
 * archive which later commands list, extract or damage. Much of the checking is about what must
 * not change: after a refusal, the files that were there are read back and compared. The program
 * runs inside the temporary folder, so the names in arguments and messages are relative to it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_program.h"
#include "writers/temp_folder.h"

namespace fs = std::filesystem;
using vesk_test::RunProgram;

namespace {

// Holds the folder that the program works in. The two files differ on purpose: a short text, and a
// long run of one byte in a sub-folder, which shows both compression and nested names.
class PakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path();
    // Makes src and src/sub in one call. Put() creates no folders, so this has to come before it.
    fs::create_directories(root_ + "/src/sub");
    Put("src/a.txt", "first file\n");
    Put("src/sub/b.txt", std::string(3000, 'b'));
  }
  void Put(const std::string& name, const std::string& text) {
    std::ofstream(root_ + "/" + name, std::ios::binary) << text;
  }
  // Gives an empty string for a file that cannot be opened, so tests that need a file to be absent
  // ask fs::exists() instead.
  std::string Get(const std::string& name) {
    std::ifstream in(root_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Takes the arguments by value because the program's path is put in front of them. With the
  // working folder set to root_, "src" means the same folder here as in Put() and Get().
  vesk_test::ProgramResult Pak(std::vector<std::string> args) {
    args.insert(args.begin(), PAK_PROGRAM);
    vesk_test::ProgramOptions options;
    options.working_folder = root_;
    return RunProgram(args, options);
  }
  vesk_test::TempFolder dir_;
  std::string root_;
};

TEST_F(PakTest, CreateRefusesToWriteIntoItsOwnFolderOrOverAFile) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* message;
  };
  // The first case names a file that exists, yet the message must be the one about the folder. The
  // third reaches src/x.pak by way of "..", with the folder itself written as "./src/", so
  // comparing the names as typed would not find it.
  const Case cases[] = {
      {"over a file being packed", {"create", "src/a.txt", "src"}, "must not be inside the folder"},
      {"a new file inside the folder", {"create", "src/sub/new.pak", "src"}, "must not be inside the folder"},
      {"inside, spelled with ..", {"create", "src/sub/../x.pak", "./src/"}, "must not be inside the folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = Pak(c.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(Get("src/a.txt"), "first file\n");
  EXPECT_FALSE(fs::exists(root_ + "/src/sub/new.pak"));
  EXPECT_FALSE(fs::exists(root_ + "/src/x.pak"));

  // A link in the folder to the archive's path is the same file.
  fs::create_symlink(root_ + "/out.pak", root_ + "/src/link.pak");
  // The link was made before its target existed and now leads to this file. The run below passes
  // --force, so its refusal cannot come from the rule about existing files.
  Put("out.pak", "user data");
  auto linked = Pak({"create", "--force", "out.pak", "src"});
  EXPECT_EQ(linked.exit_code, 1);
  EXPECT_EQ(Get("out.pak"), "user data");
  // Removes the link and not the file it leads to. With it gone, the same forced command succeeds
  // at the end of this test.
  fs::remove(root_ + "/src/link.pak");

  // An existing file is kept unless --force is given.
  auto kept = Pak({"create", "out.pak", "src"});
  EXPECT_EQ(kept.exit_code, 1);
  EXPECT_NE(kept.err.find("already exists (use --force"), std::string::npos) << kept.err;
  EXPECT_EQ(Get("out.pak"), "user data");
  auto forced = Pak({"create", "--force", "out.pak", "src"});
  EXPECT_EQ(forced.exit_code, 0) << forced.err;
  EXPECT_NE(Get("out.pak"), "user data");
}

TEST_F(PakTest, ListShowsAHeaderAndBothSizesAndExtractRestores) {
  ASSERT_EQ(Pak({"create", "game.pak", "src"}).exit_code, 0);
  auto list = Pak({"list", "game.pak"});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  std::istringstream lines(list.out);
  std::string header, a, b;
  std::getline(lines, header);
  std::getline(lines, a);
  std::getline(lines, b);
  EXPECT_EQ(header, "stored\tunpacked\tname");
  // "first file" and its newline make 11 bytes. The tab in front shows that this is the second
  // column, after the stored size.
  EXPECT_NE(a.find("\t11\ta.txt"), std::string::npos) << a;
  // Names are listed with a backslash, as the archive keeps them, while extraction below gives a
  // real sub-folder. The std::stoul() call that follows stops at the first tab and so reads the
  // stored size alone.
  EXPECT_NE(b.find("\t3000\tsub\\b.txt"), std::string::npos) << b;
  // 3000 equal bytes pack far smaller than they unpack.
  EXPECT_LT(std::stoul(b), 3000u);

  ASSERT_EQ(Pak({"extract", "game.pak", "out"}).exit_code, 0);
  EXPECT_EQ(Get("out/sub/b.txt"), std::string(3000, 'b'));
}

TEST_F(PakTest, ExtractAndCreateSingleReplaceAFileOnlyWithForce) {
  ASSERT_EQ(Pak({"create", "game.pak", "src"}).exit_code, 0);
  fs::create_directories(root_ + "/out/sub");
  Put("out/sub/b.txt", "user's own");
  // The listing order puts a.txt before sub\b.txt, and only b.txt is in the way. That a.txt is
  // missing afterwards shows that the check for existing files comes before the first write.
  auto kept = Pak({"extract", "game.pak", "out"});
  EXPECT_EQ(kept.exit_code, 1);
  EXPECT_NE(kept.err.find("b.txt already exists (use --force"), std::string::npos) << kept.err;
  EXPECT_EQ(Get("out/sub/b.txt"), "user's own");
  EXPECT_FALSE(fs::exists(root_ + "/out/a.txt"));  // a refused run writes nothing
  ASSERT_EQ(Pak({"extract", "--force", "game.pak", "out"}).exit_code, 0);
  EXPECT_EQ(Get("out/sub/b.txt"), std::string(3000, 'b'));

  // "a.txt" packs into "a116120116.pak" beside it.
  Put("src/a116120116.pak", "user's own");
  // The digits in the name are the character codes of the extension: 116 for t, 120 for x and 116
  // for t.
  auto single = Pak({"create-single", "src/a.txt"});
  EXPECT_EQ(single.exit_code, 1);
  EXPECT_NE(single.err.find("already exists (use --force"), std::string::npos) << single.err;
  EXPECT_EQ(Get("src/a116120116.pak"), "user's own");
  auto forced = Pak({"create-single", "--force", "src/a.txt"});
  EXPECT_EQ(forced.exit_code, 0) << forced.err;
  // Compares only the first 10 bytes, the length of the identifier, which is enough to tell an
  // archive from the user's text.
  EXPECT_EQ(Get("src/a116120116.pak").compare(0, 10, "VESKPACK4S"), 0);
}

TEST_F(PakTest, MissingArchiveIsNoSuchFile) {
  for (const char* command : {"list", "extract"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args = {command, "missing.pak"};
    // Extract takes a target folder as well. Without one the run could fail over its arguments
    // before it looked for the archive.
    if (std::string(command) == "extract") args.push_back("out");
    auto r = Pak(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("pak: missing.pak: no such file"), std::string::npos) << r.err;
  }
}

// What is wrong with a damaged archive is said in one English line, without
// the engine's trace lines.
TEST_F(PakTest, ADamagedArchiveSaysWhyInOneLine) {
  ASSERT_EQ(Pak({"create", "a.pak", "src"}).exit_code, 0);
  const std::string whole = Get("a.pak");
  // Three bytes off the end leave the start of the archive readable but cut into the data of the
  // last entry, which is why both messages name sub\b.txt.
  Put("cut.pak", whole.substr(0, whole.size() - 3));
  Put("junk.pak", std::string(40, 'j'));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"list", "junk.pak"}, "pak: junk.pak is no usable archive: it is no .pak archive (its identifier is wrong)\n"},
      {{"extract", "junk.pak", "out"},
       "pak: junk.pak is no usable archive: it is no .pak archive (its identifier is wrong)\n"},
      {{"list", "cut.pak"}, "pak: cut.pak: its entry sub\\b.txt lies past the end of the file (is it cut short?)\n"},
      {{"extract", "cut.pak", "out"},
       "pak: cannot extract sub\\b.txt: its entry sub\\b.txt lies past the end of the file (is it cut short?)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    auto r = Pak(c.args);
    EXPECT_EQ(r.exit_code, 1);
    // Compares the whole of stderr, so a second line of any kind fails the test.
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
