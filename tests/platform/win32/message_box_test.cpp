// The message box's own process: the answer it gives back, and that a stop
// request or the program's end takes it with them.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/message_box.h"
#include "platform/win32/messages.h"
#include "platform/win32/session.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "support/message_box_stand_in.h"
#include "support/wait_for.h"
#include "writers/temp_folder.h"

namespace {

using vesk_test::MessageBoxStandIn;

// A shell clears the blocked signals it starts with, so a script cannot say
// what the box's process was given. Where that matters this test program
// stands in for the box (the game too runs a copy of itself): started with
// `--message-box` and VESK_TEST_BOX_FOLDER set, it writes its process id to
// "box.pid" there and becomes `sleep 30`, keeping its signals and files.
[[maybe_unused]] const bool g_StandsInForABox = [] {
  const char* folder = std::getenv("VESK_TEST_BOX_FOLDER");
  if (folder == nullptr) return false;
  char cmdline[256] = {};
  const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  const ssize_t n = fd >= 0 ? ::read(fd, cmdline, sizeof cmdline - 1) : -1;
  if (fd >= 0) ::close(fd);
  // The buffer ends in NULs: the first argument is the string after the program's.
  const std::size_t program = std::strlen(cmdline);
  if (n <= static_cast<ssize_t>(program) + 1) return false;
  if (std::strcmp(cmdline + program + 1, platform::kMessageBoxProcessArgument) != 0) return false;
  const std::string part = std::string(folder) + "/box.pid.part";
  FILE* pid = std::fopen(part.c_str(), "we");
  if (pid == nullptr) ::_exit(127);
  std::fprintf(pid, "%d\n", static_cast<int>(::getpid()));
  std::fclose(pid);
  if (std::rename(part.c_str(), (std::string(folder) + "/box.pid").c_str()) != 0) ::_exit(127);
  // In the C locale: `sleep` opens no locale files of its own as it starts.
  const char* const environment[] = {"LC_ALL=C", nullptr};
  ::execle("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr), environment);
  ::_exit(127);
}();

// "終了確認" and "ゲームを終了します。\nよろしいですか？" in Shift-JIS.
constexpr const char* kCaption = "\x8f\x49\x97\xb9\x8a\x6d\x94\x46";
constexpr const char* kText =
    "\x83\x51\x81\x5b\x83\x80\x82\xf0\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x81\x42\n"
    "\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x82\xa9\x81\x48";
constexpr const char* kNoBoxLine = "[終了確認] ゲームを終了します。\nよろしいですか？\n";

TEST(MessageBoxProcess, TheAnswerComesBackFromTheBoxProcess) {
  struct Case {
    const char* body;
    int answer;
    bool no_box;  // said on stderr as without a display
  };
  const Case cases[] = {
      {"echo 6 >&3", IDYES, false},
      {"echo 7 >&3", IDNO, false},
      // An answer is taken at once, and the box's process goes with the question.
      {"echo 6 >&3; exec sleep 30", IDYES, false},
      {"echo 0 >&3", 0, true},
      {"exit 0", 0, true},
      {"echo garbage >&3", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    vesk_test::TempFolder folder;
    MessageBoxStandIn box(folder, c.body);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, kText, kCaption, MB_YESNO | MB_ICONQUESTION), c.answer);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.no_box ? kNoBoxLine : "");
    EXPECT_TRUE(vesk_test::ProcessGone(box.Pid()));
    // The box's fields: the driver SDL would take, the type, no owner to
    // centre on, the texts in UTF-8.
    const std::vector<std::string> expected = {platform::kMessageBoxProcessArgument, "dummy", "36", "", "", "終了確認",
                                               "ゲームを終了します。\nよろしいですか？"};
    EXPECT_EQ(box.Arguments(), expected);
  }
  // No program to show it, or one that cannot start: no box.
  for (const std::string& program : {std::string(), std::string("/nonexistent/vesk")}) {
    platform::SetMessageBoxProgram(program);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, kText, kCaption, MB_YESNO), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kNoBoxLine);
  }
  platform::SetMessageBoxProgram("");
}

std::vector<MSG>* g_OwnerSaw = nullptr;
std::atomic<int> g_OwnerPaints{0};
// Run by the owner's procedure on the message before it is handled.
std::function<void(HWND, UINT)> g_OwnerHook;

LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_OwnerSaw) g_OwnerSaw->push_back(MSG{hwnd, message, wparam, lparam, 0, {}});
  if (g_OwnerHook) g_OwnerHook(hwnd, message);
  if (message == WM_PAINT) ++g_OwnerPaints;
  if (message == WM_CLOSE) return 0;
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// A shown window of the test's thread, what its procedure saw, and a box
// owned by it whose stand-in answers what is written to its fifo.
class OwnedBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkfifo(answer_.c_str(), 0600), 0);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &OwnerProc;
    wc.lpszClassName = "BoxOwnerTest";
    RegisterClassExA(&wc);
    owner_ = CreateWindowExA(0, "BoxOwnerTest", "Owner", WS_POPUP | WS_CAPTION | WS_SYSMENU, 10, 20, 320, 200,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
    ShowWindow(owner_, SW_SHOW);
    platform::PumpThreadMessages();
    g_OwnerSaw = &saw_;
    g_OwnerPaints = 0;
    sdl_id_ = SDL_GetWindowID(platform::GetSdlWindow(owner_));
  }
  void TearDown() override {
    g_OwnerSaw = nullptr;
    g_OwnerHook = nullptr;
    platform::SetDesktopWindowIdForTest(owner_, 0);
    DestroyWindow(owner_);
    platform::PumpThreadMessages();
  }
  int Count(UINT message) const {
    return static_cast<int>(
        std::count_if(saw_.begin(), saw_.end(), [&](const MSG& m) { return m.message == message; }));
  }
  void PushWindowEvent(Uint8 event) const {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = sdl_id_;
    e.window.event = event;
    SDL_PushEvent(&e);
  }
  void PushButton(Uint32 type, Uint32 window = 0, int y = 40) const {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = window != 0 ? window : sdl_id_;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = 30;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
  void PushKey(SDL_Scancode scancode, Uint16 mod = KMOD_NONE) const {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = sdl_id_;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  // Asks with the box open while `meanwhile` runs on another thread; once it
  // is done, an exposure is pushed and the box answers Yes when the window
  // has painted. Returns the paints seen while the box was open.
  int AskWhile(const std::function<void()>& meanwhile) {
    std::filesystem::remove(folder_.File("box.pid"));  // an earlier box's
    int paints_while_open = 0;
    std::thread player([&] {
      if (box_.WaitForPid() == 0) return;
      meanwhile();
      PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
      vesk_test::WaitFor([] { return g_OwnerPaints.load() > 0; });
      paints_while_open = g_OwnerPaints.load();
      std::ofstream(answer_) << "6\n";
    });
    EXPECT_EQ(MessageBoxA(owner_, "Quit?", "Question", MB_YESNO), IDYES);
    player.join();
    platform::PumpThreadMessages();
    return paints_while_open;
  }

  vesk_test::TempFolder folder_;
  const std::string answer_ = folder_.File("answer");
  MessageBoxStandIn box_{folder_, "read a < '" + answer_ + "'; echo $a >&3"};
  HWND owner_ = nullptr;
  Uint32 sdl_id_ = 0;
  std::vector<MSG> saw_;
};

// The box's process is given the owner's desktop id (its transient parent);
// the owner's procedure is still asked to paint while the box is open; a
// press, a key and the desktop's close request made meanwhile never reach
// it, and input after the box does.
TEST_F(OwnedBoxTest, TheOwnerTakesNoInputButPaintsWhileItsBoxIsOpen) {
  platform::SetDesktopWindowIdForTest(owner_, 0x2a00007);
  const int paints = AskWhile([&] {
    PushButton(SDL_MOUSEBUTTONDOWN);
    PushButton(SDL_MOUSEBUTTONUP);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = sdl_id_;
    key.key.state = SDL_PRESSED;
    key.key.keysym.scancode = SDL_SCANCODE_A;
    SDL_PushEvent(&key);
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  });
  EXPECT_GT(paints, 0);
  for (UINT lost : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_CLOSE}) EXPECT_EQ(Count(lost), 0) << std::hex << lost;
  const std::vector<std::string> args = box_.Arguments();
  ASSERT_EQ(args.size(), 7u);
  EXPECT_EQ(args[4], std::to_string(0x2a00007));
  PushButton(SDL_MOUSEBUTTONDOWN);
  platform::PumpThreadMessages();
  EXPECT_EQ(Count(WM_LBUTTONDOWN), 1);
}

