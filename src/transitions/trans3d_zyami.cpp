/*
 * Shows one picture at a time, displaced by noise streaks that peak in the middle of the
 * transition, where the old picture is exchanged for the new. DrawBoth picks the path: a pixel
 * shader that reads noise from m_Noise when device, programs and tiling allow it, otherwise a CPU
 * blit through the m_Soft buffers. A failure inside the shader path returns false without trying
 * the other. Each concrete class has its own generator, whose sequence runs on from frame to
 * frame.
 */
#include "transitions/trans3d_zyami.h"

#include <cstring>

#include "graphics/d3d_device.h"
#include "graphics/d3d_surface.h"
#include "graphics/d3d_texture.h"
#include "graphics/device_caps.h"
#include "graphics/texture.h"
#include "graphics/vertex_buffer.h"
#include "pixel/transitions/transition_blit.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

namespace {

constexpr int kNoiseRows = kStreakNoiseRows;

// Position in clip space and the two coordinate sets (XYZ | TEX2).
struct ZyamiVertex {
  float x, y, z;
  float s0, t0;
  float s1, t1;
};
// Seven floats of 4 bytes: the size is the buffer's stride, and the field order must match both
// the FVF and the shader's declaration.
static_assert(sizeof(ZyamiVertex) == 28);
constexpr DWORD kZyamiVertexFVF = D3DFVF_XYZ | D3DFVF_TEX2;

}  // namespace

// Rises to the peak at level 512 and falls again. At level 256 the horizontal kind gets 256 * 127
// / 512 = 63 and the vertical one 50.
int ZyamiNoiseAmplitude(int level, bool vertical) {
  const int peak = vertical ? 100 : 127;
  // Truncated toward zero on the way down, so level 1022 still has 1.
  if (level <= 511) return level * peak / 512;
  return (512 - level) * peak / 512 + peak;
}

void FillZyamiNoise(void* bits, int pitch, int width, int amplitude, bool vertical, Base::CRandom& random) {
  FillStreakNoiseRows(bits, pitch, width, amplitude, vertical,
                      vertical ? StreakHeights::kUpperHalf : StreakHeights::kBelowAmplitude, random);
}

// One generator for all objects of the class, built on first use. It is not re-seeded here, so a
// new transition continues the sequence.
Base::CRandom& CTrans3DZyamiZyami1::GetRandom() {
  static Base::CRandom random;
  return random;
}

Base::CRandom& CTrans3DZyamiZyami2::GetRandom() {
  static Base::CRandom random;
  return random;
}

bool CTrans3DZyamiZyamiBase::DrawBoth(CD3DDevice* device, ITexture* oldImage, ITexture* newImage, int level) {
  if (device == nullptr || oldImage == nullptr || newImage == nullptr) return false;
  if (level < 1) return oldImage->Draw(0.0f, 0.0f, 0xFFFFFFFFu);
  if (level >= 1023) return newImage->Draw(0.0f, 0.0f, 0xFFFFFFFFu);
  ITexture* picture = level <= 511 ? oldImage : newImage;
  CD3DDeviceCaps* caps = device->GetDeviceCaps();
  const SIZE tiles = picture->GetTileCount();
  const bool capable = caps != nullptr && caps->GetCaps().MaxTextureBlendStages >= 2 && caps->CanUsePixelShader(4);
  // A program that failed to assemble leaves handle 0: without both there
  // is no shader to draw with.
  const bool programs = m_Shader.GetVertexShader().GetHandle() != 0 && m_Shader.GetPixelShader().GetHandle() != 0;
  // The shader quad samples one texture for the whole picture, so a picture split into several
  // tiles takes the software path.
  if (capable && programs && tiles.cx == 1 && tiles.cy == 1) return _DrawShader(device, picture, level);
  return _DrawSoftware(picture, level);
}

