// DIB sections as memory bitmaps: top-down or bottom-up rows, 16-bit with
// colour masks, 24-bit or 32-bit, owned by the handle until DeleteObject.
#pragma once

#include "platform/win32/types.h"

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: rows top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
// With BI_BITFIELDS the three DWORD masks red, green, blue follow the header.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

// Only DIB_RGB_COLORS, no section handle, 16, 24 or 32 bits per pixel; 16 bits
// needs BI_BITFIELDS with 5:6:5 or 5:5:5 masks. Null on any other request.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// Deletes a bitmap made by CreateDIBSection; FALSE for a handle it does not know
// (or one still selected into a device context).
BOOL DeleteObject(HGDIOBJ object);
// Drawing is synchronous here; kept for the callers that order CPU and GDI work.
BOOL GdiFlush();

namespace platform::gdi {

struct DibSection {
  BYTE* bits = nullptr;  // row 0 of memory; the top row when top_down
  int width = 0;
  int height = 0;
  int pitch = 0;
  int bits_per_pixel = 0;
  bool top_down = true;
  DWORD red_mask = 0, green_mask = 0, blue_mask = 0;
  int selected = 0;  // device contexts holding it
};

// The bitmap behind a handle made by CreateDIBSection (or the stock bitmap of
// a fresh device context), or null for any other value.
DibSection* DibSectionFromHandle(HGDIOBJ object);
// The 1 x 1 bitmap a device context holds before another is selected.
HBITMAP StockBitmap();

}  // namespace platform::gdi
