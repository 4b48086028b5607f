/*
 * Checks that a function given to ChooseKernels runs at once with the current feature bits and
 * again whenever bits are forced, with g_Seen keeping the calls in order.
 */
#include "platform/win32/processor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<unsigned> g_Seen;

void Record(unsigned features) { g_Seen.push_back(features); }

TEST(Processor, KernelsAreChosenAtOnceAndAgainOnlyWhenATestForcesOtherBits) {
  const unsigned all = platform::ProcessorFeatures();
  g_Seen.clear();
  ASSERT_TRUE(platform::ChooseKernels(Record));
  ASSERT_EQ(g_Seen, std::vector<unsigned>{all});
  platform::ProcessorHas(platform::kProcessorSSE2);  // reading chooses nothing
  EXPECT_EQ(g_Seen.size(), 1u);
  // Returns the bits it replaces, which the next call puts back for later tests.
  const unsigned previous = platform::ForceProcessorFeatures(all & ~unsigned{platform::kProcessorAVX2});
  platform::ForceProcessorFeatures(previous);
  EXPECT_EQ(previous, all);
  EXPECT_EQ(g_Seen, (std::vector<unsigned>{all, all & ~unsigned{platform::kProcessorAVX2}, all}));
}

}  // namespace
