// How the program meets its user: signals (also with a system box open), a
// lost display, no display, a wrong game folder, an unwritable user folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/win_main.h"
#include "base/app_initializer.h"
#include "base/mutex.h"
#include "base/thread_manager.h"
#include "platform/win32/message_box.h"
#include "platform/win32/session.h"
#include "platform/win32/window.h"
#include "support/message_box_stand_in.h"
#include "support/playable_story.h"
#include "support/run_program.h"
#include "support/wait_for.h"
#include "writers/temp_folder.h"

using namespace VeskGameSDK4th::Base;
using vesk_test::ProgramOptions;
using vesk_test::RunProgram;

namespace {

// The program run in this process on a thread of its own, as WinMain runs:
// a playable game in `folder` whose settings name the application and the
// window's title. `status` is -1 until WinMain returns.
std::thread StartInProcess(const std::string& folder, const std::string& app, const std::string& title,
                           std::atomic<int>* status) {
  std::filesystem::create_directories(folder + "/cfg");
  std::ofstream(folder + "/cfg/init.ini") << "AppName\t" << app << "\nWindowTitle\t" << title << "\n";
  vesk_test::WritePlayableStory(folder);
  const char* argv[] = {"vesk", folder.c_str()};
  CAppInitializer::PrepareProcessCommandLine(2, argv);
  CThreadManager::GetInstance()->ResetStoppingForTest();
  platform::ResetSessionStateForTest();
  return std::thread([status] {
    std::string line = CAppInitializer::GetProcessCommandLine();
    *status = WinMain(nullptr, nullptr, line.data(), SW_SHOWNORMAL);
  });
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = dir_.File("game");
    home_ = dir_.File("home");
    std::filesystem::create_directories(game_ + "/cfg");
    std::filesystem::create_directories(home_);
    vesk_test::WritePlayableStory(game_);
  }
  void WriteSettings(const std::string& text) { std::ofstream(game_ + "/cfg/init.ini") << text; }
  // Headless, with the user folder in the test's folder.
  ProgramOptions Headless() {
    ProgramOptions o;
    o.env = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_DATA_HOME", home_},
             {"XDG_RUNTIME_DIR", dir_.path()}};
    return o;
  }
  vesk_test::TempFolder dir_;
  std::string game_, home_;
};

TEST_F(ProgramTest, SigtermEndsARunningProgramCleanly) {
  // The overlay's line on stderr says the frame loop is running.
  WriteSettings("AppName\tSignalTest\nDebugMode\t1\nUserDataDirectory\tSignalTest\n");
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    ProgramOptions o = Headless();
    o.signal = sig;
    o.signal_when = [](const std::string& err) { return err.find("DebugLayer") != std::string::npos; };
    o.time_limit_ms = 60000;  // a guard against a hang only
    auto r = RunProgram({VESK_PROGRAM, game_}, o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The named mutexes' files went with the program.
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      EXPECT_EQ(e.path().filename().string().rfind("vesk-mutex-", 0), std::string::npos) << e.path();
  }
}

TEST_F(ProgramTest, NoDisplayIsOneLineAndStatusOne) {
  WriteSettings("AppName\tNoDisplayTest\n");
  // Nothing names a display; a named driver that cannot start; displays that
  // do not answer, where SDL would fall back on a driver without a screen.
  struct Case {
    std::optional<std::string> driver, display, wayland;
    std::string line;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, platform::kNoDisplayMessage},
      {"x11", ":4093", std::nullopt, "vesk: cannot open the display DISPLAY=:4093 (is its server running?)"},
      {std::nullopt, ":4093", std::nullopt, "vesk: cannot open the display DISPLAY=:4093 (is its server running?)"},
      {std::nullopt, std::nullopt, "vesk-none-4093",
       "vesk: cannot open the display WAYLAND_DISPLAY=vesk-none-4093 (is its server running?)"},
      {std::nullopt, ":4093", "vesk-none-4093",
       "vesk: cannot open the display DISPLAY=:4093, WAYLAND_DISPLAY=vesk-none-4093 (is its server running?)"},
  };
  for (const Case& c : cases) {
    ProgramOptions o = Headless();
    o.env.push_back({"SDL_VIDEODRIVER", c.driver});
    o.env.push_back({"DISPLAY", c.display});
    o.env.push_back({"WAYLAND_DISPLAY", c.wayland});
    o.time_limit_ms = 60000;  // a guard against a hang only: a busy machine under the sanitizers is slow to start
    auto r = RunProgram({VESK_PROGRAM, game_}, o);
    EXPECT_FALSE(r.timed_out) << c.line;
    EXPECT_EQ(r.exit_code, 1) << c.line;
    EXPECT_EQ(r.err, c.line + "\n");
  }
}

