/*
 * Covers two wrappers. CFindFile is run against a table of wildcard patterns, each with the first
 * match it must report. CFileMapping is checked with two objects on one named block, where a
 * second thread has to wait for the view.
 */
#include "base/file/find_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "base/file/file_mapping.h"
#include "platform/win32/shared_memory.h"
#include "support/temp_game_folder.h"

using namespace VeskGameSDK4th::Base::File;

namespace {

TEST(FindFile, WildcardsMatchTheLastPartWithoutRegardToCase) {
  vesk_test::TempGameFolder game;
  // The files differ in one place each: "save0?1.sav" takes save001.sav but not save010.sav, and
  // "s*b" fits only the folder sub.
  game.Write("save/save001.sav", "a");
  game.Write("save/save010.sav", "b");
  game.Write("save/save001.bmp", "c");
  game.Write("save/\xE3\x81\x82x.sav", "d");  // a Japanese name on disk (UTF-8)
  std::filesystem::create_directories(game.Path() + "/save/sub");
  struct Case {
    const char* pattern;
    bool found;
    const char* first;
    bool folder;
  };
  const Case cases[] = {
      {"save\\save0?1.sav", true, "save001.sav", false},
      {"SAVE\\*.SAV", true, "save001.sav", false},
      {"save\\?x.sav", true, "\x82\xA0x.sav", false},  // '?' takes a whole two-byte character
      {"save\\s*b", true, "sub", true},
      {"save\\save001.bmp", true, "save001.bmp", false},
      {"save\\*.txt", false, "", false},
      {"nofolder\\*", false, "", false},
      {"", false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    CFindFile find;
    FIND_DATA data;
    EXPECT_EQ(find.FindFirst(c.pattern, &data), c.found);
    EXPECT_EQ(find.IsOpen(), c.found);
    // Without a match there is no entry to compare, and the finder has already been seen to stay
    // closed.
    if (!c.found) continue;
    EXPECT_EQ(data.fileName, c.first);
    EXPECT_EQ(data.folder, c.folder);
    find.Close();
    EXPECT_FALSE(find.IsOpen());
  }
}

// The view is held only with the block's named mutex: a second user waits
// until the first gives it back, and sees what it wrote.
TEST(FileMapping, TheViewIsHeldOnlyUnderTheNamedMutex) {
  // The process id keeps test runs at the same time from sharing a block.
  const std::string name = "vesk_test_mapping_" + std::to_string(::getpid());
  CFileMapping first, second;
  ASSERT_TRUE(first.Create(name, 64));
  ASSERT_TRUE(second.Create(name, 64));
  EXPECT_EQ(first.GetName(), name);
  auto* view = static_cast<char*>(first.Map());
  ASSERT_NE(view, nullptr);
  std::atomic<bool> mapped{false};
  std::string seen;
  std::thread other([&] {
    auto* v = static_cast<char*>(second.Map());
    mapped = true;
    if (v) seen.assign(v, 5);
    second.Unmap();
  });
  // Gives the other thread a chance to get past Map(). A thread that starts late cannot make the
  // check below fail.
  for (int i = 0; i < 20; ++i) std::this_thread::yield();
  EXPECT_FALSE(mapped.load());
  // Written before Unmap(), so the waiting thread finds it as soon as it gets the view.
  std::memcpy(view, "hello", 5);
  first.Unmap();
  EXPECT_EQ(first.GetView(), nullptr);
  // seen is a plain string; joining first makes it valid to read here.
  other.join();
  EXPECT_EQ(seen, "hello");
  first.Close();
  EXPECT_EQ(first.GetName(), "");
  EXPECT_EQ(first.Map(), nullptr);
  platform::SharedMemory::Remove(name);
}

}  // namespace
