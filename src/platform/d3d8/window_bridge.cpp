/*
 * Keeps one process-wide table of window callbacks and routes the device's calls through it. Each
 * call copies the table under the mutex and invokes the callback from the copy after the lock is
 * released, so a callback may itself read or replace the bridge without deadlocking. A null
 * callback gives a fixed answer instead: no client size, nothing shown, nothing lent, or the
 * built-in modes.
 */
#include "platform/d3d8/window_bridge.h"

#include <mutex>

namespace platform {
namespace {

std::mutex g_bridge_mutex;
WindowBridge g_bridge;

constexpr DisplayModeInfo kDefaultModes[] = {
    {640, 480, 60}, {800, 600, 60}, {1024, 768, 60}, {1280, 720, 60}, {1280, 960, 60}, {1920, 1080, 60},
};
constexpr DisplayModeInfo kDefaultDesktop = {1280, 720, 60};

WindowBridge Current() {
  std::lock_guard<std::mutex> lock(g_bridge_mutex);
  return g_bridge;
}

}  // namespace

void SetWindowBridge(const WindowBridge& bridge) {
  std::lock_guard<std::mutex> lock(g_bridge_mutex);
  g_bridge = bridge;
}

void ResetWindowBridge() { SetWindowBridge(WindowBridge{}); }

WindowBridge GetWindowBridge() { return Current(); }

bool BridgeClientSize(HWND window, int* width, int* height) {
  WindowBridge b = Current();
  if (b.client_size == nullptr) return false;
  return b.client_size(window, width, height);
}

void BridgePresent(HWND window, const void* pixels, int width, int height, int pitch, const RECT* dest,
                   const PresentRows* rows) {
  WindowBridge b = Current();
  // Changed rows describe a whole frame, so a dest rectangle, absent rows or an unset present_rows
  // sends the frame through present, which gets no row information.
  if (rows != nullptr && dest == nullptr && b.present_rows != nullptr)
    b.present_rows(window, pixels, width, height, pitch, *rows);
  else if (b.present != nullptr)
    b.present(window, pixels, width, height, pitch, dest);
}

bool BridgeLendFrame(HWND window, const void* pixels, int width, int height,
                     const std::shared_ptr<FrameBorrower>& borrower, void** memory, int* pitch) {
  WindowBridge b = Current();
  return b.lend_frame != nullptr && b.lend_frame(window, pixels, width, height, borrower, memory, pitch);
}

DisplayModeInfo BridgeDesktopMode() {
  WindowBridge b = Current();
  DisplayModeInfo mode;
  if (b.desktop_mode != nullptr && b.desktop_mode(&mode)) return mode;
  return kDefaultDesktop;
}

int BridgeModeCount() {
  WindowBridge b = Current();
  // Count and lookup are used only as a pair, here and in BridgeModeAt, so an index counted in one
  // list is not looked up in the other.
  if (b.mode_count != nullptr && b.mode_at != nullptr) return b.mode_count();
  return static_cast<int>(sizeof(kDefaultModes) / sizeof(kDefaultModes[0]));
}

bool BridgeModeAt(int index, DisplayModeInfo* mode) {
  WindowBridge b = Current();
  if (b.mode_count != nullptr && b.mode_at != nullptr) return b.mode_at(index, mode);
  if (index < 0 || index >= BridgeModeCount()) return false;
  *mode = kDefaultModes[index];
  return true;
}

}  // namespace platform
