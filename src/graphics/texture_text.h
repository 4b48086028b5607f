// CTextureText: a string rendered with a font and a text effect into a tiled
// texture. It keeps the string and every setting, so it renders the string
// again after a device reset.
#pragma once

#include <string>

#include "graphics/font.h"
#include "graphics/texture_multi.h"

namespace VeskGameSDK4th::Base::Graphics {

class CTextureText : public ITexture {
 public:
  CTextureText();
  ~CTextureText() override;

  void Release() override;
  bool IsCreated() const override { return m_Picture.IsCreated(); }
  D3DFORMAT GetFormat() const override { return m_Picture.GetFormat(); }
  D3DPOOL GetPool() const override { return m_Picture.GetPool(); }
  SIZE GetTileCount() const override { return m_Picture.GetTileCount(); }
  SIZE GetTileSize(int column, int row) const override { return m_Picture.GetTileSize(column, row); }
  SIZE GetSize() const override { return m_Picture.GetSize(); }
  SIZE GetTileTextureSize(int column, int row) const override { return m_Picture.GetTileTextureSize(column, row); }
  SIZE GetTotalTextureSize() const override { return m_Picture.GetTotalTextureSize(); }
  CD3DTexture* GetTile(int column, int row) const override { return m_Picture.GetTile(column, row); }
  // Release only the picture; the text and settings stay for the re-creation.
  void SaveAndRelease() override;
  void RecreateSaved() override;

  // kind: 0 plain, 1 drop shadow, 2..8 outlines; anti-aliasing 0..2. An
  // empty text cannot be rendered.
  virtual bool CreateText(const std::string& text, int kind, int antiAliasing, D3DFORMAT format, D3DPOOL pool);
  // The setters take effect at the next CreateText.
  virtual void SetColor(DWORD color) { m_Font.m_TextColor = color; }
  virtual void SetShadowOffset(int x, int y) { m_ShadowOffset = POINT{x, y}; }
  virtual void SetEdgeColor(DWORD color) { m_EdgeColor = color; }
  virtual void SetEdgeAlpha(int alpha) { m_EdgeAlpha = alpha; }
  virtual DWORD GetColor() const { return m_Font.m_TextColor; }
  virtual POINT GetShadowOffset() const { return m_ShadowOffset; }
  virtual DWORD GetEdgeColor() const { return m_EdgeColor; }
  virtual int GetEdgeAlpha() const { return m_EdgeAlpha; }
  virtual SIZE GetMargin() const { return m_Margin; }
  // Rows of ink below the text's cells, within the size (see CTextSurface).
  int GetInkBelow() const { return m_InkBelow; }

  // The font is given by copying a CFont into it.
  CFont& GetFont() { return m_Font; }
  const CFont& GetFont() const { return m_Font; }
  const std::string& GetText() const { return m_Text; }
  int GetKind() const { return m_Kind; }
  int GetAntiAliasing() const { return m_AntiAliasing; }

  void ReleaseForReset() override;
  void RestoreAfterReset() override;

 private:
  void _Recreate();

  CTextureMulti m_Picture;
  std::string m_Text;
  CFont m_Font;
  int m_Kind = 0;
  int m_AntiAliasing = 0;
  DWORD m_EdgeColor = 0xFF000000u;
  POINT m_ShadowOffset{2, 2};
  int m_EdgeAlpha = 255;
  SIZE m_Margin{0, 0};
  int m_InkBelow = 0;
  bool m_bResetSaved = false;
  bool m_bExplicitlySaved = false;
  D3DFORMAT m_Format = D3DFMT_UNKNOWN;
  D3DPOOL m_Pool = D3DPOOL_DEFAULT;
};

}  // namespace VeskGameSDK4th::Base::Graphics
