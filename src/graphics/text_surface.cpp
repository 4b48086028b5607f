/*
 * Renders text into a surface as colour plus a coverage plane. Create dispatches by kind: plain
 * text is drawn white on black on an enlarged canvas, averaged down to coverage and then coloured,
 * while shadows and outlines blend such a plain layer several times at shifted positions. The
 * parameters are recorded and the surface registered only after success, which is what Recreate
 * relies on.
 */
#include "graphics/text_surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/dib_section.h"
#include "graphics/surface_manager.h"
#include "pixel/blend_blit.h"

namespace VeskGameSDK4th::Base::Graphics {

namespace {

// The factor of the supersampled canvas for an anti-aliasing level, or 0.
int SampleFactor(int anti_aliasing) {
  // An unknown level gives 0, which _RenderText turns into a failed creation.
  switch (anti_aliasing) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    default: return 0;
  }
}

// Margin and text position of the outline kinds 2..8.
struct OutlineLayout {
  // The margin enlarges the surface and the position places the text in it. Kind 4 adds one column
  // and puts the text at x = 1, so the left edge has room while the right edge's last column falls
  // outside.
  int margin_w, margin_h, text_x, text_y;
};
// Indexed by kind - 2, so the order of the rows must follow the kind numbers.
constexpr OutlineLayout kOutlines[] = {
    {2, 2, 1, 1},  // 2: all round
    {1, 2, 0, 1},  // 3: without the left side
    {1, 2, 1, 1},  // 4: without the right side
    {2, 1, 1, 0},  // 5: without the top
    {2, 1, 1, 1},  // 6: without the bottom
    {0, 2, 0, 1},  // 7: without left and right
    {2, 0, 1, 0},  // 8: without top and bottom
};

}  // namespace

CTextSurface::~CTextSurface() { CTextSurface::Release(); }

void CTextSurface::Release() {
  // Layers that were never registered come through here too; the manager ignores them. Font,
  // colours and shadow offset are settings and survive, so Recreate uses their current values.
  CSurfaceManager::GetInstance().Unregister(this);
  m_Surface.Release();
  m_Kind = 0;
  m_AntiAlias = 0;
  m_Format = D3DFMT_UNKNOWN;
  m_bUseDIBSection = false;
  m_Margin = SIZE{0, 0};
  m_InkBelow = 0;
  m_Text.clear();
}

bool CTextSurface::Recreate() {
  const std::string text = m_Text;
  // The other arguments go by value, so they are read before Create's Release resets the members.
  return Create(text, m_Kind, m_AntiAlias, m_Format, m_bUseDIBSection);
}

bool CTextSurface::Create(const std::string& text, int kind, int anti_aliasing, D3DFORMAT format,
                          bool use_dib_section) {
  const std::string kept = text;  // the caller may pass our own m_Text
  Release();
  bool ok = false;
  if (kind == 0) ok = _RenderText(kept, anti_aliasing, format, use_dib_section);
  else if (kind == 1) ok = _RenderShadow(kept, anti_aliasing, format, use_dib_section);
  else if (kind >= 2 && kind <= kMaxKind) ok = _RenderOutline(kept, kind, anti_aliasing, format, use_dib_section);
  if (!ok) {
    Release();
    return false;
  }
  m_Text = kept;
  m_Kind = kind;
  m_AntiAlias = anti_aliasing;
  m_Format = format;
  m_bUseDIBSection = use_dib_section;
  // Registration comes last, so a failed creation leaves no entry behind.
  CSurfaceManager::GetInstance().Register(this);
  return true;
}

