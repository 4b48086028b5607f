#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d8/window_bridge.h"
#include "platform/win32/display_modes.h"
#include "platform/win32/input_state.h"
#include "platform/win32/message_box.h"
#include "platform/win32/messages.h"
#include "platform/win32/shift_jis.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"

namespace {

std::vector<MSG>* g_seen = nullptr;
// What the window procedure does on WM_USER.
std::function<void(HWND)> g_onUser;

LRESULT RecordProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_seen) g_seen->push_back(MSG{hwnd, message, wparam, lparam, 0, {}});
  if (message == WM_USER && g_onUser) g_onUser(hwnd);
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = &seen_;
    platform::ClearKeyState();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &RecordProc;
    wc.lpszClassName = "PlatformTest";
    RegisterClassExA(&wc);  // may already exist from an earlier test
    hwnd_ = CreateWindowExA(0, "PlatformTest", "\x83\x65\x83\x58\x83\x67", WS_POPUP | WS_CAPTION | WS_SYSMENU,
                            10, 20, 326, 226, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    ShowWindow(hwnd_, SW_SHOW);
    Pump();
    seen_.clear();
  }
  void TearDown() override {
    g_onUser = nullptr;
    DestroyWindow(hwnd_);
    platform::ResetDisplayMode();
    Pump();
    g_seen = nullptr;
  }
  void Pump() { platform::PumpThreadMessages(); }
  std::vector<UINT> Messages() const {
    std::vector<UINT> ids;
    for (const MSG& m : seen_) ids.push_back(m.message);
    return ids;
  }
  const MSG* Find(UINT message) const {
    for (const MSG& m : seen_)
      if (m.message == message) return &m;
    return nullptr;
  }
  Uint32 SdlId() const { return SDL_GetWindowID(platform::GetSdlWindow(hwnd_)); }

  HWND hwnd_ = nullptr;
  std::vector<MSG> seen_;
};

TEST_F(WindowTest, GeometryFollowsTheWindowsModel) {
  // The caption and border frame surround the client area; the SDL window
  // shows the client area only.
  RECT outer{}, client{};
  ASSERT_TRUE(GetWindowRect(hwnd_, &outer));
  ASSERT_TRUE(GetClientRect(hwnd_, &client));
  RECT adjusted{0, 0, client.right, client.bottom};
  AdjustWindowRectEx(&adjusted, WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE, 0);
  EXPECT_EQ(outer.right - outer.left, adjusted.right - adjusted.left);
  EXPECT_EQ(outer.bottom - outer.top, adjusted.bottom - adjusted.top);
  ASSERT_NE(platform::GetSdlWindow(hwnd_), nullptr);
  int w = 0, h = 0;
  SDL_GetWindowSize(platform::GetSdlWindow(hwnd_), &w, &h);
  EXPECT_EQ(w, client.right);
  EXPECT_EQ(h, client.bottom);
  POINT p{0, 0};
  ClientToScreen(hwnd_, &p);
  ScreenToClient(hwnd_, &p);
  EXPECT_EQ(p.x, 0);
  char title[8];
  EXPECT_EQ(GetWindowTextA(hwnd_, title, sizeof title), 6);
  EXPECT_STREQ(SDL_GetWindowTitle(platform::GetSdlWindow(hwnd_)), "テスト");
}

