// The read-back copy of a picture and the texture a software kernel fills
// from it, kept by a transition from frame to frame instead of being made
// and zeroed every frame.
#pragma once

#include "graphics/d3d_surface.h"
#include "graphics/d3d_texture.h"

namespace VeskGameSDK4th::Base::Graphics {
class ITexture;
}

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

struct ReadBackScratch {
  CD3DSurface surface;
  CD3DTexture texture;
  // A few rows of the picture at a time, for kernels that go band by band.
  CD3DSurface band;
  // The format the texture was asked in (the device may give another).
  D3DFORMAT textureAsked = D3DFMT_UNKNOWN;
};

// Makes what is missing or no longer fits (the surface in the picture's size
// and format, the texture in its size as `textureFormat`), copies the picture
// into the surface and clears the texture; false when a step fails.
bool ReadBackPicture(ReadBackScratch& scratch, ITexture* picture, D3DFORMAT textureFormat);

// ReadBackPicture's first step alone: the surface and the texture made where
// missing or no longer fitting, neither written.
bool MakeReadBack(ReadBackScratch& scratch, ITexture* picture, D3DFORMAT textureFormat);
// The texture as MakeReadBack makes it, and the band surface in the
// picture's width and format, `rows` high; neither written.
bool MakeReadBand(ReadBackScratch& scratch, ITexture* picture, D3DFORMAT textureFormat, int rows);
// The picture's one texture where the device copies it straight into
// `into` (one tile in its format), else null.
CD3DTexture* ReadBackTile(const CD3DSurface& into, ITexture* picture);

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
