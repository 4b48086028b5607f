// Just enough of an application for the benchmarks' window: the registry asks
// the thread's application for its window, and nothing else.
#pragma once

#include "base/app_base.h"
#include "base/window.h"

namespace bench_support {

class BenchApp : public VeskGameSDK4th::Base::IAppBase {
 public:
  explicit BenchApp(VeskGameSDK4th::Base::IWindow* window) : m_pWindow(window) {}
  void Execute() override {}
  bool Run() override { return true; }
  void Close() override {}
  void ForceClose() override {}
  bool Update() override { return true; }
  void RequestStop() override {}
  VeskGameSDK4th::Base::IWindow* GetWindow() override { return m_pWindow; }
  HWND GetHWnd() override { return m_pWindow->GetHWnd(); }
  VeskGameSDK4th::Base::CIntervalTimer* GetIntervalTimer() override { return nullptr; }

 private:
  VeskGameSDK4th::Base::IWindow* m_pWindow;
};

}  // namespace bench_support
