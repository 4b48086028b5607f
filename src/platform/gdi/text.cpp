/*
 * Draws and measures text and copies picture blocks through a device context. Each call turns the
 * HDC into its DeviceContext first. The text calls then resolve the selected font and hand the
 * work to the font module, while the two drawing calls use CanvasOf to get the selected bitmap
 * with row 0 at the top. Handles that don't resolve and unsupported arguments are answered with
 * FALSE or 0 before a pixel is written.
 */
#include "platform/gdi/text.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gdi/device_context.h"

namespace {

using platform::gdi::Canvas;
using platform::gdi::DeviceContext;
using platform::gdi::DibSection;

// The selected bitmap as a canvas whose row 0 is the top row.
bool CanvasOf(DeviceContext* dc, Canvas* canvas) {
  DibSection* dib = platform::gdi::DibSectionFromHandle(dc->bitmap);
  if (!dib || !dib->bits) return false;
  canvas->width = dib->width;
  canvas->height = dib->height;
  canvas->bits_per_pixel = dib->bits_per_pixel;
  canvas->red_mask = dib->red_mask;
  canvas->green_mask = dib->green_mask;
  canvas->blue_mask = dib->blue_mask;
  if (dib->top_down) {
    canvas->bits = dib->bits;
    canvas->pitch = dib->pitch;
  } else {
    // A bottom-up bitmap keeps its top row last in memory, so the canvas starts there and steps
    // backwards. With height 4 and pitch 8 it starts at byte 24 with pitch -8, and row 3 lands on
    // byte 0.
    canvas->bits = dib->bits + static_cast<std::ptrdiff_t>(dib->height - 1) * dib->pitch;
    canvas->pitch = -dib->pitch;
  }
  return true;
}

}  // namespace

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int length, SIZE* size) {
  DeviceContext* dc = platform::gdi::DeviceContextFromHandle(hdc);
  platform::gdi::Font* font = dc ? platform::gdi::FontFromHandle(dc->font) : nullptr;
  // Null text is accepted only together with length 0.
  if (!font || !size || length < 0 || (length > 0 && !text)) return FALSE;
  *size = platform::gdi::MeasureText(font, text, length);
  return TRUE;
}

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* metrics) {
  DeviceContext* dc = platform::gdi::DeviceContextFromHandle(hdc);
  platform::gdi::Font* font = dc ? platform::gdi::FontFromHandle(dc->font) : nullptr;
  return font && platform::gdi::GetFontMetrics(font, metrics) ? TRUE : FALSE;
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int length) {
  DeviceContext* dc = platform::gdi::DeviceContextFromHandle(hdc);
  platform::gdi::Font* font = dc ? platform::gdi::FontFromHandle(dc->font) : nullptr;
  if (!font || length < 0 || (length > 0 && !text)) return FALSE;
  Canvas canvas;
  if (!CanvasOf(dc, &canvas)) return FALSE;
  return platform::gdi::DrawText(font, canvas, x, y, text, length, dc->text_color, dc->background_mode == OPAQUE,
                                 dc->background_color)
             ? TRUE
             : FALSE;
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int source_x, int source_y,
                      UINT start_scan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  DeviceContext* dc = platform::gdi::DeviceContextFromHandle(hdc);
  if (!dc || !bits || !info || usage != DIB_RGB_COLORS) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biCompression != BI_RGB || (h.biBitCount != 24 && h.biBitCount != 32) || h.biWidth <= 0 ||
      h.biHeight == 0)
    return 0;
  const int dib_w = h.biWidth;
  const int dib_h = std::abs(h.biHeight);
  if (start_scan != 0 || lines < static_cast<UINT>(dib_h)) return 0;
  Canvas canvas;
  if (!CanvasOf(dc, &canvas)) return 0;
  const int src_bpp = h.biBitCount / 8;
  // DIB rows are padded to a multiple of four bytes: 5 pixels of 3 bytes make 15, stored as 16.
  const int src_pitch = ((dib_w * src_bpp) + 3) & ~3;
  const auto* src_bits = static_cast<const BYTE*>(bits);
  // Clamped before the cast so that a huge DWORD can't become a negative loop bound.
  const int w = static_cast<int>(std::min<DWORD>(width, 0x7FFFFFFF));
  const int hgt = static_cast<int>(std::min<DWORD>(height, 0x7FFFFFFF));
  for (int j = 0; j < hgt; ++j) {
    // Row j of the block from the top is bottom-up row source_y + hgt - 1 - j.
    const int bottom_up = source_y + hgt - 1 - j;
    const int dy = y + j;
    // Clipping is done per row here and per pixel below, so a block may hang over any edge of the
    // source or the target.
    if (bottom_up < 0 || bottom_up >= dib_h || dy < 0 || dy >= canvas.height) continue;
    // A positive biHeight means the rows are stored bottom-up. For a DIB of 4 rows, bottom-up row
    // 2 is stored row 2, or stored row 1 when biHeight is negative.
    const int stored = h.biHeight > 0 ? bottom_up : dib_h - 1 - bottom_up;
    const BYTE* srow = src_bits + static_cast<std::ptrdiff_t>(stored) * src_pitch;
    BYTE* drow = canvas.bits + static_cast<std::ptrdiff_t>(dy) * canvas.pitch;
    for (int i = 0; i < w; ++i) {
      const int sx = source_x + i, dx = x + i;
      if (sx < 0 || sx >= dib_w || dx < 0 || dx >= canvas.width) continue;
      const BYTE* s = srow + sx * src_bpp;
      if (canvas.bits_per_pixel == 32 || canvas.bits_per_pixel == 24) {
        // Three bytes are written in either depth; the fourth byte of a 32-bit pixel keeps its old
        // value.
        BYTE* d = drow + dx * (canvas.bits_per_pixel / 8);
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      } else if (canvas.bits_per_pixel == 16) {
        auto* d = reinterpret_cast<std::uint16_t*>(drow) + dx;
        // A green mask of 0x3E0 means five bits per channel, any other mask is packed as 5-6-5.
        // Red 255, green 16, blue 8 becomes 0x7C41 in the first layout and 0xF881 in the second.
        if (canvas.green_mask == 0x3E0)
          *d = static_cast<std::uint16_t>(((s[2] >> 3) << 10) | ((s[1] >> 3) << 5) | (s[0] >> 3));
        else
          *d = static_cast<std::uint16_t>(((s[2] >> 3) << 11) | ((s[1] >> 2) << 5) | (s[0] >> 3));
      }
    }
  }
  // This is the height of the whole DIB, even when clipping left rows out.
  return dib_h;
}
