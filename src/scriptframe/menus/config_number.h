// A number read-out of the frame's menu screens: glyph pictures (one cell of
// a divided picture each) drawn one per digit by the owner.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gamebase/divide_texture.h"
#include "gamebase/texture_pool.h"
#include "scriptframe/layout_reader.h"

namespace VeskGameSDK4th::GameFrameWithScript {

class CConfigNumber {
 public:
  static constexpr int kGlyphCount = 200;

  explicit CConfigNumber(VeskGameSDK4th::GameBase::CTexturePool* pool) : m_pTexturePool(pool) {}
  virtual ~CConfigNumber() { ReleaseGlyphs(); }
  CConfigNumber(const CConfigNumber&) = delete;
  CConfigNumber& operator=(const CConfigNumber&) = delete;

  // A glyph outside 0..199 is ignored.
  void SetGlyph(int glyph, const std::string& file, int columns, int rows, int column, int row);
  void LoadGlyphs();
  void ReleaseGlyphs();
  // Nothing for a glyph without picture.
  void DrawGlyph(int glyph, int alpha, int x, int y);
  bool HasGlyph(int glyph) const;

  // Glyphs 0..count-1 from value lines first.. of a layout entry (the file,
  // then the division and the cell), loaded at once; a glyph whose picture
  // does not load is traced.
  void ReadGlyphs(const CLayoutEntry& e, int first, int count);

 private:
  struct Cell {
    std::int32_t x = 0;
    std::int32_t y = 0;
  };
  VeskGameSDK4th::GameBase::CTexturePool* m_pTexturePool;
  std::string m_Files[kGlyphCount];
  Cell m_Divisions[kGlyphCount];
  Cell m_Cells[kGlyphCount];
  VeskGameSDK4th::Base::Graphics::ITexture* m_pTextures[kGlyphCount]{};
  VeskGameSDK4th::GameBase::CDivideTexture m_Divides[kGlyphCount];
};

// A number entry of a layout file: `glyphs` glyph lines, then one point line
// for each place a digit is drawn.
std::vector<int> NumberLines(int glyphs, int places);
// Reads such an entry into the read-out and the places; places the entry
// does not give are 0.
void ReadNumberEntry(const CLayoutEntry& e, CConfigNumber& number, int glyphs, std::span<POINT> places);

}  // namespace VeskGameSDK4th::GameFrameWithScript
