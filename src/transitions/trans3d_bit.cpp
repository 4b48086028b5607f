#include "transitions/trans3d_bit.h"

#include "graphics/d3d_surface.h"
#include "graphics/d3d_texture.h"
#include "graphics/texture.h"
#include "pixel/transitions/transition_blit.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

bool DrawTrans3DBit(CD3DDevice* device, ITexture* oldImage, int level, Trans3DBitBlit blit) {
  if (device == nullptr || oldImage == nullptr) return false;
  if (level < 1) return oldImage->Draw(0.0f, 0.0f, 0xFFFFFFFFu);
  if (level > 1022) return true;
  const SIZE size = oldImage->GetSize();
  // Both temporaries go with the scope, whatever step fails.
  CD3DSurface surface;
  if (!surface.Create(size.cx, size.cy, oldImage->GetFormat())) return false;
  CD3DTexture texture;
  // The device may give A4R4G4B4 instead; the kernel writes either.
  if (!texture.Create(size.cx, size.cy, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) return false;
  if (!CopyTextureToSurface(oldImage, &surface, 0, 0, 0, 0, size.cx, size.cy)) return false;
  if (!texture.Clear()) return false;
  // The kernel copies what its pattern shows at its level: at 1024 - L the
  // old picture starts whole and loses cells as L grows.
  if (!blit(&texture, &surface, 1024 - level, 0, 0)) return false;
  return texture.Draw(0.0f, 0.0f, 0xFFFFFFFFu);
}

bool CTrans3DBit1::DrawOld(CD3DDevice* device, ITexture* oldImage, int level) {
  return DrawTrans3DBit(device, oldImage, level, &Bit1BlitSurface);
}
bool CTrans3DBit2::DrawOld(CD3DDevice* device, ITexture* oldImage, int level) {
  return DrawTrans3DBit(device, oldImage, level, &Bit2BlitSurface);
}
bool CTrans3DBit3::DrawOld(CD3DDevice* device, ITexture* oldImage, int level) {
  return DrawTrans3DBit(device, oldImage, level, &Bit3BlitSurface);
}

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
