// The choices on the software device: veil, plate and buttons on the back
// buffer, the looks and check state a pointer and a click give, and what the
// settings and counts build.
#include "talk/talk_selection_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/app_initializer.h"
#include "support/d3d_test_support.h"
#include "support/temp_game_folder.h"
#include "talk/config_data.h"
#include "writers/bmp_writer.h"

namespace {

using namespace VeskGameSDK4th::GameLibrary;
using VeskGameSDK4th::Base::CAppInitializer;

constexpr std::uint32_t kPlate = 0x2040C0u;
constexpr std::uint32_t kNormal = 0xC02020u;
constexpr std::uint32_t kOver = 0x20C020u;
constexpr std::uint32_t kChecked = 0xE0E0E0u;

class SelectionTest : public d3d_test::DeviceTest {
 protected:
  void SetUp() override {
    d3d_test::DeviceTest::SetUp();
    ASSERT_TRUE(MakeFrame());
    config_.m_ScreenWidth = kWidth;
    config_.m_ScreenHeight = kHeight;
    // A 40 x 30 plate; choice pictures of three 10 x 10 looks stacked, the
    // name's last digit telling them apart.
    Solid("sys/plate.bmp", 40, 30, {kPlate});
    for (int i = 0; i < 12; ++i) Solid("sys/c" + std::to_string(i) + ".bmp", 10, 30, {kNormal, kOver, kChecked});
  }
  void TearDown() override {
    init_.reset();
    d3d_test::DeviceTest::TearDown();
  }
  // Rows of equal height, one colour each.
  void Solid(const std::string& name, int width, int height, const std::vector<std::uint32_t>& rows) {
    std::vector<std::uint32_t> pixels;
    const int rowHeight = height / static_cast<int>(rows.size());
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels.push_back(rows[static_cast<std::size_t>(y / rowHeight)]);
    folder_.WriteBytes(name, vesk_test::MakeBmp(width, height, 24, pixels));
  }
  // The settings, read by the initializer the manager asks.
  void Settings(const std::string& extra = "") {
    init_.reset();
    // The first entry of a key wins, so the extra lines go first.
    folder_.Write("cfg/init.ini",
                  extra + "SelectPlateFilename sys\\plate.bmp\nSelectPlatePosX 10\nSelectPlatePosY 8\n"
                  "SelectButton1PosX 20\nSelectButton1PosY 12\nSelectButton2PosX 40\nSelectButton2PosY 12\n");
    init_.emplace(nullptr, nullptr, "", 0);
  }
  static std::vector<std::string> Names(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("sys\\c" + std::to_string(i % 12) + ".bmp");
    return names;
  }
  void Frame(CTalkSelectionManager& choices) {
    ASSERT_TRUE(Device()->ClearTarget(0xFFFFFFFF));
    ASSERT_TRUE(Device()->BeginScene());
    choices.Update();
    choices.Draw();
    ASSERT_TRUE(Device()->EndScene());
  }
  static bool Near(std::uint32_t a, std::uint32_t b) {
    for (int s = 0; s < 24; s += 8)
      if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > 2) return false;
    return true;
  }

  vesk_test::TempGameFolder folder_;
  std::optional<CAppInitializer> init_;
  CConfigData config_;
};

TEST_F(SelectionTest, DrawsVeilPlateAndButtonsAndAClickChecksTheButton) {
  Settings();
  CTalkSelectionManager choices(&config_);
  choices.SetChoices(2, Names(2));
  Frame(choices);
  EXPECT_EQ(BackPixel(2, 2), 0xFFFFFFu) << "nothing while idle";

  choices.Open();
  Frame(choices);
  // White under a 0xA0 black veil keeps 0x5F of each channel.
  EXPECT_TRUE(Near(BackPixel(2, 2), 0x5F5F5Fu)) << std::hex << BackPixel(2, 2);
  EXPECT_TRUE(Near(BackPixel(12, 35), kPlate)) << std::hex << BackPixel(12, 35);
  EXPECT_TRUE(Near(BackPixel(25, 17), kNormal)) << std::hex << BackPixel(25, 17);
  EXPECT_TRUE(Near(BackPixel(45, 17), kNormal));

  // Pointer over the first: its over look; nothing clicked yet, but the
  // pointer is over a button, so the input is taken.
  EXPECT_TRUE(choices.Input(false, 25, 17));
  Frame(choices);
  EXPECT_TRUE(Near(BackPixel(25, 17), kOver));
  EXPECT_TRUE(Near(BackPixel(45, 17), kNormal));

  EXPECT_TRUE(choices.Input(true, 25, 17));
  EXPECT_TRUE(choices.GetButton(0).IsCheck());
  EXPECT_FALSE(choices.GetButton(1).IsCheck());
  Frame(choices);
  EXPECT_TRUE(Near(BackPixel(25, 17), kChecked));
  // A checked button no longer reacts, and the pointer away from every
  // button with no click leaves the input to others.
  EXPECT_FALSE(choices.Input(true, 25, 17));
  EXPECT_TRUE(choices.GetButton(0).IsCheck());
  EXPECT_FALSE(choices.Input(false, 2, 2));

  choices.Close();
  Frame(choices);
  EXPECT_EQ(BackPixel(2, 2), 0xFFFFFFu);
  EXPECT_FALSE(choices.GetData().m_Active);
}

