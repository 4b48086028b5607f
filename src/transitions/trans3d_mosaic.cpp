/*
 * Pixelates pictures by shrinking them into the target's corner, copying that corner back into
 * their texture and stretching it out again with point filtering, which turns each small pixel
 * into a block. DrawBoth settles the end levels, then shows either one picture at a time or, for
 * fades, both with the new one blended on top. The target serves as scratch space, so the stretch
 * that fills the screen has to come last.
 */
#include "transitions/trans3d_mosaic.h"

#include <algorithm>
#include <cstdint>

#include "graphics/d3d_device.h"
#include "graphics/d3d_surface.h"
#include "graphics/texture.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

bool CTrans3DMosaicBase::DrawBoth(CD3DDevice* device, ITexture* oldImage, ITexture* newImage, int level) {
  if (device == nullptr || oldImage == nullptr || newImage == nullptr) return false;
  if (level < 1) return oldImage->Draw(0.0f, 0.0f, 0xFFFFFFFFu);
  if (level >= 1023) return newImage->Draw(0.0f, 0.0f, 0xFFFFFFFFu);

  CD3DSurface target;
  if (!target.Attach(device->GetRenderTargetSurface())) return false;
  device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);

  // Both pictures are measured by the new one.
  const SIZE size = newImage->GetSize();
  const float w = static_cast<float>(size.cx), h = static_cast<float>(size.cy);
  struct Small {
    float w, h;
  };
  // Draws the picture shrunk by n into the target's corner and copies that
  // corner back into the picture's own texture (captured afresh next frame).
  auto shrink = [&](ITexture* image, int n) {
    const int sw = m_Variant.across ? size.cx / n : size.cx;
    const int sh = m_Variant.down ? size.cy / n : size.cy;
    image->DrawStretch(0.0f, 0.0f, static_cast<float>(sw), static_cast<float>(sh), 0.0f, 0.0f, w, h, 0xFFFFFFFFu);
    image->CopyFromD3DSurface(&target, 0, 0, 0, 0, sw, sh);
    return Small{static_cast<float>(sw), static_cast<float>(sh)};
  };
  auto expand = [&](ITexture* image, Small s, D3DCOLOR color) {
    image->DrawStretch(0.0f, 0.0f, w, h, 0.0f, 0.0f, s.w, s.h, color);
  };

  if (!m_Variant.fade) {
    // Blocks grow to 63 pixels at level 511, the new picture takes over at 512 with 64, and they
    // shrink back to 1.
    if (level >= 512) {
      const int n = std::max(1, (1024 - level) >> 3);
      expand(newImage, shrink(newImage, n), 0xFFFFFFFFu);
    } else {
      const int n = level > 7 ? level >> 3 : 1;
      expand(oldImage, shrink(oldImage, n), 0xFFFFFFFFu);
    }
    return true;
  }
  // Fades use half the plain divisor: at level 512 both pictures have 32-pixel blocks. The lower
  // bound of 1 prevents a division by zero near either end.
  const int nOld = level > 15 ? level >> 4 : 1;
  const int nNew = std::max(1, (1024 - level) >> 4);
  // Both copies are taken before anything is expanded, since the second shrink draws over the
  // corner the first one used.
  const Small o = shrink(oldImage, nOld);
  const Small n = shrink(newImage, nNew);
  expand(oldImage, o, 0xFFFFFFFFu);
  expand(newImage, n, WhiteAlpha(LevelAlpha(level)));
  return true;
}

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
