// Just enough of an application for the thread registry, which asks the
// thread's application for its window, its window handle and its interval
// timer: a test or benchmark registers one of these around the window it made.
// Nothing runs in it; the calling thread stands in for the application thread.
#pragma once

#include "base/app_base.h"
#include "base/window.h"

namespace vesk_test {

class StubApp : public VeskGameSDK4th::Base::IAppBase {
 public:
  using IWindow = VeskGameSDK4th::Base::IWindow;
  using CIntervalTimer = VeskGameSDK4th::Base::CIntervalTimer;

  StubApp() = default;
  // The handle is the window's.
  explicit StubApp(IWindow* window, CIntervalTimer* timer = nullptr) : m_pWindow(window), m_pTimer(timer) {}
  // A bare handle, with or without a window object behind it.
  explicit StubApp(HWND hwnd, IWindow* window = nullptr, CIntervalTimer* timer = nullptr)
      : m_hWnd(hwnd), m_pWindow(window), m_pTimer(timer) {}

  void Execute() override {}
  bool Run() override { return true; }
  void Close() override {}
  void ForceClose() override {}
  bool Update() override { return true; }
  void RequestStop() override {}
  IWindow* GetWindow() override { return m_pWindow; }
  HWND GetHWnd() override { return m_hWnd != nullptr || m_pWindow == nullptr ? m_hWnd : m_pWindow->GetHWnd(); }
  CIntervalTimer* GetIntervalTimer() override { return m_pTimer; }

 private:
  HWND m_hWnd = nullptr;
  IWindow* m_pWindow = nullptr;
  CIntervalTimer* m_pTimer = nullptr;
};

}  // namespace vesk_test
