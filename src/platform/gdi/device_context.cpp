/*
 * Hands out device contexts whose HDC is the DeviceContext pointer itself, checked against a set
 * of live contexts before use. Calls that read or change a context look the handle up first and
 * answer a failure value when it is not registered. A context counts itself in the selected field
 * of the bitmap it holds, so creation, selection and deletion must keep that count in step:
 * DeleteObject refuses a bitmap whose count is not zero.
 */
#include "platform/gdi/device_context.h"

#include <atomic>
#include <mutex>
#include <unordered_set>

#include "platform/gdi/dib_section.h"

namespace platform::gdi {
namespace {

std::atomic<int> g_desktop_bits{32};

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
std::unordered_set<DeviceContext*>& Registry() {
  static std::unordered_set<DeviceContext*> r;
  return r;
}

DeviceContext* NewContext(bool screen) {
  auto* dc = new DeviceContext;
  dc->screen = screen;
  dc->bitmap = StockBitmap();
  // Matches the decrement that SelectObject or DeleteDC makes later.
  DibSectionFromHandle(dc->bitmap)->selected++;
  std::lock_guard<std::mutex> lock(RegistryMutex());
  Registry().insert(dc);
  return dc;
}

}  // namespace

DeviceContext* DeviceContextFromHandle(HDC hdc) {
  if (!hdc) return nullptr;
  auto* dc = reinterpret_cast<DeviceContext*>(hdc);
  std::lock_guard<std::mutex> lock(RegistryMutex());
  // The pointer is only compared by value here, so a stale handle is not dereferenced.
  return Registry().count(dc) ? dc : nullptr;
}

void SetDesktopBitsPerPixel(int bits) { g_desktop_bits = bits; }
int GetDesktopBitsPerPixel() { return g_desktop_bits; }

}  // namespace platform::gdi

using platform::gdi::DeviceContext;
using platform::gdi::DeviceContextFromHandle;

HDC GetDC(HWND) { return reinterpret_cast<HDC>(platform::gdi::NewContext(true)); }

// GetDC makes a new context on each call, so releasing one destroys it.
int ReleaseDC(HWND, HDC hdc) { return DeleteDC(hdc) ? 1 : 0; }

int GetDeviceCaps(HDC hdc, int index) {
  DeviceContext* dc = DeviceContextFromHandle(hdc);
  if (!dc) return 0;
  if (index == BITSPIXEL) {
    // The screen context holds the stock bitmap too, but its depth comes from the desktop setting.
    if (dc->screen) return platform::gdi::GetDesktopBitsPerPixel();
    auto* dib = platform::gdi::DibSectionFromHandle(dc->bitmap);
    return dib ? dib->bits_per_pixel : 0;
  }
  return 0;
}

HDC CreateCompatibleDC(HDC) { return reinterpret_cast<HDC>(platform::gdi::NewContext(false)); }

BOOL DeleteDC(HDC hdc) {
  DeviceContext* dc = DeviceContextFromHandle(hdc);
  if (!dc) return FALSE;
  {
    // DeviceContextFromHandle takes this same non-recursive mutex, so it has to return before the
    // lock is taken here.
    std::lock_guard<std::mutex> lock(platform::gdi::RegistryMutex());
    platform::gdi::Registry().erase(dc);
  }
  if (auto* dib = platform::gdi::DibSectionFromHandle(dc->bitmap)) dib->selected--;
  delete dc;
  return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  DeviceContext* dc = DeviceContextFromHandle(hdc);
  if (!dc || !object) return nullptr;
  if (auto* dib = platform::gdi::DibSectionFromHandle(object)) {
    HBITMAP old = dc->bitmap;
    // Selecting the bitmap already held takes its count from 1 to 0 and back to 1.
    if (auto* oldDib = platform::gdi::DibSectionFromHandle(old)) oldDib->selected--;
    dib->selected++;
    dc->bitmap = reinterpret_cast<HBITMAP>(object);
    return old;
  }
  HGDIOBJ old = dc->font;
  dc->font = object;
  return old;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  DeviceContext* dc = DeviceContextFromHandle(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->text_color;
  dc->text_color = color;
  return old;
}
COLORREF GetTextColor(HDC hdc) {
  DeviceContext* dc = DeviceContextFromHandle(hdc);
  return dc ? dc->text_color : CLR_INVALID;
}
COLORREF SetBkColor(HDC hdc, COLORREF color) {
  DeviceContext* dc = DeviceContextFromHandle(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->background_color;
  dc->background_color = color;
  return old;
}
COLORREF GetBkColor(HDC hdc) {
  DeviceContext* dc = DeviceContextFromHandle(hdc);
  return dc ? dc->background_color : CLR_INVALID;
}
int SetBkMode(HDC hdc, int mode) {
  DeviceContext* dc = DeviceContextFromHandle(hdc);
  // Valid modes are 1 and 2, so 0 can stand for failure.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = dc->background_mode;
  dc->background_mode = mode;
  return old;
}
int GetBkMode(HDC hdc) {
  DeviceContext* dc = DeviceContextFromHandle(hdc);
  return dc ? dc->background_mode : 0;
}