TEST_F(WindowTest, SdlInputBecomesMessagesAndKeyState) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = SdlId();
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 40;
  e.button.y = 30;
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = SdlId();
  e.key.keysym.scancode = SDL_SCANCODE_LSHIFT;
  SDL_PushEvent(&e);
  e.key.keysym.scancode = SDL_SCANCODE_A;
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = SdlId();
  e.wheel.y = 0;
  e.wheel.preciseY = 0.5f;  // half a notch from a fine-grained wheel
  SDL_PushEvent(&e);
  Pump();

  const MSG* click = Find(WM_LBUTTONDOWN);
  ASSERT_NE(click, nullptr);
  EXPECT_EQ(GET_X_LPARAM(click->lParam), 40);
  EXPECT_EQ(GET_Y_LPARAM(click->lParam), 30);
  const MSG* wheel = Find(WM_MOUSEWHEEL);
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel->wParam), 60);

  std::vector<WPARAM> keys;
  for (const MSG& m : seen_)
    if (m.message == WM_KEYDOWN) keys.push_back(m.wParam);
  EXPECT_EQ(keys, (std::vector<WPARAM>{VK_SHIFT, 'A'}));

  BYTE state[256];
  ASSERT_TRUE(GetKeyboardState(state));
  EXPECT_TRUE(state[VK_LBUTTON] & 0x80);
  EXPECT_TRUE(state[static_cast<unsigned char>('A')] & 0x80);
  EXPECT_TRUE(state[VK_LSHIFT] & 0x80);
  EXPECT_TRUE(state[VK_SHIFT] & 0x80);
  EXPECT_FALSE(state[VK_RSHIFT] & 0x80);
  POINT cursor{};
  GetCursorPos(&cursor);
  ScreenToClient(hwnd_, &cursor);
  EXPECT_EQ(cursor.x, 40);
  EXPECT_EQ(cursor.y, 30);
}

// A window hidden and resized while a button is held (a screen-size change)
// never gets that button's release: SDL still believes it held and swallows
// the next press. The release is posted once the pointer is seen free on two
// pumps, and the next click, of which only the release comes, arrives whole.
TEST_F(WindowTest, AReleaseLostAcrossASizeChangeDoesNotEatTheNextClick) {
  static std::uint32_t believed = 0, held = 0;
  platform::SetPointerButtonsHookForTest([](std::uint32_t* b, std::uint32_t* h) {
    *b = believed;
    *h = held;
  });
  auto button = [this](Uint32 type, int x) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = SdlId();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = 30;
    SDL_PushEvent(&e);
  };
  auto clicks = [this] {
    std::vector<std::pair<UINT, int>> v;
    for (const MSG& m : seen_)
      if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONUP) v.emplace_back(m.message, GET_X_LPARAM(m.lParam));
    return v;
  };
  using Clicks = std::vector<std::pair<UINT, int>>;

  believed = held = SDL_BUTTON_LMASK;
  button(SDL_MOUSEBUTTONDOWN, 40);
  Pump();
  ShowWindow(hwnd_, SW_HIDE);
  SetWindowPos(hwnd_, nullptr, 0, 0, 206, 146, SWP_NOZORDER);
  ShowWindow(hwnd_, SW_SHOW);
  Pump();
  EXPECT_EQ(clicks(), (Clicks{{WM_LBUTTONDOWN, 40}}));  // still held
  held = 0;  // let go over another window
  Pump();
  Pump();
  ASSERT_EQ(clicks().size(), 2u);
  EXPECT_EQ(clicks()[1].first, WM_LBUTTONUP);
  Pump();
  EXPECT_EQ(clicks().size(), 2u);  // let go once only

  // The next click: SDL swallows its press and lets the release through.
  seen_.clear();
  button(SDL_MOUSEBUTTONUP, 50);
  believed = 0;
  Pump();
  EXPECT_EQ(clicks(), (Clicks{{WM_LBUTTONDOWN, 50}, {WM_LBUTTONUP, 50}}));

  // An ordinary click: the desktop sends the release before it answers
  // where the pointer is, so SDL never believes a freed button held.
  seen_.clear();
  believed = held = SDL_BUTTON_LMASK;
  button(SDL_MOUSEBUTTONDOWN, 60);
  Pump();
  believed = held = 0;
  button(SDL_MOUSEBUTTONUP, 60);
  Pump();
  Pump();
  EXPECT_EQ(clicks(), (Clicks{{WM_LBUTTONDOWN, 60}, {WM_LBUTTONUP, 60}}));
  platform::SetPointerButtonsHookForTest(nullptr);
}

