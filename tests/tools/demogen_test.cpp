// demogen run as its users run it; what it writes is read back through the
// engine's own readers from the game folder it made.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "graphics/image_file.h"
#include "sound/audio_file_ogg.h"
#include "support/bmp_writer.h"
#include "support/run_program.h"
#include "support/temp_game_folder.h"
#include "talk/script_command_control.h"

namespace {

using VeskGameSDK4th::Base::Graphics::CImageFileBMP;

vesk_test::ProgramResult Demogen(std::vector<std::string> args) {
  args.insert(args.begin(), DEMOGEN_PROGRAM);
  return vesk_test::RunProgram(args, {});
}

// The colour at x, y counted from the top-left, whichever way the rows lie.
std::uint32_t Pixel(CImageFileBMP& bmp, int x, int y) {
  const int row = bmp.GetSize().cy - 1 - y;  // stored bottom-up
  const BYTE* p = bmp.GetBits() + row * bmp.GetPitch() + x * 3;
  return static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
}

TEST(Demogen, WritesPicturesTonesAndScriptsTheEngineReads) {
  vesk_test::TempGameFolder game;
  const auto r = Demogen({game.Path()});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  struct PictureCase {
    const char* name;
    int width, height;
    int columns, rows;  // labelled cells
  };
  const PictureCase pictures[] = {
      {"obj\\a003_000.bmp", 1680, 64, 7, 1},  {"obj\\a003_001.bmp", 320, 56, 2, 1},
      {"obj\\a003_002.bmp", 280, 200, 2, 5},  {"bg\\demo_bg.bmp", 800, 600, 1, 1},
      {"cg\\demo_chara.bmp", 300, 500, 1, 1}, {"rule\\demo_rule.bmp", 800, 600, 1, 1},
      {"sys\\select_a.bmp", 320, 144, 1, 3},
  };
  for (const auto& c : pictures) {
    SCOPED_TRACE(c.name);
    CImageFileBMP bmp;
    ASSERT_TRUE(bmp.Load(c.name));
    ASSERT_EQ(bmp.GetBitCount(), 24);
    EXPECT_EQ(bmp.GetSize().cx, c.width);
    EXPECT_EQ(bmp.GetSize().cy, c.height);
  }
  // Every panel of the question sheet and every look of the answers carries
  // a label: more colours inside the frame than its background.
  for (const auto& c : {pictures[0], pictures[2]}) {
    CImageFileBMP bmp;
    ASSERT_TRUE(bmp.Load(c.name));
    const int w = c.width / c.columns, h = c.height / c.rows;
    for (int cell = 0; cell < c.columns * c.rows; ++cell) {
      std::set<std::uint32_t> colours;
      const int x0 = (cell % c.columns) * w, y0 = (cell / c.columns) * h;
      for (int y = y0 + 8; y < y0 + h - 8; ++y)
        for (int x = x0 + 8; x < x0 + w - 8; ++x) colours.insert(Pixel(bmp, x, y));
      EXPECT_EQ(colours.size(), 2u) << c.name << " cell " << cell;
    }
  }
  // The rule picture is grey, dark at the left and light at the right.
  CImageFileBMP rule;
  ASSERT_TRUE(rule.Load("rule\\demo_rule.bmp"));
  EXPECT_EQ(Pixel(rule, 0, 300), 0x000000u);
  EXPECT_EQ(Pixel(rule, 799, 300), 0xFFFFFFu);
  const std::uint32_t mid = Pixel(rule, 400, 10);
  EXPECT_EQ(mid, (mid & 0xFF) * 0x010101u);
  EXPECT_EQ(mid & 0xFF, 400u * 255 / 799);

  for (const char* tone : {"sys\\001.ogg", "sys\\002.ogg", "sys\\004.ogg", "se\\se_533b.ogg", "se\\se_531.ogg",
                           "voice\\demo001.ogg", "bgm\\demo_bgm.ogg"}) {
    SCOPED_TRACE(tone);
    VeskGameSDK4th::Base::CAudioFileOGG ogg;
    ASSERT_TRUE(ogg.Open(tone));
    EXPECT_GT(ogg.GetLength(), 0.05);
    EXPECT_EQ(ogg.GetWaveFormat()->nChannels, 1);
  }

  // The demo's scripts are compiled under their names; its settings copied.
  VeskGameSDK4th::GameLibrary::CScriptCommandControl script;
  ASSERT_TRUE(script.Load("scr\\ep_08_00_00.txt"));
  EXPECT_GE(script.GetCommands().size(), 3u);
  EXPECT_NE(game.Read("cfg/init.ini").find("VeskDemo"), std::string::npos);
}

TEST(Demogen, FailsOnABadScriptOrNoFolder) {
  vesk_test::TempFolder demo;
  std::filesystem::create_directories(demo.path() + "/scr");
  std::ofstream(demo.path() + "/scr/broken.txt") << "NoSuchCommand i0=1\n";
  vesk_test::TempFolder out;
  auto r = Demogen({out.path(), demo.path()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("broken.txt"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(out.path() + "/scr/broken.txt"));

  r = Demogen({});
  EXPECT_EQ(r.exit_code, 2);
  std::ofstream(out.path() + "/file") << "x";
  r = Demogen({out.path() + "/file/below"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("cannot make the folder"), std::string::npos) << r.err;
}

}  // namespace
