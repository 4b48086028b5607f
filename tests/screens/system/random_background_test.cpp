// The random background of the system screens: drawn from the clock.
#include "screens/system/random_background.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/debug_window.h"
#include "platform/win32/time.h"
#include "support/trace_capture.h"

namespace {

using VeskGameSDK4th::Base::CRandom;

TEST(RandomBackground, TheClockChoosesTheNames) {
  struct Case {
    DWORD time;
    const char* background;
    const char* filter;
  };
  // Times 1 and 1000 give different backgrounds but the same filter, because the filter index
  // wraps round a shorter list.
  const Case cases[] = {
      {1, "bg\\bg_000_001_000.bmp", "obj\\d002_001.bmp"},
      {1000, "bg\\bg_000_020_000.bmp", "obj\\d002_001.bmp"},
      {123456, "bg\\bg_000_025_000.bmp", "obj\\d002_004.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    // The manual clock stands still for the whole scope, so both picks of a case see the same
    // time.
    platform::ManualClockScope clock(c.time);
    CRandom random;
    random.Next();  // what the generator drew before does not matter
    EXPECT_EQ(PickRandomBackground(random, kRandomBackground), c.background);
    EXPECT_EQ(PickRandomBackground(random, kRandomFilter), c.filter);
  }
}

// One millisecond, one draw: the filter is the background's draw position
// taken modulo 5; later milliseconds move through the list.
TEST(RandomBackground, PicksInOneMillisecondShareTheirDraw) {
  platform::ManualClockScope clock(5000);
  CRandom random;
  std::set<std::string> seen;
  for (int ms = 0; ms < 200; ++ms) {
    const std::string background = PickRandomBackground(random, kRandomBackground);
    const std::string again = PickRandomBackground(random, kRandomBackground);
    const std::string filter = PickRandomBackground(random, kRandomFilter);
    EXPECT_EQ(background, again);
    // Turns the name back into its list position. An unknown name leaves -1, and the assertion
    // below stops the test before that reaches the modulo.
    int index = -1;
    for (int i = 0; i < kRandomBackgroundCount; ++i)
      if (background == kRandomBackgroundNames[i]) index = i;
    ASSERT_GE(index, 0) << background;
    EXPECT_EQ(filter, kRandomFilterNames[index % kRandomFilterCount]) << ms;
    seen.insert(background);
    clock.Advance(1);
  }
  // The set drops repeats, so this size means that each background came up at least once within
  // the 200 milliseconds.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kRandomBackgroundCount));
}

TEST(RandomBackground, PrintsTheChoiceToTheDebugWindowAndRefusesOtherKinds) {
  platform::ManualClockScope clock(1000);
  CRandom random;
  auto& window = VeskGameSDK4th::Base::Auxiliary::CDebugWindow::GetInstance();
  // The debug window is shared by the whole process, so its visibility is remembered here and put
  // back below.
  const bool shown = window.IsEnabled();
  window.Hide();
  vesk_test::TraceCapture trace;
  PickRandomBackground(random, kRandomBackground);  // the window is not shown: nothing
  window.Show();
  const std::string background = PickRandomBackground(random, kRandomBackground);
  const std::string filter = PickRandomBackground(random, kRandomFilter);
  // The refused kind comes after this, and its line is expected even when the window is hidden
  // again: the refusal is traced whether or not the window shows.
  if (!shown) window.Hide();
  EXPECT_EQ(PickRandomBackground(random, 2), "");
  EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"ランダムBg：" + background, "ランダムFilter：" + filter,
                                                     "PickRandomBackground() no pictures of kind 2"}));
}

}  // namespace