TEST_F(ProgramTest, GameFolderPathThatIsNoFolderIsStatusTwo) {
  // A mistyped name without a slash is no game folder either: it must not
  // play the current folder.
  for (const std::string& path : {dir_.File("missing/game"), std::string("nosuchdir")}) {
    WriteSettings("AppName\tFolderTest\n");
    auto r = RunProgram({VESK_PROGRAM, path}, Headless());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "vesk: " + path + ": no such game folder\n");
  }
  // A file of the game (the settings, a script) is told as a file.
  const std::string file = game_ + "/cfg/init.ini";
  auto r = RunProgram({VESK_PROGRAM, file}, Headless());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "vesk: " + file + " is a file, not a game folder (give the folder that holds it)\n");
}

TEST_F(ProgramTest, HelpPrintsTheUsage) {
  auto r = RunProgram({VESK_PROGRAM, "--help"}, Headless());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.rfind("usage: vesk [GAME_FOLDER]", 0), 0u) << r.out;
  r = RunProgram({VESK_PROGRAM, "--fullscreen"}, Headless());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err.rfind("vesk: unknown option --fullscreen\nusage: vesk", 0), 0u) << r.err;
}

// The lock is the user's own: without XDG_RUNTIME_DIR it lives in the user's
// application-data folder, and a second start says why it ends.
TEST_F(ProgramTest, ASecondStartSaysItIsAlreadyRunning) {
  WriteSettings("AppName\tAlreadyTest\nUserDataDirectory\tAlreadyTest\n");
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string savedValue = saved ? saved : "";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string runtimeValue = runtime ? runtime : "";
  ::setenv("XDG_DATA_HOME", home_.c_str(), 1);
  ::unsetenv("XDG_RUNTIME_DIR");
  {
    CMutex running;  // held as the first copy holds it
    ASSERT_EQ(running.Create("AlreadyTest"), 1);
    ProgramOptions o = Headless();
    o.env.push_back({"XDG_RUNTIME_DIR", std::nullopt});
    auto r = RunProgram({VESK_PROGRAM, game_}, o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "vesk: the game in " + game_ + " is already running\n");
  }
  if (saved) ::setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
  if (runtime) ::setenv("XDG_RUNTIME_DIR", runtimeValue.c_str(), 1);
}

// Stderr without the lines that name a bare folder's missing fixed files,
// the screens they leave undrawable and the settings it lacks: what is left
// is what a test counts.
std::string WithoutMissingFixedFiles(const std::string& err) {
  std::string others;
  for (std::size_t at = 0, end; at < err.size(); at = end + 1) {
    end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(at, end - at);
    if (line.find("(a fixed file of the game's screens)") == std::string::npos &&
        line.find(" cannot draw: ") == std::string::npos && line.find("cfg/init.ini has no ") == std::string::npos)
      others += line + "\n";
  }
  return others;
}

