/*
 * Brings a picture's pixels into a surface that a software kernel can read and has a texture of
 * the same size ready for its output. The caller passes the scratch in and keeps it: a surface or
 * texture is made again only when its size or format no longer fits. ReadBackPicture makes both
 * and fills them; MakeReadBand and ReadBackTile let a caller copy the picture itself, some rows at
 * a time.
 */
#include "transitions/read_back_scratch.h"

#include "graphics/texture.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

namespace {

// The surface made where missing or not in this size and format.
bool FitSurface(CD3DSurface& surface, int width, int height, D3DFORMAT format) {
  if (surface.IsCreated() && surface.GetSize().cx == width && surface.GetSize().cy == height &&
      surface.GetFormat() == format)
    return true;
  return surface.Create(width, height, format);
}

bool FitTexture(ReadBackScratch& scratch, ITexture* picture, D3DFORMAT textureFormat) {
  const SIZE size = picture->GetSize();
  CD3DTexture& texture = scratch.texture;
  // The format asked for is compared, not the one the texture reports: where the device gives
  // A4R4G4B4 for A8R8G8B8, the reported one would never match and the texture would be made again
  // on each call.
  if (!texture.IsCreated() || texture.GetSize().cx != size.cx || texture.GetSize().cy != size.cy ||
      scratch.textureAsked != textureFormat) {
    if (!texture.Create(size.cx, size.cy, textureFormat, D3DPOOL_MANAGED, false)) return false;
    scratch.textureAsked = textureFormat;
  }
  return true;
}

}  // namespace

bool MakeReadBack(ReadBackScratch& scratch, ITexture* picture, D3DFORMAT textureFormat) {
  const SIZE size = picture->GetSize();
  return FitSurface(scratch.surface, size.cx, size.cy, picture->GetFormat()) &&
         FitTexture(scratch, picture, textureFormat);
}

bool MakeReadBand(ReadBackScratch& scratch, ITexture* picture, D3DFORMAT textureFormat, int rows) {
  return FitSurface(scratch.band, picture->GetSize().cx, rows, picture->GetFormat()) &&
         FitTexture(scratch, picture, textureFormat);
}

CD3DTexture* ReadBackTile(const CD3DSurface& into, ITexture* picture) {
  CD3DTexture* tile =
      picture->GetTileCount().cx == 1 && picture->GetTileCount().cy == 1 ? picture->GetTile(0, 0) : nullptr;
  return tile != nullptr && tile->GetFormat() == into.GetFormat() ? tile : nullptr;
}

bool ReadBackPicture(ReadBackScratch& scratch, ITexture* picture, D3DFORMAT textureFormat) {
  if (!MakeReadBack(scratch, picture, textureFormat)) return false;
  const SIZE size = picture->GetSize();
  CD3DSurface& surface = scratch.surface;
  CD3DTexture& texture = scratch.texture;
  // A picture in one texture of the surface's format is copied by the device
  // straight into the surface.
  CD3DTexture* tile = ReadBackTile(surface, picture);
  const bool copied = tile != nullptr ? CopyD3DTextureRectToSurface(&surface, tile, 0, 0, 0, 0, size.cx, size.cy)
                                      : CopyTextureToSurface(picture, &surface, 0, 0, 0, 0, size.cx, size.cy);
  // A kernel that writes only the texels it shows needs the last frame's output gone first. A
  // failed copy skips the clear.
  return copied && texture.Clear();
}

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
