/*
 * Exercises Win32-style file calls against the real file system: names go in with backslashes, and
 * std::filesystem sets up the files and checks what became of them. Tests that touch files first
 * create a TempCurrentFolder, so their short relative names resolve inside a new, empty folder. A
 * failed call is judged by its return value and then by GetLastError, which has to be read before
 * another call can replace it.
 */
#include "platform/win32/folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The current folder belongs to the whole process, so two of these must not be live on different
// threads.
class TempCurrentFolder {
 public:
  TempCurrentFolder() {
    // mkdtemp writes the chosen name over the X's in place, so the template must be a writable
    // string and is copied to path_ only afterwards.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vesk_folders_XXXXXX").string();
    EXPECT_NE(mkdtemp(tmpl.data()), nullptr);
    path_ = tmpl;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempCurrentFolder() {
    // Step out before removing the folder; the error_code overload keeps a failed removal from
    // throwing out of the destructor.
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::filesystem::path previous_;
};

TEST(Folders, ExistenceTestsNeverExpandWildcards) {
  TempCurrentFolder cwd;
  std::filesystem::create_directory("ab");
  std::ofstream("ab/f.txt") << "x";
  EXPECT_EQ(GetFileAttributesA("ab"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA("ab\\f.txt"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA((cwd.Path() + "/ab/f.txt").c_str()), FILE_ATTRIBUTE_NORMAL);
  // Each non-empty pattern would match "ab" or "ab/f.txt" if it were expanded.
  for (const char* pattern : {"a*", "a?", "ab\\*.txt", "ab\\f.tx?", "*", ""}) {
    // Cleared so that the previous pattern's error cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesA(pattern), INVALID_FILE_ATTRIBUTES) << pattern;
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << pattern;
  }
  std::filesystem::create_directory("*");  // only a name that really is "*"
  EXPECT_EQ(GetFileAttributesA("*"), FILE_ATTRIBUTE_DIRECTORY);
}

TEST(Folders, CreateDirectoryReportsWhyItFailed) {
  TempCurrentFolder cwd;
  EXPECT_TRUE(CreateDirectoryA("made", nullptr));
  EXPECT_TRUE(std::filesystem::is_directory("made"));
  EXPECT_FALSE(CreateDirectoryA("made", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Only the last component may be created, so an absent parent is an error of its own.
  EXPECT_FALSE(CreateDirectoryA("missing\\child", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(CreateDirectoryA("", nullptr));
}

TEST(Folders, DeleteFileRemovesFilesOnly) {
  TempCurrentFolder cwd;
  std::filesystem::create_directory("dir");
  std::ofstream("dir/f.sav") << "x";
  EXPECT_TRUE(DeleteFileA("dir\\f.sav"));
  EXPECT_FALSE(std::filesystem::exists("dir/f.sav"));
  struct Case {
    const char* name;
    DWORD error;
  };
  // The first name is the file just deleted. By now "dir" is empty, so its refusal comes from
  // being a folder, not from having contents.
  const Case cases[] = {{"dir\\f.sav", ERROR_FILE_NOT_FOUND}, {"dir", ERROR_ACCESS_DENIED}, {"", ERROR_PATH_NOT_FOUND}};
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(DeleteFileA(c.name)) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  EXPECT_TRUE(std::filesystem::is_directory("dir"));
}

TEST(Folders, FullPathNameSizesAndFilePart) {
  char small[4];
  // Too small a buffer yields the size to allocate, 11 characters plus the terminator = 12; a call
  // that fits returns 11.
  const DWORD needed = GetFullPathNameA("\\x\\file.txt", sizeof small, small, nullptr);
  EXPECT_EQ(needed, std::strlen("\\x\\file.txt") + 1);  // the size with the terminator

  char buffer[MAX_PATH];
  LPSTR file_part = nullptr;
  ASSERT_EQ(GetFullPathNameA("/x//y/../file.txt", sizeof buffer, buffer, &file_part), std::strlen("\\x\\file.txt"));
  EXPECT_STREQ(buffer, "\\x\\file.txt");
  ASSERT_NE(file_part, nullptr);
  EXPECT_STREQ(file_part, "file.txt");
  // file_part still points into buffer from the call above, so the null seen below must have been
  // written by this call.
  ASSERT_GT(GetFullPathNameA("\\x\\", sizeof buffer, buffer, &file_part), 0u);
  EXPECT_STREQ(buffer, "\\x\\");
  EXPECT_EQ(file_part, nullptr);
  EXPECT_EQ(GetFullPathNameA("", sizeof buffer, buffer, nullptr), 0u);
}

TEST(Folders, ModuleFileNameIsTheRunningProgram) {
  char buffer[4096];
  const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::string(buffer).substr(std::string(buffer).rfind('\\') + 1), "tests_platform");
  char tiny[4];
  // Unlike GetFullPathNameA, a short buffer here returns its own size, 4, and holds 3 characters
  // and a terminator.
  EXPECT_EQ(GetModuleFileNameA(nullptr, tiny, sizeof tiny), sizeof tiny);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::strlen(tiny), 3u);
}

}  // namespace
