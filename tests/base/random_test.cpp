#include "base/random.h"

#include "platform/win32/time.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

using VeskGameSDK4th::Base::CRandom;

namespace {

TEST(Random, FirstOutputAfterTheClassicSeed) {
  CRandom r;
  r.SetSeed(4357);
  EXPECT_EQ(r.Next(), 0xAAE64AC3u);
}

// The twist and tempering are the standard ones: a standard generator loaded
// with the same seeded state gives the same outputs over several regenerations.
TEST(Random, MatchesTheStandardTwistAcrossRegenerations) {
  const std::uint32_t seed = 19650218u;
  std::ostringstream state;
  std::uint32_t x = seed;
  for (int i = 0; i < 624; ++i) {
    state << ((x & 0xFFFF0000u) | ((69069u * x + 1u) >> 16)) << ' ';
    x = 69069u * (69069u * x + 1u) + 1u;
  }
  state << 624;  // exhausted: the next output regenerates first
  std::mt19937 reference;
  std::istringstream in(state.str());
  in >> reference;
  ASSERT_TRUE(in);

  CRandom r;
  r.SetSeed(seed);
  for (int i = 0; i < 3 * 624 + 7; ++i) ASSERT_EQ(r.Next(), reference()) << "output " << i;
}

TEST(Random, NextBelowZeroDrawsNothingAndOneDrawsOnce) {
  CRandom a, b;
  a.SetSeed(1);
  b.SetSeed(1);
  EXPECT_EQ(a.NextBelow(0), 0u);
  EXPECT_EQ(a.Next(), b.Next());  // nothing was drawn
  EXPECT_EQ(a.NextBelow(1), 0u);
  b.Next();
  EXPECT_EQ(a.Next(), b.Next());  // exactly one was drawn
  const std::uint32_t expected = b.Next() % 1000u;
  EXPECT_EQ(a.NextBelow(1000), expected);
}

// Numbers drawn many at a time are the ones Next() gives, in pieces that
// start and end anywhere across the regenerations; nothing is written past
// the numbers asked for.
TEST(Random, NextManyGivesTheNextSequence) {
  CRandom a, b;
  a.SetSeed(77);
  b.SetSeed(77);
  for (const int n : {1, 3, 620, 5, 0, 1300, 7, 624}) {
    std::vector<std::uint32_t> got(static_cast<std::size_t>(n) + 1, 0xDEADBEEFu);
    a.NextMany(got.data(), n);
    EXPECT_EQ(got.back(), 0xDEADBEEFu) << "n " << n;
    for (int i = 0; i < n; ++i) ASSERT_EQ(got[static_cast<std::size_t>(i)], b.Next()) << "n " << n << " i " << i;
    ASSERT_EQ(a.Next(), b.Next()) << "after " << n;
  }
}

// Numbers drawn up to the end of a state's block are the ones Next() gives;
// those given back are drawn again, by either call, and the block's end is
// never passed in one call.
TEST(Random, NextInBlockStopsAtTheBlockAndTakesBack) {
  CRandom a, b;
  a.SetSeed(5);
  b.SetSeed(5);
  struct Step {
    int ask, expect, back;
  };
  // 624 numbers a block: 600 + 24 end the first; the third call starts the next.
  for (const Step& k : {Step{600, 600, 0}, Step{100, 24, 10}, Step{30, 10, 0}, Step{700, 624, 624}, Step{3, 3, 0}}) {
    std::vector<std::uint32_t> got(static_cast<std::size_t>(k.ask), 0);
    ASSERT_EQ(a.NextInBlock(got.data(), k.ask), k.expect);
    CRandom replay = b;
    for (int i = 0; i < k.expect; ++i) ASSERT_EQ(got[static_cast<std::size_t>(i)], b.Next()) << "ask " << k.ask;
    a.TakeBack(k.back);
    b = replay;
    for (int i = 0; i < k.expect - k.back; ++i) b.Next();
  }
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.Next(), b.Next());
}

TEST(Random, SameSeedSameSequence) {
  CRandom a, b;
  a.SetSeed(58931);
  b.SetSeed(1);
  b.SetSeed(58931);  // reseeding restarts
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.Next(), b.Next());
}

// A generator made to seed at its first draw takes the clock of that draw
// (by Next or NextInBlock), and a seed set before any draw wins.
TEST(Random, AClockSeedAtTheFirstDrawIsTheClockOfThatDraw) {
  const CRandom::ClockSeedAtFirstDraw later;
  platform::SetManualClock(1000);
  CRandom byNext(later), byBlock(later), reseeded(later), expected;
  platform::AdvanceManualClock(250);
  reseeded.SetSeed(77);
  std::uint32_t block[3] = {};
  ASSERT_EQ(byBlock.NextInBlock(block, 3), 3);
  const std::uint32_t first = byNext.Next();
  platform::UseRealClock();
  expected.SetSeed(1250);
  EXPECT_EQ(first, expected.Next());
  expected.SetSeed(1250);
  for (std::uint32_t v : block) EXPECT_EQ(v, expected.Next());
  expected.SetSeed(77);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(reseeded.Next(), expected.Next());
}

}  // namespace
