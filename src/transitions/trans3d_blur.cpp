/*
 * Cross-fades two pictures while the old one grows blurrier and the new one sharper. DrawBoth
 * settles the end levels, then tries the Gaussian route, which works in two quarter-size pool
 * textures, and falls back to shrinking and stretching when that route is not possible or returns
 * false. In both routes the old picture is drawn opaque first and the new one goes over it with
 * the level's alpha, so that order must stay.
 */
#include "transitions/trans3d_blur.h"

#include <algorithm>
#include <cstdint>

#include "graphics/d3d_device.h"
#include "graphics/d3d_surface.h"
#include "graphics/d3d_texture.h"
#include "graphics/device_caps.h"
#include "graphics/texture.h"
#include "transitions/gaussian_blur.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

namespace {

std::uint32_t NewPictureColor(int level) { return WhiteAlpha(LevelAlpha(level)); }

// The Gaussian route is taken only for pictures held in one existing tile; a picture split over
// several goes to the fallback.
bool SingleTile(ITexture* image) {
  const SIZE tiles = image->GetTileCount();
  return tiles.cx == 1 && tiles.cy == 1 && image->GetTile(0, 0) != nullptr;
}

}  // namespace

bool CTrans3DBlurBase::DrawBoth(CD3DDevice* device, ITexture* oldImage, ITexture* newImage, int level) {
  if (device == nullptr || oldImage == nullptr || newImage == nullptr) return false;
  if (level < 1) return oldImage->Draw(0.0f, 0.0f, 0xFFFFFFFFu);
  if (level >= 1023) return newImage->Draw(0.0f, 0.0f, 0xFFFFFFFFu);
  CD3DDeviceCaps* caps = device->GetDeviceCaps();
  const bool capable = caps != nullptr && caps->GetCaps().MaxTextureBlendStages > 3 && caps->CanUsePixelShader(0) &&
                       SingleTile(oldImage) && SingleTile(newImage);
  if (capable && _DrawBlurred(device, oldImage, newImage, level)) return true;
  // Also when the pool is spent (kept captures can fill it): a plainer frame
  // rather than the runner's black.
  return _DrawShrunk(device, oldImage, newImage, level);
}

