/*
 * Shows one picture file as a task: loading fills the texture, a source and a destination
 * rectangle and the alpha, and drawing stretches source onto destination, moved by the offset.
 */
#include "gamebase/sprite_texture.h"

#include <algorithm>

namespace VeskGameSDK4th::GameBase {

bool CSpriteTexture::Load(const std::string& fileName) {
  Release();
  // Managed, so that the picture survives a device reset by itself.
  if (!m_Texture.CreateFromFile(fileName, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) return false;
  SetPosition(0, 0);
  SetAlpha(255);
  return true;
}

void CSpriteTexture::Release() {
  m_Texture.Release();
  m_Dest = {0, 0, 0, 0};
  m_Source = {0, 0, 0, 0};
  m_Alpha = 0;
}

// Both rectangles are rebuilt from the texture's size, so a wipe or zoom set earlier is lost.
void CSpriteTexture::SetPosition(int x, int y) {
  const SIZE size = m_Texture.GetSize();
  m_Dest = {x, y, x + size.cx, y + size.cy};
  m_Source = {0, 0, size.cx, size.cy};
}

// GetColor shifts the alpha into the top byte of the colour, so it must fit there: 300 becomes
// 255, -5 becomes 0.
void CSpriteTexture::SetAlpha(int alpha) { m_Alpha = std::clamp(alpha, 0, 255); }

void CSpriteTexture::Draw() {
  const float ox = static_cast<float>(m_OffsetX), oy = static_cast<float>(m_OffsetY);
  m_Texture.DrawStretch(static_cast<float>(m_Dest.left) + ox, static_cast<float>(m_Dest.top) + oy,
                        static_cast<float>(m_Dest.right) + ox, static_cast<float>(m_Dest.bottom) + oy,
                        static_cast<float>(m_Source.left), static_cast<float>(m_Source.top),
                        static_cast<float>(m_Source.right), static_cast<float>(m_Source.bottom), GetColor());
}

}  // namespace VeskGameSDK4th::GameBase
