/*
 * Checks that a percent sign inside an argument reaches the trace as plain text.
 */
#include "base/debug_trace.h"

#include <gtest/gtest.h>

#include "support/trace_capture.h"

TEST(DebugTrace, FormatsOnceAndDropsOneTrailingLineFeed) {
  vesk_test::TraceCapture capture;
  DebugTrace("CFile::Load() %s\n\n", "100%d.bmp");
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_EQ(capture.Lines()[0], "CFile::Load() 100%d.bmp");
}