TEST_F(WindowTest, DesktopMinimiseAndRestoreArriveAsSystemCommands) {
  platform::SimulateDesktopMinimize(hwnd_, true);
  Pump();
  const MSG* cmd = Find(WM_SYSCOMMAND);
  ASSERT_NE(cmd, nullptr);
  EXPECT_EQ(cmd->wParam, SC_MINIMIZE);
  EXPECT_TRUE(IsIconic(hwnd_));  // the default procedure carried it out
  EXPECT_NE(GetActiveWindow(), hwnd_);
  seen_.clear();
  platform::SimulateDesktopMinimize(hwnd_, false);
  Pump();
  cmd = Find(WM_SYSCOMMAND);
  ASSERT_NE(cmd, nullptr);
  EXPECT_EQ(cmd->wParam, SC_RESTORE);
  EXPECT_FALSE(IsIconic(hwnd_));
  EXPECT_EQ(GetActiveWindow(), hwnd_);
  // Our own minimise and restore, even in quick succession, are no commands.
  seen_.clear();
  ShowWindow(hwnd_, SW_MINIMIZE);
  ShowWindow(hwnd_, SW_RESTORE);
  ShowWindow(hwnd_, SW_MINIMIZE);
  Pump();
  EXPECT_EQ(Find(WM_SYSCOMMAND), nullptr);
  EXPECT_TRUE(IsIconic(hwnd_));
}

