/*
 * Keeps a pretended display mode and answers mode queries from it, from a test desktop or from
 * SDL. ChangeDisplaySettingsA validates and records the forced mode, then has the full-screen
 * windows refreshed; EnumDisplaySettingsA and the detail functions read the record back. All of
 * this sits in one DisplayState behind a non-recursive mutex, so no function here may call another
 * that locks it while holding it.
 */
#include "platform/win32/display_modes.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/win32/window.h"
#include "platform/win32/window_internal.h"

namespace platform {
namespace {

struct DisplayState {
  std::mutex mutex;
  bool forced = false;
  DisplayMode mode{};
  DisplayChangeHook hook;
  std::optional<TestDesktop> test_desktop;
};

DisplayState& Display() {
  static auto* d = new DisplayState();
  return *d;
}

bool Acceptable(const DEVMODEA& m) {
  // A mode that doesn't flag its colour depth counts as 32 bits, but width and height must both be
  // flagged.
  DWORD bpp = (m.dmFields & DM_BITSPERPEL) ? m.dmBitsPerPel : 32;
  if (bpp != 16 && bpp != 24 && bpp != 32) return false;
  if (!(m.dmFields & DM_PELSWIDTH) || !(m.dmFields & DM_PELSHEIGHT)) return false;
  return m.dmPelsWidth >= 1 && m.dmPelsWidth <= 8192 && m.dmPelsHeight >= 1 && m.dmPelsHeight <= 8192;
}

// The desktop mode, when SDL video is up on some thread.
bool DesktopMode(SDL_DisplayMode* mode) {
  return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, mode) == 0;
}

}  // namespace

int GetDesktopBitsPerPixel() {
  SDL_DisplayMode mode;
  // An unknown pixel format has 0 bits and falls through to 32. A 16-bit format gives 16, and one
  // with 24 significant bits gives 32.
  if (DesktopMode(&mode) && SDL_BITSPERPIXEL(mode.format) > 0 && SDL_BITSPERPIXEL(mode.format) <= 16) return 16;
  return 32;
}

int GetDesktopRefreshRate() {
  SDL_DisplayMode mode;
  if (DesktopMode(&mode) && mode.refresh_rate > 0) return mode.refresh_rate;
  return 60;
}

std::vector<DisplayMode> GetDisplayModes() {
  {
    DisplayState& d = Display();
    std::lock_guard<std::mutex> lock(d.mutex);
    // A test desktop takes precedence over SDL, and an empty list becomes one mode of its size at
    // 32 bits and 60 Hz.
    if (d.test_desktop) {
      if (!d.test_desktop->modes.empty()) return d.test_desktop->modes;
      return {DisplayMode{d.test_desktop->size.cx, d.test_desktop->size.cy, 32, 60}};
    }
  }
  std::vector<DisplayMode> modes;
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(0, i, &m) == 0) modes.push_back(DisplayMode{m.w, m.h, 32, m.refresh_rate});
    }
  }
  // Reached with nothing when video is down or SDL could report no mode. The list is thus never
  // empty, and index 0 can be enumerated.
  if (modes.empty()) {
    SIZE d = GetDesktopSize();
    modes.push_back(DisplayMode{d.cx, d.cy, 32, GetDesktopRefreshRate()});
  }
  return modes;
}

bool GetForcedDisplayMode(DisplayMode* mode) {
  DisplayState& d = Display();
  std::lock_guard<std::mutex> lock(d.mutex);
  // `mode` may be null when only the answer matters, and is left untouched while no mode is
  // forced.
  if (d.forced && mode) *mode = d.mode;
  return d.forced;
}

void SetDisplayChangeHook(DisplayChangeHook hook) {
  DisplayState& d = Display();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.hook = std::move(hook);
}

void ResetDisplayMode() {
  DisplayState& d = Display();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.forced = false;
}

void SetDesktopForTest(std::optional<TestDesktop> desktop) {
  DisplayState& d = Display();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.test_desktop = std::move(desktop);
}

namespace detail {
bool TestDesktopSize(SIZE* size) {
  DisplayState& d = Display();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (!d.test_desktop) return false;
  *size = d.test_desktop->size;
  return true;
}

bool ForcedDisplayMode(int* width, int* height) {
  DisplayMode m{};
  if (!GetForcedDisplayMode(&m)) return false;
  *width = m.width;
  *height = m.height;
  return true;
}
}  // namespace detail

}  // namespace platform

LONG ChangeDisplaySettingsA(const DEVMODEA* mode, DWORD flags) {
  platform::DisplayState& d = platform::Display();
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    if (d.hook) {
      // The hook runs with the mutex held, so it must not call back into the functions here that
      // lock it. It replaces the Acceptable check and also sees a null mode.
      LONG r = d.hook(mode, flags);
      if (r != DISP_CHANGE_SUCCESSFUL) return r;
    } else if (mode && !platform::Acceptable(*mode)) {
      return DISP_CHANGE_BADMODE;
    }
    // A test request ends after validation, with the recorded mode unchanged.
    if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
    if (!mode) {
      d.forced = false;
    } else {
      d.forced = true;
      // Depth and refresh rate are optional in the request; unflagged they are recorded as 32 and
      // 0.
      d.mode = platform::DisplayMode{static_cast<int>(mode->dmPelsWidth), static_cast<int>(mode->dmPelsHeight),
                                     (mode->dmFields & DM_BITSPERPEL) ? static_cast<int>(mode->dmBitsPerPel) : 32,
                                     (mode->dmFields & DM_DISPLAYFREQUENCY)
                                         ? static_cast<int>(mode->dmDisplayFrequency)
                                         : 0};
    }
  }
  // Called after the lock is released, because window code that asks for the forced mode would
  // otherwise deadlock.
  platform::RefreshFullScreenWindows();
  return DISP_CHANGE_SUCCESSFUL;
}

BOOL EnumDisplaySettingsA(LPCSTR, DWORD index, DEVMODEA* mode) {
  if (!mode) return FALSE;
  platform::DisplayMode m{};
  if (index == ENUM_CURRENT_SETTINGS) {
    if (!platform::GetForcedDisplayMode(&m)) {
      SIZE s = platform::GetDesktopSize();
      m = platform::DisplayMode{s.cx, s.cy, platform::GetDesktopBitsPerPixel(), platform::GetDesktopRefreshRate()};
    }
  } else {
    auto modes = platform::GetDisplayModes();
    // Callers count the index up from 0 until this FALSE; `mode` is not written then.
    if (index >= modes.size()) return FALSE;
    m = modes[index];
  }
  // Clears everything first, so the fields not named in dmFields read as zero.
  std::memset(mode, 0, sizeof *mode);
  mode->dmSize = sizeof *mode;
  mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  mode->dmBitsPerPel = static_cast<DWORD>(m.bits_per_pixel);
  mode->dmPelsWidth = static_cast<DWORD>(m.width);
  mode->dmPelsHeight = static_cast<DWORD>(m.height);
  mode->dmDisplayFrequency = static_cast<DWORD>(m.refresh);
  return TRUE;
}