// A press that waits in the owner's queue as its box opens (the player
// clicked just after the desktop's close request that asks the question) is
// lost with the box, as on a disabled window, and never reaches the owner.
TEST_F(OwnedBoxTest, InputWaitingAsTheBoxOpensIsLost) {
  int paints = 0;
  bool asked = false;
  g_OwnerHook = [&](HWND, UINT message) {
    if (message != WM_CLOSE || asked) return;
    asked = true;
    paints = AskWhile([] {});
  };
  // One pump takes all three: the press is queued behind the close request.
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  PushButton(SDL_MOUSEBUTTONDOWN);
  PushButton(SDL_MOUSEBUTTONUP);
  platform::PumpThreadMessages();
  EXPECT_GT(paints, 0);
  EXPECT_EQ(Count(WM_CLOSE), 1);
  EXPECT_EQ(Count(WM_LBUTTONDOWN), 0);
  EXPECT_EQ(Count(WM_LBUTTONUP), 0);
}

// What the player does to the window or to a window it owns while the box is
// open is not even queued for them: a message of the program's own, posted
// just before, is taken first and finds nothing waiting behind it. A key that
// is a command of its own (Alt+Enter, full screen) and a press on the owned
// window's frame do not reach them either.
TEST_F(OwnedBoxTest, WhatThePlayerDoesUnderTheBoxIsNotQueued) {
  constexpr UINT kProbe = WM_USER + 7;
  HWND bar = CreateWindowExA(0, "BoxOwnerTest", "bar", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 300, 29, owner_,
                             nullptr, nullptr, nullptr);
  ASSERT_NE(bar, nullptr);
  ShowWindow(bar, SW_SHOW);
  platform::PumpThreadMessages();
  const Uint32 bar_id = SDL_GetWindowID(platform::GetSdlWindow(bar));
  saw_.clear();
  bool acted = false;
  std::optional<std::size_t> waiting;
  g_OwnerHook = [&](HWND hwnd, UINT message) {
    if (message == kProbe) waiting = platform::PendingMessageCount();
    // The first paint under the box: the program posts to itself, then the
    // player acts; the next look at the queue translates it all.
    if (message != WM_PAINT || hwnd != owner_ || acted) return;
    acted = true;
    PostMessageA(owner_, kProbe, 0, 0);
    PushButton(SDL_MOUSEBUTTONDOWN);
    PushButton(SDL_MOUSEBUTTONUP);
    PushKey(SDL_SCANCODE_A);
    PushKey(SDL_SCANCODE_RETURN, KMOD_LALT);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = sdl_id_;
    wheel.wheel.y = 1;
    wheel.wheel.preciseY = 1.0f;
    SDL_PushEvent(&wheel);
    PushButton(SDL_MOUSEBUTTONDOWN, bar_id, 14);  // on its caption
  };
  EXPECT_GT(AskWhile([] {}), 0);
  EXPECT_EQ(waiting, std::optional<std::size_t>(0));
  for (UINT lost : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_MOUSEWHEEL,
                    WM_NCLBUTTONDOWN})
    EXPECT_EQ(Count(lost), 0) << std::hex << lost;
  DestroyWindow(bar);
}

// The desktop's focus going to the box is not the program being left: the
// owner stays active (a full-screen game would leave full screen) while the
// box is open and when the desktop gives the focus back after it. When the
// focus does not come back the program is left, once the desktop had its time.
TEST_F(OwnedBoxTest, TheFocusTakenByTheBoxIsNotTheProgramLeft) {
  platform::ManualClockScope clock;
  platform::AdvanceManualClock(1000);
  for (bool comes_back : {true, false}) {
    SCOPED_TRACE(comes_back);
    ASSERT_EQ(GetActiveWindow(), owner_);
    saw_.clear();
    g_OwnerPaints = 0;
    EXPECT_GT(AskWhile([&] { platform::SimulateDesktopFocus(owner_, false); }), 0);
    if (comes_back) platform::SimulateDesktopFocus(owner_, true);
    platform::PumpThreadMessages();
    EXPECT_EQ(Count(WM_ACTIVATEAPP), 0);
    EXPECT_EQ(GetActiveWindow(), owner_);
    platform::AdvanceManualClock(600);
    platform::PumpThreadMessages();
    EXPECT_EQ(Count(WM_ACTIVATEAPP), comes_back ? 0 : 1);
    EXPECT_EQ(GetActiveWindow(), comes_back ? owner_ : nullptr);
  }
}

// A field of /proc/PID/status, or "" when the process is gone.
std::string StatusField(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(name + ":", 0) == 0) return line.substr(line.find_first_not_of(" \t", name.size() + 1));
  return "";
}

