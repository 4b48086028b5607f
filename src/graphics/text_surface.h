// A surface whose pixels are a rendered text: the text colour in every pixel
// and the glyph coverage in a separate alpha plane, optionally supersampled,
// with a drop shadow or one of seven outlines.
#pragma once

#include <string>

#include "graphics/font.h"
#include "graphics/surface.h"
#include "pixel/surface.h"

namespace VeskGameSDK4th::Base::Graphics {

class CTextSurface : public ISurface {
 public:
  // Kinds of Create: 0 plain text, 1 drop shadow, 2..8 outlines (2 all round,
  // 3 without the left side, 4 without the right, 5 without the top, 6
  // without the bottom, 7 without left and right, 8 without top and bottom).
  static constexpr int kMaxKind = 8;

  CTextSurface() = default;
  ~CTextSurface() override;

  void Release() override;
  bool IsCreated() const override { return m_Surface.IsCreated(); }
  bool IsColorKeyEnabled() const override { return m_Surface.IsColorKeyEnabled(); }
  bool HasAlphaPlane() const override { return m_Surface.HasAlphaPlane(); }
  SIZE GetSize() const override { return m_Surface.GetSize(); }
  D3DFORMAT GetFormat() const override { return m_Surface.GetFormat(); }
  HBITMAP GetHandle() const override { return m_Surface.GetHandle(); }
  int GetSurfaceType() const override { return kSurfaceTypeTextSurface; }
  HDC GetDC() override { return m_Surface.GetDC(); }
  void ReleaseDC() override { m_Surface.ReleaseDC(); }
  bool Lock() override { return m_Surface.Lock(); }
  void Unlock() override { m_Surface.Unlock(); }
  void* GetBits() override { return m_Surface.GetBits(); }
  BYTE* GetAlphaBits() override { return m_Surface.GetAlphaBits(); }
  int GetPitch() const override { return m_Surface.GetPitch(); }
  int GetAlphaPitch() const override { return m_Surface.GetAlphaPitch(); }
  // Renders the last creation again.
  bool Recreate() override;

  // anti_aliasing: 0 none, 1 two by two, 2 four by four supersampling.
  virtual bool Create(const std::string& text, int kind, int anti_aliasing, D3DFORMAT format, bool use_dib_section);
  virtual void SetColor(DWORD color) { m_Font.m_TextColor = color; }
  virtual void SetShadowOffset(int x, int y) { m_ShadowOffset = POINT{x, y}; }
  virtual void SetEdgeColor(DWORD color) { m_EdgeColor = color; }
  virtual void SetEdgeAlpha(int alpha) { m_EdgeAlpha = alpha; }
  virtual DWORD GetColor() const { return m_Font.m_TextColor; }
  virtual POINT GetShadowOffset() const { return m_ShadowOffset; }
  virtual DWORD GetEdgeColor() const { return m_EdgeColor; }
  virtual int GetEdgeAlpha() const { return m_EdgeAlpha; }
  // What the effect added to the text's extent.
  virtual SIZE GetMargin() const { return m_Margin; }
  // Rows of ink below the text's cells (descenders that reach past the
  // font's cell), included in the size but not in the margin.
  int GetInkBelow() const { return m_InkBelow; }

  CFont m_Font;
  std::string m_Text;
  int m_Kind = 0;
  int m_AntiAlias = 0;
  DWORD m_EdgeColor = 0xFF000000u;
  POINT m_ShadowOffset{2, 2};
  int m_EdgeAlpha = 255;
  SIZE m_Margin{0, 0};
  int m_InkBelow = 0;

 private:
  bool _RenderText(const std::string& text, int anti_aliasing, D3DFORMAT format, bool use_dib_section);
  bool _RenderShadow(const std::string& text, int anti_aliasing, D3DFORMAT format, bool use_dib_section);
  bool _RenderOutline(const std::string& text, int kind, int anti_aliasing, D3DFORMAT format,
                      bool use_dib_section);

  CSurface m_Surface;
  D3DFORMAT m_Format = D3DFMT_UNKNOWN;
  bool m_bUseDIBSection = false;
};

}  // namespace VeskGameSDK4th::Base::Graphics
