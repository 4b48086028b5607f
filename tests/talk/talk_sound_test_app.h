// The application the talk sound tests register: its window handle and an
// interval timer the tests drive on the manual clock.
#pragma once

#include <gtest/gtest.h>

#include "base/event.h"
#include "base/function_callback.h"
#include "base/interval_timer.h"
#include "platform/win32/time.h"
#include "support/stub_app.h"

namespace talk_test {

class SoundApp : public vesk_test::StubApp {
 public:
  explicit SoundApp(HWND hwnd) : vesk_test::StubApp(hwnd, nullptr, &timer) {}

  // Returns once the timer has served every entry due now: its entries are
  // served in order, and a probe added last runs after them.
  void Pass() {
    VeskGameSDK4th::Base::CEvent called;
    const DWORD id = timer.Add(new Probe(&called), 0, 0, 1);
    ASSERT_EQ(called.Wait(10000), WAIT_OBJECT_0);
    timer.WaitRemoved(id);
  }
  // Lets the clock run for the time, one millisecond at a time.
  void Advance(platform::ManualClockScope& clock, DWORD ms) {
    for (DWORD i = 0; i < ms; ++i) {
      clock.Advance(1);
      Pass();
    }
  }

  VeskGameSDK4th::Base::CIntervalTimer timer;

 private:
  struct Probe : VeskGameSDK4th::Base::function_callback {
    VeskGameSDK4th::Base::CEvent* called;
    explicit Probe(VeskGameSDK4th::Base::CEvent* c) : called(c) {}
    void Invoke() override { called->Set(); }
  };
};

}  // namespace talk_test
