// Queries of the system the program runs on, and the shell.
#pragma once

#include <string>

#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base {

// The current local time; month 1..12. False when it cannot be converted.
bool GetLocalDateTime(int* year, int* month, int* day, int* hour, int* minute, int* second);

// Operating-system version codes; the code also indexes the system report's
// version names.
enum WindowsVersion {
  kWindowsUnknown = 0,
  kWindows32s = 1,
  kWindows95 = 2,
  kWindows95OSR2 = 3,
  kWindows98 = 4,
  kWindows98SE = 5,
  kWindowsMe = 6,
  kWindowsNT4 = 7,
  kWindows2000 = 8,
  kWindowsXP = 9,
  kWindowsServer2003 = 10,
  kWindowsVista = 11,
  kWindows7 = 12,
  kWindowsLater = 13,
};
int GetWindowsVersion();
// The code and, when service_pack_major is given, the service pack's major number.
int GetWindowsVersionEx(int* service_pack_major);

// Opens an http or https address with the desktop's opener (an empty verb is
// the default action). True when the opener was started.
bool OpenWithShell(const std::string& verb, const std::string& target);

// left <= x < right and top <= y < bottom.
bool IsPointInRect(const RECT& rect, const POINT& point);

// Total and free texture memory of the display device; false (outputs left
// as they are) when it cannot be had.
bool GetTextureMemory(DWORD* total, DWORD* free);

}  // namespace VeskGameSDK4th::Base
