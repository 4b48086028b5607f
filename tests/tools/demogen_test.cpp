// demogen run as its users run it; what it writes is read back through the
// engine's own readers from the game folder it made.
#include <gtest/gtest.h>

#include <cmath>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "base/app_initializer.h"
#include "base/file/data_path.h"
#include "base/script_reader.h"
#include "demogen/demo_palette.h"
#include "gamebase/texture_pool.h"
#include "graphics/image_file.h"
#include "platform/dsound/dsound_hooks.h"
#include "platform/win32/time.h"
#include "screens/screen_files.h"
#include "sound/audio_file_ogg.h"
#include "sound/direct_sound.h"
#include "support/d3d_test_support.h"
#include "support/run_program.h"
#include "support/temp_game_folder.h"
#include "support/trace_capture.h"
#include "talk/commands/talk_command_table.h"
#include "talk/commands/talk_commands_common.h"
#include "talk/config_data.h"
#include "talk/config_slots.h"
#include "talk/script_command_control.h"
#include "talk/talk_manager.h"
#include "writers/temp_folder.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace {

using VeskGameSDK4th::Base::Graphics::CImageFileBMP;

vesk_test::ProgramResult Demogen(std::vector<std::string> args) {
  args.insert(args.begin(), DEMOGEN_PROGRAM);
  // A run takes two seconds alone, but several at once on a machine that
  // is building too have taken over twenty.
  vesk_test::ProgramOptions options;
  options.time_limit_ms = 120000;
  return vesk_test::RunProgram(args, options);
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
      {"obj\\a003_000.bmp", 2394, 80, 7, 1},  {"obj\\a003_001.bmp", 160, 150, 2, 1},
      {"obj\\a003_002.bmp", 340, 220, 2, 5},   {"bg\\demo_bg.bmp", 1280, 960, 1, 1},
      {"cg\\demo_chara.bmp", 400, 560, 1, 1},  {"rule\\demo_rule.bmp", 800, 600, 1, 1},
      {"sys\\select_a.bmp", 320, 144, 1, 3},   {"sys\\msg_button.bmp", 768, 96, 8, 3},
      {"sys\\msg_win.bmp", 1240, 170, 1, 1},   {"rule\\demo_rule1_c.bmp", 800, 600, 1, 1},
      {"rule\\demo_rule1_b.bmp", 1024, 576, 1, 1}, {"bg\\demo_bg2.bmp", 1280, 960, 1, 1},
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
  for (const auto& c : {pictures[0], pictures[2], pictures[7]}) {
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
  // The answers' decoration is no empty box: a diamond across the join of
  // its two halves. Both cells are drawn at one place, so each holds its own
  // half and leaves the other clear.
  CImageFileBMP decoration;
  ASSERT_TRUE(decoration.Load("obj\\a003_001.bmp"));
  EXPECT_NE(Pixel(decoration, 39, 42), Pixel(decoration, 20, 120));
  EXPECT_EQ(Pixel(decoration, 39, 42), Pixel(decoration, 120, 42));
  const std::string alpha = game.Read("obj/a003_001.alp");  // a byte a pixel, top row first
  ASSERT_EQ(alpha.size(), 160u * 150u);
  for (const auto& [x, opaque] : std::vector<std::pair<int, bool>>{{39, true}, {40, false}, {119, false}, {120, true}})
    EXPECT_EQ(alpha[static_cast<std::size_t>(42 * 160 + x)] != 0, opaque) << x;
  // The emblem, a cell of 6 turned about its centre at (22, 18), stays above
  // the configuration's first panel (y 89) and the save screen's first slot
  // marker and frame (y 96 and 99), whatever its angle.
  CImageFileBMP emblem;
  ASSERT_TRUE(emblem.Load("obj\\e000_001.bmp"));
  const double cellW = emblem.GetSize().cx / 6.0, cellH = emblem.GetSize().cy;
  EXPECT_LE(18.0 + cellH / 2.0 + std::hypot(cellW, cellH) / 2.0, 89.0);
  // The rule picture is grey, dark at the left and light at the right.
  CImageFileBMP rule;
  ASSERT_TRUE(rule.Load("rule\\demo_rule.bmp"));
  EXPECT_EQ(Pixel(rule, 0, 300), 0x000000u);
  EXPECT_EQ(Pixel(rule, 799, 300), 0xFFFFFFu);
  const std::uint32_t mid = Pixel(rule, 400, 10);
  EXPECT_EQ(mid, (mid & 0xFF) * 0x010101u);
  EXPECT_EQ(mid & 0xFF, 400u * 255 / 799);

  for (const char* tone : {"sys\\001.ogg", "sys\\002.ogg", "sys\\004.ogg", "se\\se_533b.ogg", "se\\se_531.ogg",
                           "voice\\cast1\\demo001.ogg", "bgm\\demo_bgm.ogg", "bgm\\track1.ogg", "bgm\\track5.ogg"}) {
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

// A folder that holds files is written into only when asked: an empty or new
// one is the demo's, any other may be the player's.
TEST(Demogen, AFolderThatHoldsFilesNeedsForce) {
  vesk_test::TempGameFolder game;
  game.Write("notes.txt", "mine");
  auto r = Demogen({game.Path()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "demogen: " + game.Path() + " already holds files (use --force to write into it)\n");
  EXPECT_FALSE(std::filesystem::exists(game.Native("cfg")));
  r = Demogen({"--force", game.Path()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(game.Native("cfg/init.ini")));
  EXPECT_EQ(game.Read("notes.txt"), "mine");
  // A new folder below it needs nothing.
  r = Demogen({game.Native("new/demo")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

bool Exists(const std::string& gameName) {
  std::string native;
  return VeskGameSDK4th::Base::File::ResolveExistingName(gameName, &native);
}

// Every file the demo's settings, button declarations and scripts name is
// written, so nothing the story plays is missing.
TEST(Demogen, EveryNamedFileExists) {
  vesk_test::TempGameFolder game;
  const auto r = Demogen({game.Path()});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  VeskGameSDK4th::Base::CScriptReader settings;
  ASSERT_TRUE(settings.Open("cfg\\init.ini"));
  std::string f[2];
  std::set<std::string> keys;
  while (settings.ReadLine(f, 2)) {
    keys.insert(f[0]);
    if (f[0].size() <= 8 || f[0].compare(f[0].size() - 8, 8, "Filename") != 0) continue;
    if (f[0][0] != '#') {
      EXPECT_TRUE(Exists(f[1])) << f[0];
      continue;
    }
    // A list of names, one a line, up to "##".
    const std::string list = f[0];
    while (settings.ReadLine(f, 2) && f[0] != "##") EXPECT_TRUE(Exists(f[0])) << list << " " << f[0];
  }
  for (const char* key : {"FPS", "MsgWinFilename", "MsgButtonDeclFilename", "MsgFontSize", "SelectPlateFilename",
                          "SelectButton1PosX"})
    EXPECT_EQ(keys.count(key), 1u) << key;

  // The window's buttons: at least these functions, each with its picture.
  VeskGameSDK4th::Base::CScriptReader decl;
  ASSERT_TRUE(decl.Open("cfg\\msg_button.txt"));
  std::set<std::string> functions;
  bool entry = false;
  while (decl.ReadLine(f, 2)) {
    if (entry) {
      EXPECT_TRUE(Exists(f[0])) << f[0];
    }
    entry = f[0] == "#under";
    if (entry) functions.insert(f[1]);
  }
  for (const char* name : {"Save", "Load", "Auto", "Skip", "HideWin", "Config", "Title", "Exit"})
    EXPECT_EQ(functions.count(name), 1u) << name;
  EXPECT_TRUE(Exists("cfg\\voice_type.ini"));

  // The story's fourteen scripts: the first shows every kind of thing, every
  // later part at least one message.
  std::set<std::string> used;
  for (int part = 0; part <= 13; ++part) {
    char name[32];
    std::snprintf(name, sizeof name, "scr\\ep_08_00_%02d.txt", part);
    SCOPED_TRACE(name);
    VeskGameSDK4th::GameLibrary::CScriptCommandControl script;
    ASSERT_TRUE(script.Load(name));
    const auto& commands = script.GetCommands();
    bool message = false;
    for (const auto& c : commands) {
      const auto* info = VeskGameSDK4th::GameLibrary::FindTalkCommand(c->code);
      message = message || (info && std::strcmp(info->name, "ShowMsg") == 0);
    }
    EXPECT_TRUE(message);
    for (const auto& c : commands) {
      if (const auto* info = VeskGameSDK4th::GameLibrary::FindTalkCommand(c->code); info && c->id != 1)
        used.insert(info->name);
      for (const std::string& text : c->strings)
        if (text.find('\\') != std::string::npos && text.find('.') != std::string::npos) {
          // A voice may lie in a voice sub-folder: look for it as the talk engine does.
          const bool voice = text.rfind("voice\\", 0) == 0;
          EXPECT_TRUE(Exists(voice ? VeskGameSDK4th::GameLibrary::ResolveMessageVoice(text) : text)) << text;
        }
      if (c->code == 9 && c->ints[0] == 2) {
        // The rule-image fade's picture for each screen width.
        const std::string rule = c->strings[0];
        ASSERT_GE(rule.size(), 15u);
        for (const char* suffix : {"_b", "_c"}) EXPECT_TRUE(Exists(rule.substr(0, 15) + suffix + rule.substr(15)));
      }
    }
  }
  for (const char* kind : {"LoadBg", "LoadSprite", "ShowMsg", "Wait", "PlayBGM", "PlaySE", "FlushCmd", "BeginShake",
                           "UpdateCg"})
    EXPECT_EQ(used.count(kind), 1u) << kind;

  // What the main game's screens load by a fixed name.
  for (const std::string& name : screen::FixedFiles()) EXPECT_TRUE(Exists(name)) << name;
  // The replay list's thumbnails as the palette names them.
  for (const char* name : demo_palette::kReplayThumbnailFiles) EXPECT_TRUE(Exists(name)) << name;

  // Every file the list files and the event list name, but the replay
  // entry whose script the story never has (it stays locked).
  struct ListCase {
    const char* list;
    int firstField;  // the first field that may name a file
  };
  for (const ListCase& c : {ListCase{"cfg\\cg_view.ini", 0}, ListCase{"cfg\\sound_view.ini", 0},
                            ListCase{"cfg\\play_view2.ini", 1}, ListCase{"cfg\\story_event.ini", 1}}) {
    SCOPED_TRACE(c.list);
    VeskGameSDK4th::Base::CScriptReader list;
    ASSERT_TRUE(list.Open(c.list));
    std::string fields[8];
    int named = 0;
    while (list.ReadLine(fields, 8)) {
      for (int i = c.firstField; i < 8; ++i) {
        const std::string& name = fields[i];
        if (name.find('\\') == std::string::npos || name.find('.') == std::string::npos) continue;
        ++named;
        if (name == "scr\\ep_never.txt") continue;
        EXPECT_TRUE(Exists(name)) << name;
      }
    }
    EXPECT_GT(named, 0);
  }
}

// The story's scripts played through the talk engine on the software device,
// a decide every frame, from the output of the tool: each reaches its end and
// nothing is traced as missing or failed.
class DemogenPlay : public d3d_test::DeviceTest {
 protected:
  void SetUp() override {
    width_ = 800;
    height_ = 600;
    d3d_test::DeviceTest::SetUp();
    ASSERT_TRUE(MakeFrame());
    const auto r = Demogen({folder_.Path()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    VeskGameSDK4th::Base::CAppInitializer::SetProcessCommandLine("vesk");
    init_ = std::make_unique<VeskGameSDK4th::Base::CAppInitializer>(nullptr, nullptr, "", 1);
    config_.Reset();
    config_.m_Config[kConfigAspect43] = 1;  // 4:3, as the demo opens
    config_.m_Config[kConfigSizeClass] = 2;
    config_.m_Config[kConfigScreenMode] = 12;
    config_.UpdateScreenSize();
  }
  void TearDown() override {
    init_.reset();
    VeskGameSDK4th::Base::CDirectSoundManager::Release(Hwnd());
    d3d_test::DeviceTest::TearDown();
  }

  platform::ManualClockScope clock_;
  platform::dsound::AudioManualPumpScope pump_;
  vesk_test::TempGameFolder folder_;
  VeskGameSDK4th::GameLibrary::CConfigData config_;
  VeskGameSDK4th::GameBase::CTexturePool pool_;
  std::unique_ptr<VeskGameSDK4th::Base::CAppInitializer> init_;
};

TEST_F(DemogenPlay, TheStoryPlaysToItsEndWithNothingMissing) {
  // The guide's voice lies in a voice sub-folder and has a type of its own.
  EXPECT_FALSE(Exists("voice\\demo001.ogg"));
  EXPECT_TRUE(Exists("voice\\cast1\\demo001.ogg"));
  const VeskGameSDK4th::GameLibrary::CConfigData read;  // reads the demo's voice types
  EXPECT_EQ(read.GetVoiceType("voice\\cast1\\demo001.ogg"), 1);
  vesk_test::TraceCapture trace;
  for (const char* name : {"scr\\ep_08_00_00.txt", "scr\\ep_08_00_05.txt", "scr\\ep_08_00_13.txt"}) {
    SCOPED_TRACE(name);
    VeskGameSDK4th::GameLibrary::CTalkManager talk(&config_, &pool_, nullptr, nullptr, false);
    ASSERT_TRUE(talk.PlayScript(name));
    int frame = 0;
    for (; frame < 5000 && !talk.IsScriptEnd(); ++frame) {
      talk.InputMouse(frame % 2 == 0, false, -1, -1);
      talk.Update();
      ASSERT_TRUE(Device()->BeginScene());
      talk.Draw();
      ASSERT_TRUE(Device()->EndScene());
      ASSERT_TRUE(Device()->Present());
      platform::AdvanceManualClock(16);
      pump_.Pump(735);
    }
    EXPECT_TRUE(talk.IsScriptEnd()) << frame;
  }
  for (const std::string& line : trace.Lines())
    for (const char* bad : {"\xe5\xa4\xb1\xe6\x95\x97", "NotFind", "\xe3\x81\xa7\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93"})
      EXPECT_EQ(line.find(bad), std::string::npos) << line;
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
