// GDI text and picture output into the bitmap selected in a device context:
// TextOutA, the measuring calls and SetDIBitsToDevice.
#pragma once

#include "platform/gdi/dib_section.h"
#include "platform/gdi/font.h"
#include "platform/win32/types.h"

// Text is Shift-JIS bytes; the font is the one selected into the context.
BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int length, SIZE* size);
BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* metrics);
// (x, y) is the top-left of the text's cell (TA_TOP | TA_LEFT).
BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int length);

// Copies a w x h block of a packed DIB (24 or 32 bits, uncompressed) to
// (x, y) of the context's bitmap. source_y counts from the DIB's bottom row;
// the scan-line range must cover the whole DIB. Answers the lines copied.
int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int source_x, int source_y,
                      UINT start_scan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
