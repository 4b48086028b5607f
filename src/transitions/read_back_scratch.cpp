#include "transitions/read_back_scratch.h"

#include "graphics/texture.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

bool MakeReadBack(ReadBackScratch& scratch, ITexture* picture, D3DFORMAT textureFormat) {
  const SIZE size = picture->GetSize();
  CD3DSurface& surface = scratch.surface;
  CD3DTexture& texture = scratch.texture;
  if (!surface.IsCreated() || surface.GetSize().cx != size.cx || surface.GetSize().cy != size.cy ||
      surface.GetFormat() != picture->GetFormat()) {
    if (!surface.Create(size.cx, size.cy, picture->GetFormat())) return false;
  }
  if (!texture.IsCreated() || texture.GetSize().cx != size.cx || texture.GetSize().cy != size.cy ||
      scratch.textureAsked != textureFormat) {
    if (!texture.Create(size.cx, size.cy, textureFormat, D3DPOOL_MANAGED, false)) return false;
    scratch.textureAsked = textureFormat;
  }
  return true;
}

CD3DTexture* ReadBackTile(ReadBackScratch& scratch, ITexture* picture) {
  CD3DTexture* tile =
      picture->GetTileCount().cx == 1 && picture->GetTileCount().cy == 1 ? picture->GetTile(0, 0) : nullptr;
  return tile != nullptr && tile->GetFormat() == scratch.surface.GetFormat() ? tile : nullptr;
}

bool ReadBackPicture(ReadBackScratch& scratch, ITexture* picture, D3DFORMAT textureFormat) {
  if (!MakeReadBack(scratch, picture, textureFormat)) return false;
  const SIZE size = picture->GetSize();
  CD3DSurface& surface = scratch.surface;
  CD3DTexture& texture = scratch.texture;
  // A picture in one texture of the surface's format is copied by the device
  // straight into the surface.
  CD3DTexture* tile = ReadBackTile(scratch, picture);
  const bool copied = tile != nullptr ? CopyD3DTextureRectToSurface(&surface, tile, 0, 0, 0, 0, size.cx, size.cy)
                                      : CopyTextureToSurface(picture, &surface, 0, 0, 0, 0, size.cx, size.cy);
  return copied && texture.Clear();
}

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
