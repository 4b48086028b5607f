#include "base/file/file_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/temp_game_folder.h"
#include "writers/pack_writer.h"

using VeskGameSDK4th::Base::File::CFilePool;

TEST(FilePool, QueuesEachNameOnceAndLoadsInRequestOrder) {
  vesk_test::TempGameFolder game;
  game.Write("a.txt", "a");
  game.Write("b.txt", "b");
  CFilePool pool(false);  // driven by hand, one pass at a time
  EXPECT_FALSE(pool.Request(""));
  EXPECT_TRUE(pool.Request("a.txt"));
  EXPECT_TRUE(pool.Request("missing.txt"));
  EXPECT_TRUE(pool.Request("b.txt"));
  EXPECT_TRUE(pool.Request("a.txt"));
  EXPECT_TRUE(pool.Request("A.txt"));  // another spelling is another entry
  EXPECT_EQ(pool.GetEntryCount(), 4u);

  const char* order[] = {"a.txt", "missing.txt", "b.txt", "A.txt"};
  for (int pass = 0; pass < 4; ++pass) {
    ASSERT_TRUE(pool.LoadNext());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pool.GetState(order[i]) != 0, i <= pass) << pass << " " << i;
  }
  EXPECT_FALSE(pool.LoadNext());
  EXPECT_EQ(pool.GetState("a.txt"), 1);
  EXPECT_EQ(pool.GetState("missing.txt"), 2);  // tried, kept closed until released
  EXPECT_EQ(pool.GetState("A.txt"), 1);        // the disk matches without regard to case

  pool.ReleaseUnused();
  EXPECT_EQ(pool.GetEntryCount(), 0u);
  EXPECT_EQ(pool.GetState("a.txt"), -1);
  EXPECT_TRUE(pool.Request("b.txt"));
  pool.ReleaseAll();
  EXPECT_EQ(pool.GetEntryCount(), 0u);
}

TEST(FilePool, ThePoolThreadLoadsArchivedEntriesAndStopsPromptly) {
  vesk_test::TempGameFolder game;
  VeskGameSDK4th::Base::File::CFolderPackWriter writer;
  ASSERT_TRUE(writer.Add("x.bin", std::string(100000, 'x')));
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(writer.Build(&bytes));
  game.WriteBytes("data.pak", bytes);
  {
    CFilePool pool;
    ASSERT_TRUE(pool.Request("data\\x.bin"));
    // Waits for the pool thread's work, with a generous limit.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pool.GetState("data\\x.bin") == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    EXPECT_EQ(pool.GetState("data\\x.bin"), 1);
  }  // the destructor wakes the waiting thread and joins it
  CFilePool idle;
}