bool CTextSurface::_RenderText(const std::string& text, int anti_aliasing, D3DFORMAT format,
                               bool use_dib_section) {
  const int f = SampleFactor(anti_aliasing);
  if (f == 0) return false;
  const SIZE extent = m_Font.GetTextExtent(text);
  if (extent.cx <= 0 || extent.cy <= 0) return false;
  // A face's descenders may reach below its cell (the cell follows the em
  // square, the ink does not): the canvas has room below the last line, and
  // the surface keeps the rows that took ink.
  const int room = extent.cy / 2 + 1;
  // For a text 20 rows high the room is 11 rows and the canvas covers 31, before scaling.
  const int rows = extent.cy + room;

  CDIBSection canvas;
  canvas.SetManaged(false);
  // The sampling loop below steps three bytes per pixel and so depends on this 24-bit format.
  if (!canvas.Create(extent.cx * f, rows * f, false, false, D3DFMT_R8G8B8, 0)) return false;
  m_Margin = SIZE{0, 0};

  canvas.Fill(0xFF000000u);
  HDC dc = canvas.GetDC();
  if (!dc) return false;
  // A copy of the font is scaled, leaving m_Font as it was. White on black makes each colour byte
  // a direct measure of coverage.
  CFont big = m_Font;
  big.m_Width *= f;
  big.m_Height *= f;
  big.m_LineSpacing *= f;
  big.m_TextColor = 0xFFFFFFFFu;
  big.m_bTransparent = true;
  big.TextOut(dc, text);
  canvas.ReleaseDC();

  std::vector<BYTE> coverage(static_cast<std::size_t>(extent.cx) * rows);
  // Starting at the cell height means blank rows inside the cell are kept; only ink below it makes
  // the surface higher.
  int inked = extent.cy;
  {
    CSurfaceLocker canvas_lock(&canvas);
    const auto* bits = static_cast<const BYTE*>(canvas.GetBits());
    if (!bits || !canvas_lock.IsLocked()) return false;
    // Dividing by f * f: at f = 4 sixteen samples sum to at most 4080, and 4080 >> 4 is 255.
    const int shift = f == 1 ? 0 : (f == 2 ? 2 : 4);
    const int canvas_pitch = canvas.GetPitch();
    for (int y = 0; y < rows; ++y) {
      BYTE* out = coverage.data() + static_cast<std::ptrdiff_t>(y) * extent.cx;
      for (int x = 0; x < extent.cx; ++x) {
        int sum = 0;
        for (int j = 0; j < f; ++j) {
          const BYTE* row = bits + static_cast<std::ptrdiff_t>(y * f + j) * canvas_pitch;
          for (int i = 0; i < f; ++i) sum += row[(x * f + i) * 3];  // blue byte
        }
        out[x] = static_cast<BYTE>(sum >> shift);
        // With a cell height of 20, ink in row 22 makes inked 23 and m_InkBelow 3.
        if (out[x] != 0 && y >= inked) inked = y + 1;
      }
    }
  }
  m_InkBelow = inked - extent.cy;
  if (!m_Surface.Create(extent.cx, inked, true, false, format, use_dib_section ? 1 : 0)) return false;
  {
    CSurfaceLocker surface_lock(&m_Surface);
    BYTE* plane = m_Surface.GetAlphaBits();
    if (!plane || !surface_lock.IsLocked()) return false;
    // Copied row by row because the plane's pitch need not equal the text's width.
    const int plane_pitch = m_Surface.GetAlphaPitch();
    for (int y = 0; y < inked; ++y)
      std::memcpy(plane + static_cast<std::ptrdiff_t>(y) * plane_pitch,
                  coverage.data() + static_cast<std::ptrdiff_t>(y) * extent.cx, static_cast<std::size_t>(extent.cx));
  }
  return m_Surface.FillColor(GetColor());
}

bool CTextSurface::_RenderShadow(const std::string& text, int anti_aliasing, D3DFORMAT format,
                                 bool use_dib_section) {
  CTextSurface layer;
  // Unmanaged, so the temporary layer does not enter the surface registry.
  layer.SetManaged(false);
  layer.m_Font = m_Font;
  if (!layer.Create(text, 0, anti_aliasing, format, use_dib_section)) return false;
  const int dx = m_ShadowOffset.x, dy = m_ShadowOffset.y;
  // The offset's sign decides which copy is shifted. For (3, -2) the margin is 3 by 2, the shadow
  // lands at (3, 0) and the text at (0, 2), so neither gets a negative position.
  m_Margin = SIZE{std::abs(dx), std::abs(dy)};
  m_InkBelow = layer.GetInkBelow();
  const SIZE size = layer.GetSize();
  if (!m_Surface.Create(size.cx + m_Margin.cx, size.cy + m_Margin.cy, true, false, format, use_dib_section ? 1 : 0))
    return false;
  m_Surface.Fill(0);
  layer.FillColor(m_EdgeColor);
  BlendSurface(&layer, &m_Surface, m_EdgeAlpha, std::max(dx, 0), std::max(dy, 0));
  // The same layer is recoloured for the second pass, so the glyphs are rendered once. The text
  // goes last to lie over its shadow.
  layer.FillColor(GetColor());
  BlendSurface(&layer, &m_Surface, 255, std::max(-dx, 0), std::max(-dy, 0));
  return true;
}

bool CTextSurface::_RenderOutline(const std::string& text, int kind, int anti_aliasing, D3DFORMAT format,
                                  bool use_dib_section) {
  CTextSurface layer;
  layer.SetManaged(false);
  layer.m_Font = m_Font;
  if (!layer.Create(text, 0, anti_aliasing, format, use_dib_section)) return false;
  // Create admits only kinds 2 to 8 here, which keeps the index within the table.
  const OutlineLayout& o = kOutlines[kind - 2];
  m_Margin = SIZE{o.margin_w, o.margin_h};
  m_InkBelow = layer.GetInkBelow();
  const SIZE size = layer.GetSize();
  if (!m_Surface.Create(size.cx + m_Margin.cx, size.cy + m_Margin.cy, true, false, format, use_dib_section ? 1 : 0))
    return false;
  m_Surface.Fill(0);
  layer.FillColor(m_EdgeColor);
  // Four direct neighbours, no diagonals. For kind 3 the text is at (0, 1), so the left copy
  // starts at x = -1, outside the surface.
  const POINT edges[] = {{o.text_x - 1, o.text_y}, {o.text_x, o.text_y - 1}, {o.text_x, o.text_y + 1},
                         {o.text_x + 1, o.text_y}};
  for (const POINT& e : edges) BlendSurface(&layer, &m_Surface, m_EdgeAlpha, e.x, e.y);
  layer.FillColor(GetColor());
  BlendSurface(&layer, &m_Surface, 255, o.text_x, o.text_y);
  return true;
}

}  // namespace VeskGameSDK4th::Base::Graphics