// Every return of false comes before the first draw, so the fallback starts on an untouched
// target. Both pool textures must be handed back on each way out.
bool CTrans3DBlurBase::_DrawBlurred(CD3DDevice* device, ITexture* oldImage, ITexture* newImage, int level) {
  int bw = 0, bh = 0;
  device->GetBackBufferSize(&bw, &bh);
  const int qw = bw / 4, qh = bh / 4;
  // A back buffer under 4 pixels on either side would leave an empty working texture.
  if (qw <= 0 || qh <= 0) return false;
  // Asked unkept: the pool keeps only textures in the display's format.
  CD3DTexture* a = device->CreatePoolTexture(D3DFMT_A8R8G8B8, false, qw, qh);
  CD3DTexture* b = a != nullptr ? device->CreatePoolTexture(D3DFMT_A8R8G8B8, false, qw, qh) : nullptr;
  if (a == nullptr || b == nullptr) {
    if (a != nullptr) device->ReleasePoolTexture(a);
    return false;
  }
  // The current target, depth surface and viewport are saved here because each blur call below
  // switches away from them and has to restore them. The depth surface is optional.
  CD3DSurface target, depth;
  if (!target.Attach(device->GetRenderTargetSurface())) {
    device->ReleasePoolTexture(a);
    device->ReleasePoolTexture(b);
    return false;
  }
  if (IDirect3DSurface8* z = device->GetRenderZBufferSurface()) depth.Attach(z);
  const CD3DViewport viewport = device->GetViewport();
  const float fw = static_cast<float>(bw), fh = static_cast<float>(bh);
  const float fqw = static_cast<float>(qw), fqh = static_cast<float>(qh);

  // Reduces one picture into b, blurs it between a and b, and stretches the result over the screen
  // in the given colour. Both pictures reuse the same two textures, so one must be fully drawn
  // before the next begins.
  auto blur = [&](ITexture* image, double sigma, std::uint32_t color) {
    if (device->SetRenderTargetTexture(b)) {
      CD3DViewport small;
      small.Set(0, 0, static_cast<DWORD>(qw), static_cast<DWORD>(qh), 0.0f, 1.0f);
      device->SetViewport(&small);
      device->EnableZBuffer(false, false);
      device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
      image->DrawStretch(0.0f, 0.0f, fqw, fqh, 0.0f, 0.0f, fw, fh, 0xFFFFFFFFu);
    }
    device->SetRenderTargetAndZBuffer(&target, depth.IsCreated() ? &depth : nullptr);
    device->SetViewport(&viewport);
    // The reduced picture starts in b, so a single pass leaves its result in a. With both
    // directions the second pass reads a and writes b, which is why the result moves back to b.
    CD3DTexture* result = a;
    if (m_Variant.across && m_Variant.down) {
      GaussianBlurHorizontal(device, a, b, sigma);
      GaussianBlurVertical(device, b, a, sigma);
      result = b;
    } else if (m_Variant.across) {
      GaussianBlurHorizontal(device, a, b, sigma);
    } else {
      GaussianBlurVertical(device, a, b, sigma);
    }
    result->DrawStretch(0.0f, 0.0f, fw, fh, 0.0f, 0.0f, fqw, fqh, color);
  };
  // At level 256 the old picture gets sigma 6 and the new one 18; at 512 both get 12.
  blur(oldImage, OldSigma(level), 0xFFFFFFFFu);
  blur(newImage, NewSigma(level), NewPictureColor(level));
  device->ReleasePoolTexture(a);
  device->ReleasePoolTexture(b);
  return true;
}

bool CTrans3DBlurBase::_DrawShrunk(CD3DDevice* device, ITexture* oldImage, ITexture* newImage, int level) {
  CD3DSurface target;
  if (!target.Attach(device->GetRenderTargetSurface())) return false;
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  // Both pictures are measured by the new one.
  const SIZE size = newImage->GetSize();
  const float w = static_cast<float>(size.cx), h = static_cast<float>(size.cy);
  struct Small {
    float w, h;
  };
  // The picture shrunk into the target's corner, copied back into its own
  // texture (captured afresh next frame).
  auto shrink = [&](ITexture* image, int n) {
    const int sw = m_Variant.across ? size.cx / n : size.cx;
    const int sh = m_Variant.down ? size.cy / n : size.cy;
    image->DrawStretch(0.0f, 0.0f, static_cast<float>(sw), static_cast<float>(sh), 0.0f, 0.0f, w, h, 0xFFFFFFFFu);
    image->CopyFromD3DSurface(&target, 0, 0, 0, 0, sw, sh);
    return Small{static_cast<float>(sw), static_cast<float>(sh)};
  };
  // The divisor must not reach 0: levels below 8 would shift to 0 here, and levels above 1016
  // would do so for the new picture. At level 800 the old picture is divided by 100 and the new
  // one by 28.
  const int nOld = level > 7 ? level >> 3 : 1;
  const int nNew = std::max(1, (1024 - level) >> 3);
  // Both shrinks use the same corner of the target, so each is copied out before the next
  // overwrites it. They must finish before the stretches, whose opaque old picture then covers the
  // leftovers.
  const Small o = shrink(oldImage, nOld);
  const Small n = shrink(newImage, nNew);
  oldImage->DrawStretch(0.0f, 0.0f, w, h, 0.0f, 0.0f, o.w, o.h, 0xFFFFFFFFu);
  newImage->DrawStretch(0.0f, 0.0f, w, h, 0.0f, 0.0f, n.w, n.h, NewPictureColor(level));
  device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
  return true;
}

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
