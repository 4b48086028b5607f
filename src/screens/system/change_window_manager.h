// The process-wide list of screens told before and after a change of the
// screen size, and the test of which window sizes the desktop can hold.
#pragma once

#include <list>

#include "base/critical_section.h"
#include "screens/system/change_window.h"

class CChangeWindowManager {
 public:
  static CChangeWindowManager* GetInstance();

  CChangeWindowManager() = default;
  virtual ~CChangeWindowManager() = default;
  CChangeWindowManager(const CChangeWindowManager&) = delete;
  CChangeWindowManager& operator=(const CChangeWindowManager&) = delete;

  // Both do nothing while a notification runs: the list is frozen then, and
  // calls made from inside a listener are dropped, not deferred.
  void Add(IChangeWindow* listener);
  void Remove(IChangeWindow* listener);

  // In order of registration.
  void NotifyBeforeChangeWindow();
  void NotifyAfterChangeWindow();
  void NotifyAfterChangeWindowDone();

  bool IsRegistered(IChangeWindow* listener);

 private:
  void _Notify(void (IChangeWindow::*operation)());

  std::list<IChangeWindow*> m_Listeners;
  bool m_bNotifying = false;
  VeskGameSDK4th::Base::CCriticalSection m_Lock;
};

// Window sizes by index: 1280 x 720, 1024 x 576, 800 x 450, 1280 x 960,
// 1024 x 768, 800 x 600.
constexpr int kWindowSizeCount = 6;
SIZE WindowSizeOfIndex(int index);

// Whether a desktop of width x height holds window size `index`; false for an
// index that names no size.
bool FitsScreenSize(int width, int index, int height);
