/*
 * Keeps bitmaps in plain memory and hands them out as handles that are pointers to DibSection,
 * looked up in a locked set of live ones. CreateDIBSection checks the request, allocates the
 * pixels and registers the result; DeleteObject undoes this once no device context holds the
 * bitmap. Fonts pass through DeleteObject as well, and are tried first.
 */
#include "platform/gdi/dib_section.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/gdi/device_context.h"
#include "platform/gdi/font.h"

namespace platform::gdi {
namespace {

// Live bitmaps, so that handles can be told apart from other GDI objects.
std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
std::unordered_set<DibSection*>& Registry() {
  static std::unordered_set<DibSection*> r;
  return r;
}

}  // namespace

DibSection* DibSectionFromHandle(HGDIOBJ object) {
  if (!object) return nullptr;
  auto* dib = static_cast<DibSection*>(object);
  std::lock_guard<std::mutex> lock(RegistryMutex());
  return Registry().count(dib) ? dib : nullptr;
}

HBITMAP StockBitmap() {
  // The initialiser of a function static runs once even when threads race, so every fresh context
  // shares this one bitmap.
  static DibSection* stock = [] {
    auto* d = new DibSection;
    static BYTE pixel[4] = {0, 0, 0, 0};
    d->bits = pixel;
    d->width = d->height = 1;
    d->pitch = 4;
    d->bits_per_pixel = 32;
    // Contexts count up and down from this high start, so DeleteObject keeps refusing it; its
    // pixel is static storage that must not reach free.
    d->selected = 1 << 30;  // never deleted
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().insert(d);
    return d;
  }();
  return reinterpret_cast<HBITMAP>(stock);
}

}  // namespace platform::gdi

using platform::gdi::DibSection;

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset) {
  // Cleared before the checks, so a refused request leaves the caller a null pointer.
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section || offset) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return nullptr;
  DWORD masks[3] = {0, 0, 0};
  switch (h.biBitCount) {
    case 16:
      if (h.biCompression != BI_BITFIELDS) return nullptr;
      std::memcpy(masks, reinterpret_cast<const BYTE*>(info) + h.biSize, sizeof masks);
      if (!((masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x1F) ||
            (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x1F)))
        return nullptr;
      break;
    case 24:
      if (h.biCompression != BI_RGB) return nullptr;
      break;
    case 32:
      if (h.biCompression == BI_BITFIELDS) {
        std::memcpy(masks, reinterpret_cast<const BYTE*>(info) + h.biSize, sizeof masks);
        if (!(masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF)) return nullptr;
      } else if (h.biCompression != BI_RGB) {
        return nullptr;
      }
      break;
    default: return nullptr;
  }
  // Widened before the sign change, because the lowest 32-bit value has no positive counterpart.
  const long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
  // Rows are padded to whole DWORDs: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 is 3, so the
  // pitch is 12 bytes.
  const long long pitch = ((static_cast<long long>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  const long long size = pitch * height;
  if (pitch > 0x7FFFFFFF || size > (1LL << 31)) return nullptr;
  auto* dib = new (std::nothrow) DibSection;
  if (!dib) return nullptr;
  // The pixels start as zeros; DeleteObject releases them with the matching free.
  dib->bits = static_cast<BYTE*>(std::calloc(static_cast<std::size_t>(size), 1));
  if (!dib->bits) {
    delete dib;
    return nullptr;
  }
  dib->width = h.biWidth;
  dib->height = static_cast<int>(height);
  dib->pitch = static_cast<int>(pitch);
  dib->bits_per_pixel = h.biBitCount;
  dib->top_down = h.biHeight < 0;
  dib->red_mask = masks[0];
  dib->green_mask = masks[1];
  dib->blue_mask = masks[2];
  {
    std::lock_guard<std::mutex> lock(platform::gdi::RegistryMutex());
    platform::gdi::Registry().insert(dib);
  }
  if (bits) *bits = dib->bits;
  return reinterpret_cast<HBITMAP>(dib);
}

BOOL DeleteObject(HGDIOBJ object) {
  if (platform::gdi::DeleteFont(object)) return TRUE;  // fonts are kept by the font unit
  DibSection* dib = platform::gdi::DibSectionFromHandle(object);
  if (!dib || dib->selected) return FALSE;
  {
    std::lock_guard<std::mutex> lock(platform::gdi::RegistryMutex());
    // Unregistered before the memory goes, so a later lookup of this handle answers null.
    platform::gdi::Registry().erase(dib);
  }
  std::free(dib->bits);
  delete dib;
  return TRUE;
}

BOOL GdiFlush() { return TRUE; }
