#include <gtest/gtest.h>

#include <vector>

#include "base/change_display.h"
#include "base/win_msg_hook.h"
#include "base/window.h"
#include "platform/win32/display_modes.h"
#include "platform/win32/messages.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "support/trace_capture.h"

namespace VeskGameSDK4th::Base {
namespace {

struct RecordingHook : IWinMsgHook {
  RecordingHook(std::vector<int>* log, int id, UINT claims) : log(log), id(id), claims(claims) {}
  LRESULT OnWinMsg(HWND, UINT message, WPARAM, LPARAM) override {
    if (message != WM_USER) return 0;
    log->push_back(id);
    return message == claims ? 5 : 0;
  }
  std::vector<int>* log;
  int id;
  UINT claims;
};

class GameWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    info_.m_ClassName = "GameWindowTest";
    info_.m_Width = 640;
    info_.m_Height = 480;
    ASSERT_TRUE(window_.Create(info_));
    Pump();
  }
  void TearDown() override {
    window_.Destroy();
    Pump();
    platform::SetDisplayChangeHook(nullptr);
  }
  void Pump() { platform::PumpThreadMessages(); }
  LRESULT Send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    return SendMessageA(window_.GetHWnd(), message, wparam, lparam);
  }
  CWindowInfo info_;
  CGameWindow window_;
};

TEST_F(GameWindowTest, CreatesAtTheClientSizeWithTheTitle) {
  RECT client{};
  GetClientRect(window_.GetHWnd(), &client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  EXPECT_EQ(window_.GetTitle(), "Application");
  EXPECT_TRUE(window_.IsActive());
  EXPECT_FALSE(window_.IsFullScreen());
}

TEST_F(GameWindowTest, FirstHookThatHandlesEndsTheDispatch) {
  std::vector<int> log;
  RecordingHook a(&log, 1, 0), b(&log, 2, WM_USER), c(&log, 3, 0);
  window_.AddWinMsgHook(&a);
  window_.AddWinMsgHook(&b);
  window_.AddWinMsgHook(&c);
  EXPECT_EQ(Send(WM_USER), 5);
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  window_.RemoveWinMsgHook(&b);
  log.clear();
  EXPECT_EQ(Send(WM_USER), 0);
  EXPECT_EQ(log, (std::vector<int>{1, 3}));
  window_.RemoveWinMsgHook(&a);
  window_.RemoveWinMsgHook(&c);
}

TEST_F(GameWindowTest, MaximiseEntersFullScreenAndRestoreLeavesIt) {
  HWND hwnd = window_.GetHWnd();
  EXPECT_EQ(Send(WM_SYSCOMMAND, SC_MAXIMIZE), 1);
  Pump();
  EXPECT_TRUE(window_.IsFullScreen());
  EXPECT_EQ(window_.GetScreenMode(), platform::GetDesktopBitsPerPixel());
  EXPECT_TRUE(platform::IsWindowFullScreen(hwnd));
  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 640);  // the picture keeps its size; SDL scales it

  EXPECT_EQ(Send(WM_SYSCOMMAND, SC_RESTORE), 1);
  Pump();
  EXPECT_FALSE(window_.IsFullScreen());
  EXPECT_EQ(window_.GetScreenMode(), 0);
  EXPECT_FALSE(platform::IsWindowFullScreen(hwnd));
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
}

TEST_F(GameWindowTest, MinimisingFromFullScreenComesBackToFullScreen) {
  Send(WM_SYSCOMMAND, SC_MAXIMIZE);
  ASSERT_TRUE(window_.IsFullScreen());
  EXPECT_EQ(Send(WM_SYSCOMMAND, SC_MINIMIZE), 1);
  Pump();
  EXPECT_FALSE(window_.IsFullScreen());
  EXPECT_TRUE(IsIconic(window_.GetHWnd()));
  EXPECT_FALSE(window_.IsActive());
  EXPECT_EQ(Send(WM_SYSCOMMAND, SC_RESTORE), 1);
  Pump();
  EXPECT_TRUE(window_.IsFullScreen());
  EXPECT_FALSE(IsIconic(window_.GetHWnd()));
}

