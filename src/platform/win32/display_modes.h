// Display modes. Full screen is SDL's desktop full screen: a mode "set" here
// makes the window that covers exactly that mode, without a caption, fill
// the desktop with its picture scaled to fit. The real desktop mode never
// changes, so any size is accepted at 16, 24 or 32 bits per pixel.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/win32/types.h"

struct DEVMODEA {
  char dmDeviceName[32];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  BYTE dmReserved1[16];
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  char dmFormName[32];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
};

constexpr DWORD DM_BITSPERPEL = 0x00040000u;
constexpr DWORD DM_PELSWIDTH = 0x00080000u;
constexpr DWORD DM_PELSHEIGHT = 0x00100000u;
constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000u;

constexpr DWORD CDS_TEST = 0x00000002u;
constexpr DWORD CDS_FULLSCREEN = 0x00000004u;

constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;

constexpr DWORD ENUM_CURRENT_SETTINGS = 0xFFFFFFFFu;

// mode null: back to the desktop.
LONG ChangeDisplaySettingsA(const DEVMODEA* mode, DWORD flags);
BOOL EnumDisplaySettingsA(LPCSTR device, DWORD index, DEVMODEA* mode);

namespace platform {

struct DisplayMode {
  int width;
  int height;
  int bits_per_pixel;
  int refresh;
};

// Colour depth of the desktop: 16 for a 15/16-bit desktop, otherwise 32 (a
// 24-bit desktop is a packed 32-bit one to every program here).
int GetDesktopBitsPerPixel();
// Refresh rate of the desktop in Hz, 60 when unknown.
int GetDesktopRefreshRate();
// The desktop's mode list, largest first, every mode reported at 32 bpp.
std::vector<DisplayMode> GetDisplayModes();
// The full-screen mode in force; false at the desktop mode.
bool GetForcedDisplayMode(DisplayMode* mode);

// Test hook: decides each ChangeDisplaySettingsA call instead of the rules
// above; a refused call changes nothing. Empty to remove.
using DisplayChangeHook = std::function<LONG(const DEVMODEA* mode, DWORD flags)>;
void SetDisplayChangeHook(DisplayChangeHook hook);
// Test hook: back to the desktop mode without any window noticing.
void ResetDisplayMode();

// Test hook: the desktop size (GetSystemMetrics, GetDesktopSize) and the
// mode list (GetDisplayModes, the device's adapter modes) as a display of
// that kind would report them, since the dummy video driver has one fixed
// desktop. An empty mode list reports the desktop size alone. Nothing (the
// default) goes back to what SDL says.
struct TestDesktop {
  SIZE size;
  std::vector<DisplayMode> modes;
};
void SetDesktopForTest(std::optional<TestDesktop> desktop = std::nullopt);

}  // namespace platform