// Settings taken in another sense than written: one warning each, naming what
// is used instead; the game plays on.
TEST_F(ProgramTest, SettingsThatCannotBeUsedAsWrittenAreNamedOnce) {
  struct Case {
    std::string settings;
    std::string line;
  };
  const Case cases[] = {
      {"AppName\tUserFolderTest\nUserDataDirectory\tMy Game\n",
       "cfg/init.ini: UserDataDirectory \"My Game\" holds a blank (it takes one folder name: no blanks, no \\ / :, not "
       ". or ..); the user folder is " + home_ + "/My\n"},
      {"AppName\tUserFolderTest\nUserDataDirectory\t..\n",
       "UserDataDirectory \"..\" is not a single folder name (it takes one folder name: no blanks, no \\ / :, not . "
       "or ..); the user folder is " + home_ + "/Morvel\n"},
      {"AppName\tUserFolderTest\nUserDataDirectory\tsaves/game\n",
       "UserDataDirectory \"saves/game\" is not a single folder name"},
      {"AppName\tUserFolderTest\nUserDataDirectory\n", "UserDataDirectory has no value"},
      {std::string("\xFF\xFE" "A\0p\0p\0N\0a\0m\0e\0", 16),
       "cfg/init.ini sets none of AppName, WindowTitle and UserDataDirectory (is it a settings file?); playing with "
       "default settings\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    WriteSettings(c.settings);
    ProgramOptions o = Headless();
    o.signal_when = [](const std::string& err) { return err.find("vesk: warning: cfg/init.ini") != std::string::npos; };
    auto r = RunProgram({VESK_PROGRAM, game_}, o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    const std::string others = WithoutMissingFixedFiles(r.err);
    EXPECT_EQ(std::count(others.begin(), others.end(), '\n'), 1) << r.err;
  }
}

// Keys written otherwise than the game reads them: one warning at each line,
// naming the nearest key; each key a story needs and the file lacks, once.
TEST_F(ProgramTest, SettingKeysTheGameDoesNotReadAreNamedAtTheirLines) {
  WriteSettings("// the demo's, by hand\nAppName\tKeyTest\nMsgWinFileName\tsys\\msg_win.bmp\n"
                "\tMsgWinPosY\t550\nMsgWinPosY\xE3\x80\x80" "550\nMsgFontSize\nMsgMaxCharNum\t40 chars\n"
                "MsgMaxLineNum\t2\nWindowWidth\t1280\nWindowHeight\t720\n#PhaseWinFilename\nsys\\p.bmp\n##\n"
                "MsgLineInterval\teighty\nMsgWaitMarkSpeed\t.5\nFPS\t60fps\nMsgWaitMarkSpeed\tslow\nMsgWinPos\t550\n");
  ProgramOptions o = Headless();
  o.signal_when = [](const std::string& err) { return err.find("has no MsgWinFilename") != std::string::npos; };
  auto r = RunProgram({VESK_PROGRAM, game_}, o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const char* lines[] = {
      "vesk: warning: cfg/init.ini:3: \"MsgWinFileName\" is no key the game reads; it is ignored (the nearest key is "
      "MsgWinFilename)\n",
      "vesk: warning: cfg/init.ini:4: the line starts with a tab or a comma, so its key reads as empty and the line is "
      "ignored (write the key first)\n",
      "vesk: warning: cfg/init.ini:5: \"MsgWinPosY\xE3\x80\x80" "550\" is no key the game reads; it is ignored (the "
      "nearest key is MsgWinPosY)\n",
      "vesk: warning: cfg/init.ini:6: MsgFontSize has no value; it reads as empty (0)\n",
      "vesk: warning: cfg/init.ini:7: MsgMaxCharNum \"40\" is followed by \"chars\", which is not read (a value holds "
      "no blanks)\n",
      "vesk: warning: cfg/init.ini:14: MsgLineInterval \"eighty\" is not a number; it reads as 0\n",
      "vesk: warning: cfg/init.ini:17: MsgWaitMarkSpeed \"slow\" is not a number; it reads as 0\n",
      // As near to MsgWinPosY as to MsgWinPosX: the earlier key in the table is named.
      "vesk: warning: cfg/init.ini:18: \"MsgWinPos\" is no key the game reads; it is ignored (the nearest key is "
      "MsgWinPosX)\n",
      "vesk: warning: cfg/init.ini has no MsgWinFilename (the message window's picture); it reads as empty (0)\n",
  };
  for (const char* line : lines) EXPECT_NE(r.err.find(line), std::string::npos) << line << r.err;
  // Nothing about the keys written as read, the phase list or the other keys.
  EXPECT_EQ(r.err.find("MsgMaxLineNum"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("p.bmp"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("init.ini has no MsgFontSize"), std::string::npos) << r.err;
  std::size_t warnings = 0;
  for (std::size_t at = 0; (at = r.err.find("cfg/init.ini", at)) != std::string::npos; ++at) ++warnings;
  EXPECT_EQ(warnings, std::size(lines)) << r.err;
}

// Editors that save UTF-8 may write a byte-order mark first: the first key
// is read past it.
TEST_F(ProgramTest, AByteOrderMarkBeforeTheFirstKeyIsReadPast) {
  WriteSettings("\xEF\xBB\xBFUserDataDirectory\tBomTest\nAppName\tBomTest\nDebugMode\t1\n");
  ProgramOptions o = Headless();
  // The overlay's line says the frame loop runs.
  o.signal_when = [](const std::string& err) { return err.find("DebugLayer") != std::string::npos; };
  auto r = RunProgram({VESK_PROGRAM, game_}, o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_directory(home_ + "/BomTest")) << r.err;
  EXPECT_FALSE(std::filesystem::exists(home_ + "/Morvel")) << r.err;
  EXPECT_EQ(r.err.find("cfg/init.ini:1:"), std::string::npos) << r.err;
}

// The window and the game each read the saved settings at start: damaged,
// they are reported once.
TEST_F(ProgramTest, DamagedSavedSettingsAreReportedOnce) {
  WriteSettings("AppName\tDamagedTest\nUserDataDirectory\tDamagedTest\nDebugMode\t1\n");
  std::filesystem::create_directories(home_ + "/DamagedTest/save");
  std::ofstream(home_ + "/DamagedTest/save/cfg.sav") << "damaged";
  ProgramOptions o = Headless();
  o.signal_when = [](const std::string& err) { return err.find("DebugLayer") != std::string::npos; };
  auto r = RunProgram({VESK_PROGRAM, game_}, o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string line =
      "vesk: warning: the saved settings save/cfg.sav in the user folder are damaged; starting with the default "
      "settings\n";
  const std::size_t at = r.err.find(line);
  EXPECT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << r.err;
  // Trace lines name the file as this machine does.
  EXPECT_EQ(r.err.find("\\DamagedTest\\save"), std::string::npos) << r.err;
}

TEST_F(ProgramTest, MissingSettingsAndUnwritableUserFolderAreSaidOnceAndPlayGoesOn) {
  // No cfg/init.ini, and XDG_DATA_HOME below a plain file.
  std::filesystem::remove_all(game_ + "/cfg");
  std::ofstream(dir_.File("plain")) << "x";
  ProgramOptions o = Headless();
  o.env.push_back({"XDG_DATA_HOME", dir_.File("plain") + "/data"});
  o.signal_when = [](const std::string& err) { return err.find("no cfg/init.ini") != std::string::npos; };
  auto r = RunProgram({VESK_PROGRAM, game_}, o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string user_line = "vesk: cannot write the user folder " + dir_.File("plain") + "/data/Morvel (";
  EXPECT_EQ(r.err.rfind(user_line, 0), 0u) << r.err;
  EXPECT_NE(r.err.find("vesk: warning: " + game_ + " has no cfg/init.ini; playing with default settings\n"),
            std::string::npos)
      << r.err;
  // Besides the fixed files this bare folder lacks, each named once.
  const std::string others = WithoutMissingFixedFiles(r.err);
  EXPECT_EQ(std::count(others.begin(), others.end(), '\n'), 2) << r.err;
}

// Started by the script tool where the tool's block has no folder for its
// lock (no XDG_RUNTIME_DIR, a user folder that cannot be written): the named
// scripts still play, and the program ends when they have; with none named
// it cannot play anything and says why.
TEST_F(ProgramTest, ToolModeDoesNotHangOnWhereItsLockCanLive) {
  WriteSettings("AppName\tToolLockTest\n");
  std::ofstream(dir_.File("plain")) << "x";
  ProgramOptions o = Headless();
  o.env = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_DATA_HOME", dir_.File("plain") + "/data"},
           {"XDG_RUNTIME_DIR", std::nullopt}};
  o.time_limit_ms = 60000;
  const std::string reason =
      "vesk: warning: script tool: the tool's block cannot be reached (XDG_RUNTIME_DIR is not set, and its lock " +
      dir_.File("plain") + "/data/vesk-mutex-";
  // The story's first part has no command: tool mode ends at once.
  auto r = RunProgram({VESK_PROGRAM, game_, "SCRIPT_TOOL_EXECUTE", "scr\\ep_08_00_00.txt"}, o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("); playing the scripts named after SCRIPT_TOOL_EXECUTE without it\n"), std::string::npos)
      << r.err;
  r = RunProgram({VESK_PROGRAM, game_, "SCRIPT_TOOL_EXECUTE"}, o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.rfind("vesk: script tool: the tool's block cannot be reached (XDG_RUNTIME_DIR is not set", 0), 0u)
      << r.err;
  EXPECT_NE(r.err.find("no script is named after SCRIPT_TOOL_EXECUTE: nothing to play"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(ProgramTest, AGameFolderWithoutAFixedPictureNamesIt) {
  // The demo as a maker starts from it, without the start-up screen's
  // background: the first screen of a first start.
  const std::string demo = dir_.File("demo");
  ProgramOptions gen;
  gen.time_limit_ms = 120000;
  ASSERT_EQ(RunProgram({DEMOGEN_PROGRAM, demo}, gen).exit_code, 0);
  ASSERT_TRUE(std::filesystem::remove(demo + "/obj/a000_000.bmp"));
  ProgramOptions o = Headless();
  o.signal_when = [](const std::string& err) { return err.find("cannot draw") != std::string::npos; };
  o.time_limit_ms = 60000;
  auto r = RunProgram({VESK_PROGRAM, demo}, o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("vesk: " + demo + " has no obj\\a000_000.bmp (a fixed file of the game's screens)\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("vesk: the start-up screen cannot draw: obj\\a000_000.bmp does not load from " + demo + "\n"),
            std::string::npos)
      << r.err;
  // Nothing else is missing.
  EXPECT_EQ(r.err.find("has no"), r.err.rfind("has no")) << r.err;
}

// A fixed picture that is there but of a kind the reader does not take: the
// screen that cannot draw says why.
TEST_F(ProgramTest, AFixedPictureOfAnotherDepthSaysWhy) {
  const std::string demo = dir_.File("demo");
  ProgramOptions gen;
  ASSERT_EQ(RunProgram({DEMOGEN_PROGRAM, demo}, gen).exit_code, 0);
  std::string bytes;
  {
    std::ifstream in(demo + "/obj/a000_000.bmp", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(bytes.size(), 30u);
  bytes[28] = 16;
  std::ofstream(demo + "/obj/a000_000.bmp", std::ios::binary) << bytes;
  ProgramOptions o = Headless();
  o.signal_when = [](const std::string& err) { return err.find("cannot draw") != std::string::npos; };
  o.time_limit_ms = 60000;
  auto r = RunProgram({VESK_PROGRAM, demo}, o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("vesk: the start-up screen cannot draw: obj\\a000_000.bmp does not load from " + demo +
                       "; obj\\a000_000.bmp: it is a 16-bit BMP (8, 24 and 32-bit BMPs load)\n"),
            std::string::npos)
      << r.err;
}

TEST_F(ProgramTest, AFolderWithNothingToPlayIsSaidWithStatusOne) {
  WriteSettings("AppName\tNothingTest\n");
  const std::string line = "vesk: " + game_ +
                           " has nothing to play: no story script could be loaded (the first is scr\\ep_08_00_00.txt)\n";
  // No story at all; then only damaged ones.
  std::filesystem::remove_all(game_ + "/scr");
  auto r = RunProgram({VESK_PROGRAM, game_}, Headless());
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, line);
  std::filesystem::create_directories(game_ + "/scr");
  std::ofstream(game_ + "/scr/ep_08_00_00.txt") << "not a talk script";
  std::ofstream(game_ + "/scr/ep_08_00_05.txt") << "";
  r = RunProgram({VESK_PROGRAM, game_}, Headless());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, line);
}

// A fault in the display's libraries once the server is gone (its socket
// closed, noticed or not) ends the program as a lost display does; with the
// server there a fault is the crash it is. Run in a child process each.
void FaultWithServer(bool closed) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) ::_exit(3);
  platform::WatchConnectionFdForTest(fds[0], 60000);
  platform::InstallDisplayFaultGuard();
  if (closed) ::close(fds[1]);
  // The fault is raised rather than made by a bad store, which the undefined
  // behaviour checker would stop first. The guard resets itself, so a second
  // fault takes its usual course, as a faulting instruction run again would.
  ::raise(SIGSEGV);
  ::raise(SIGSEGV);
}

TEST(SessionDeathTest, AFaultWithTheServerGoneIsALostDisplay) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FaultWithServer(true), testing::ExitedWithCode(1), "the display connection was lost; stopping");
  EXPECT_EXIT(FaultWithServer(false), testing::KilledBySignal(SIGSEGV), "");
}

// A program that the display's libraries keep waiting after the loss is
// ended with the loss's status.
TEST(SessionDeathTest, AProgramStuckAfterTheLossIsEnded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::WatchConnectionFdForTest(-1, 10);
        platform::InstallDisplayFaultGuard();
        platform::NoteDisplayLost();
        for (;;) ::pause();
      },
      testing::ExitedWithCode(1), "the display connection was lost; stopping");
}

// The lost connection's path, as the X library's fatal-error hook takes it:
// the application thread stops, WinMain returns 1, nothing waits forever.
TEST(Session, LostDisplayStopsTheProgramWithStatusOne) {
  vesk_test::TempFolder dir;
  testing::internal::CaptureStderr();
  std::atomic<int> status{-1};
  std::thread program = StartInProcess(dir.path(), "LostDisplay" + std::to_string(::getpid()), "Lost", &status);
  EXPECT_TRUE(vesk_test::WaitFor([] { return FindWindowA(nullptr, "Lost") != nullptr; }));
  platform::SimulateDisplayLost();
  program.join();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("vesk: the display connection was lost; stopping\n"), std::string::npos) << err;
  EXPECT_EQ(platform::CountWindows(), 0);
  EXPECT_EQ(CThreadManager::GetInstance()->GetCount(), 0u);
  platform::ResetSessionStateForTest();
  CThreadManager::GetInstance()->ResetStoppingForTest();
}

// Asked to stop while the window's close question is open (the stand-in for
// the box's process never answers): the question goes with its process, and
// the program ends as a stop ends it, its lock free for the next start.
TEST(Session, AStopWithTheCloseQuestionOpenEndsTheProgram) {
  vesk_test::TempFolder dir;
  const std::string app = "CloseQuestion" + std::to_string(::getpid());
  vesk_test::MessageBoxStandIn box(dir, "exec sleep 30");
  testing::internal::CaptureStderr();
  std::atomic<int> status{-1};
  std::thread program = StartInProcess(dir.File("game"), app, "Question", &status);
  HWND hwnd = nullptr;
  EXPECT_TRUE(vesk_test::WaitFor([&] { return (hwnd = FindWindowA(nullptr, "Question")) != nullptr; }));
  PostMessageA(hwnd, WM_CLOSE, 0, 0);
  const pid_t pid = box.WaitForPid();
  EXPECT_NE(pid, 0);
  platform::RequestTerminationForTest();
  EXPECT_TRUE(vesk_test::WaitFor([&] { return status.load() != -1; }));
  if (status.load() == -1 && pid != 0) ::kill(pid, SIGKILL);  // a wait that missed the stop ends so
  program.join();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(vesk_test::ProcessGone(pid));
  EXPECT_EQ(err.find("[終了確認]"), std::string::npos) << err;  // said only when no box can be shown
  EXPECT_EQ(platform::CountWindows(), 0);
  EXPECT_EQ(CThreadManager::GetInstance()->GetCount(), 0u);
  CMutex next;
  EXPECT_EQ(next.Create(app.c_str()), 1);
  platform::ResetSessionStateForTest();
  CThreadManager::GetInstance()->ResetStoppingForTest();
}

// The close question is the game window's own box: its process is given the
// window's desktop id, and the desktop's close box pressed again while it is
// open is lost, so that Yes ends the game after one question.
TEST(Session, TheCloseQuestionIsModalToTheGameWindow) {
  vesk_test::TempFolder dir;
  const std::string answer = dir.File("answer"), asked = dir.File("asked");
  ASSERT_EQ(::mkfifo(answer.c_str(), 0600), 0);
  // The first question waits for the test's answer; a later one says Yes at once.
  vesk_test::MessageBoxStandIn box(dir, "echo >> '" + asked + "'\nif [ \"$(wc -l < '" + asked +
                                            "')\" -gt 1 ]; then echo 6 >&3; exit 0; fi\nread a < '" + answer +
                                            "'\necho $a >&3");
  std::atomic<int> status{-1};
  std::thread program =
      StartInProcess(dir.File("game"), "ModalQuestion" + std::to_string(::getpid()), "Modal", &status);
  HWND hwnd = nullptr;
  ASSERT_TRUE(vesk_test::WaitFor([&] { return (hwnd = FindWindowA(nullptr, "Modal")) != nullptr; }));
  platform::SetDesktopWindowIdForTest(hwnd, 0x3c00005);
  platform::SimulateDesktopCloseRequest(hwnd);
  const pid_t pid = box.WaitForPid();
  EXPECT_NE(pid, 0);
  platform::SimulateDesktopCloseRequest(hwnd);
  if (pid != 0) std::ofstream(answer) << "6\n";  // only a started box reads it
  EXPECT_TRUE(vesk_test::WaitFor([&] { return status.load() != -1; }));
  if (status.load() == -1) platform::RequestTerminationForTest();
  program.join();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dir.Read("asked"), "\n");
  const std::vector<std::string> args = box.Arguments();
  ASSERT_EQ(args.size(), 7u);
  EXPECT_EQ(args[4], std::to_string(0x3c00005));
  platform::SetDesktopWindowIdForTest(hwnd, 0);
  platform::ResetSessionStateForTest();
  CThreadManager::GetInstance()->ResetStoppingForTest();
}

}  // namespace