TEST_F(SelectionTest, CountsKeepUpToTwentyNamesAndBuildUpToNineButtons) {
  Settings();
  struct Case {
    int count;
    int names;
    int kept;
    int built;
  };
  for (const Case c : {Case{-3, 2, 0, 0}, Case{2, 2, 2, 2}, Case{5, 3, 3, 3}, Case{12, 12, 12, 9},
                       Case{25, 25, 20, 9}}) {
    SCOPED_TRACE(c.count);
    CTalkSelectionManager choices(&config_);
    choices.SetChoices(c.count, Names(c.names));
    choices.Open();
    const TalkSelectionManagerData data = choices.GetData();
    EXPECT_TRUE(data.m_Active);
    EXPECT_EQ(data.m_Count, c.kept);
    for (int i = 0; i < TalkSelectionManagerData::kButtonCount; ++i) {
      EXPECT_EQ(data.m_FileName[i].empty(), i >= c.kept) << i;
      EXPECT_EQ(choices.GetButton(i).IsValid(), i < c.built) << i;
    }
  }
}

TEST_F(SelectionTest, RowsComeFromTheSettingEachBuild) {
  for (const auto& [setting, cellHeight] : {std::pair{"", 10}, std::pair{"SelectPlateDivideNum 0\n", 10},
                                            std::pair{"SelectPlateDivideNum -2\n", 10},
                                            std::pair{"SelectPlateDivideNum 5\n", 6}}) {
    SCOPED_TRACE(setting);
    Settings(setting);
    CTalkSelectionManager choices(&config_);
    choices.SetChoices(1, Names(1));
    choices.Open();
    EXPECT_EQ(choices.GetButton(0).GetSize().cy, cellHeight);
    EXPECT_EQ(choices.GetButton(0).GetSize().cx, 10);
  }
}

TEST_F(SelectionTest, OpeningAgainBuildsOnceAndNewChoicesAfterAFailedPlate) {
  Settings();
  CTalkSelectionManager choices(&config_);
  choices.SetChoices(1, Names(1));
  choices.Open();
  ASSERT_TRUE(choices.Input(true, 25, 17));
  auto& pool = choices.GetTexturePool();
  EXPECT_EQ(pool.GetEntryCount(), 1);
  // Opening again, also after closing, keeps the buttons and their state.
  choices.Open();
  choices.Close();
  choices.Open();
  EXPECT_EQ(pool.GetEntryCount(), 1);
  EXPECT_TRUE(choices.GetButton(0).IsCheck());

  // Without a plate every open builds again, giving the old pictures back.
  Settings("SelectPlateFilename sys\\missing.bmp\n");
  CTalkSelectionManager noPlate(&config_);
  noPlate.SetChoices(1, Names(1));
  noPlate.Open();
  noPlate.SetChoices(2, Names(2));
  noPlate.Open();
  EXPECT_EQ(noPlate.GetTexturePool().GetEntryCount(), 2);
  EXPECT_TRUE(noPlate.GetButton(1).IsValid());
  noPlate.SetChoices(1, std::vector<std::string>{"sys\\c5.bmp"});
  noPlate.Open();
  EXPECT_EQ(noPlate.GetTexturePool().GetEntryCount(), 1);
  EXPECT_FALSE(noPlate.GetButton(1).IsValid());
}

}  // namespace
