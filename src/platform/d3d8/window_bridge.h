// How the software Direct3D device reaches the window without depending on
// the window code: the window layer registers these callbacks; until it does
// (and in headless tests) the defaults below apply.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win32/types.h"

namespace platform {

struct DisplayModeInfo {
  int width = 0;
  int height = 0;
  int refresh_rate = 0;
};

// The rows of a whole frame written since the frame numbered previous was
// presented: [first, last), none when equal. A window that showed frame
// previous last needs only these rows; any other shows the frame whole.
struct PresentRows {
  int first = 0;
  int last = 0;
  std::uint64_t previous = 0;  // 0: no earlier frame
  std::uint64_t serial = 0;    // this frame's number, unique
};

// Whoever draws in memory a window lent it (see WindowBridge::lend_frame).
class FrameBorrower {
 public:
  virtual ~FrameBorrower() = default;
  // Moves the pixels into memory of the borrower's own and stops using the
  // lent memory. *pixels, when it points into the lent memory, is turned
  // into the same pixel of the new memory, and *pitch with it.
  virtual void GiveBack(const void** pixels, int* pitch) = 0;
};

struct WindowBridge {
  // Client-area size of a window. Default: unknown (false), so CreateDevice
  // and Reset need an explicit back-buffer size.
  bool (*client_size)(HWND window, int* width, int* height) = nullptr;
  // Shows a finished X8R8G8B8 frame in the window, scaled into dest (client
  // coordinates; null = the whole client area). Default: nothing to show.
  void (*present)(HWND window, const void* pixels, int width, int height, int pitch, const RECT* dest) = nullptr;
  // The same for a whole frame with its changed rows (null: present is used).
  void (*present_rows)(HWND window, const void* pixels, int width, int height, int pitch,
                       const PresentRows& rows) = nullptr;
  // Right after a whole frame at pixels went out through present_rows: the
  // window's own memory, holding that frame now (width x height X8R8G8B8
  // rows at *pitch), lent to borrower to draw its next frames in, so that
  // presenting them copies nothing. The window asks for it back (GiveBack)
  // before the memory goes or anything else draws there; a borrower that has
  // expired no longer uses it. Default: nothing lent (false).
  bool (*lend_frame)(HWND window, const void* pixels, int width, int height,
                     const std::shared_ptr<FrameBorrower>& borrower, void** memory, int* pitch) = nullptr;
  // The desktop's current mode. Default: 1280 x 720 at 60 Hz.
  bool (*desktop_mode)(DisplayModeInfo* mode) = nullptr;
  // The display modes the adapter offers. Default: a short fixed list.
  int (*mode_count)() = nullptr;
  bool (*mode_at)(int index, DisplayModeInfo* mode) = nullptr;
};

// Installs the bridge (members left null keep their default behaviour).
void SetWindowBridge(const WindowBridge& bridge);
// Back to the defaults.
void ResetWindowBridge();
// The bridge as installed (members left null are at their defaults).
WindowBridge GetWindowBridge();

// The calls the device makes; each falls back to the default when the
// registered bridge leaves it out.
bool BridgeClientSize(HWND window, int* width, int* height);
void BridgePresent(HWND window, const void* pixels, int width, int height, int pitch, const RECT* dest,
                   const PresentRows* rows = nullptr);
bool BridgeLendFrame(HWND window, const void* pixels, int width, int height,
                     const std::shared_ptr<FrameBorrower>& borrower, void** memory, int* pitch);
DisplayModeInfo BridgeDesktopMode();
int BridgeModeCount();
bool BridgeModeAt(int index, DisplayModeInfo* mode);

}  // namespace platform