// What window procedures do to windows reaches the desktop as one change when
// the outermost returns: a window hidden, shown, moved and minimised in turn
// while a message is handled is minimised there without a show in between
// (a flash, and on a desktop the focus). Its new place waits for the
// restore.
TEST_F(WindowTest, ChangesMadeWhileAMessageIsHandledReachTheDesktopAsOne) {
  g_onUser = [](HWND hwnd) {
    ShowWindow(hwnd, SW_HIDE);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    SetWindowPos(hwnd, nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(hwnd, SW_SHOWMINNOACTIVE);
  };
  SDL_Window* sdl = platform::GetSdlWindow(hwnd_);
  int x = 0, y = 0;
  SDL_GetWindowPosition(sdl, &x, &y);
  const SIZE before = platform::CountSdlShowsAndHides(hwnd_);
  SendMessageA(hwnd_, WM_USER, 0, 0);
  const SIZE after = platform::CountSdlShowsAndHides(hwnd_);
  EXPECT_EQ(after.cx, before.cx);
  EXPECT_EQ(after.cy, before.cy);
  EXPECT_TRUE(IsIconic(hwnd_));
  int nowX = 0, nowY = 0;
  SDL_GetWindowPosition(sdl, &nowX, &nowY);
  EXPECT_EQ(nowX, x);
  EXPECT_EQ(nowY, y);

  ShowWindow(hwnd_, SW_RESTORE);
  POINT client{0, 0};
  ClientToScreen(hwnd_, &client);
  SDL_GetWindowPosition(sdl, &nowX, &nowY);
  EXPECT_EQ(nowX, client.x);
  EXPECT_EQ(nowY, client.y);
}

// The desktop answers the window's own show, hide and full-screen switch with
// focus changes of its own, late: a loss soon after such a change waits for
// the gain that takes it back, and acts only when none comes in time. Long
// after any change a loss acts at the end of the pump that brought it.
TEST_F(WindowTest, AFocusLossJustAfterTheWindowsOwnChangeWaitsForItsGain) {
  platform::ManualClockScope clock;
  ShowWindow(hwnd_, SW_HIDE);
  ShowWindow(hwnd_, SW_SHOW);
  Pump();
  seen_.clear();
  platform::SimulateDesktopFocus(hwnd_, false);
  Pump();
  platform::AdvanceManualClock(100);
  platform::SimulateDesktopFocus(hwnd_, true);
  Pump();
  EXPECT_EQ(GetActiveWindow(), hwnd_);
  EXPECT_EQ(Find(WM_ACTIVATE), nullptr);
  EXPECT_EQ(Find(WM_ACTIVATEAPP), nullptr);

  platform::SimulateDesktopFocus(hwnd_, false);
  Pump();
  platform::AdvanceManualClock(300);
  Pump();
  EXPECT_EQ(GetActiveWindow(), hwnd_);
  EXPECT_EQ(Find(WM_ACTIVATE), nullptr);
  platform::AdvanceManualClock(100);
  Pump();
  EXPECT_EQ(GetActiveWindow(), nullptr);
  ASSERT_NE(Find(WM_ACTIVATEAPP), nullptr);
  EXPECT_EQ(Find(WM_ACTIVATEAPP)->wParam, 0u);

  platform::SimulateDesktopFocus(hwnd_, true);
  Pump();
  ASSERT_EQ(GetActiveWindow(), hwnd_);
  platform::SimulateDesktopFocus(hwnd_, false);
  Pump();
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

// Once the desktop has given the focus to another program, the program's own
// show, activation and raise leave its window inactive and ask the desktop
// for nothing (a raise or a new map would take the focus). The desktop's
// gain brings it back; then a raise reaches the desktop again.
TEST_F(WindowTest, WhileAnotherProgramHasTheFocusTheWindowDoesNotTakeItBack) {
  platform::ManualClockScope clock;
  platform::AdvanceManualClock(1000);
  platform::SimulateDesktopFocus(hwnd_, false);
  Pump();
  ASSERT_EQ(GetActiveWindow(), nullptr);
  const SIZE shown = platform::CountSdlShowsAndHides(hwnd_);
  const int raised = platform::CountSdlRaises(hwnd_);
  seen_.clear();
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  SetActiveWindow(hwnd_);
  SetForegroundWindow(hwnd_);
  BringWindowToTop(hwnd_);
  Pump();
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(Find(WM_ACTIVATE), nullptr);
  EXPECT_EQ(Find(WM_ACTIVATEAPP), nullptr);
  EXPECT_EQ(platform::CountSdlShowsAndHides(hwnd_).cx, shown.cx);
  EXPECT_EQ(platform::CountSdlRaises(hwnd_), raised);

  platform::SimulateDesktopFocus(hwnd_, true);
  Pump();
  EXPECT_EQ(GetActiveWindow(), hwnd_);
  ASSERT_NE(Find(WM_ACTIVATEAPP), nullptr);
  EXPECT_EQ(Find(WM_ACTIVATEAPP)->wParam, static_cast<WPARAM>(TRUE));
  BringWindowToTop(hwnd_);
  EXPECT_EQ(platform::CountSdlRaises(hwnd_), raised + 1);
}

// The desktop places a window it shows by its frame, the client area up to
// the frame's size lower right than asked: just after the window's own show
// the place asked for is set again, twice at most. A move by more than the
// frame is the player's and stays, as does any move long after the show.
TEST_F(WindowTest, TheDesktopsPlacementOfAShownWindowIsSetRight) {
  platform::ManualClockScope clock;
  SDL_Window* sdl = platform::GetSdlWindow(hwnd_);
  int x = 0, y = 0, shows = 0;
  // Each show at a place of its own, so that the desktop is told it anew.
  auto show = [&] {
    ShowWindow(hwnd_, SW_HIDE);
    ++shows;
    SetWindowPos(hwnd_, nullptr, 10 + shows, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(hwnd_, SW_SHOW);
    Pump();
    SDL_GetWindowPosition(sdl, &x, &y);
  };
  // The window lands where the desktop put it, or where it was asked to be.
  auto desktopMoves = [&](int dx, int dy, bool setRight) {
    SDL_SetWindowPosition(sdl, x + dx, y + dy);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SdlId();
    e.window.event = SDL_WINDOWEVENT_MOVED;
    e.window.data1 = x + dx;
    e.window.data2 = y + dy;
    SDL_PushEvent(&e);
    Pump();
    int nowX = 0, nowY = 0;
    SDL_GetWindowPosition(sdl, &nowX, &nowY);
    EXPECT_EQ(nowX, setRight ? x : x + dx) << dx << ", " << dy;
    EXPECT_EQ(nowY, setRight ? y : y + dy) << dx << ", " << dy;
  };
  show();
  desktopMoves(0, 20, true);
  desktopMoves(3, 26, true);
  desktopMoves(0, 20, false);  // a third time: the desktop will not give in
  show();
  desktopMoves(40, 30, false);  // the player's, just after the show
  show();
  platform::AdvanceManualClock(1000);
  desktopMoves(0, 20, false);
}

// An owned window (a bar over its owner) is a window on the desktop too,
// holding its whole frame. The activation passes to it and back within the
// program; a desktop focus loss of its owner (which keeps the desktop's focus
// under it) lets the program go, and WM_ACTIVATEAPP reaches both. Along its
// caption the pointer meets the caption, the minimise box and the close box
// as non-client messages, and a press on a box is its system command.
TEST_F(WindowTest, AnOwnedWindowShowsItsFrameOnTheDesktop) {
  platform::ManualClockScope clock;
  HWND bar = CreateWindowExA(WS_EX_TOPMOST, "PlatformTest", "bar", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                             0, 0, 300, 29, hwnd_, nullptr, nullptr, nullptr);
  ASSERT_NE(bar, nullptr);
  ShowWindow(bar, SW_SHOW);
  BringWindowToTop(bar);
  Pump();
  RECT shown{};
  ASSERT_TRUE(platform::GetDesktopRect(bar, &shown));
  EXPECT_EQ(shown.right - shown.left, 300);
  EXPECT_EQ(shown.bottom - shown.top, 29);
  EXPECT_EQ(GetActiveWindow(), bar);

  platform::AdvanceManualClock(1000);
  seen_.clear();
  platform::SimulateDesktopFocus(hwnd_, false);
  Pump();
  EXPECT_EQ(GetActiveWindow(), nullptr);
  std::vector<HWND> told;
  for (const MSG& m : seen_)
    if (m.message == WM_ACTIVATEAPP && m.wParam == FALSE) told.push_back(m.hwnd);
  EXPECT_EQ(told, (std::vector<HWND>{hwnd_, bar}));

  const Uint32 barId = SDL_GetWindowID(platform::GetSdlWindow(bar));
  auto pointer = [&](Uint32 type, int x) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.windowID = barId;
      e.motion.x = x;
      e.motion.y = 14;
    } else {
      e.button.windowID = barId;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = 14;
    }
    SDL_PushEvent(&e);
  };
  seen_.clear();
  for (int x = 0; x < 300; ++x) pointer(SDL_MOUSEMOTION, x);
  Pump();
  std::vector<WPARAM> parts;
  int minimizeAt = -1, closeAt = -1;
  for (const MSG& m : seen_) {
    ASSERT_EQ(m.message, WM_NCMOUSEMOVE);
    if (parts.empty() || parts.back() != m.wParam) parts.push_back(m.wParam);
    if (m.wParam == HTMINBUTTON && minimizeAt < 0) minimizeAt = GET_X_LPARAM(m.lParam);
    if (m.wParam == HTCLOSE && closeAt < 0) closeAt = GET_X_LPARAM(m.lParam);
  }
  EXPECT_EQ(parts, (std::vector<WPARAM>{HTCAPTION, HTMINBUTTON, HTCAPTION, HTCLOSE, HTCAPTION}));

  struct Box {
    int x;
    WPARAM hit, command;
  };
  for (const Box& box : {Box{minimizeAt, HTMINBUTTON, SC_MINIMIZE}, Box{closeAt, HTCLOSE, SC_CLOSE}}) {
    SCOPED_TRACE(box.hit);
    seen_.clear();
    pointer(SDL_MOUSEBUTTONDOWN, box.x);
    Pump();
    const MSG* press = Find(WM_NCLBUTTONDOWN);
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->wParam, box.hit);
    const MSG* command = Find(WM_SYSCOMMAND);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->hwnd, bar);
    EXPECT_EQ(command->wParam, box.command);
  }
  EXPECT_FALSE(IsWindow(bar));  // the default procedure closed it
}