// The box's process once its stand-in runs `sleep`: it holds only the
// standard files and its answer's, and keeps no handler, ignored signal or
// blocked signal of the program. Says what is wrong, or nothing.
std::string WhatTheBoxKeeps(pid_t pid) {
  std::string wrong;
  for (const char* field : {"SigBlk", "SigIgn", "SigCgt"})
    if (StatusField(pid, field) != "0000000000000000") wrong += std::string(field) + " " + StatusField(pid, field) + "; ";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    if (std::stoi(e.path().filename().string()) > platform::kMessageBoxAnswerFd)
      wrong += "fd " + e.path().filename().string() + "; ";
  return wrong;
}

// Whether the box's process has become `sleep` and waits in its sleep call:
// its start-up, which may open files of its own, is over, and what it holds
// is what it was given.
bool Sleeps(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::string comm;
  std::ifstream(proc + "/comm") >> comm;
  if (comm != "sleep") return false;
  std::ifstream syscall(proc + "/syscall");
  long call = -1;
  if (!syscall) return StatusField(pid, "State").rfind("S", 0) == 0;  // a kernel that does not say
  syscall >> call;  // "running" while it runs
#ifdef SYS_nanosleep
  if (call == SYS_nanosleep) return true;
#endif
  return call == SYS_clock_nanosleep;
}

// SIGTERM while the close question is open: the wait ends at once whichever
// thread takes the signal, the box's process is ended and reaped, and nothing
// is said as of a missing display. The program's handlers, ignored and
// blocked signals and open files stay with the program.
TEST(MessageBoxProcessDeathTest, AStopSignalEndsTheBoxAtOnce) {
  // Forked, so that the folder made here is the child's too.
  GTEST_FLAG_SET(death_test_style, "fast");
  vesk_test::TempFolder folder;
  EXPECT_EXIT(
      {
        platform::InstallTerminationSignals();
        ::signal(SIGHUP, SIG_IGN);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        const int kept = ::open("/dev/null", O_RDONLY);  // as a lock file opened without close-on-exec
        // This program as the box, which keeps the blocked signals it is given.
        MessageBoxStandIn box(folder, "");
        ::setenv("VESK_TEST_BOX_FOLDER", folder.path().c_str(), 1);
        platform::SetMessageBoxProgram(std::filesystem::read_symlink("/proc/self/exe").string());
        std::string wrong;
        std::thread signaller([&] {
          const pid_t pid = box.WaitForPid();
          if (pid == 0 || !vesk_test::WaitFor([&] { return Sleeps(pid); })) wrong = "the box never started; ";
          wrong += WhatTheBoxKeeps(pid);
          ::kill(::getpid(), SIGTERM);
        });
        // The death test holds stderr: what is said goes to a file meanwhile.
        const int err = ::dup(STDERR_FILENO);
        const int said_fd = ::open(folder.File("said").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(said_fd, STDERR_FILENO);
        const int answer = MessageBoxA(nullptr, kText, kCaption, MB_YESNO);
        ::dup2(err, STDERR_FILENO);
        ::close(said_fd);
        const std::string said = folder.Read("said");
        signaller.join();
        if (answer != 0) wrong += "answered " + std::to_string(answer) + "; ";
        if (!said.empty()) wrong += "said " + said + "; ";
        if (!platform::TerminationRequested()) wrong += "no stop request; ";
        if (::kill(box.Pid(), 0) == 0 || errno != ESRCH) wrong += "the box's process is left; ";
        ::close(kept);
        std::fputs(wrong.c_str(), stderr);
        std::fflush(stderr);
        ::_exit(wrong.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^$");
}

// The program killed outright with its box open: the box's process dies
// with it, and no later start finds it holding the program's locks.
TEST(MessageBoxProcessDeathTest, TheBoxDiesWithTheProgram) {
  GTEST_FLAG_SET(death_test_style, "fast");
  vesk_test::TempFolder folder;
  EXPECT_EXIT(
      {
        // Not on the death test's stderr, which would wait for it.
        MessageBoxStandIn box(folder, "exec sleep 30 >/dev/null 2>&1");
        std::thread killer([&] {
          box.WaitForPid();
          ::kill(::getpid(), SIGKILL);
        });
        killer.detach();
        MessageBoxA(nullptr, kText, kCaption, MB_OK);
        ::_exit(0);
      },
      testing::KilledBySignal(SIGKILL), "");
  pid_t pid = 0;
  std::ifstream(folder.File("box.pid")) >> pid;
  ASSERT_NE(pid, 0);
  EXPECT_TRUE(vesk_test::WaitFor([&] { return vesk_test::ProcessGone(pid); }));
  if (!vesk_test::ProcessGone(pid)) ::kill(pid, SIGKILL);
}

}  // namespace
