#include "graphics/text_surface.h"

#include <algorithm>
#include <cstdlib>

#include "graphics/dib_section.h"
#include "graphics/surface_manager.h"
#include "pixel/blend_table.h"
#include "pixel/pixel_format.h"

namespace VeskGameSDK4th::Base::Graphics {

namespace {

using ReadFn = PixelColor (*)(const BYTE*);
using WriteFn = void (*)(BYTE*, PixelColor);

template <D3DFORMAT F>
PixelColor ReadAs(const BYTE* p) {
  return PixelFormatTraits<F>::Read(p);
}
template <D3DFORMAT F>
void WriteAs(BYTE* p, PixelColor c) {
  PixelFormatTraits<F>::Write(p, c);
}

bool FormatFunctions(D3DFORMAT f, ReadFn* read, WriteFn* write) {
  switch (f) {
#define VESK_CASE(F)          \
  case F:                     \
    *read = &ReadAs<F>;       \
    *write = &WriteAs<F>;     \
    return true;
    VESK_CASE(D3DFMT_R8G8B8)
    VESK_CASE(D3DFMT_A8R8G8B8)
    VESK_CASE(D3DFMT_X8R8G8B8)
    VESK_CASE(D3DFMT_R5G6B5)
    VESK_CASE(D3DFMT_X1R5G5B5)
    VESK_CASE(D3DFMT_A1R5G5B5)
    VESK_CASE(D3DFMT_A4R4G4B4)
    VESK_CASE(D3DFMT_R3G3B2)
    VESK_CASE(D3DFMT_A8R3G3B2)
    VESK_CASE(D3DFMT_X4R4G4B4)
#undef VESK_CASE
    default: return false;
  }
}

BYTE Mul(int a, int b) { return MulDiv255Table[a][b]; }

// S over D, D changed in place.
void ComposeOver(PixelColor s, PixelColor& d) {
  if (s.a == 0) return;
  if (d.a == 0 || s.a == 255) {
    d = s;
    return;
  }
  const int k = Mul(d.a, 255 - s.a);
  const int total = s.a + k;
  const int ws = s.a * 255 / total;
  const int wd = k * 255 / total;
  d.b = static_cast<BYTE>(Mul(ws, s.b) + Mul(wd, d.b));
  d.g = static_cast<BYTE>(Mul(ws, s.g) + Mul(wd, d.g));
  d.r = static_cast<BYTE>(Mul(ws, s.r) + Mul(wd, d.r));
  d.a = static_cast<BYTE>(total);
}

// The factor of the supersampled canvas for an anti-aliasing level, or 0.
int SampleFactor(int anti_aliasing) {
  switch (anti_aliasing) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    default: return 0;
  }
}

// Margin and text position of the outline kinds 2..8.
struct OutlineLayout {
  int margin_w, margin_h, text_x, text_y;
};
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

bool BlendTextLayer(ISurface* source, ISurface* destination, int opacity, int x, int y) {
  if (!source || !destination) return false;
  CSurfaceLocker dst_lock(destination);
  CSurfaceLocker src_lock(source);
  if (!destination->IsCreated() || !source->IsCreated() || !dst_lock.IsLocked() || !src_lock.IsLocked())
    return false;
  auto* dst_bits = static_cast<BYTE*>(destination->GetBits());
  auto* src_bits = static_cast<const BYTE*>(source->GetBits());
  BYTE* plane = destination->GetAlphaBits();
  const BYTE* mask = source->GetAlphaBits();
  if (!dst_bits || !src_bits || !plane || !mask) return false;
  ReadFn dread, sread;
  WriteFn dwrite, swrite;
  if (!FormatFunctions(destination->GetFormat(), &dread, &dwrite) ||
      !FormatFunctions(source->GetFormat(), &sread, &swrite))
    return false;
  const int o = std::clamp(opacity, 0, 255);
  if (o == 0) return true;
  const SIZE ds = destination->GetSize(), ss = source->GetSize();
  const int dbpp = PixelFormatBytes(destination->GetFormat()), sbpp = PixelFormatBytes(source->GetFormat());
  const int dpitch = destination->GetPitch(), spitch = source->GetPitch();
  const int ppitch = destination->GetAlphaPitch(), mpitch = source->GetAlphaPitch();
  const bool src_alpha = PixelFormatHasAlpha(source->GetFormat());
  const int x0 = std::max(0, -x), y0 = std::max(0, -y);
  const int x1 = std::min<int>(ss.cx, ds.cx - x), y1 = std::min<int>(ss.cy, ds.cy - y);
  for (int sy = y0; sy < y1; ++sy) {
    const int dy = sy + y;
    for (int sx = x0; sx < x1; ++sx) {
      const int dx = sx + x;
      const int m = mask[static_cast<std::ptrdiff_t>(sy) * mpitch + sx];
      const int threshold = m + o - 255;  // the mask thresholds the opacity
      if (threshold <= 0) continue;
      const PixelColor s_px = sread(src_bits + static_cast<std::ptrdiff_t>(sy) * spitch + sx * sbpp);
      if (src_alpha && s_px.a == 0) continue;
      BYTE* dp = dst_bits + static_cast<std::ptrdiff_t>(dy) * dpitch + dx * dbpp;
      BYTE& p = plane[static_cast<std::ptrdiff_t>(dy) * ppitch + dx];
      PixelColor d = dread(dp);
      PixelColor s = s_px;
      s.a = Mul(threshold, s_px.a);
      if (p != 0 && d.a != 0) {
        d.a = Mul(p, d.a);
        ComposeOver(s, d);
        p = d.a;
        d.a = 255;
        dwrite(dp, d);
      } else {
        p = s.a;
        s.a = 255;
        dwrite(dp, s);
      }
    }
  }
  return true;
}

CTextSurface::~CTextSurface() { CTextSurface::Release(); }

void CTextSurface::Release() {
  CSurfaceManager::GetInstance().Unregister(this);
  m_Surface.Release();
  m_Kind = 0;
  m_AntiAlias = 0;
  m_Format = D3DFMT_UNKNOWN;
  m_bUseDIBSection = false;
  m_Margin = SIZE{0, 0};
  m_Text.clear();
}

bool CTextSurface::Recreate() {
  const std::string text = m_Text;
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
  CSurfaceManager::GetInstance().Register(this);
  return true;
}

bool CTextSurface::_RenderText(const std::string& text, int anti_aliasing, D3DFORMAT format,
                               bool use_dib_section) {
  const int f = SampleFactor(anti_aliasing);
  if (f == 0) return false;
  const SIZE extent = m_Font.GetTextExtent(text);
  if (extent.cx <= 0 || extent.cy <= 0) return false;

  CDIBSection canvas;
  canvas.SetManaged(false);
  if (!canvas.Create(extent.cx * f, extent.cy * f, false, false, D3DFMT_R8G8B8, 0)) return false;
  if (!m_Surface.Create(extent.cx, extent.cy, true, false, format, use_dib_section ? 1 : 0)) return false;
  m_Margin = SIZE{0, 0};

  canvas.Fill(0xFF000000u);
  HDC dc = canvas.GetDC();
  if (!dc) return false;
  CFont big = m_Font;
  big.m_Width *= f;
  big.m_Height *= f;
  big.m_LineSpacing *= f;
  big.m_TextColor = 0xFFFFFFFFu;
  big.m_bTransparent = true;
  big.TextOut(dc, text);
  canvas.ReleaseDC();

  {
    CSurfaceLocker canvas_lock(&canvas);
    CSurfaceLocker surface_lock(&m_Surface);
    BYTE* plane = m_Surface.GetAlphaBits();
    const auto* bits = static_cast<const BYTE*>(canvas.GetBits());
    if (!plane || !bits || !canvas_lock.IsLocked() || !surface_lock.IsLocked()) return false;
    const int shift = f == 1 ? 0 : (f == 2 ? 2 : 4);
    const int canvas_pitch = canvas.GetPitch();
    const int plane_pitch = m_Surface.GetAlphaPitch();
    for (int y = 0; y < extent.cy; ++y) {
      BYTE* out = plane + static_cast<std::ptrdiff_t>(y) * plane_pitch;
      for (int x = 0; x < extent.cx; ++x) {
        int sum = 0;
        for (int j = 0; j < f; ++j) {
          const BYTE* row = bits + static_cast<std::ptrdiff_t>(y * f + j) * canvas_pitch;
          for (int i = 0; i < f; ++i) sum += row[(x * f + i) * 3];  // blue byte
        }
        out[x] = static_cast<BYTE>(sum >> shift);
      }
    }
  }
  return m_Surface.FillColor(GetColor());
}

bool CTextSurface::_RenderShadow(const std::string& text, int anti_aliasing, D3DFORMAT format,
                                 bool use_dib_section) {
  CTextSurface layer;
  layer.SetManaged(false);
  layer.m_Font = m_Font;
  if (!layer.Create(text, 0, anti_aliasing, format, use_dib_section)) return false;
  const int dx = m_ShadowOffset.x, dy = m_ShadowOffset.y;
  m_Margin = SIZE{std::abs(dx), std::abs(dy)};
  const SIZE size = layer.GetSize();
  if (!m_Surface.Create(size.cx + m_Margin.cx, size.cy + m_Margin.cy, true, false, format, use_dib_section ? 1 : 0))
    return false;
  m_Surface.Fill(0);
  layer.FillColor(m_EdgeColor);
  BlendTextLayer(&layer, &m_Surface, m_EdgeAlpha, std::max(dx, 0), std::max(dy, 0));
  layer.FillColor(GetColor());
  BlendTextLayer(&layer, &m_Surface, 255, std::max(-dx, 0), std::max(-dy, 0));
  return true;
}

bool CTextSurface::_RenderOutline(const std::string& text, int kind, int anti_aliasing, D3DFORMAT format,
                                  bool use_dib_section) {
  CTextSurface layer;
  layer.SetManaged(false);
  layer.m_Font = m_Font;
  if (!layer.Create(text, 0, anti_aliasing, format, use_dib_section)) return false;
  const OutlineLayout& o = kOutlines[kind - 2];
  m_Margin = SIZE{o.margin_w, o.margin_h};
  const SIZE size = layer.GetSize();
  if (!m_Surface.Create(size.cx + m_Margin.cx, size.cy + m_Margin.cy, true, false, format, use_dib_section ? 1 : 0))
    return false;
  m_Surface.Fill(0);
  layer.FillColor(m_EdgeColor);
  const POINT edges[] = {{o.text_x - 1, o.text_y}, {o.text_x, o.text_y - 1}, {o.text_x, o.text_y + 1},
                         {o.text_x + 1, o.text_y}};
  for (const POINT& e : edges) BlendTextLayer(&layer, &m_Surface, m_EdgeAlpha, e.x, e.y);
  layer.FillColor(GetColor());
  BlendTextLayer(&layer, &m_Surface, 255, o.text_x, o.text_y);
  return true;
}

}  // namespace VeskGameSDK4th::Base::Graphics
