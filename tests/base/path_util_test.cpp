/*
 * Checks the path helpers: cutting paths into parts, making them absolute, creating folders and
 * finding the application's own folders. Engine paths use backslashes and double-byte text, in
 * which a second byte can equal a backslash, so many cases make sure such a byte is not taken for
 * a separator. Helper classes switch the current folder or an environment variable for one scope
 * and put it back afterwards. The last tests convert between native and engine paths and read a
 * folder name from the settings.
 */
#include "base/path_util.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/app_initializer.h"
#include "platform/win32/native_path.h"
#include "support/temp_game_folder.h"

using namespace VeskGameSDK4th::Base;

namespace {

// "表" is 0x95 0x5C and "ソ" is 0x83 0x5C: their second byte is a backslash.
const std::string kHyo = "\x95\x5C";
const std::string kSo = "\x83\x5C";

TEST(PathUtil, ParentFolder) {
  // The result uses single backslashes whatever the input had. A path with nothing left to cut,
  // such as a root, a bare server name or a lone file name, comes back unchanged.
  const struct {
    std::string path, parent;
  } cases[] = {
      {"C:\\a\\b\\c.txt", "C:\\a\\b"},
      {"C:\\a\\b\\c\\", "C:\\a\\b"},  // a trailing separator is not a cut
      {"C:/a//b/c.txt", "C:\\a\\b"},
      {"C:\\", "C:\\"},
      {"file.txt", "file.txt"},
      {"\\\\server\\share", "\\\\server"},
      {"\\\\server", "\\\\server"},
      {"\\home\\player", "\\home"},
      {"\\home", "\\home"},
      {"\\", "\\"},
      {"dir\\" + kHyo, "dir"},
      {kHyo + "\\a.txt", kHyo},
      {kHyo, kHyo},  // its second byte is no separator
      {kSo + "\\", kSo + "\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetParentFolder(c.path), c.parent) << c.path;
}

TEST(PathUtil, SplitPathAndFileName) {
  // Unlike the parent folder function, the split leaves the separators as they are, so "a/b" keeps
  // its slash. The extension starts after the last dot of the file name: "c.tar.gz" gives "c.tar"
  // and "gz", and the dot in "dir.d" does not count.
  const struct {
    std::string path, folder, file, name, extension;
  } cases[] = {
      {"C:\\a\\b.txt", "C:\\a", "b.txt", "b", "txt"},
      {"b.txt", "", "b.txt", "b", "txt"},
      {"dir\\", "dir", "", "", ""},
      {"\\x.bmp", "\\", "x.bmp", "x", "bmp"},  // a folder of separators only keeps them
      {"a/b/c.tar.gz", "a/b", "c.tar.gz", "c.tar", "gz"},
      {"dir.d\\noext", "dir.d", "noext", "noext", ""},
      {kHyo + "\\a.bmp", kHyo, "a.bmp", "a", "bmp"},
      {"dir\\" + kHyo, "dir", kHyo, kHyo, ""},
      {kSo + "." + kSo, "", kSo + "." + kSo, kSo, kSo},
  };
  for (const auto& c : cases) {
    std::string folder, file, name, extension;
    SplitPath(c.path, &folder, &file);
    SplitFileName(c.path, &name, &extension);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(file, c.file) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(extension, c.extension) << c.path;
  }
}

TEST(PathUtil, AbsolutePaths) {
  EXPECT_TRUE(IsAbsolutePath("\\\\server\\x"));
  EXPECT_TRUE(IsAbsolutePath("C:\\x"));
  // A drive letter in either case with its colon is enough; no separator has to follow.
  EXPECT_TRUE(IsAbsolutePath("x:"));
  EXPECT_FALSE(IsAbsolutePath(":"));
  EXPECT_FALSE(IsAbsolutePath("cfg\\init.ini"));
  EXPECT_FALSE(IsAbsolutePath("\x95:"));  // the colon is the second byte of a pair

  EXPECT_EQ(GetFullPath(""), "");
  EXPECT_EQ(GetFullPath("C:/a//b\\\\c"), "C:\\a\\b\\c");
  // Doubled separators shrink to one, except the leading pair that marks a server path.
  EXPECT_EQ(GetFullPath("\\\\server//share"), "\\\\server\\share");
  // A leading separator is the root of this machine.
  EXPECT_EQ(GetFullPath("/x/./y/../z\\"), "\\x\\z\\");
  // Going above the root stays at the root.
  EXPECT_EQ(GetFullPath("\\..\\.."), "\\");
}

// Makes a fresh temporary folder the current folder while it lives.
class TempCurrentFolder {
 public:
  TempCurrentFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vesk_path_XXXXXX").string();
    // An EXPECT and not an ASSERT, because a constructor cannot use the early return that ASSERT
    // contains.
    EXPECT_NE(mkdtemp(tmpl.data()), nullptr);
    native_ = tmpl;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(native_);
    // Keeps the same folder in engine form, so expected results can be built by appending engine
    // text.
    EXPECT_TRUE(platform::NativePathToEngine(native_, &engine_));
  }
  ~TempCurrentFolder() {
    // The process leaves the folder before it is deleted.
    std::filesystem::current_path(previous_);
    std::error_code ec;
    // The overload with an error code does not throw on a failed deletion, which matters in a
    // destructor.
    std::filesystem::remove_all(native_, ec);
  }
  const std::string& Native() const { return native_; }
  const std::string& Engine() const { return engine_; }

 private:
  std::string native_, engine_;
  std::filesystem::path previous_;
};

TEST(PathUtil, RelativePathsFollowTheCurrentFolder) {
  TempCurrentFolder cwd;
  // Relative input is joined to the current folder before ".." is resolved, so "b" disappears.
  EXPECT_EQ(GetFullPath("a\\b\\..\\c.txt"), cwd.Engine() + "\\a\\c.txt");
  EXPECT_EQ(GetFullPath("save/" + kHyo), cwd.Engine() + "\\save\\" + kHyo);
  EXPECT_EQ(GetFullPath("."), cwd.Engine());
}

TEST(PathUtil, CreateDirectoryTree) {
  TempCurrentFolder cwd;
  const std::string deep = cwd.Engine() + "\\a\\" + kHyo + "\\c";
  EXPECT_TRUE(CreateDirectoryTree(deep));
  // The engine's two bytes 0x95 0x5C must become the UTF-8 name of the same character on disk, not
  // a folder split at the backslash byte.
  EXPECT_TRUE(std::filesystem::is_directory(cwd.Native() + "/a/\xE8\xA1\xA8/c"));
  EXPECT_TRUE(CreateDirectoryTree(deep));  // already there
  EXPECT_TRUE(CreateDirectoryTree("rel\\x\\"));
  EXPECT_TRUE(std::filesystem::is_directory(cwd.Native() + "/rel/x"));

  EXPECT_FALSE(CreateFolder(""));
  // Creates one level only: without the parent folder it fails, where the tree function would
  // succeed.
  EXPECT_FALSE(CreateFolder("missing\\child"));
  EXPECT_TRUE(CreateFolder("missing"));
  // A folder that already exists counts as success.
  EXPECT_TRUE(CreateFolder("missing"));
}

// Sets an environment variable for the length of a scope. The name is kept as a pointer, so it
// must outlive the object, as a literal does.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    // The old value is copied because setenv may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~EnvVar() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  // Empty means the variable was not set before, which differs from a variable set to empty text
  // and decides between restoring and unsetting.
  std::optional<std::string> old_;
};

TEST(PathUtil, UserDataDirectoryIsOneFolderInTheDataHome) {
  EnvVar xdg("XDG_DATA_HOME", "/data/home");
  EXPECT_EQ(GetAppDataFolder(), "\\data\\home");
  EXPECT_EQ(GetUserDataDirectory(), "\\data\\home\\Morvel");  // no settings at all

  // The setting is accepted only as one plain folder name. Values with separators, a drive colon
  // or dot names could lead out of the data home, so they give the default name, as an empty
  // setting does.
  const struct {
    std::string setting, folder;
  } cases[] = {
      {"MyGame", "MyGame"},
      {kHyo + "\x83\x51\x81\x5B\x83\x80", kHyo + "\x83\x51\x81\x5B\x83\x80"},  // a second byte 0x5C is no separator
      {"..", "Morvel"},
      {".", "Morvel"},
      {"..\\..\\etc", "Morvel"},
      {"a\\b", "Morvel"},
      {"a/b", "Morvel"},
      {"/etc", "Morvel"},
      {"\\\\server\\share", "Morvel"},
      {"C:Windows", "Morvel"},
      {"", "Morvel"},
  };
  for (const auto& c : cases) {
    // Each case gets its own game folder and initializer. Both are destroyed at the end of the
    // round, so no setting carries over to the next one.
    vesk_test::TempGameFolder game;
    // For the empty case the key is left out of the file, so the default for a missing key is what
    // gets tested.
    game.Write("cfg/init.ini", c.setting.empty() ? "AppName x\n" : "UserDataDirectory " + c.setting + "\n");
    CAppInitializer::SetProcessCommandLine("game.exe");
    CAppInitializer init(nullptr, nullptr, "", 1);
    EXPECT_EQ(GetUserDataDirectory(), "\\data\\home\\" + c.folder) << c.setting;
  }
}

TEST(PathUtil, ModuleFolderIsTheGameFolder) {
  vesk_test::TempGameFolder game;
  std::string engine;
  ASSERT_TRUE(platform::NativePathToEngine(game.Path(), &engine));
  EXPECT_EQ(GetModuleFolder(), engine);
  const std::string path = GetModuleFilePath();
  // Compares the folder with its separator first, so that what remains below is exactly the
  // program's file name.
  EXPECT_EQ(path.substr(0, engine.size() + 1), engine + "\\");
  EXPECT_EQ(path.substr(engine.size() + 1), "tests_base");
}

}  // namespace
