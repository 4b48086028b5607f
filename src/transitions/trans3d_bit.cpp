#include "transitions/trans3d_bit.h"

#include "graphics/d3d_surface.h"
#include "graphics/d3d_texture.h"
#include "graphics/texture.h"
#include "pixel/transitions/transition_blit.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

bool DrawTrans3DBit(CD3DDevice* device, ITexture* oldImage, int level, Trans3DBitBlit blit,
                    Trans3DBitScratch* scratch) {
  if (device == nullptr || oldImage == nullptr) return false;
  if (level < 1) return oldImage->Draw(0.0f, 0.0f, 0xFFFFFFFFu);
  if (level > 1022) return true;
  const SIZE size = oldImage->GetSize();
  // Temporaries of this frame go with the scope, whatever step fails.
  Trans3DBitScratch frame;
  Trans3DBitScratch& use = scratch != nullptr ? *scratch : frame;
  CD3DSurface& surface = use.surface;
  CD3DTexture& texture = use.texture;
  if (!surface.IsCreated() || surface.GetSize().cx != size.cx || surface.GetSize().cy != size.cy ||
      surface.GetFormat() != oldImage->GetFormat()) {
    if (!surface.Create(size.cx, size.cy, oldImage->GetFormat())) return false;
  }
  // The device may give A4R4G4B4 instead; the kernel writes either.
  if (!texture.IsCreated() || texture.GetSize().cx != size.cx || texture.GetSize().cy != size.cy) {
    if (!texture.Create(size.cx, size.cy, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) return false;
  }
  // A picture in one texture of the surface's format is copied by the device
  // straight into the surface.
  CD3DTexture* tile = oldImage->GetTileCount().cx == 1 && oldImage->GetTileCount().cy == 1 ? oldImage->GetTile(0, 0)
                                                                                           : nullptr;
  const bool copied = tile != nullptr && tile->GetFormat() == surface.GetFormat()
                          ? CopyD3DTextureRectToSurface(&surface, tile, 0, 0, 0, 0, size.cx, size.cy)
                          : CopyTextureToSurface(oldImage, &surface, 0, 0, 0, 0, size.cx, size.cy);
  if (!copied) return false;
  if (!texture.Clear()) return false;
  // The kernel copies what its pattern shows at its level: at 1024 - L the
  // old picture starts whole and loses cells as L grows.
  if (!blit(&texture, &surface, 1024 - level, 0, 0)) return false;
  return texture.Draw(0.0f, 0.0f, 0xFFFFFFFFu);
}

bool CTrans3DBit1::DrawOld(CD3DDevice* device, ITexture* oldImage, int level) {
  return DrawTrans3DBit(device, oldImage, level, &Bit1BlitSurface, &m_Scratch);
}
bool CTrans3DBit2::DrawOld(CD3DDevice* device, ITexture* oldImage, int level) {
  return DrawTrans3DBit(device, oldImage, level, &Bit2BlitSurface, &m_Scratch);
}
bool CTrans3DBit3::DrawOld(CD3DDevice* device, ITexture* oldImage, int level) {
  return DrawTrans3DBit(device, oldImage, level, &Bit3BlitSurface, &m_Scratch);
}

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
