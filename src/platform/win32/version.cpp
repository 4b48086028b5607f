/*
 * Answers the version query with a fixed result: the caller's size field selects the layout,
 * everything behind it is zeroed, then four fields are filled.
 */
#include "platform/win32/version.h"

#include <cstring>

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  if (info == nullptr) return FALSE;
  const DWORD size = info->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) return FALSE;
  std::memset(reinterpret_cast<char*>(info) + sizeof(DWORD), 0, size - sizeof(DWORD));
  info->dwMajorVersion = 10;
  info->dwMinorVersion = 0;
  info->dwBuildNumber = 19045;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  return TRUE;
}
