/*
 * Offers the texture interface over one CD3DTexture, m_Tile, to which the creations are forwarded.
 * Each creation first releases the old content, so a failed one leaves the texture empty.
 */
#include "graphics/texture_single.h"

namespace VeskGameSDK4th::Base::Graphics {

// The tile never registers itself: the texture registers as a whole.
CTextureSingle::CTextureSingle() { m_Tile.SetManaged(false); }

CTextureSingle::~CTextureSingle() { CTextureSingle::Release(); }

void CTextureSingle::Release() {
  _UnregisterRestore();
  m_Tile.Release();
}

// Registers only after success, so a failed creation leaves nothing behind to restore.
bool CTextureSingle::Create(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget) {
  Release();
  const bool result = m_Tile.Create(width, height, format, pool, renderTarget);
  if (result) _RegisterRestore(this);
  return result;
}

bool CTextureSingle::CreateFromImage(IImageFile* image, D3DFORMAT format, D3DPOOL pool, bool colorKey) {
  Release();
  m_Tile.SetColorKey(GetColorKey());
  return m_Tile.CreateFromImage(image, format, pool, colorKey);
}

bool CTextureSingle::CreateFromFile(const std::string& path, D3DFORMAT format, D3DPOOL pool, bool colorKey) {
  Release();
  // The tile has its own colour key, so it must be handed over before the picture is converted.
  m_Tile.SetColorKey(GetColorKey());
  return m_Tile.CreateFromFile(path, format, pool, colorKey);
}

}  // namespace VeskGameSDK4th::Base::Graphics
