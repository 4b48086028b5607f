// How the program meets its user: signals, a lost display, no display, a
// wrong game folder, an unwritable user folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/win_main.h"
#include "base/app_initializer.h"
#include "base/thread_manager.h"
#include "platform/win32/session.h"
#include "platform/win32/window.h"
#include "support/run_program.h"
#include "support/wait_for.h"
#include "writers/temp_folder.h"

using namespace VeskGameSDK4th::Base;
using vesk_test::ProgramOptions;
using vesk_test::RunProgram;

namespace {

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = dir_.File("game");
    home_ = dir_.File("home");
    std::filesystem::create_directories(game_ + "/cfg");
    std::filesystem::create_directories(home_);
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
    o.time_limit_ms = 15000;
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
  const std::string line = std::string(platform::kNoDisplayMessage) + "\n";
  // Nothing names a display; then a driver that cannot start.
  ProgramOptions none = Headless();
  none.env.push_back({"SDL_VIDEODRIVER", std::nullopt});
  none.env.push_back({"DISPLAY", std::nullopt});
  none.env.push_back({"WAYLAND_DISPLAY", std::nullopt});
  ProgramOptions broken = Headless();
  broken.env.push_back({"SDL_VIDEODRIVER", "x11"});
  broken.env.push_back({"DISPLAY", ":4093"});
  broken.env.push_back({"WAYLAND_DISPLAY", std::nullopt});
  for (const ProgramOptions* o : {&none, &broken}) {
    auto r = RunProgram({VESK_PROGRAM, game_}, *o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, line);
  }
}

TEST_F(ProgramTest, GameFolderPathThatIsNoFolderIsStatusTwo) {
  for (const std::string& path : {dir_.File("missing/game"), game_ + "/cfg/init.ini"}) {
    WriteSettings("AppName\tFolderTest\n");
    auto r = RunProgram({VESK_PROGRAM, path}, Headless());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "vesk: " + path + ": no such game folder\n");
  }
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
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
}

// The lost connection's path, as the X library's fatal-error hook takes it:
// the application thread stops, WinMain returns 1, nothing waits forever.
TEST(Session, LostDisplayStopsTheProgramWithStatusOne) {
  vesk_test::TempFolder dir;
  std::filesystem::create_directories(dir.File("cfg"));
  std::ofstream(dir.File("cfg/init.ini")) << "AppName\tLostDisplay" << ::getpid() << "\nWindowTitle\tLost\n";
  const char* argv[] = {"vesk", dir.path().c_str()};
  CAppInitializer::PrepareProcessCommandLine(2, argv);
  CThreadManager::GetInstance()->ResetStoppingForTest();
  platform::ResetSessionStateForTest();
  testing::internal::CaptureStderr();
  std::atomic<int> status{-1};
  std::thread program([&] {
    std::string line = CAppInitializer::GetProcessCommandLine();
    status = WinMain(nullptr, nullptr, line.data(), SW_SHOWNORMAL);
  });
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

}  // namespace
