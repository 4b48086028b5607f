// Waits for another thread's work (never for time to pass): polls `done`
// every millisecond for up to 20 seconds and answers whether it came true.
#pragma once

#include <chrono>
#include <thread>

namespace vesk_test {

template <class F>
bool WaitFor(F done) {
  for (int i = 0; i < 20000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace vesk_test
