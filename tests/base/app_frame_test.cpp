/*
 * Runs an application with a window of its own on its own thread and checks how closing,
 * activation, full screen and a failed window creation are handled. The fixture starts a TestApp,
 * waits until that thread has built its frame, and then steers it with posted messages or the
 * application's close calls. What the application thread recorded is read back after Sync or
 * Finish, which wait until that thread has got far enough. Switches such as fail_window and
 * on_question are set before the step that makes the application thread look at them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "base/app_base.h"
#include "base/app_frame.h"
#include "base/app_manager.h"
#include "base/thread.h"
#include "base/thread_manager.h"
#include "platform/win32/display_modes.h"
#include "platform/win32/message_box.h"
#include "platform/win32/messages.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "support/trace_capture.h"
#include "support/wait_for.h"

namespace VeskGameSDK4th::Base {
namespace {

// Lies in the range from WM_USER up, so it cannot be taken for a system message; lparam carries a
// std::promise<void>*.
constexpr UINT kSync = WM_USER + 1;

using vesk_test::WaitFor;

// A frame that only runs the loop.
class LoopFrame : public CAppFrame {
 public:
  void Run() override {
    while (Update()) ::Sleep(1);
  }
};

class TestApp : public CGameAppBase {
 public:
  void Execute() override {
    LoopFrame frame;
    // Set ahead of Start(), so that the waiting fixture is released without depending on Start()
    // returning.
    frame_ready = true;
    frame.Start();
  }
  void OnCreateWindowInfo(CWindowInfo& info) override {
    info.m_ClassName = "AppFrameTest";
    info.m_Title = "AppFrameTest";
    info.m_Width = 400;
    info.m_Height = 300;
    if (fail_window) {
      info.m_ClassName = "STATIC";
      info.m_hParent = reinterpret_cast<HWND>(0x7);  // no such window
    }
  }
  bool QueryClose() override {
    // Counted before the callback runs, so a nested question would show in the count even while
    // the first is still open.
    ++questions;
    if (on_question) on_question();
    return answer;
  }
  void OnChangeScreenMode(int mode) override { screen_modes.push_back(mode); }
  LRESULT OnWinMsg(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == kSync) {
      // lparam is the address of the promise on Sync()'s stack; setting it wakes the test thread.
      reinterpret_cast<std::promise<void>*>(lparam)->set_value();
      return 1;
    }
    return CGameAppBase::OnWinMsg(hwnd, message, wparam, lparam);
  }

  bool fail_window = false;
  bool answer = false;
  // Shared between the application thread and the test thread, hence atomic. screen_modes is a
  // plain vector and is read only after a Sync().
  std::atomic<int> questions{0};
  std::atomic<bool> frame_ready{false};
  std::function<void()> on_question;
  std::vector<int> screen_modes;
};

class AppFrameTest : public ::testing::Test {
 protected:
  // The manager is a singleton that outlives each test, so a stopping state left by an earlier
  // test has to go before new threads start.
  void SetUp() override { CThreadManager::GetInstance()->ResetStoppingForTest(); }
  void TearDown() override {
    app_.reset();
    platform::SetMessageBoxHandler(nullptr);
    platform::PumpThreadMessages();
  }
  // A true result from Run() does not yet mean that the frame exists, because Execute() builds it
  // on the other thread. The flag tells when it does.
  void Start() {
    ASSERT_TRUE(app_->Run());
    ASSERT_TRUE(WaitFor([&] { return app_->frame_ready.load(); }));
    hwnd_ = app_->GetHWnd();
  }
  // Returns once the application thread has handled everything posted before.
  void Sync() {
    std::promise<void> done;
    auto f = done.get_future();
    PostMessageA(hwnd_, kSync, 0, reinterpret_cast<LPARAM>(&done));
    // The time limit turns a stuck application thread into a failed test instead of an endless
    // wait.
    ASSERT_EQ(f.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  }
  void Finish() {
    // Windows are counted after the threads have ended, since a running application still owns its
    // window.
    CThreadManager::GetInstance()->WaitAll();
    EXPECT_EQ(platform::CountWindows(), 0);
  }

  std::unique_ptr<TestApp> app_ = std::make_unique<TestApp>();
  HWND hwnd_ = nullptr;
};

TEST_F(AppFrameTest, CloseAsksAndNoKeepsRunningYesEnds) {
  Start();
  RECT client{};
  GetClientRect(hwnd_, &client);
  // The 400 x 300 asked for is the client area, without border and caption.
  EXPECT_EQ(client.right, 400);
  EXPECT_EQ(client.bottom, 300);
  app_->Close();
  // The answer was no, so the loop must still be alive to reply here.
  Sync();
  EXPECT_EQ(app_->questions, 1);
  EXPECT_TRUE(app_->IsRunning());
  app_->answer = true;
  app_->Close();
  Finish();
  EXPECT_EQ(app_->questions, 2);
  EXPECT_FALSE(app_->IsRunning());
}

TEST_F(AppFrameTest, SecondCloseWhileTheQuestionIsOpenIsSwallowed) {
  app_->answer = true;
  // Runs on the application thread inside QueryClose(), so the second WM_CLOSE is dispatched while
  // the first is still unanswered.
  app_->on_question = [&] {
    // A real question box pumps the thread's messages while it is open.
    PostMessageA(hwnd_, WM_CLOSE, 0, 0);
    platform::PumpThreadMessages();
  };
  // Fills in hwnd_ before Close() leads to the callback that reads it.
  Start();
  app_->Close();
  Finish();
  EXPECT_EQ(app_->questions, 1);
}

TEST_F(AppFrameTest, ForceCloseEndsWithoutAQuestion) {
  Start();
  app_->ForceClose();
  Finish();
  EXPECT_EQ(app_->questions, 0);
}

TEST_F(AppFrameTest, ActivationMinimiseAndFullScreenReachTheApplication) {
  Start();
  IWindow* window = app_->GetWindow();
  // Lets the messages from the window's creation be handled before its active state is read.
  Sync();
  EXPECT_TRUE(window->IsActive());
  PostMessageA(hwnd_, WM_ACTIVATE, WA_INACTIVE, 0);
  Sync();
  EXPECT_FALSE(window->IsActive());
  PostMessageA(hwnd_, WM_ACTIVATE, WA_ACTIVE, 0);
  PostMessageA(hwnd_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  Sync();
  EXPECT_TRUE(window->IsIconic());
  PostMessageA(hwnd_, WM_SYSCOMMAND, SC_RESTORE, 0);
  // Follows a restore, so the window is no longer minimised when SC_MAXIMIZE switches it to full
  // screen.
  PostMessageA(hwnd_, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  Sync();
  EXPECT_FALSE(window->IsIconic());
  EXPECT_TRUE(window->IsFullScreen());
  PostMessageA(hwnd_, WM_SYSCOMMAND, SC_RESTORE, 0);
  Sync();
  EXPECT_FALSE(window->IsFullScreen());
  // Entering full screen reports the desktop's bits per pixel and leaving it reports 0. Only the
  // first and last entries are fixed, so further reports in between are allowed.
  ASSERT_GE(app_->screen_modes.size(), 2u);
  EXPECT_EQ(app_->screen_modes.front(), platform::GetDesktopBitsPerPixel());
  EXPECT_EQ(app_->screen_modes.back(), 0);
  app_->ForceClose();
  Finish();
}

// Stands for the debug window's thread: runs until asked to stop.
class WorkerThread : public CThread {
 public:
  void ThreadProc() override {
    while (IsRunning()) Sleep(1000);
  }
};

TEST_F(AppFrameTest, FailedWindowStopsEveryThreadSoTheWaitEnds) {
  vesk_test::TraceCapture trace;
  // Loops until it is told to stop, and nothing in this test tells it before Finish(). The failed
  // window creation has to do so, or WaitAll() would not return.
  WorkerThread worker;
  ASSERT_TRUE(worker.Start(0));
  app_->fail_window = true;
  EXPECT_FALSE(app_->Run());
  Finish();  // returns only when the worker was stopped too
  EXPECT_TRUE(trace.Contains("CAppBase::ThreadProc() ウィンドウ作成に失敗しました"));
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_EQ(CAppManager::GetCurrentApp(), nullptr);
  worker.Stop();
}

TEST(AppFrameAlone, AnswersNothingWithoutAnApplication) {
  LoopFrame frame;
  EXPECT_EQ(frame.GetApp(), nullptr);
  EXPECT_FALSE(frame.Update());
  EXPECT_FALSE(frame.IsFullScreen());
  EXPECT_EQ(frame.GetScreenMode(), 0);
  EXPECT_FALSE(frame.ChangeScreenMode(32));
  // 0, the mode reported above on leaving full screen, is accepted even without an application,
  // while a real depth such as 8 is refused.
  EXPECT_TRUE(frame.CanUseBitDepth(0));
  EXPECT_FALSE(frame.CanUseBitDepth(8));
  frame.Run();  // returns at once
}

}  // namespace
}  // namespace VeskGameSDK4th::Base