TEST_F(GameWindowTest, RefusedModeFallsBackToWindowed) {
  platform::SetDisplayChangeHook([](const DEVMODEA* mode, DWORD) {
    return mode ? DISP_CHANGE_BADMODE : DISP_CHANGE_SUCCESSFUL;
  });
  EXPECT_FALSE(window_.ChangeScreenMode(32));
  EXPECT_FALSE(window_.IsFullScreen());
  EXPECT_EQ(window_.GetScreenMode(), 0);
  EXPECT_FALSE(window_.IsDisplayModeSupported(32));
}

TEST_F(GameWindowTest, FullScreenFromAHiddenWindowAndBackAtEachDepth) {
  // Hidden, the window is inactive; the switch activates it again, which must
  // not count as losing the activation.
  HWND hwnd = window_.GetHWnd();
  for (int depth : {platform::GetDesktopBitsPerPixel(), 16, 32}) {
    SCOPED_TRACE(depth);
    ShowWindow(hwnd, SW_HIDE);
    Pump();
    ASSERT_FALSE(window_.IsActive());
    EXPECT_TRUE(window_.ChangeScreenMode(depth));
    Pump();
    EXPECT_TRUE(window_.IsFullScreen());
    EXPECT_EQ(window_.GetScreenMode(), depth);
    EXPECT_TRUE(platform::IsWindowFullScreen(hwnd));

    EXPECT_TRUE(window_.ChangeScreenMode(0));
    Pump();
    EXPECT_FALSE(window_.IsFullScreen());
    EXPECT_EQ(window_.GetScreenMode(), 0);
    EXPECT_FALSE(platform::IsWindowFullScreen(hwnd));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & WS_CAPTION, WS_CAPTION);
  }
}

// Leaves full screen from inside the switch, as a handler of the activation may.
struct LeaveOnActivateHook : IWinMsgHook {
  explicit LeaveOnActivateHook(CGameWindow* window) : window(window) {}
  LRESULT OnWinMsg(HWND, UINT message, WPARAM wparam, LPARAM) override {
    if (message == WM_ACTIVATE && LOWORD(wparam) != WA_INACTIVE && window->IsFullScreen()) window->ChangeScreenMode(0);
    return 0;
  }
  CGameWindow* window;
};

TEST_F(GameWindowTest, LeavingDuringTheSwitchReportsWindowed) {
  LeaveOnActivateHook hook(&window_);
  window_.AddWinMsgHook(&hook);
  ShowWindow(window_.GetHWnd(), SW_HIDE);
  Pump();
  EXPECT_FALSE(window_.ChangeScreenMode(32));
  EXPECT_FALSE(window_.IsFullScreen());
  EXPECT_EQ(window_.GetScreenMode(), 0);
  window_.RemoveWinMsgHook(&hook);
}

TEST_F(GameWindowTest, LosingTheActivationLeavesFullScreen) {
  ASSERT_TRUE(window_.ChangeScreenMode(32));
  Send(WM_ACTIVATE, WA_INACTIVE);
  Send(WM_ACTIVATEAPP, FALSE);
  EXPECT_FALSE(window_.IsFullScreen());
  EXPECT_EQ(window_.GetScreenMode(), 0);
}

// The desktop minimises the full-screen window and reports the focus lost
// with it, before or after the minimise: either way that is the minimise
// from full screen. The window passes through windowed mode without being
// shown on the desktop, which keeps it full screen there meanwhile, and the
// desktop's restore (with its focus gain) brings full screen back at the
// depth it had.
TEST_F(GameWindowTest, MinimisedByTheDesktopInFullScreenItComesBackFullScreen) {
  platform::ManualClockScope clock;
  HWND hwnd = window_.GetHWnd();
  for (bool lossFirst : {true, false}) {
    SCOPED_TRACE(lossFirst ? "the loss first" : "the minimise first");
    ASSERT_TRUE(window_.ChangeScreenMode(16));
    Pump();
    platform::AdvanceManualClock(1000);  // long after the switch
    const SIZE shown = platform::CountSdlShowsAndHides(hwnd);
    if (lossFirst) platform::SimulateDesktopFocus(hwnd, false);
    platform::SimulateDesktopMinimize(hwnd, true);
    if (!lossFirst) platform::SimulateDesktopFocus(hwnd, false);
    Pump();
    EXPECT_TRUE(IsIconic(hwnd));
    EXPECT_FALSE(window_.IsFullScreen());
    EXPECT_FALSE(window_.IsActive());
    EXPECT_TRUE(platform::IsWindowFullScreen(hwnd));
    EXPECT_EQ(platform::CountSdlShowsAndHides(hwnd).cx, shown.cx);
    EXPECT_EQ(platform::CountSdlShowsAndHides(hwnd).cy, shown.cy);

    platform::SimulateDesktopMinimize(hwnd, false);
    platform::SimulateDesktopFocus(hwnd, true);
    Pump();
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_TRUE(window_.IsFullScreen());
    EXPECT_EQ(window_.GetScreenMode(), 16);
    EXPECT_TRUE(window_.IsActive());
    EXPECT_TRUE(platform::IsWindowFullScreen(hwnd));
    EXPECT_TRUE(window_.ChangeScreenMode(0));
  }
}