TEST_F(WindowTest, CloseFromTheDesktopIsWmClose) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SdlId();
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
  Pump();
  // The default procedure destroys the window.
  auto ids = Messages();
  ASSERT_GE(ids.size(), 2u);
  EXPECT_EQ(ids[0], WM_CLOSE);
  EXPECT_EQ(ids[1], WM_DESTROY);
  EXPECT_FALSE(IsWindow(hwnd_));
}

TEST_F(WindowTest, FullScreenScalesAndMapsTheMouseBack) {
  // A caption-less window that covers a set mode exactly fills the desktop.
  SetWindowLongA(hwnd_, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
  SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 320, 200, SWP_FRAMECHANGED);
  EXPECT_FALSE(platform::IsWindowFullScreen(hwnd_));
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  mode.dmBitsPerPel = 32;
  mode.dmPelsWidth = 320;
  mode.dmPelsHeight = 200;
  ASSERT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  Pump();
  ASSERT_TRUE(platform::IsWindowFullScreen(hwnd_));

  int ww = 0, wh = 0;
  SDL_GetWindowSize(platform::GetSdlWindow(hwnd_), &ww, &wh);
  platform::ViewRect v{};
  ASSERT_TRUE(platform::GetClientViewRect(hwnd_, &v));
  // Aspect kept, centred, touching two opposite edges.
  EXPECT_TRUE((v.width == ww && v.x == 0) || (v.height == wh && v.y == 0));
  EXPECT_NEAR(static_cast<double>(v.width) / v.height, 1.6, 0.02);
  POINT centre = platform::WindowPixelsToClient(hwnd_, v.x + v.width / 2, v.y + v.height / 2);
  EXPECT_NEAR(centre.x, 160, 1);
  EXPECT_NEAR(centre.y, 100, 1);
  POINT corner = platform::WindowPixelsToClient(hwnd_, v.x, v.y);
  EXPECT_EQ(corner.x, 0);
  EXPECT_EQ(corner.y, 0);
  // The bars beside the picture are the screen's edge: the pointer at the
  // top of the desktop touches the top of the screen.
  ASSERT_GT(v.y, 0);
  POINT top = platform::WindowPixelsToClient(hwnd_, v.x + v.width / 2, 0);
  EXPECT_EQ(top.y, 0);
  POINT bottom = platform::WindowPixelsToClient(hwnd_, v.x + v.width / 2, wh - 1);
  EXPECT_EQ(bottom.y, 199);

  ASSERT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
  Pump();
  EXPECT_FALSE(platform::IsWindowFullScreen(hwnd_));
}

