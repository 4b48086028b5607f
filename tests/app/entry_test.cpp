/*
 * Tests the program from its start to an orderly end. The first tests check single pieces: the
 * client size chosen from the configuration, the mutex name that gives away a second copy, and the
 * order of start and exit callbacks. The last one builds a small game folder on disk, runs WinMain
 * on a thread of its own and closes the window through posted messages, while a handler answers
 * the message boxes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "app/my_app_base.h"
#include "app/single_app.h"
#include "app/win_main.h"
#include "base/app_initializer.h"
#include "base/mutex.h"
#include "base/thread_manager.h"
#include "platform/win32/message_box.h"
#include "platform/win32/messages.h"
#include "platform/win32/shift_jis.h"
#include "platform/win32/window.h"
#include "support/playable_story.h"
#include "support/wait_for.h"

using namespace VeskGameSDK4th::Base;

namespace {

using vesk_test::WaitFor;

// The first row shows that use 0 overrides the mode: with use 1, mode 1 gives 1024x576. Modes -1
// and 3 have no size of their own and give 800x600.
TEST(ClientSize, FromTheSavedScreenMode) {
  struct Case {
    int use, mode, width, height;
    LONG cx, cy;
  };
  const Case cases[] = {
      {0, 1, 640, 480, 800, 600},     // saved size not used
      {1, 0, 640, 480, 640, 480},     // the settings
      {1, 0, 0, 0, 800, 600},         // no settings: never an empty client area
      {1, 1, 0, 0, 1024, 576},   {1, 2, 0, 0, 800, 450},   {1, 10, 0, 0, 1280, 960},
      {1, 11, 0, 0, 1024, 768},  {1, -1, 0, 0, 800, 600},  {1, 3, 0, 0, 800, 600},
  };
  for (const Case& c : cases) {
    SIZE s = CMyAppBase::ClientSizeFor(c.use, c.mode, c.width, c.height);
    EXPECT_EQ(s.cx, c.cx) << c.use << " " << c.mode;
    EXPECT_EQ(s.cy, c.cy) << c.use << " " << c.mode;
  }
}

TEST(SingleInstance, MutexNameAndSecondInstance) {
  EXPECT_EQ(CSingleApp::MutexNameOf("C:\\Games\\x\\game.exe"), "C:/GAMES/X/GAME.EXE");
  // The second byte of a Shift-JIS pair stays as it is ("\x83\x5c" holds a backslash byte).
  EXPECT_EQ(CSingleApp::MutexNameOf("a\\\x83\x5c\\b"), "A/\x83\x5c/B");
  // Both objects live to the end of the test, so the first still holds the name when the second
  // asks for it.
  CSingleApp first, second;
  first._Create();
  second._Create();
  EXPECT_TRUE(first.IsFirstInstance());
  EXPECT_FALSE(second.IsFirstInstance());
}

// The constructor runs the init callbacks in the order they were added and passes over the null
// one between them. The inner block ends the initializer's life, and with it the exit callback
// runs.
TEST(StartUp, CallbacksRunOnceInOrder) {
  std::vector<int> order;
  CAppInitializer::AddInitCallback(make_function_callback([&] { order.push_back(1); }));
  CAppInitializer::AddInitCallback(nullptr);
  CAppInitializer::AddInitCallback(make_function_callback([&] { order.push_back(2); }));
  CAppInitializer::AddExitCallback(make_function_callback([&] { order.push_back(10); }));
  CThreadManager::GetInstance()->ResetStoppingForTest();
  {
    CAppInitializer init(nullptr, nullptr, "", 0);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // Too late for this run (static: it may outlive the test in the list).
    static int late = 0;
    CAppInitializer::AddInitCallback(make_function_callback([] { ++late; }));
    EXPECT_EQ(late, 0);
  }
  EXPECT_EQ(order, (std::vector<int>{1, 2, 10}));
  CThreadManager::GetInstance()->ResetStoppingForTest();
}

class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder name into this array, so it cannot be a string literal.
    char tmpl[] = "/tmp/vesk_entry_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    folder_ = tmpl;
    ASSERT_EQ(::mkdir((folder_ + "/cfg").c_str(), 0700), 0);
    // The process id keeps test programs running at the same time from sharing a mutex name.
    app_name_ = "EntryTest" + std::to_string(::getpid());
    std::ofstream ini(folder_ + "/cfg/init.ini");
    ini << "// settings of the test game\n"
        << "AppName\t" << app_name_ << "\n"
        << "WindowTitle\t" << platform::Utf8ToShiftJis("テスト") << "\n"
        << "UserDataDirectory\tEntryTest\n";
    ini.close();
    vesk_test::WritePlayableStory(folder_);
    // Started from elsewhere: the settings still come from the game folder.
    ASSERT_EQ(::chdir("/"), 0);
    const char* argv[] = {"vesk", folder_.c_str()};
    CAppInitializer::PrepareProcessCommandLine(2, argv);
    CThreadManager::GetInstance()->ResetStoppingForTest();
  }
  void TearDown() override {
    // The handler refers to locals of the finished test, so it must not stay installed.
    platform::SetMessageBoxHandler(nullptr);
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  std::string folder_;
  std::string app_name_;
};

TEST_F(EntryTest, OpensTheWindowAndEndsOnYes) {
  std::atomic<int> questions{0};
  platform::MessageBoxCall asked{};
  platform::SetMessageBoxHandler([&](const platform::MessageBoxCall& call) {
    // The test reads asked only after join, so a plain struct is enough; the counter is polled
    // while the program runs and has to be atomic.
    asked = call;
    return ++questions == 1 ? IDNO : IDYES;
  });
  std::atomic<bool> returned{false};
  std::thread program([&] {
    std::string line = CAppInitializer::GetProcessCommandLine();
    EXPECT_EQ(WinMain(nullptr, nullptr, line.data(), SW_SHOWNORMAL), 0);
    returned = true;
  });
  std::string title = platform::Utf8ToShiftJis("テスト");
  HWND hwnd = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (hwnd = FindWindowA(nullptr, title.c_str())) != nullptr; }));
  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 800);  // no saved configuration
  EXPECT_EQ(client.bottom, 600);

  // A second copy with the same "AppName" ends at once.
  CMutex same_name;
  EXPECT_EQ(same_name.Create(app_name_.c_str()), 2);
  same_name.Close();

  PostMessageA(hwnd, WM_CLOSE, 0, 0);
  // The first answer is No, so the program must still be running. Waiting for it keeps the second
  // WM_CLOSE from arriving before the first question is asked.
  ASSERT_TRUE(WaitFor([&] { return questions.load() == 1; }));
  EXPECT_FALSE(returned);
  PostMessageA(hwnd, WM_CLOSE, 0, 0);
  program.join();
  EXPECT_EQ(questions, 2);
  EXPECT_EQ(platform::ShiftJisToUtf8(asked.caption), "終了確認");
  EXPECT_EQ(platform::ShiftJisToUtf8(asked.text), "ゲームを終了します。\nよろしいですか？");
  EXPECT_EQ(asked.type, MB_YESNO | MB_ICONINFORMATION);
  EXPECT_EQ(platform::CountWindows(), 0);
  EXPECT_EQ(CThreadManager::GetInstance()->GetCount(), 0u);
}

}  // namespace
