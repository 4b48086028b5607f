// A run of rows shared between its owner, who draws it from the top a few
// rows at a time, and threads that take the lower part of what is left:
// every row goes to exactly one of them. And the runs of a pass, each taken
// by one thread, the one it drew the last time where it can.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/d3d8/raster/d3d8_rasterizer_internal.h"

namespace {

using platform::raster::RunClaims;
using platform::raster::SharedRows;

TEST(SharedRows, OwnerTakesFromTheTopAndOthersFromTheBottom) {
  SharedRows rows;
  rows.Reset(0, 20);
  int first = -1, end = -1;
  ASSERT_TRUE(rows.Take(4, &first, &end));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(end, 4);
  // The split point is the first row taken.
  ASSERT_TRUE(rows.Steal([](int a, int b) { return (a + b) / 2; }, &first, &end));
  EXPECT_EQ(first, 12);
  EXPECT_EQ(end, 20);
  rows.Left(&first, &end);
  EXPECT_EQ(first, 4);
  EXPECT_EQ(end, 12);
  // A split outside the rows left takes all of them, or leaves the owner none.
  ASSERT_TRUE(rows.Take(4, &first, &end));
  EXPECT_EQ(first, 4);
  EXPECT_EQ(end, 8);
  ASSERT_TRUE(rows.Steal([](int, int b) { return b + 5; }, &first, &end));
  EXPECT_EQ(first, 11);
  EXPECT_EQ(end, 12);
  ASSERT_TRUE(rows.Steal([](int, int) { return -3; }, &first, &end));
  EXPECT_EQ(first, 8);
  EXPECT_EQ(end, 11);
  EXPECT_FALSE(rows.Take(4, &first, &end));
  EXPECT_FALSE(rows.Steal([](int a, int) { return a; }, &first, &end));
  // The last rows of a run are taken whole.
  rows.Reset(100, 102);
  ASSERT_TRUE(rows.Take(4, &first, &end));
  EXPECT_EQ(first, 100);
  EXPECT_EQ(end, 102);
}

TEST(SharedRows, OwnerTakesAPartOfWhatIsLeftAndNeverFewerThanItsCount) {
  SharedRows rows;
  rows.Reset(10, 110);
  int first = -1, end = -1;
  // An eighth of the 100 rows left, then of the 88 left; a steal leaves 16,
  // whose eighth is under the count.
  const int takes[][2] = {{10, 22}, {22, 33}};
  for (const auto& t : takes) {
    ASSERT_TRUE(rows.Take(4, &first, &end, 8));
    EXPECT_EQ(first, t[0]);
    EXPECT_EQ(end, t[1]);
  }
  ASSERT_TRUE(rows.Steal([](int, int) { return 49; }, &first, &end));
  ASSERT_TRUE(rows.Take(4, &first, &end, 8));
  EXPECT_EQ(first, 33);
  EXPECT_EQ(end, 37);
  // The last rows whole.
  rows.Reset(0, 3);
  ASSERT_TRUE(rows.Take(4, &first, &end, 8));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(end, 3);
  EXPECT_FALSE(rows.Take(4, &first, &end, 8));
}

TEST(SharedRows, EveryRowGoesToOneThreadWhileTheyRace) {
  constexpr int kFirst = 7, kEnd = 20007;
  for (int round = 0; round < 20; ++round) {
    SharedRows rows;
    rows.Reset(kFirst, kEnd);
    std::vector<std::atomic<int>> taken(kEnd);
    std::atomic<bool> owner_in_order{true};
    auto mark = [&](int first, int end) {
      for (int y = first; y < end; ++y) taken[static_cast<std::size_t>(y)].fetch_add(1);
    };
    std::thread owner([&] {
      int first = 0, end = 0, next = kFirst;
      while (rows.Take(3, &first, &end)) {
        if (first != next) owner_in_order = false;
        next = end;
        mark(first, end);
      }
    });
    std::vector<std::thread> others;
    for (int t = 0; t < 3; ++t)
      others.emplace_back([&, t] {
        int first = 0, end = 0;
        while (rows.Steal([t](int a, int b) { return t == 0 ? a + (b - a) / 2 : b - 1 - t; }, &first, &end))
          mark(first, end);
      });
    owner.join();
    for (std::thread& o : others) o.join();
    EXPECT_TRUE(owner_in_order) << "round " << round;
    int wrong = 0;
    for (int y = 0; y < kEnd; ++y) wrong += taken[static_cast<std::size_t>(y)].load() != (y >= kFirst ? 1 : 0);
    ASSERT_EQ(wrong, 0) << "round " << round;
  }
}

TEST(RunClaims, EachThreadTakesItsLastRunWhenFreeElseTheNextFreeOne) {
  RunClaims claims;
  claims.Reset();
  // {preferred, given, expected}: a run taken already, or none preferred, or
  // one past the pass's runs, gives the first free one from `given` on,
  // round to the start.
  const int calls[][3] = {{2, 0, 2}, {2, 0, 0}, {-1, 3, 3}, {7, 3, 1}, {1, 1, -1}};
  for (const auto& c : calls) EXPECT_EQ(claims.Claim(c[0], c[1], 4), c[2]) << c[0] << ", " << c[1];
  claims.Reset();
  EXPECT_EQ(claims.Claim(1, 0, 4), 1);
}

TEST(RunClaims, EveryRunGoesToOneThreadWhileTheyRace) {
  constexpr int kRuns = 8;
  for (int round = 0; round < 50; ++round) {
    RunClaims claims;
    claims.Reset();
    std::vector<std::atomic<int>> taken(kRuns);
    std::vector<std::thread> threads;
    // Threads that all drew one of three runs last time, and one that drew
    // none; each joins with the run the pool handed it.
    for (int t = 0; t < kRuns; ++t)
      threads.emplace_back([&, t] {
        const int run = claims.Claim(t == 0 ? -1 : t % 3, t, kRuns);
        if (run >= 0) taken[static_cast<std::size_t>(run)].fetch_add(1);
      });
    for (std::thread& t : threads) t.join();
    int wrong = 0;
    for (const std::atomic<int>& n : taken) wrong += n.load() != 1;
    ASSERT_EQ(wrong, 0) << "round " << round;
  }
}

}  // namespace