TEST_F(WindowTest, PaintIsMadeUpOnceWhenInvalid) {
  InvalidateRect(hwnd_, nullptr, FALSE);
  Pump();
  Pump();
  EXPECT_EQ(Messages(), std::vector<UINT>{WM_PAINT});
}

TEST_F(WindowTest, BeginPaintValidatesTheWholeClientArea) {
  InvalidateRect(hwnd_, nullptr, FALSE);
  PAINTSTRUCT paint{};
  ASSERT_NE(BeginPaint(hwnd_, &paint), nullptr);
  RECT client{};
  GetClientRect(hwnd_, &client);
  EXPECT_EQ(paint.rcPaint.right, client.right);
  EXPECT_EQ(paint.rcPaint.bottom, client.bottom);
  EXPECT_TRUE(EndPaint(hwnd_, &paint));
  Pump();
  EXPECT_EQ(Find(WM_PAINT), nullptr);  // nothing left to paint
  EXPECT_EQ(BeginPaint(nullptr, &paint), nullptr);
}

TEST_F(WindowTest, Direct3DBridgeSeesTheClientAreaAndPresents) {
  int w = 0, h = 0;
  ASSERT_TRUE(platform::BridgeClientSize(hwnd_, &w, &h));
  RECT client{};
  GetClientRect(hwnd_, &client);
  EXPECT_EQ(w, client.right);
  EXPECT_EQ(h, client.bottom);
  std::vector<std::uint32_t> frame(static_cast<std::size_t>(w * h), 0xFF2040u);
  platform::BridgePresent(hwnd_, frame.data(), w, h, w * 4, nullptr);  // shown, not checked
  EXPECT_GT(platform::BridgeModeCount(), 0);
  platform::DisplayModeInfo desktop = platform::BridgeDesktopMode();
  EXPECT_EQ(desktop.width, platform::GetDesktopSize().cx);
}

