/*
 * Answers small questions about the system and hands open requests to the shell. No function keeps
 * state between calls, so their order is free. Both version queries go through
 * GetWindowsVersionEx, which reduces platform, major and minor numbers to one code.
 */
#include "base/system_util.h"

#include <ctime>

#include "platform/ddraw/texture_memory.h"
#include "platform/win32/shell.h"
#include "platform/win32/version.h"

namespace VeskGameSDK4th::Base {
namespace {

constexpr INT kShowNormal = 1;  // SW_SHOWNORMAL

// The platform is decided first because equal numbers mean different systems: 4.0 is Windows 95
// under VER_PLATFORM_WIN32_WINDOWS but NT 4 under VER_PLATFORM_WIN32_NT. Numbers past the known
// ones give kWindowsLater, for example NT 6.2.
int VersionCode(const OSVERSIONINFOA& v) {
  const DWORD major = v.dwMajorVersion, minor = v.dwMinorVersion;
  switch (v.dwPlatformId) {
    case VER_PLATFORM_WIN32s: return kWindows32s;
    case VER_PLATFORM_WIN32_WINDOWS:
      if (major > 4) return kWindowsLater;
      if (major < 4) return kWindows32s;
      // The release letter is the second character of the text, so " B" gives kWindows95OSR2.
      if (minor == 0) return v.szCSDVersion[1] == 'B' || v.szCSDVersion[1] == 'C' ? kWindows95OSR2 : kWindows95;
      if (minor == 10) return v.szCSDVersion[1] == 'A' ? kWindows98SE : kWindows98;
      if (minor == 90) return kWindowsMe;
      return kWindowsLater;
    case VER_PLATFORM_WIN32_NT:
      if (major <= 4) return kWindowsNT4;
      if (major == 5 && minor == 0) return kWindows2000;
      if (major == 5 && minor == 1) return kWindowsXP;
      if (major == 5 && minor == 2) return kWindowsServer2003;
      if (major == 6 && minor == 0) return kWindowsVista;
      if (major == 6 && minor == 1) return kWindows7;
      return kWindowsLater;
    default: return kWindowsUnknown;
  }
}

}  // namespace

bool GetLocalDateTime(int* year, int* month, int* day, int* hour, int* minute, int* second) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return false;
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
  if (year) *year = local.tm_year + 1900;
  if (month) *month = local.tm_mon + 1;
  if (day) *day = local.tm_mday;
  if (hour) *hour = local.tm_hour;
  if (minute) *minute = local.tm_min;
  if (second) *second = local.tm_sec;
  return true;
}

int GetWindowsVersion() { return GetWindowsVersionEx(nullptr); }

int GetWindowsVersionEx(int* service_pack_major) {
  // Cleared first, so the caller reads 0 when the extended query below fails.
  if (service_pack_major) *service_pack_major = 0;
  OSVERSIONINFOEXA ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  if (GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex))) {
    if (service_pack_major) *service_pack_major = ex.wServicePackMajor;
    return VersionCode(*reinterpret_cast<const OSVERSIONINFOA*>(&ex));
  }
  OSVERSIONINFOA plain{};
  plain.dwOSVersionInfoSize = sizeof plain;
  if (GetVersionExA(&plain)) return VersionCode(plain);
  return kWindowsUnknown;
}

bool OpenWithShell(const std::string& verb, const std::string& target) {
  const HINSTANCE result =
      ShellExecuteA(nullptr, verb.empty() ? nullptr : verb.c_str(), target.c_str(), nullptr, nullptr, kShowNormal);
  // ShellExecuteA returns a value above 32 on success; the others are error codes.
  return reinterpret_cast<std::uintptr_t>(result) > 32;
}

bool IsPointInRect(const RECT& rect, const POINT& point) {
  // A rectangle of zero width or height contains no point.
  return rect.left <= point.x && point.x < rect.right && rect.top <= point.y && point.y < rect.bottom;
}

bool GetTextureMemory(DWORD* total, DWORD* free) {
  DWORD t = 0, f = 0;
  if (!platform::GetTextureMemory(&t, &f)) return false;
  if (total) *total = t;
  if (free) *free = f;
  return true;
}

}  // namespace VeskGameSDK4th::Base
