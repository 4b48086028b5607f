/*
 * Holds a table of glyph pictures and draws one cell of one of them at a time. SetGlyph only notes
 * the file, division and cell; LoadGlyphs fetches the pictures from the pool, and ReadGlyphs does
 * both from a layout entry. A glyph that was not set or did not load has no texture, and drawing
 * skips it.
 */
#include "scriptframe/menus/config_number.h"

namespace VeskGameSDK4th::GameFrameWithScript {

namespace {
bool InRange(int glyph) { return glyph >= 0 && glyph < CConfigNumber::kGlyphCount; }
}  // namespace

void CConfigNumber::SetGlyph(int glyph, const std::string& file, int columns, int rows, int column, int row) {
  if (!InRange(glyph)) return;
  m_Files[glyph] = file;
  m_Divisions[glyph] = {columns, rows};
  m_Cells[glyph] = {column, row};
}

void CConfigNumber::LoadGlyphs() {
  ReleaseGlyphs();
  if (m_pTexturePool == nullptr) return;
  for (int i = 0; i < kGlyphCount; ++i) {
    if (m_Files[i].empty()) continue;
    m_pTextures[i] = m_pTexturePool->GetTexture(m_Files[i], 1);
    // Divisions below 1 count as 1 in the divided texture.
    if (m_pTextures[i] != nullptr) m_Divides[i].Set(m_pTextures[i], m_Divisions[i].x, m_Divisions[i].y);
  }
}

void CConfigNumber::ReleaseGlyphs() {
  for (int i = 0; i < kGlyphCount; ++i) {
    // The divided texture is emptied before its picture goes back to the pool, so it is not left
    // pointing at a released one.
    m_Divides[i].Set(nullptr, 0, 0);
    if (m_pTextures[i] != nullptr && m_pTexturePool != nullptr) m_pTexturePool->ReleaseTexture(m_pTextures[i]);
    m_pTextures[i] = nullptr;
  }
}

bool CConfigNumber::HasGlyph(int glyph) const { return InRange(glyph) && m_pTextures[glyph] != nullptr; }

void CConfigNumber::DrawGlyph(int glyph, int alpha, int x, int y) {
  if (!HasGlyph(glyph)) return;
  // Only the low byte of alpha counts: 256 draws as 0, not as 255.
  const D3DCOLOR color = static_cast<D3DCOLOR>(alpha & 0xFF) << 24 | 0xFFFFFFu;
  m_Divides[glyph].DrawCell(m_Cells[glyph].x, m_Cells[glyph].y, static_cast<float>(x), static_cast<float>(y), color);
}

void CConfigNumber::ReadGlyphs(const CLayoutEntry& e, int first, int count) {
  for (int g = 0; g < count; ++g)
    SetGlyph(g, e.Text(first + g), e.Int(first + g, 1), e.Int(first + g, 2), e.Int(first + g, 3), e.Int(first + g, 4));
  // Loads the whole table again, including glyphs from `count` on that were set earlier.
  LoadGlyphs();
  for (int g = 0; g < count; ++g)
    if (!e.Text(first + g).empty() && !HasGlyph(g)) e.TraceMissingPicture(first + g);
}

// With 11 glyphs and 5 places this gives 11 lines of five fields, then 5 lines of two.
std::vector<int> NumberLines(int glyphs, int places) { return JoinLines(LayoutLines(glyphs, 5), LayoutLines(places)); }

void ReadNumberEntry(const CLayoutEntry& e, CConfigNumber& number, int glyphs, std::span<POINT> places) {
  number.ReadGlyphs(e, 0, glyphs);
  for (std::size_t p = 0; p < places.size(); ++p) places[p] = e.Point(glyphs + static_cast<int>(p));
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