TEST(DisplayModes, DesktopReportsAUsableDepthAndModes) {
  int bpp = platform::GetDesktopBitsPerPixel();
  EXPECT_TRUE(bpp == 16 || bpp == 32);
  EXPECT_FALSE(platform::GetDisplayModes().empty());
  DEVMODEA m{};
  m.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  m.dmPelsWidth = 1280;
  m.dmPelsHeight = 960;
  for (DWORD depth : {16u, 24u, 32u}) {
    m.dmBitsPerPel = depth;
    EXPECT_EQ(ChangeDisplaySettingsA(&m, CDS_TEST), DISP_CHANGE_SUCCESSFUL) << depth;
  }
  m.dmBitsPerPel = 8;
  EXPECT_NE(ChangeDisplaySettingsA(&m, CDS_TEST), DISP_CHANGE_SUCCESSFUL);
  EXPECT_FALSE(platform::GetForcedDisplayMode(nullptr));  // tests change nothing
}

TEST(MessageBox, ScriptedAnswerSeesTheShiftJisText) {
  platform::MessageBoxCall seen{};
  platform::SetMessageBoxHandler([&](const platform::MessageBoxCall& call) {
    seen = call;
    return IDNO;
  });
  EXPECT_EQ(MessageBoxA(nullptr, "\x82\xa0", "cap", MB_YESNO | MB_ICONINFORMATION), IDNO);
  platform::SetMessageBoxHandler(nullptr);
  EXPECT_EQ(seen.text, "\x82\xa0");
  EXPECT_EQ(seen.type, MB_YESNO | MB_ICONINFORMATION);
}

// The answers speak the question's language: the frame's own English
// questions get English buttons, a Japanese text Japanese ones.
TEST(MessageBox, ButtonsSpeakTheLanguageOfTheText) {
  using Labels = std::vector<std::string>;
  EXPECT_EQ(platform::MessageBoxButtonLabels(MB_YESNO | MB_ICONQUESTION, "Quit the game?"), (Labels{"Yes", "No"}));
  EXPECT_EQ(platform::MessageBoxButtonLabels(MB_YESNOCANCEL, "Save?"), (Labels{"Yes", "No", "Cancel"}));
  EXPECT_EQ(platform::MessageBoxButtonLabels(MB_OKCANCEL, "Go on?"), (Labels{"OK", "Cancel"}));
  EXPECT_EQ(platform::MessageBoxButtonLabels(MB_YESNO, "\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x82\xa9"),
            (Labels{"\xe3\x81\xaf\xe3\x81\x84", "\xe3\x81\x84\xe3\x81\x84\xe3\x81\x88"}));
  EXPECT_EQ(platform::MessageBoxButtonLabels(MB_OK, "x"), Labels{"OK"});
}

TEST(MessageBox, CentredOnTheWindowAndKeptOnTheDesktop) {
  const RECT desktop{0, 0, 1024, 768};
  const SIZE box{208, 136};
  struct Case {
    const char* what;
    RECT owner;
    LONG left, top;
  };
  const Case cases[] = {
      {"centred", {112, 95, 912, 695}, 408, 327},
      {"window off the right and bottom", {700, 600, 1500, 1200}, 1024 - 208, 768 - 136},
      {"window off the left and top", {-700, -500, 100, 100}, 0, 0},
      {"box larger than the desktop keeps its corner on it", {0, 0, 100, 100}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SIZE size = std::string(c.what).rfind("box larger", 0) == 0 ? SIZE{2000, 1000} : box;
    RECT r = platform::PlaceMessageBox(c.owner, desktop, size);
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top, c.top);
    EXPECT_EQ(r.right - r.left, size.cx);
    EXPECT_EQ(r.bottom - r.top, size.cy);
  }
}

TEST(ShiftJis, ConvertsBothWaysAndMarksBrokenBytes) {
  EXPECT_EQ(platform::ShiftJisToUtf8("\x8f\x49\x97\xb9\x8a\x6d\x94\x46"), "終了確認");
  EXPECT_EQ(platform::Utf8ToShiftJis("終了確認"), "\x8f\x49\x97\xb9\x8a\x6d\x94\x46");
  EXPECT_EQ(platform::ShiftJisToUtf8("ab\x82"), "ab?");  // cut-off pair
}

}  // namespace
