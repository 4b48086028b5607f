// The first single-instance guard: a mutex named after the program's path.
#pragma once

#include <string>

#include "platform/win32/types.h"

class CSingleApp {
 public:
  CSingleApp() = default;
  virtual ~CSingleApp();
  CSingleApp(const CSingleApp&) = delete;
  CSingleApp& operator=(const CSingleApp&) = delete;

  // Creates the mutex; the first instance is the one that made it.
  void _Create();
  bool IsFirstInstance() const { return m_FirstInstance; }
  void Close();

  // The program's path with slashes and single-byte letters upper-cased.
  static std::string MutexNameOf(const std::string& path);

 private:
  HANDLE m_hMutex = nullptr;
  bool m_FirstInstance = false;
};
