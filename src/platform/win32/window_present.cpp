// The software Direct3D device reaches windows through its bridge: client
// sizes, finished frames and the display modes come from here.
#include <mutex>

#include "platform/d3d8/sdl_presenter.h"
#include "platform/d3d8/window_bridge.h"
#include "platform/win32/display_modes.h"
#include "platform/win32/window.h"
#include "platform/win32/window_internal.h"

namespace platform {
namespace {

// GetClientRect gives a rectangle that starts at 0, 0, so right and bottom are the width and
// height themselves. Either pointer may be null, and when the call fails neither is written.
bool ClientSize(HWND hwnd, int* width, int* height) {
  RECT r{};
  if (!GetClientRect(hwnd, &r)) return false;
  if (width) *width = r.right;
  if (height) *height = r.bottom;
  return true;
}

void Present(HWND hwnd, const void* pixels, int width, int height, int pitch, const RECT* dest) {
  // Only the video thread may draw into SDL windows; frames of other threads
  // have nowhere to go.
  SDL_Window* sdl = GetSdlWindow(hwnd);
  if (!sdl || !detail::IsVideoThread()) return;
  PresentToSdlWindow(sdl, pixels, width, height, pitch, dest);
}

// Passes the rows in place of a destination rectangle; the rule about the video thread in Present
// holds here too.
void PresentRowsOf(HWND hwnd, const void* pixels, int width, int height, int pitch, const PresentRows& rows) {
  SDL_Window* sdl = GetSdlWindow(hwnd);
  if (!sdl || !detail::IsVideoThread()) return;
  PresentToSdlWindow(sdl, pixels, width, height, pitch, nullptr, &rows);
}

// Unlike the two functions above it reports a refusal: on false from the check below, memory and
// pitch have not been written and must not be used.
bool LendFrame(HWND hwnd, const void* pixels, int width, int height, const std::shared_ptr<FrameBorrower>& borrower,
               void** memory, int* pitch) {
  SDL_Window* sdl = GetSdlWindow(hwnd);
  if (!sdl || !detail::IsVideoThread()) return false;
  return LendSdlWindowFrame(sdl, pixels, width, height, borrower, memory, pitch);
}

bool DesktopMode(DisplayModeInfo* mode) {
  if (!mode) return false;
  SIZE s = GetDesktopSize();
  *mode = DisplayModeInfo{s.cx, s.cy, GetDesktopRefreshRate()};
  return true;
}

int ModeCount() { return static_cast<int>(GetDisplayModes().size()); }

// The list is fetched anew on each call, so the index is checked against the modes as they are
// now, not as an earlier ModeCount saw them. A bad index or a null mode gives false with nothing
// written.
bool ModeAt(int index, DisplayModeInfo* mode) {
  auto modes = GetDisplayModes();
  if (!mode || index < 0 || index >= static_cast<int>(modes.size())) return false;
  const DisplayMode& m = modes[static_cast<std::size_t>(index)];
  *mode = DisplayModeInfo{m.width, m.height, m.refresh};
  return true;
}

}  // namespace

void InstallWindowBridge() {
  WindowBridge bridge;
  bridge.client_size = &ClientSize;
  bridge.present = &Present;
  bridge.present_rows = &PresentRowsOf;
  bridge.lend_frame = &LendFrame;
  bridge.desktop_mode = &DesktopMode;
  bridge.mode_count = &ModeCount;
  bridge.mode_at = &ModeAt;
  SetWindowBridge(bridge);
}

namespace detail {
// Threads that arrive during the first call wait for it, so the bridge is in place for each of
// them on return.
void InstallWindowBridgeOnce() {
  static std::once_flag once;
  std::call_once(once, [] { InstallWindowBridge(); });
}
}  // namespace detail

}  // namespace platform
