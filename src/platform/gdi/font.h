// GDI fonts: CreateFontA and friends over FreeType and fontconfig. The four
// standard Japanese faces map to the IPA fonts (proportional where the face
// is); any other face falls back to the Gothic one. A GDI cell height maps
// onto the font's ascent plus descent, as GDI does for a positive height.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/types.h"

// CreateFontA constants the engine passes.
constexpr int FW_DONTCARE = 0;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD SHIFTJIS_CHARSET = 128;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD OUT_DEFAULT_PRECIS = 0;
constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
constexpr DWORD DEFAULT_QUALITY = 0;
constexpr DWORD DRAFT_QUALITY = 1;
constexpr DWORD PROOF_QUALITY = 2;
constexpr DWORD NONANTIALIASED_QUALITY = 3;
constexpr DWORD ANTIALIASED_QUALITY = 4;
constexpr DWORD CLEARTYPE_QUALITY = 5;
constexpr int LF_FACESIZE = 32;

struct TEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmCharSet;
};

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeout, DWORD charset, DWORD out_precision,
                  DWORD clip_precision, DWORD quality, DWORD pitch_and_family, LPCSTR face_name);

// Font smoothing: a switch of this process only (nothing outside the program
// changes). DEFAULT_QUALITY fonts follow it.
constexpr UINT SPI_GETFONTSMOOTHING = 0x004A;
constexpr UINT SPI_SETFONTSMOOTHING = 0x004B;
// SPI_GETFONTSMOOTHING writes a BOOL to param; SPI_SETFONTSMOOTHING takes
// the new value in ui_param. Other actions answer FALSE.
BOOL SystemParametersInfoA(UINT action, UINT ui_param, void* param, UINT win_ini);

namespace platform::gdi {

class Font;

// The font behind a handle made by CreateFontA, or null for any other value.
Font* FontFromHandle(HGDIOBJ object);
// Deletes a font made by CreateFontA; false for any other handle. DeleteObject
// hands fonts here.
bool DeleteFont(HGDIOBJ object);

// Font file that a face name resolves to (after the mapping and fallback), or
// "" when no usable font is installed. A face whose font fontconfig does not
// have is said once (the face, the font, the package that installs it and
// what stands in), to the sink, else on stderr.
std::string ResolveFaceFile(const std::string& face_name_sjis);
using FontWarningSink = void (*)(const char* line);
void SetFontWarningSink(FontWarningSink sink);
// Test hook: fontconfig is taken to have none of these families (the cache
// of resolved faces is emptied); an empty list undoes it.
void HideFontFamiliesForTest(const std::vector<std::string>& families);

struct Canvas {
  BYTE* bits = nullptr;  // row 0 is the top row
  int width = 0;
  int height = 0;
  int pitch = 0;
  int bits_per_pixel = 0;  // 16, 24 or 32
  DWORD red_mask = 0, green_mask = 0, blue_mask = 0;  // 16 bits only; 0 means 5:6:5
};

// GetTextMetricsA of the font.
bool GetFontMetrics(Font* font, TEXTMETRICA* metrics);
// GetTextExtentPoint32A: total advance of the Shift-JIS bytes and the cell height.
SIZE MeasureText(Font* font, const char* text, int length);
// TextOutA with TA_TOP | TA_LEFT alignment: (x, y) is the cell's top-left.
// Opaque fills the text's cell rectangle with the background colour first.
// Anything outside the canvas is clipped.
bool DrawText(Font* font, const Canvas& canvas, int x, int y, const char* text, int length,
              COLORREF text_color, bool opaque, COLORREF background);

}  // namespace platform::gdi
