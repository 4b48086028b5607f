/*
 * Drives the keyboard, the mouse and the virtual key bindings through posted window messages. The
 * fixture owns a real game window registered with the application manager. A test posts messages,
 * then runs a frame, which delivers them and lets both devices poll once; the device getters
 * report the result of that poll. Guards, window activation and the cursor position decide whether
 * a poll sees the input at all.
 */
#include <gtest/gtest.h>

#include "base/app_base.h"
#include "base/app_manager.h"
#include "base/keyboard.h"
#include "base/mouse.h"
#include "base/virtual_key.h"
#include "base/window.h"
#include "platform/win32/input_state.h"
#include "platform/win32/messages.h"
#include "platform/win32/time.h"
#include "support/stub_app.h"

namespace VeskGameSDK4th::Base {
namespace {

class InputTest : public ::testing::Test {
 protected:
  // Key state and the button swap belong to the platform layer and would leak in from an earlier
  // test, so both are reset first. The window must exist and the application be registered before
  // the devices are created, because they find their window through the registry.
  void SetUp() override {
    platform::ClearKeyState();
    platform::SetSwapMouseButtons(false);
    CWindowInfo info;
    info.m_ClassName = "InputTest";
    info.m_Width = 320;
    info.m_Height = 240;
    ASSERT_TRUE(window_.Create(info));
    CAppManager::GetInstance()->RegisterApp(&app_);
    Pump();
    keyboard_.Create();
    mouse_.Create();
    hwnd_ = app_.GetHWnd();
  }
  // Undoes the setup in reverse, so the devices go while their window still exists. The last pump
  // handles messages left over from destroying the window.
  void TearDown() override {
    mouse_.Destroy();
    keyboard_.Destroy();
    CAppManager::GetInstance()->UnregisterApp(&app_);
    window_.Destroy();
    Pump();
    platform::SetSwapMouseButtons(false);
  }
  void Pump() { platform::PumpThreadMessages(); }
  // One frame: pending messages, then both devices poll.
  void Frame() {
    // Messages come first; a device polled before them would report the input one frame late.
    Pump();
    keyboard_.Update();
    mouse_.Update();
  }
  // The message is only posted, so key state does not change until the next pump.
  void Key(int vk, bool down) { platform::PostInputMessage(hwnd_, down ? WM_KEYDOWN : WM_KEYUP, vk, 0); }
  // The default position lies inside the 320 by 240 window, so a plain button message counts as
  // over the client area.
  void Mouse(UINT message, int x = 10, int y = 10, WPARAM wparam = 0) {
    platform::PostInputMessage(hwnd_, message, wparam, MAKELPARAM(x, y));
  }

