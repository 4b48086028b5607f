/*
 * Renders a string on a temporary text surface, copies the pixels into a tiled picture and keeps
 * what it needs to render the string again. CreateText is the one path that makes the picture; the
 * ways back from a device reset and from an explicit save both end there through _Recreate. Two
 * flags record why the picture is gone, so that a reset does not bring back one that was saved
 * away explicitly.
 */
#include "graphics/texture_text.h"

#include "base/critical_lock.h"
#include "graphics/text_surface.h"

namespace VeskGameSDK4th::Base::Graphics {

CTextureText::CTextureText() {
  m_Font.m_TextColor = 0xFFFFFFFFu;
  // The picture never registers for restore: the text texture does, and
  // renders its text again.
  m_Picture.SetManaged(false);
}

CTextureText::~CTextureText() { CTextureText::Release(); }

void CTextureText::Release() {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  _UnregisterRestore();
  m_Picture.Release();
  m_Text.clear();
  m_Margin = SIZE{0, 0};
  m_InkBelow = 0;
  m_bResetSaved = false;
  m_bExplicitlySaved = false;
}

bool CTextureText::CreateText(const std::string& text, int kind, int antiAliasing, D3DFORMAT format,
                              D3DPOOL pool) {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  // Clears the old text, the margin and both saved flags, so a failed call leaves nothing to
  // restore; the font, colours and shadow offset stay.
  Release();
  m_Picture.SetManaged(false);
  CTextSurface surface;
  surface.m_Font = m_Font;
  surface.SetShadowOffset(m_ShadowOffset.x, m_ShadowOffset.y);
  surface.SetEdgeAlpha(m_EdgeAlpha);
  surface.SetEdgeColor(m_EdgeColor);
  if (!surface.Create(text, kind, antiAliasing, D3DFMT_X8R8G8B8, false)) {
    Release();
    return false;
  }
  const SIZE size = surface.GetSize();
  if (!m_Picture.Create(size.cx, size.cy, format, pool, false) ||
      !m_Picture.CopyFromSurface(&surface, 0, 0, 0, 0, size.cx, size.cy)) {
    Release();
    return false;
  }
  m_Text = text;
  m_Kind = kind;
  m_AntiAliasing = antiAliasing;
  m_Format = format;
  m_Pool = pool;
  m_Margin = surface.GetMargin();
  m_InkBelow = surface.GetInkBelow();
  _RegisterRestore(this);
  return true;
}

void CTextureText::_Recreate() {
  // A copy, because CreateText takes the text by reference and its Release clears m_Text before
  // the surface reads it.
  const std::string text = m_Text;
  CreateText(text, m_Kind, m_AntiAliasing, m_Format, m_Pool);
}

void CTextureText::ReleaseForReset() {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  if (!m_Picture.IsCreated() || m_bExplicitlySaved) return;
  m_bResetSaved = true;
  m_Picture.Release();
}

void CTextureText::RestoreAfterReset() {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  // A picture saved explicitly stays released through the reset and waits for RecreateSaved.
  if (m_bResetSaved && !m_bExplicitlySaved) _Recreate();
}

void CTextureText::SaveAndRelease() {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  if (!m_Picture.IsCreated()) return;
  m_bExplicitlySaved = true;
  m_Picture.Release();
}

void CTextureText::RecreateSaved() {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  if (!m_bExplicitlySaved) return;
  _Recreate();
  m_bExplicitlySaved = false;
}

}  // namespace VeskGameSDK4th::Base::Graphics