// Another program activated while the window is full screen: the window
// goes windowed and stays inactive, neither shown anew nor raised on the
// desktop (either would take the focus from the other program), until the
// desktop gives it the focus back.
TEST_F(GameWindowTest, SwitchedAwayFromFullScreenItStaysWindowedAndInactive) {
  platform::ManualClockScope clock;
  HWND hwnd = window_.GetHWnd();
  ASSERT_TRUE(window_.ChangeScreenMode(32));
  Pump();
  platform::AdvanceManualClock(1000);
  const SIZE shown = platform::CountSdlShowsAndHides(hwnd);
  const int raised = platform::CountSdlRaises(hwnd);
  platform::SimulateDesktopFocus(hwnd, false);
  Pump();
  Pump();
  EXPECT_FALSE(window_.IsFullScreen());
  EXPECT_FALSE(platform::IsWindowFullScreen(hwnd));
  EXPECT_FALSE(window_.IsActive());
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(platform::CountSdlShowsAndHides(hwnd).cx, shown.cx);
  EXPECT_EQ(platform::CountSdlRaises(hwnd), raised);

  platform::SimulateDesktopFocus(hwnd, true);
  Pump();
  EXPECT_TRUE(window_.IsActive());
  EXPECT_FALSE(window_.IsFullScreen());
}

// The caption bar is a window of the desktop's at the top of the screen,
// across it: it drops at the top edge, takes the activation from the main
// window within the program, and goes on a move below it, handing the
// activation back. A desktop focus loss while it shows (the main window keeps
// the desktop's focus under it) is the player leaving: full screen ends, the
// bar goes, and nothing takes the focus back.
TEST_F(GameWindowTest, TheCaptionBarShowsOnTheDesktopAndLetsTheFocusGo) {
  platform::ManualClockScope clock;
  HWND hwnd = window_.GetHWnd();
  ASSERT_TRUE(window_.ChangeScreenMode(32));
  Pump();
  RECT screen{};
  ASSERT_TRUE(platform::GetDesktopRect(hwnd, &screen));
  Send(WM_MOUSEMOVE, 0, MAKELPARAM(100, 0));
  Pump();
  ASSERT_TRUE(window_.IsCaptionBarShown());
  HWND bar = window_.GetCaptionBarHWnd();
  RECT shown{};
  ASSERT_TRUE(platform::GetDesktopRect(bar, &shown));
  EXPECT_EQ(shown.left, screen.left);
  EXPECT_EQ(shown.top, screen.top);
  EXPECT_EQ(shown.right, screen.right);
  EXPECT_EQ(shown.bottom - shown.top, window_.GetCaptionBarHeight() * (screen.bottom - screen.top) / 480);
  EXPECT_TRUE(window_.IsActive());
  EXPECT_EQ(GetActiveWindow(), bar);
  Send(WM_MOUSEMOVE, 0, MAKELPARAM(100, window_.GetCaptionBarHeight() + 5));
  Pump();
  EXPECT_FALSE(IsWindow(bar));
  EXPECT_EQ(GetActiveWindow(), hwnd);

  Send(WM_MOUSEMOVE, 0, MAKELPARAM(100, 0));
  Pump();
  ASSERT_TRUE(window_.IsCaptionBarShown());
  platform::AdvanceManualClock(1000);
  const int raised = platform::CountSdlRaises(hwnd);
  platform::SimulateDesktopFocus(hwnd, false);
  Pump();
  EXPECT_FALSE(window_.IsFullScreen());
  EXPECT_FALSE(window_.IsCaptionBarShown());
  EXPECT_FALSE(window_.IsActive());
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(platform::CountSdlRaises(hwnd), raised);
}