bool CTrans3DZyamiZyamiBase::_DrawShader(CD3DDevice* device, ITexture* picture, int level) {
  const bool vertical = _IsVertical();
  CD3DTexture* tile = picture->GetTile(0, 0);
  const SIZE size = picture->GetSize();
  const SIZE tileTexture = picture->GetTileTextureSize(0, 0);
  if (tile == nullptr || size.cx <= 0 || size.cy <= 0 || tileTexture.cx <= 0 || tileTexture.cy <= 0) return false;
  const int length = vertical ? size.cy : size.cx;

  CD3DTexture& noise = m_Noise;
  // The noise texture is kept between frames and made again when its size or format no longer
  // fits. Its length follows the picture's height for the vertical kind and its width otherwise.
  if ((!noise.IsCreated() || noise.GetSize().cx != length || noise.GetSize().cy != kNoiseRows ||
       noise.GetFormat() != D3DFMT_A8R8G8B8) &&
      !noise.Create(length, kNoiseRows, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false))
    return false;
  // A device without A8R8G8B8 gives 16-bit texels, which the fill cannot write.
  if (noise.GetFormat() != D3DFMT_A8R8G8B8 || !noise.Lock()) return false;
  FillZyamiNoise(noise.GetBits(), noise.GetPitch(), length, ZyamiNoiseAmplitude(level, vertical), vertical,
                 _Random());
  noise.Unlock();

  const float w = static_cast<float>(size.cx), h = static_cast<float>(size.cy);
  const float tw = static_cast<float>(tileTexture.cx), th = static_cast<float>(tileTexture.cy);
  // The picture may fill only part of its texture: 640 pixels in a 1024-wide texture give u0 =
  // 0.625. u1 does the same for the noise.
  const float u0 = w / tw, v0 = h / th;
  const float u1 = static_cast<float>(length) / static_cast<float>(noise.GetTextureSize().cx);

  CD3DVertexBuffer buffer;
  buffer.SetRestoreFlag(false);  // made and dropped within the frame
  if (!buffer.Create(D3DPOOL_MANAGED, sizeof(ZyamiVertex), kZyamiVertexFVF, 4, false, true) || !buffer.Lock())
    return false;
  ZyamiVertex quad[4];
  if (!vertical) {
    // The noise rows follow the screen rows, repeating every 256 rows.
    const float dx = -1.0f / tw, dy = 1.0f / th, rows = h / kNoiseRows;
    // Strip order: bottom left, top left, bottom right, top right. Clip space points up while
    // texture rows run down, so y = -1 takes v0. A height of 480 gives rows = 1.875.
    quad[0] = {-1 + dx, -1 + dy, 0, 0, v0, 0, rows};
    quad[1] = {-1 + dx, 1 + dy, 0, 0, 0, 0, 0};
    quad[2] = {1 + dx, -1 + dy, 0, u0, v0, u1, rows};
    quad[3] = {1 + dx, 1 + dy, 0, u0, 0, u1, 0};
  } else {
    // The noise turned a quarter: its rows run down the screen columns.
    const float columns = w / kNoiseRows;
    // Here the first noise coordinate follows the screen's height, from 0 at the top to u1 at the
    // bottom, and the second follows its width.
    quad[0] = {-1, -1, 0, 0, v0, u1, 0};
    quad[1] = {-1, 1, 0, 0, 0, 0, 0};
    quad[2] = {1, -1, 0, u0, v0, u1, columns};
    quad[3] = {1, 1, 0, u0, 0, 0, columns};
  }
  std::memcpy(buffer.GetData(), quad, sizeof(quad));
  buffer.Unlock();

  // The second noise coordinate passes 1 once the picture spans more than 256 pixels, so stage 1
  // has to wrap.
  device->SetTextureAddressMode(1, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
  const D3DTEXTUREADDRESS address = !vertical && level >= 512 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
  device->SetTextureAddressMode(0, address, address);
  device->SetTexture(tile, 0);
  device->SetTexture(&noise, 1);
  device->SetVertexShader(m_Shader.GetVertexShader().GetHandle());
  device->SetPixelShader(m_Shader.GetPixelShader().GetHandle());
  device->SetVertexBuffer(&buffer);
  // c0 the displacement scale, c1 the largest picture coordinate, c2 zero,
  // c3 one texel.
  const float scale = 100.0f / static_cast<float>(length);
  // A length of 640 gives a scale of 0.156. u0 / w comes to 1 / tw, one texel of the texture
  // rather than of the picture.
  const float constants[4][4] = {
      {scale, scale, scale, scale}, {u0, v0, 0, 0}, {0, 0, 0, 0}, {u0 / w, v0 / h, 0, 0}};
  device->SetPixelShaderConstant(constants, 4);
  device->SetAlphaBlendMode(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  // The result is held so that a failed draw also goes through the unbinding below. The vertex
  // buffer is local and must be off the device before it is destroyed on return.
  const bool drawn = device->DrawPrimitive();

  device->SetVertexShader(0);
  device->SetPixelShader(0);
  device->SetVertexBuffer(nullptr);
  device->SetTexture(nullptr, 0);
  device->SetTexture(nullptr, 1);
  return drawn;
}

bool CTrans3DZyamiZyamiBase::_DrawSoftware(ITexture* picture, int level) {
  // The read-back keeps the picture's own format; if it fails, nothing is drawn.
  if (!ReadBackPicture(m_Soft, picture, picture->GetFormat())) return false;
  CD3DSurface& surface = m_Soft.surface;
  CD3DTexture& texture = m_Soft.texture;
  // The kernel's streaks are 1024 - level' wide: up to 255 at 511, 256 at
  // 512, back down to 1.
  const int kernelLevel = level <= 511 ? 1024 - level / 2 : (level - 512) / 2 + 768;
  // kernelLevel stays within 768..1024: level 256 gives 896, a streak width of 128, and level 1022
  // gives 1023, a width of 1. The blit must succeed before the texture is drawn.
  const bool blitted = _IsVertical() ? ZyamiZyami2BlitSurface(&texture, &surface, kernelLevel, 0, 0)
                                     : ZyamiZyami1BlitSurface(&texture, &surface, kernelLevel, 0, 0);
  if (!blitted) return false;
  return texture.Draw(0.0f, 0.0f, 0xFFFFFFFFu);
}

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