  // The test thread's application has a real game window, so that the input
  // devices find their window through the registry.
  CGameWindow window_;
  vesk_test::StubApp app_{&window_};
  HWND hwnd_ = nullptr;
  CKeyboard keyboard_;
  CMouse mouse_;
};

// The state runs 1 on the frame of the press, 2 while held, 3 on the frame of the release, then 0.
TEST_F(InputTest, KeyStatesOverFrames) {
  Key(VK_SPACE, true);
  Frame();
  EXPECT_EQ(keyboard_.GetState(VK_SPACE), 1);
  Frame();
  EXPECT_EQ(keyboard_.GetState(VK_SPACE), 2);
  Frame();
  EXPECT_EQ(keyboard_.GetState(VK_SPACE), 2);
  Key(VK_SPACE, false);
  Frame();
  EXPECT_EQ(keyboard_.GetState(VK_SPACE), 3);
  Frame();
  EXPECT_EQ(keyboard_.GetState(VK_SPACE), 0);
}

TEST_F(InputTest, KeyTappedBetweenTwoFramesIsSeenOnce) {
  // Pressed and let go before the poll: one press, then one release.
  Key(VK_SPACE, true);
  Key(VK_SPACE, false);
  Frame();
  EXPECT_EQ(keyboard_.GetState(VK_SPACE), 1);
  Frame();
  EXPECT_EQ(keyboard_.GetState(VK_SPACE), 3);
  Frame();
  EXPECT_EQ(keyboard_.GetState(VK_SPACE), 0);
  // The same for a button read through the keyboard, and a generic modifier.
  Mouse(WM_LBUTTONDOWN);
  Mouse(WM_LBUTTONUP);
  // Only the left shift key is posted, yet the generic code must show the press as well.
  platform::PostInputMessage(hwnd_, WM_KEYDOWN, VK_LSHIFT, 0);
  platform::PostInputMessage(hwnd_, WM_KEYUP, VK_LSHIFT, 0);
  Frame();
  EXPECT_TRUE(keyboard_.IsTrigger(VK_LBUTTON));
  EXPECT_TRUE(keyboard_.IsTrigger(VK_SHIFT));
  Frame();
  EXPECT_TRUE(keyboard_.IsRelease(VK_LBUTTON));
  // In the release frame a key no longer counts as pushed.
  EXPECT_FALSE(keyboard_.IsPush(VK_SHIFT));
}

TEST_F(InputTest, KeyboardFrameGuardKeepsTheHeldKeyHeld) {
  Key(VK_RETURN, true);
  Frame();
  // The guard covers the next two polls and is still reported after the second; the third poll
  // ends it.
  keyboard_.SetGuardFrames(2);
  Frame();
  EXPECT_FALSE(keyboard_.IsPush(VK_RETURN));
  Frame();
  EXPECT_FALSE(keyboard_.IsPush(VK_RETURN));
  EXPECT_TRUE(keyboard_.IsGuard());
  Frame();
  EXPECT_FALSE(keyboard_.IsGuard());
  // State 2, not 1: the key was held all through the guard, so its end must not look like a fresh
  // press.
  EXPECT_EQ(keyboard_.GetState(VK_RETURN), 2);
}

TEST_F(InputTest, TimeGuardEndsAtTheFirstUpdateAfterItsTime) {
  // The manual clock makes the limit exact. The guard set at 1000 for 500 ms still holds at 1499
  // and ends with the poll at 1500.
  platform::ManualClockScope clock(1000);
  keyboard_.SetGuardTime(500);
  Key('A', true);
  Frame();
  EXPECT_FALSE(keyboard_.IsPush('A'));
  clock.Advance(499);
  Frame();
  EXPECT_FALSE(keyboard_.IsPush('A'));
  clock.Advance(1);
  Frame();
  EXPECT_TRUE(keyboard_.IsPush('A'));
}

TEST_F(InputTest, SwappedButtonsExchangeTheFirstTwoCodes) {
  platform::SetSwapMouseButtons(true);
  // With the buttons swapped, the physical right button must read as the left code.
  Mouse(WM_RBUTTONDOWN);
  Frame();
  EXPECT_TRUE(keyboard_.IsPush(VK_LBUTTON));
  EXPECT_FALSE(keyboard_.IsPush(VK_RBUTTON));
}

TEST_F(InputTest, InactiveWindowReadsNothingAndReactivationTriggersAgain) {
  Key('Z', true);
  Frame();
  Frame();
  EXPECT_EQ(keyboard_.GetState('Z'), 2);
  PostMessageA(hwnd_, WM_ACTIVATE, WA_INACTIVE, 0);
  Frame();
  // Deactivation drops the key straight from 2 to 0, with no release frame of state 3.
  EXPECT_EQ(keyboard_.GetState('Z'), 0);
  PostMessageA(hwnd_, WM_ACTIVATE, WA_ACTIVE, 0);
  Frame();
  // No new key message is posted. The key still counts as down, and because the device forgot it
  // while inactive, it reads as a new press.
  EXPECT_EQ(keyboard_.GetState('Z'), 1);
}

TEST_F(InputTest, ClickBetweenTwoFramesIsTriggeredThenReleased) {
  Mouse(WM_LBUTTONDOWN);
  Mouse(WM_LBUTTONUP);
  Frame();
  EXPECT_TRUE(mouse_.IsTriggerL());
  // Mouse buttons are numbered from 1: 1 is the left button here, and the binding test uses 2 for
  // the right.
  EXPECT_TRUE(mouse_.IsPush(1));
  Frame();
  EXPECT_TRUE(mouse_.IsReleaseL());
  Frame();
  EXPECT_FALSE(mouse_.IsReleaseL());
  EXPECT_FALSE(mouse_.IsPushL());
}

TEST_F(InputTest, MouseGuardForgetsTheHeldButton) {
  Mouse(WM_RBUTTONDOWN);
  Frame();
  EXPECT_TRUE(mouse_.IsPushR());
  mouse_.SetGuardFrames(2);
  Frame();
  Frame();
  Frame();
  EXPECT_FALSE(mouse_.IsGuard());
  // Unlike the keyboard, the mouse does not pick a held button up again after a guard; it needs a
  // new press.
  EXPECT_FALSE(mouse_.IsPushR());
  int x = -1, y = -1;
  mouse_.SetGuardFrames(1);
  // The start values of -1 show that a guarded call writes zeros instead of leaving the arguments
  // untouched.
  mouse_.GetPos(&x, &y);
  EXPECT_EQ(x, 0);  // guarded: no position either
  EXPECT_EQ(y, 0);
}

TEST_F(InputTest, WheelStepsAndKeepsFractionsOfANotch) {
  struct Case {
    std::vector<int> deltas;
    int steps;
  };
  // A notch is 120 units and the sign is turned round, so 120 + 120 gives -2 steps. The rows share
  // one mouse and must stay in this order, because the 60 units left over from the third row
  // complete the step in the fourth.
  const Case cases[] = {
      {{120, 120}, -2},        // two notches away from the user
      {{-120}, 1},             // one toward
      {{60}, 0},               // half a notch alone does not step...
      {{60}, -1},              // ...but completes one with the next half
      {{30, 30, 30, 30}, -1},  // a fine wheel in quarters
  };
  Mouse(WM_MOUSEMOVE);  // the cursor over the window
  for (const Case& c : cases) {
    // The row's messages are posted before a single frame, so their deltas add up in one poll. The
    // delta travels in the high word and has to be read back as signed for the -120 row.
    for (int d : c.deltas) Mouse(WM_MOUSEWHEEL, 10, 10, MAKEWPARAM(0, d));
    Frame();
    EXPECT_EQ(mouse_.GetWheel(), c.steps);
  }
  // The step count belongs to one poll; a frame without wheel messages reports zero.
  Frame();
  EXPECT_EQ(mouse_.GetWheel(), 0);
}

TEST_F(InputTest, CursorOutsideTheClientAreaClearsTheMouse) {
  Mouse(WM_LBUTTONDOWN, 10, 10);
  Mouse(WM_MOUSEWHEEL, 10, 10, MAKEWPARAM(0, 120));
  // A client x of -5 is left of the window, so the poll discards the press and the wheel step that
  // arrived before it.
  Mouse(WM_MOUSEMOVE, -5, 10);
  Frame();
  EXPECT_FALSE(mouse_.IsPushL());
  EXPECT_EQ(mouse_.GetWheel(), 0);
  Mouse(WM_MOUSEMOVE, 5, 10);
  Frame();
  EXPECT_FALSE(mouse_.IsPushL());  // forgotten until pressed again
  int x = 0, y = 0;
  mouse_.GetPos(&x, &y);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 10);
}

TEST_F(InputTest, VirtualKeyBindings) {
  CVirtualKey keys;
  // Virtual key 1 collects codes from two devices, and a query on it is true as soon as one of its
  // bindings matches.
  keys.Add(1, &mouse_, 2);
  keys.Add(1, &keyboard_, VK_RETURN);
  keys.Add(1, &keyboard_, VK_ESCAPE);  // a second code of the same device binds too
  keys.Add(1, &keyboard_, VK_ESCAPE);  // a repeat does not
  Key(VK_ESCAPE, true);
  Frame();
  EXPECT_TRUE(keys.IsTrigger(1));
  Key(VK_ESCAPE, false);
  Key(VK_RETURN, true);
  Mouse(WM_MOUSEMOVE);
  Frame();
  // Return was pressed and Escape let go in the same frame, so the virtual key is triggered and
  // released at once.
  EXPECT_TRUE(keys.IsTrigger(1));
  EXPECT_TRUE(keys.IsRelease(1));
  Key(VK_RETURN, false);
  Mouse(WM_RBUTTONDOWN);
  Frame();
  EXPECT_TRUE(keys.IsTrigger(1));

  // Removing one code leaves the device's others; a removed repeat is gone.
  keys.Remove(1, &keyboard_, VK_RETURN);
  keys.Remove(1, &keyboard_, VK_ESCAPE);
  Mouse(WM_RBUTTONUP);
  Key(VK_ESCAPE, true);
  Frame();
  // Escape is down but no longer bound. Had the repeated Add stored a second entry, one would have
  // survived the removal and this would be true.
  EXPECT_FALSE(keys.IsPush(1));
  keys.Add(1, &keyboard_, VK_ESCAPE);
  keys.Add(1, &keyboard_, VK_RETURN);
  keys.Remove(1, &keyboard_, VK_RETURN);
  // No frame has run since the bindings were added again, so the query reads the device's present
  // state, where Escape is still held.
  EXPECT_TRUE(keys.IsPush(1));
  EXPECT_FALSE(keys.IsPush(0));  // no bindings
}

// Devices that were never created must answer with neutral values, and GetPos must overwrite the
// caller's 7 with 0.
TEST(InputWithoutBackEnd, AnswersNothing) {
  CKeyboard keyboard;
  CMouse mouse;
  EXPECT_FALSE(keyboard.Update());
  EXPECT_EQ(keyboard.GetState(VK_SPACE), 0);
  EXPECT_EQ(mouse.GetWheel(), 0);
  POINT p{7, 7};
  mouse.GetPos(&p);
  EXPECT_EQ(p.x, 0);
}

}  // namespace
}  // namespace VeskGameSDK4th::Base
