// The on-screen debug overlay: the frame rate over 15 frames, the keys that
// change its opacity, where the digits go, and the process figures.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "support/d3d_test_support.h"
#include "graphics/debug_string_layer.h"
#include "graphics/device_caps.h"
#include "platform/win32/input_state.h"
#include "platform/win32/time.h"

namespace d3d_test {
namespace {

using VeskGameSDK4th::Base::Auxiliary::CDebugStringLayer3D;
using VeskGameSDK4th::Base::Auxiliary::ParseProcessStatus;

class DebugOverlayTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeFrame());
  }
  void TearDown() override {
    platform::ClearKeyState();
    DeviceTest::TearDown();
  }
  // One pass of the frame loop, `ms` milliseconds after the previous one.
  static void Frame(CDebugStringLayer3D& layer, DWORD ms) {
    platform::AdvanceManualClock(ms);
    layer.Update();
    layer.EndFrame();
  }
  // The left x of every quad drawn while recording.
  static std::multiset<float> DrawnLefts() {
    std::multiset<float> lefts;
    for (const auto& call : platform::D3DRecordedCalls()) {
      if (call.call != "DrawPrimitiveUP" || call.vertices.size() < 4) continue;
      float x;
      std::memcpy(&x, call.vertices.data(), sizeof x);
      lefts.insert(x);
    }
    return lefts;
  }
  platform::ManualClockScope clock_{1000};
};

TEST_F(DebugOverlayTest, FrameRateIsOfTheLastFifteenFramesShownRefreshedEverySixteenth) {
  CDebugStringLayer3D layer;
  EXPECT_EQ(layer.GetAlpha(), 0);  // invisible until a key asks
  Frame(layer, 20);
  EXPECT_EQ(layer.GetRowValue(CDebugStringLayer3D::kRowFPS), 0u);  // no frame shown yet
  for (int i = 1; i < 16; ++i) Frame(layer, 20);
  EXPECT_EQ(layer.GetRowValue(CDebugStringLayer3D::kRowFPS), 0u);  // not refreshed yet
  Frame(layer, 20);  // the 17th call refreshes
  EXPECT_EQ(layer.GetRowValue(CDebugStringLayer3D::kRowFPS), 50u);
  // Frames of 16 and 17 ms, as a 60 Hz pacer gives them: the rate, not the
  // time the work took.
  for (int i = 0; i < 16; ++i) Frame(layer, i % 3 == 0 ? 16 : 17);
  EXPECT_EQ(layer.GetRowValue(CDebugStringLayer3D::kRowFPS), 60u);
  EXPECT_EQ(layer.GetRowValue(CDebugStringLayer3D::kRowGDIObjects), 0u);
  EXPECT_GT(layer.GetRowValue(CDebugStringLayer3D::kRowWorkingSet), 0u);
  EXPECT_GT(layer.GetRowValue(CDebugStringLayer3D::kRowThreads), 0u);
  const long long used = Device()->GetDeviceCaps()->GetUsedTextureMemory();
  EXPECT_EQ(layer.GetRowValue(CDebugStringLayer3D::kRowTextureMemory), static_cast<std::uint32_t>(used >> 20));
}

TEST_F(DebugOverlayTest, FunctionKeysSetTheOpacityTheLastHeldWins) {
  CDebugStringLayer3D layer;
  struct Case {
    std::vector<int> held;
    int alpha;
  };
  const Case cases[] = {
      {{VK_F1 + 7}, 255}, {{VK_F1 + 6}, 128}, {{VK_F1 + 5}, 0}, {{VK_F1 + 5, VK_F1 + 7}, 255}, {{}, 255}};
  for (const Case& c : cases) {
    platform::ClearKeyState();
    for (int vk : c.held) platform::SetKeyDown(vk, true);
    layer.Update();
    EXPECT_EQ(layer.GetAlpha(), c.alpha) << c.held.size();
  }
}

