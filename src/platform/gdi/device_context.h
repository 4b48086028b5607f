// Device contexts of our own: a memory bitmap to draw into with a font, text
// and background colours and a background mode, as GDI keeps them. The text
// routines draw into the bitmap selected here. The screen context (GetDC of
// no window) only answers the desktop's colour depth.
#pragma once

#include "platform/win32/types.h"

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr int BITSPIXEL = 12;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
int GetDeviceCaps(HDC hdc, int index);
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
// Selects a bitmap made by CreateDIBSection, or any other object (a font);
// answers the object of the same kind that was selected before.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);

namespace platform::gdi {

struct DeviceContext {
  HBITMAP bitmap = nullptr;  // the stock 1 x 1 bitmap until one is selected
  HGDIOBJ font = nullptr;    // null: no font selected
  COLORREF text_color = 0x000000;
  COLORREF background_color = 0xFFFFFF;
  int background_mode = OPAQUE;
  bool screen = false;
};

// The context behind a handle, or null.
DeviceContext* DeviceContextFromHandle(HDC hdc);

// Test hook and backend setting: the desktop's colour depth in bits per pixel
// (32 unless set).
void SetDesktopBitsPerPixel(int bits);
int GetDesktopBitsPerPixel();

}  // namespace platform::gdi
