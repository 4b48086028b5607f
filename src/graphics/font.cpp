/*
 * Measures and draws multi-line Shift-JIS text from a set of plain style fields. GetTextExtent and
 * TextOut follow the same path: _CreateHandle turns the fields into a GDI font, the font is
 * selected into a context, SplitTextLines yields the lines, and the context gets its old state
 * back before the font is deleted. Constructing a CFont also triggers the process-wide font
 * smoothing switch.
 */
#include "graphics/font.h"

#include <algorithm>

#include "graphics/font_initializer.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/dib_section.h"
#include "platform/gdi/text.h"
#include "platform/win32/shift_jis.h"

namespace VeskGameSDK4th::Base::Graphics {

namespace {

// Face names in Shift-JIS.
const char* const kFaceNames[] = {
    "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E",      // ＭＳ ゴシック
    "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E",  // ＭＳ Ｐゴシック
    "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9",                      // ＭＳ 明朝
    "\x82\x6C\x82\x72\x20\x82\x6F\x96\xBE\x92\xA9",              // ＭＳ Ｐ明朝
};

// Takes 0xAARRGGBB and drops the alpha, since a COLORREF has no place for it: 0xFFFF8000 becomes
// RGB(255, 128, 0), stored as 0x000080FF.
COLORREF ToColorRef(DWORD argb) {
  return RGB(static_cast<BYTE>(argb >> 16), static_cast<BYTE>(argb >> 8), static_cast<BYTE>(argb));
}

}  // namespace

std::vector<std::string> SplitTextLines(const std::string& text) {
  std::string plain;
  plain.reserve(text.size());
  for (char c : text)
    if (c != '\r') plain += c;
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const auto c = static_cast<unsigned char>(plain[i]);
    // A lead byte that ends the text has no partner and is kept as a single byte by the last
    // branch.
    if (platform::IsShiftJisLead(c) && i + 1 < plain.size()) {
      line += plain[i];
      line += plain[++i];
    } else if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += plain[i];
    }
  }
  // "A\r\nB\n" gives "A", "B" and an empty line; empty text gives one empty line.
  lines.push_back(line);
  return lines;
}

CFont::CFont() : m_FaceName(kFaceNames[0]) { CFontInitializer::GetInstance(); }

CFont::CFont(const CFont& source) {
  CFontInitializer::GetInstance();
  *this = source;
}

CFont& CFont::operator=(const CFont& source) {
  // A new style field must be added here and in operator==; otherwise the copy constructor, which
  // relies on this assignment, silently drops it.
  m_FaceName = source.m_FaceName;
  m_Width = source.m_Width;
  m_Height = source.m_Height;
  m_Weight = source.m_Weight;
  m_Escapement = source.m_Escapement;
  m_bItalic = source.m_bItalic;
  m_bUnderline = source.m_bUnderline;
  m_bStrikeOut = source.m_bStrikeOut;
  m_Quality = source.m_Quality;
  m_LineSpacing = source.m_LineSpacing;
  m_TextColor = source.m_TextColor;
  m_BackColor = source.m_BackColor;
  m_bTransparent = source.m_bTransparent;
  return *this;
}

bool CFont::operator==(const CFont& o) const {
  return m_FaceName == o.m_FaceName && m_Width == o.m_Width && m_Height == o.m_Height && m_Weight == o.m_Weight &&
         m_Escapement == o.m_Escapement && m_bItalic == o.m_bItalic && m_bUnderline == o.m_bUnderline &&
         m_bStrikeOut == o.m_bStrikeOut && m_Quality == o.m_Quality && m_LineSpacing == o.m_LineSpacing &&
         m_TextColor == o.m_TextColor && m_BackColor == o.m_BackColor && m_bTransparent == o.m_bTransparent;
}

void CFont::SetFaceKind(int kind) {
  if (kind >= 0 && kind < 4) m_FaceName = kFaceNames[kind];
}

HFONT CFont::_CreateHandle() const {
  // Height comes before width in this call, and the escapement also serves as the orientation, so
  // the characters turn with the line. The caller must delete the handle.
  return CreateFontA(m_Height, m_Width, m_Escapement, m_Escapement, m_Weight, m_bItalic, m_bUnderline, m_bStrikeOut,
                     SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, static_cast<DWORD>(m_Quality), 0,
                     m_FaceName.c_str());
}

SIZE CFont::GetTextExtent(const std::string& text) const {
  if (text.empty()) return SIZE{0, 0};
  HDC dc = GetDC(nullptr);
  HFONT font = _CreateHandle();
  HGDIOBJ old = SelectObject(dc, font);
  SIZE space{0, 0};
  GetTextExtentPoint32A(dc, " ", 1, &space);
  SIZE extent{0, 0};
  for (const std::string& line : SplitTextLines(text)) {
    SIZE s{0, 0};
    if (!line.empty()) GetTextExtentPoint32A(dc, line.data(), static_cast<int>(line.size()), &s);
    extent.cx = std::max(extent.cx, s.cx);
    // Empty lines count in full, and the spacing is added after the last line too: two lines with
    // a space height of 12 and a spacing of 2 give cy 28.
    extent.cy += m_LineSpacing + space.cy;
  }
  // A font must not be deleted while it is selected into a context, so the old one goes back
  // first.
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  return extent;
}

bool CFont::TextOut(HDC dc, const std::string& text) const {
  if (text.empty()) return true;
  HFONT font = _CreateHandle();
  HGDIOBJ old_font = SelectObject(dc, font);
  const COLORREF old_text = SetTextColor(dc, ToColorRef(m_TextColor));
  const COLORREF old_back = SetBkColor(dc, ToColorRef(m_BackColor));
  const int old_mode = SetBkMode(dc, m_bTransparent ? TRANSPARENT : OPAQUE);
  int y = 0;
  for (const std::string& line : SplitTextLines(text)) {
    if (!line.empty()) TextOutA(dc, 0, y, line.data(), static_cast<int>(line.size()));
    y += m_Height + m_LineSpacing;
  }
  SetBkMode(dc, old_mode);
  SetBkColor(dc, old_back);
  SetTextColor(dc, old_text);
  SelectObject(dc, old_font);
  DeleteObject(font);
  return true;
}

}  // namespace VeskGameSDK4th::Base::Graphics
