// One movie holder per application window: it makes sure COM is initialised
// on the thread that plays the window's movies.
#pragma once

#include <vector>

#include "base/critical_section.h"
#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base {

class CDirectShow {
 public:
  explicit CDirectShow(HWND hwnd) : m_hWnd(hwnd) {}
  // Ends COM for the calling thread (the share taken by AddApplication).
  virtual ~CDirectShow();
  CDirectShow(const CDirectShow&) = delete;
  CDirectShow& operator=(const CDirectShow&) = delete;

  HWND GetHWnd() const { return m_hWnd; }

 private:
  friend class CDirectShowManager;
  HWND m_hWnd;
  bool m_ComInitialized = false;
};

class CDirectShowManager {
 public:
  static CDirectShowManager* GetInstance();
  // True at once when the window has its holder; otherwise makes one and
  // initialises COM for the calling thread. Always true.
  bool AddApplication(HWND hwnd);
  CDirectShow* Find(HWND hwnd);
  // Deletes the window's holder (on the thread that added it).
  void RemoveApplication(HWND hwnd);
  virtual ~CDirectShowManager();

 private:
  CDirectShowManager() = default;
  CDirectShow* _Find(HWND hwnd);

  std::vector<CDirectShow*> m_List;
  CCriticalSection m_Lock;
};

}  // namespace VeskGameSDK4th::Base
