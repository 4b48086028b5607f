/*
 * Checks the registry that tells a thread which application and frame it works for, and the
 * message hooks that are routed through it. A thread gets an entry by registering an application
 * or frame itself, or shares one by attaching to the id of a thread that has it; the static
 * getters then answer for the calling thread. The registry is one instance shared by the tests,
 * and the registered objects live on the stack. Each test therefore unregisters what its own
 * thread registered before those objects end.
 */
#include "base/app_manager.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/app_base.h"
#include "base/app_frame.h"
#include "base/thread.h"
#include "base/win_msg_hook.h"
#include "base/window.h"
#include "platform/win32/thread.h"
#include "support/stub_app.h"

using namespace VeskGameSDK4th::Base;
using vesk_test::StubApp;

namespace {

// The values name no real window; they are only compared.
HWND FakeHandle(std::uintptr_t v) { return reinterpret_cast<HWND>(v); }

// Registered for its address alone, so the fixed answers play no part in the results.
class FakeFrame : public IAppFrame {
 public:
  void Run() override {}
  void Start() override {}
  void Close() override {}
  void ForceClose() override {}
  bool Update() override { return false; }
  void RequestStop() override {}
  IAppBase* GetApp() override { return nullptr; }
  HWND GetHWnd() override { return nullptr; }
  bool ChangeScreenMode(int) override { return false; }
  bool CanUseBitDepth(int) override { return false; }
  bool IsFullScreen() override { return false; }
  int GetScreenMode() override { return 0; }
};

// Runs f on a fresh thread and waits for it.
template <typename F>
void OnOtherThread(F f) {
  // The join also orders memory, so plain variables written by f can be read afterwards.
  std::thread t(f);
  t.join();
}

TEST(AppManager, ThreadsSeeTheApplicationTheyWorkFor) {
  CAppManager* registry = CAppManager::GetInstance();
  StubApp app(FakeHandle(0x1234));
  FakeFrame frame;
  const DWORD owner = GetCurrentThreadId();

  // The test thread has no entry until it registers something.
  EXPECT_EQ(CAppManager::GetHWnd(), nullptr);
  EXPECT_EQ(CAppManager::GetCurrentApp(), nullptr);
  registry->RegisterApp(&app);
  registry->RegisterFrame(&frame);
  EXPECT_EQ(CAppManager::GetHWnd(), FakeHandle(0x1234));
  EXPECT_EQ(CAppManager::GetCurrentFrame(), &frame);

  DWORD worker = 0;
  OnOtherThread([&] {
    worker = GetCurrentThreadId();
    EXPECT_EQ(CAppManager::GetHWnd(), nullptr);  // neither registered nor attached
    CAppManager::AttachThread(worker);           // owns no entry: nothing changes
    EXPECT_EQ(CAppManager::GetCurrentApp(), nullptr);
    // One attachment brings both the application and the frame of the owner's entry.
    CAppManager::AttachThread(owner);
    EXPECT_EQ(CAppManager::GetHWnd(), FakeHandle(0x1234));
    EXPECT_EQ(CAppManager::GetCurrentApp(), &app);
    EXPECT_EQ(CAppManager::GetCurrentFrame(), &frame);
  });

  // Without its application the entry lives on for the frame.
  registry->UnregisterApp(&app);
  EXPECT_EQ(CAppManager::GetHWnd(), nullptr);
  EXPECT_EQ(CAppManager::GetCurrentFrame(), &frame);
  // The std::thread behind this id has ended, yet the id still leads to the entry. Threads of the
  // engine's own kind are dropped at their end, as the next test shows.
  EXPECT_EQ(registry->GetFrameOfThread(worker), &frame);
  registry->RegisterApp(&app);  // the thread's entry gets it back
  EXPECT_EQ(registry->GetAppOfThread(worker), &app);

  // Once frame and application are both gone, neither the owner nor the attached worker finds
  // anything.
  registry->UnregisterFrame(&frame);
  registry->UnregisterApp(&app);
  EXPECT_EQ(CAppManager::GetCurrentFrame(), nullptr);
  EXPECT_EQ(registry->GetAppOfThread(worker), nullptr);
}

// A worker thread of the engine's own kind that runs a function.
template <typename F>
class FunctionThread : public CThread {
 public:
  explicit FunctionThread(F f) : f_(f) {}
  void ThreadProc() override { f_(); }

 private:
  F f_;
};

TEST(AppManager, AnEndedThreadIsForgotten) {
  CAppManager* registry = CAppManager::GetInstance();
  StubApp app(FakeHandle(0x42));
  registry->RegisterApp(&app);
  const DWORD owner = GetCurrentThreadId();

  DWORD worker = 0;
  HWND seen = nullptr;
  FunctionThread attached([&] {
    worker = GetCurrentThreadId();
    CAppManager::AttachThread(owner);
    seen = CAppManager::GetHWnd();
  });
  ASSERT_TRUE(attached.Start());
  // Waits for the thread to end, so worker and seen are final and the attachment has been dropped
  // by the time they are checked.
  attached.Stop();
  EXPECT_EQ(seen, FakeHandle(0x42));
  // A new thread that the system gave the same id would start unregistered.
  EXPECT_EQ(registry->GetAppOfThread(worker), nullptr);
  // Forgetting the attached thread must not take the owner's entry with it.
  EXPECT_EQ(CAppManager::GetCurrentApp(), &app);

  // An application thread that ends without unregistering leaves nothing behind.
  StubApp other(FakeHandle(0x43));
  DWORD app_thread = 0;
  FunctionThread registering([&] {
    app_thread = GetCurrentThreadId();
    registry->RegisterApp(&other);
  });
  ASSERT_TRUE(registering.Start());
  registering.Stop();
  // other ends with this test, so an entry left behind would point to a destroyed object.
  EXPECT_EQ(registry->GetAppOfThread(app_thread), nullptr);

  registry->UnregisterApp(&app);
}

class ReturningHook : public IWinMsgHook {
 public:
  // Differs from the 0 that the window returns for this message without a hook, so the result
  // tells whether the hook ran.
  LRESULT OnWinMsg(HWND, UINT, WPARAM, LPARAM) override { return 7; }
};

TEST(AppManager, HooksGoToTheCallingThreadsWindow) {
  CWindow window;
  // The stub hands out this window, which is how a hook call finds it through the calling thread's
  // application.
  StubApp app(FakeHandle(0x99), &window);
  ReturningHook hook;
  constexpr UINT kMessage = 0x0400;

  // The hook is dropped rather than kept for later: the window still answers 0 afterwards.
  OnOtherThread([&] { CAppManager::AddWinMsgHook(&hook); });  // no application there
  EXPECT_EQ(window.WindowProc(nullptr, kMessage, 0, 0), 0);

  CAppManager::GetInstance()->RegisterApp(&app);
  CAppManager::AddWinMsgHook(&hook);
  EXPECT_EQ(window.WindowProc(nullptr, kMessage, 0, 0), 7);
  CAppManager::RemoveWinMsgHook(&hook);
  EXPECT_EQ(window.WindowProc(nullptr, kMessage, 0, 0), 0);
  CAppManager::GetInstance()->UnregisterApp(&app);
}

}  // namespace
