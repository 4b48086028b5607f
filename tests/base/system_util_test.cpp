/*
 * Checks small system helpers: version, shell launching, rectangle hits, texture memory and local
 * time.
 */
#include "base/system_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/shell.h"

using namespace VeskGameSDK4th::Base;

namespace {

TEST(SystemUtil, ReportsOneModernVersion) {
  int service_pack = -1;
  EXPECT_EQ(GetWindowsVersionEx(&service_pack), kWindowsLater);
  EXPECT_EQ(service_pack, 0);
  EXPECT_EQ(GetWindowsVersion(), kWindowsLater);
}

TEST(SystemUtil, OpenWithShellTakesTheDefaultVerbAndOnlyWebAddresses) {
  std::vector<std::vector<std::string>> launched;
  // The launcher records the command instead of starting it. It holds a reference to launched, so
  // it must be taken out again before the test returns.
  platform::SetProcessLauncher([&](const std::vector<std::string>& argv) {
    launched.push_back(argv);
    return true;
  });
  EXPECT_TRUE(OpenWithShell("", "https://example.com/download"));
  EXPECT_TRUE(OpenWithShell("open", "http://example.com"));
  EXPECT_FALSE(OpenWithShell("", "game.exe"));
  platform::SetProcessLauncher(nullptr);
  // Three calls but two launches: the plain file name was refused before it reached the launcher.
  ASSERT_EQ(launched.size(), 2u);
  EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", "https://example.com/download"}));
}

TEST(SystemUtil, PointInRectExcludesRightAndBottom) {
  // The last point inside is (29, 39); x = 30 or y = 40 is already outside.
  const RECT r{10, 20, 30, 40};
  const struct {
    POINT p;
    bool inside;
  } cases[] = {{{10, 20}, true}, {{29, 39}, true}, {{30, 20}, false}, {{10, 40}, false}, {{9, 25}, false}};
  for (const auto& c : cases) EXPECT_EQ(IsPointInRect(r, c.p), c.inside) << c.p.x << "," << c.p.y;
}

TEST(SystemUtil, TextureMemoryOfTheDefaultProfile) {
  DWORD total = 0, free = 0;
  ASSERT_TRUE(GetTextureMemory(&total, &free));
  // 268435456 bytes are 256 MB.
  EXPECT_EQ(total, 268435456u);
  EXPECT_EQ(free, 268435456u);
}

TEST(SystemUtil, LocalDateTimeIsInRange) {
  int y, mo, d, h, mi, s;
  ASSERT_TRUE(GetLocalDateTime(&y, &mo, &d, &h, &mi, &s));
  EXPECT_GE(y, 2000);
  // Second 60 is allowed for a leap second.
  EXPECT_TRUE(mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 && s <= 60);
}

}  // namespace