TEST_F(GameWindowTest, CaptionBarDropsAtTheTopEdgeInFullScreen) {
  Send(WM_MOUSEMOVE, 0, MAKELPARAM(100, 0));
  EXPECT_FALSE(window_.IsCaptionBarShown());  // windowed: nothing
  Send(WM_SYSCOMMAND, SC_MAXIMIZE);
  Send(WM_MOUSEMOVE, 0, MAKELPARAM(100, 0));
  ASSERT_TRUE(window_.IsCaptionBarShown());
  EXPECT_GT(window_.GetCaptionBarHeight(), 0);
  EXPECT_TRUE(IsWindow(window_.GetCaptionBarHWnd()));
  Send(WM_MOUSEMOVE, 0, MAKELPARAM(100, window_.GetCaptionBarHeight() + 5));
  EXPECT_FALSE(window_.IsCaptionBarShown());
  Send(WM_SYSCOMMAND, SC_RESTORE);
}

struct EraseHook : IWinMsgHook {
  LRESULT OnWinMsg(HWND, UINT message, WPARAM, LPARAM) override {
    if (message == WM_ERASEBKGND) ++seen;
    return 0;
  }
  int seen = 0;
};

TEST_F(GameWindowTest, OnlyTheFirstEraseAfterCreationErases) {
  EraseHook hook;
  window_.AddWinMsgHook(&hook);
  Send(WM_ERASEBKGND);
  EXPECT_EQ(hook.seen, 1);  // passed on to be erased
  EXPECT_EQ(Send(WM_ERASEBKGND), 1);
  EXPECT_EQ(hook.seen, 1);  // answered by the window: no erase
  window_.RemoveWinMsgHook(&hook);
}

TEST_F(GameWindowTest, DestroyLeavesFullScreenAndNoWindow) {
  int before = platform::CountWindows();
  Send(WM_SYSCOMMAND, SC_MAXIMIZE);
  window_.Destroy();
  EXPECT_FALSE(platform::GetForcedDisplayMode(nullptr));
  EXPECT_EQ(platform::CountWindows(), before - 1);
  EXPECT_EQ(window_.GetHWnd(), nullptr);
}

TEST(PlainWindow, ControlClassNamesAreExactAndClassesAreShared) {
  CWindow a, b;
  CWindowInfo info;
  info.m_ClassName = "Button";  // not the system control
  info.m_Width = 32;
  info.m_Height = 32;
  info.m_Style = WS_POPUP;
  ASSERT_TRUE(a.Create(info));
  WNDCLASSEXA wc{};
  EXPECT_TRUE(GetClassInfoExA(nullptr, "Button", &wc));
  info.m_WndClass.style = 0x1234;  // ignored: the class exists already
  ASSERT_TRUE(b.Create(info));
  GetClassInfoExA(nullptr, "Button", &wc);
  EXPECT_EQ(wc.style, 0u);
  EXPECT_FALSE(a.IsActive());  // never shown
}

TEST(DisplayChanger, ResetWithoutChangeAndDepthZero) {
  int calls = 0;
  platform::SetDisplayChangeHook([&](const DEVMODEA* mode, DWORD) {
    ++calls;
    // Refuse the first attempt with a refresh rate; take the second.
    if (mode && (mode->dmFields & DM_DISPLAYFREQUENCY)) return DISP_CHANGE_FAILED;
    return DISP_CHANGE_SUCCESSFUL;
  });
  CChangeDisplayWin32API changer;
  EXPECT_TRUE(changer.Reset());
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(changer.ChangeDisplay(800, 600, 32));
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(changer.IsChanged());
  EXPECT_TRUE(changer.ChangeDisplay(800, 600, 0));  // depth 0 is Reset
  EXPECT_FALSE(changer.IsChanged());
  platform::SetDisplayChangeHook(nullptr);
}

TEST(DisplayChanger, DirectDrawChangerWithoutWindowUsesTheSystemSettings) {
  vesk_test::TraceCapture trace;
  CChangeDisplayDDraw changer;
  EXPECT_TRUE(trace.Contains("CAppManager::GetHWnd()に失敗"));
  EXPECT_EQ(changer.GetType(), 2);
  EXPECT_TRUE(changer.ChangeDisplay(1024, 768, 32));
  EXPECT_TRUE(changer.IsChanged());
  EXPECT_TRUE(changer.Reset());
}

}  // namespace
}  // namespace VeskGameSDK4th::Base
