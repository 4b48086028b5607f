// A font description that measures and draws Shift-JIS text with GDI. No GDI
// font is held between calls: each call makes its own and deletes it.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base::Graphics {

class CFont {
 public:
  CFont();
  CFont(const CFont& source);
  virtual ~CFont() = default;

  // Copies the face name and every style field; never fails.
  CFont& operator=(const CFont& source);
  bool operator==(const CFont& other) const;
  bool operator!=(const CFont& other) const { return !(*this == other); }

  // Widest line by the number of lines times (line height + line spacing).
  SIZE GetTextExtent(const std::string& text) const;
  // Draws the lines from (0, 0) of the context, one cell height plus line
  // spacing apart. Answers true in every case.
  bool TextOut(HDC dc, const std::string& text) const;
  // 0 "ＭＳ ゴシック", 1 "ＭＳ Ｐゴシック", 2 "ＭＳ 明朝", 3 "ＭＳ Ｐ明朝"; other kinds change nothing.
  void SetFaceKind(int kind);

  std::string m_FaceName;
  int m_Width = 0;
  int m_Height = 12;
  int m_Weight = 0;
  int m_Escapement = 0;
  bool m_bItalic = false;
  bool m_bUnderline = false;
  bool m_bStrikeOut = false;
  int m_Quality = 4;
  int m_LineSpacing = 0;
  DWORD m_TextColor = 0xFF000000u;
  DWORD m_BackColor = 0xFFFFFFFFu;
  bool m_bTransparent = false;

 private:
  HFONT _CreateHandle() const;
};

// The text split into lines at line feeds, carriage returns removed; a
// Shift-JIS lead byte always takes the next byte with it. The part after the
// last line feed is the last line, also when empty.
std::vector<std::string> SplitTextLines(const std::string& text);

}  // namespace VeskGameSDK4th::Base::Graphics
