/*
 * Checks a sine table with 512 entries to the turn, where 65536 stands for 1.0, and the float
 * lookups that wrap an index onto it.
 */
#include "base/sin_table.h"

#include <gtest/gtest.h>

using namespace VeskGameSDK4th::Base;

namespace {

TEST(SinTable, NamedEntriesTruncateTowardZero) {
  const struct {
    int index;
    int value;
  } cases[] = {{0, 0}, {1, 804}, {127, 65531}, {128, 65536}, {129, 65531}, {256, 0}, {384, -65536}, {511, -804}};
  const std::int32_t* table = CSinTable::GetTable();
  for (const auto& c : cases) EXPECT_EQ(table[c.index], c.value) << "entry " << c.index;
  // 804.2 and -804.2 both lose their fraction toward zero.
  EXPECT_EQ(table[1], -table[511]);
}

TEST(SinTable, LookupsWrapAroundTheTurn) {
  EXPECT_EQ(LookupCos(0), 1.0f);
  EXPECT_EQ(LookupCos(128), 0.0f);
  EXPECT_EQ(LookupCos(896), LookupCos(384));
  // 0xFFFFFFFF modulo 512 is 511, so an index one below zero reads the last entry.
  EXPECT_EQ(LookupCos(0xFFFFFFFFu), LookupCos(511));
  EXPECT_EQ(LookupSin(128), 1.0f);
  EXPECT_EQ(LookupSin(640), 1.0f);
  EXPECT_EQ(CSinTable::Get(512 + 384), -65536);
}

}  // namespace