TEST_F(DebugOverlayTest, NumbersStartAtTheirXTenPixelsADigit) {
  CDebugStringLayer3D layer;
  platform::D3DStartRecording();
  layer.DrawNumber(12345, 186, 10);
  EXPECT_EQ(DrawnLefts(), (std::multiset<float>{185.5f, 195.5f, 205.5f, 215.5f, 225.5f}));
  platform::D3DClearRecording();
  layer.DrawNumber(0, 186, 10);
  EXPECT_EQ(DrawnLefts(), (std::multiset<float>{185.5f}));
  platform::D3DClearRecording();
  // Fully transparent text is still drawn: the 14 labels and their values.
  layer.Update();
  const std::multiset<float> lefts = DrawnLefts();
  EXPECT_EQ(lefts.count(9.5f), 14u);
  EXPECT_GE(lefts.count(185.5f), 14u);
}

TEST(DebugOverlayFigures, ProcessorSharesOfTheMachine) {
  using VeskGameSDK4th::Base::Auxiliary::ProcessorTicks;
  using namespace VeskGameSDK4th::Base::Auxiliary;
  ProcessorTicks before, after;
  ASSERT_TRUE(ParseMachineTicks("cpu  100 0 50 800 50 0 0 0 0 0\ncpu0 1 2 3 4\n", &before));
  EXPECT_EQ(before.machine_total, 1000u);
  EXPECT_EQ(before.machine_busy, 150u);  // idle and waiting for input are not busy
  ASSERT_TRUE(ParseProcessTicks("42 (vesk (game) x) S 1 2 3 4 5 6 7 8 9 10 30 12 0 0\n", &before));
  EXPECT_EQ(before.process, 42u);
  EXPECT_FALSE(ParseMachineTicks("intr 1 2 3\n", &after));
  EXPECT_FALSE(ParseProcessTicks("42 (vesk) S 1 2\n", &after));
  after = before;
  EXPECT_EQ(MachineBusyPercent(before, after), 0u);  // no time passed
  after.machine_total += 400;
  after.machine_busy += 100;
  after.process += 40;
  EXPECT_EQ(MachineBusyPercent(before, after), 25u);
  EXPECT_EQ(ProcessPercent(before, after), 10u);
}

TEST_F(DebugOverlayTest, ProcessorRowsShowWhatTheProcessUsed) {
  CDebugStringLayer3D layer;
  for (int i = 0; i < 16; ++i) Frame(layer, 20);  // the first refresh takes the first reading
  // Work until the kernel has counted a fifth of a second of it, then
  // refresh: the machine's and the process's counts are read apart and may
  // each be a tick off, which a shorter stretch turns into percents.
  auto processTicks = [] {
    std::ifstream file("/proc/self/stat");
    std::stringstream text;
    text << file.rdbuf();
    VeskGameSDK4th::Base::Auxiliary::ProcessorTicks ticks;
    VeskGameSDK4th::Base::Auxiliary::ParseProcessTicks(text.str(), &ticks);
    return ticks.process;
  };
  const std::uint64_t start = processTicks();
  volatile std::uint64_t sink = 0;
  while (processTicks() < start + 20)
    for (int i = 0; i < 100000; ++i) sink = sink + static_cast<std::uint64_t>(i);
  Frame(layer, 20);
  const std::uint32_t process = layer.GetRowValue(CDebugStringLayer3D::kRowProcessProcessorTime);
  const std::uint32_t machine = layer.GetRowValue(CDebugStringLayer3D::kRowProcessorTime);
  EXPECT_GT(process, 0u);
  // The machine's time holds the process's; its count, sampled apart from
  // the process's, may be a few ticks short of it (seen on a quiet virtual
  // machine: 12 % against 13 or 14).
  EXPECT_GE(machine + machine / 4 + 1, process);
}

TEST(DebugOverlayFigures, ReadsTheProcessStatus) {
  const auto figures = ParseProcessStatus(
      "Name:\tvesk\nVmPeak:\t  300000 kB\nVmSize:\t  250000 kB\nVmHWM:\t   90000 kB\nVmRSS:\t   80000 kB\n"
      "RssAnon:\t   60000 kB\nThreads:\t7\nbroken line\n");
  EXPECT_EQ(figures.virtual_peak, 300000u);
  EXPECT_EQ(figures.virtual_size, 250000u);
  EXPECT_EQ(figures.resident_peak, 90000u);
  EXPECT_EQ(figures.resident, 80000u);
  EXPECT_EQ(figures.private_bytes, 60000u);
  EXPECT_EQ(figures.threads, 7u);
}

}  // namespace
}  // namespace d3d_test
