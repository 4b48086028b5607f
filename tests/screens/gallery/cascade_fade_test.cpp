#include "screens/gallery/cascade_fade.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/random.h"

namespace {

using screen::CCascadeFade;
using screen::CHeaderSlide;

TEST(CategoryHeaders, EachCategoryHasItsHeaderAndFilterAndTheLastOneARandomFilter) {
  VeskGameSDK4th::Base::CRandom random;
  EXPECT_STREQ(screen::GetCategoryHeader(0).header, "sc\\sc_000_000_000.bmp");
  EXPECT_EQ(screen::CategoryFilterName(2, random), "obj\\d002_002.bmp");
  EXPECT_EQ(screen::GetCategoryHeader(2).position.x, -450);
  EXPECT_STREQ(screen::GetCategoryHeader(5).header, "obj\\f002_000.bmp");
  EXPECT_EQ(screen::GetCategoryHeader(5).position.x, -170);
  EXPECT_EQ(screen::CategoryFilterName(5, random).rfind("obj\\", 0), 0u);
  // Out of range reads as the opening category, never past the table.
  EXPECT_EQ(&screen::GetCategoryHeader(6), &screen::GetCategoryHeader(5));
  EXPECT_EQ(&screen::GetCategoryHeader(-1), &screen::GetCategoryHeader(5));
  EXPECT_EQ(screen::CascadeCellColour(128, true), 0x80FFFFFFu);
  EXPECT_EQ(screen::CascadeCellColour(0, false), 0x00B4B4B4u);
}

// Frames at which each element starts, and the alphas seen on one frame.
struct CascadeTrace {
  std::vector<int> startFrame;
  int swapFrame = -1;
  int endFrame = -1;
};

CascadeTrace RunCascade(int current, int target, int kind) {
  CCascadeFade fade;
  fade.Start(current, target, kind);
  CascadeTrace trace;
  trace.startFrame.assign(static_cast<std::size_t>(fade.GetLength()), -1);
  for (int frame = 0; frame < 200; ++frame) {
    // As the owner does each frame: swap when asked, then step.
    if (fade.IsSwapRequested()) {
      EXPECT_EQ(fade.GetTarget(), target);
      // Every element is faded out when the owner swaps the contents.
      for (int i = 0; i < fade.GetLength(); ++i) EXPECT_EQ(fade.GetAlpha(i), 0) << i;
      trace.swapFrame = frame;
      fade.Swap();
      EXPECT_EQ(fade.GetPhase(), CCascadeFade::kFadingIn);
      trace.startFrame.assign(trace.startFrame.size(), -1);
    }
    // An element counts as started on the frame whose update (or swap) started it.
    auto noteStarts = [&] {
      for (int i = 0; i < fade.GetLength(); ++i)
        if (fade.IsStarted(i) && trace.startFrame[static_cast<std::size_t>(i)] < 0)
          trace.startFrame[static_cast<std::size_t>(i)] = frame;
    };
    noteStarts();
    const bool running = fade.Update();
    noteStarts();
    if (!running) {
      trace.endFrame = frame;
      EXPECT_FALSE(fade.IsRunning());
      EXPECT_EQ(fade.GetAlpha(0), 255);
      break;
    }
  }
  return trace;
}

// Each update walks the elements in the direction of travel; one that makes
// its fifth move starts the next, which moves in the same walk: the elements
// start four frames apart.
TEST(CascadeFade, StepsStartInOneWalkInTheDirectionOfTheChange) {
  struct Case {
    const char* name;
    int current, target, kind;
    std::vector<int> starts;  // per element, on the fade-in, from the swap
    int swapFrame, endFrame;
  };
  const Case cases[] = {
      {"category forward", 0, 2, CCascadeFade::kCategory, {0, 4, 8}, 18, 35},
      {"category back", 2, 0, CCascadeFade::kCategory, {8, 4, 0}, 18, 35},
      {"page forward", 1, 3, CCascadeFade::kPage, {0, 4, 8, 12}, 22, 43},
      {"page back", 3, 1, CCascadeFade::kPage, {12, 8, 4, 0}, 22, 43},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CascadeTrace trace = RunCascade(c.current, c.target, c.kind);
    EXPECT_EQ(trace.swapFrame, c.swapFrame);
    EXPECT_EQ(trace.endFrame, c.endFrame);
    std::vector<int> relative;
    for (int f : trace.startFrame) relative.push_back(f - trace.swapFrame);
    EXPECT_EQ(relative, c.starts);
  }
}

TEST(CascadeFade, AlphasFallQuadraticallyAndTheNextStepWaitsForTheFifth) {
  CCascadeFade fade;
  fade.Start(0, 1, CCascadeFade::kCategory);
  EXPECT_EQ(fade.GetDirection(), 1);
  EXPECT_EQ(fade.GetAlpha(0), 255);
  std::vector<int> first, second;
  for (int frame = 0; frame < 10; ++frame) {
    fade.Update();
    first.push_back(fade.GetAlpha(0));
    second.push_back(fade.GetAlpha(1));
  }
  EXPECT_EQ(first.back(), 0);
  for (std::size_t i = 1; i < first.size(); ++i) EXPECT_LE(first[i], first[i - 1]);
  // Slow at first.
  EXPECT_LT(255 - first[0], first[8] - first[9]);
  EXPECT_EQ(second[3], 255);
  EXPECT_LT(second[4], 255);  // started by the fifth move and moved with it
}

TEST(HeaderSlide, ShownHeaderShrinksAndLeavesWhileTheIncomingOneArrives) {
  CHeaderSlide slide;
  slide.Set(2, "", "");
  struct Case {
    int target, direction;
  };
  for (const Case c : {Case{4, -1}, Case{1, 1}}) {
    SCOPED_TRACE(c.target);
    const int shown = slide.GetShown();
    slide.Start(c.target, "", "");
    EXPECT_EQ(slide.GetDirection(), c.direction);
    EXPECT_EQ(slide.ShownAlpha(), 255);
    EXPECT_EQ(slide.IncomingAlpha(), 0);
    EXPECT_FLOAT_EQ(slide.IncomingOffset(), -c.direction * 200.0f);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(slide.Update());
    EXPECT_EQ(slide.ShownAlpha(), 127);  // trunc(127.5)
    EXPECT_EQ(slide.IncomingAlpha(), 127);
    EXPECT_FLOAT_EQ(slide.ShownScale(), 0.9f);
    EXPECT_FLOAT_EQ(slide.IncomingScale(), 0.9f);
    EXPECT_FLOAT_EQ(slide.ShownOffset(), c.direction * 100.0f);
    EXPECT_FLOAT_EQ(slide.IncomingOffset(), -c.direction * 100.0f);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(slide.Update());
    EXPECT_EQ(slide.ShownAlpha(), 0);
    EXPECT_FLOAT_EQ(slide.ShownOffset(), c.direction * 200.0f);
    EXPECT_EQ(slide.GetShown(), shown);
    EXPECT_TRUE(slide.Update());  // the swap, one frame after the end
    EXPECT_FALSE(slide.IsRunning());
    EXPECT_EQ(slide.GetShown(), c.target);
    EXPECT_EQ(slide.GetIncoming(), -1);
    EXPECT_EQ(slide.ShownAlpha(), 255);
  }
}

}  // namespace
