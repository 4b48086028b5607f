/*
 * Draws a picture whose rows or columns are shifted by random noise that weakens as a counter
 * climbs from 0 to 256. The play draw reads the counter, shows nothing at 0 and the plain picture
 * from 255 up, and in between hands over to a pixel shader path or a software one. Both paths
 * build their textures anew for each draw and release them on return. What lasts between draws is
 * the counter and, for the shader path, a shader and a random generator shared by the textures of
 * one kind.
 */
#include "gamebase/motion_texture_zyami.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "graphics/d3d_device.h"
#include "graphics/d3d_surface.h"
#include "graphics/d3d_texture.h"
#include "graphics/device_caps.h"
#include "graphics/device_reference.h"
#include "graphics/shaders.h"
#include "graphics/texture_draw.h"
#include "graphics/vertex_buffer.h"
#include "pixel/transitions/transition_blit.h"
#include "transitions/streak_noise.h"
#include "transitions/trans3d_shader.h"

namespace VeskGameSDK4th::GameBase {

using namespace Base::Graphics;

// Falls linearly to 0 at v = 256, truncating, with columns at half the strength of rows: v = 128
// gives 128 * 127 / 256 = 63 for rows and 31 for columns.
int StreakNoiseAmplitude(int v, bool vertical) { return ((256 - v) * 127) / (vertical ? 512 : 256); }

void FillStreakNoise(void* bits, int pitch, int width, int v, bool vertical, Base::CRandom& random) {
  Graphics3D::FillStreakNoiseRows(bits, pitch, width, StreakNoiseAmplitude(v, vertical), vertical,
                                  Graphics3D::StreakHeights::kBelowAmplitude, random);
}

// The viewing distance d is 7 times the larger of the reference's x and y. With a reference of 100
// x 50, d is 700: a corner landing at z = 700 gets e = 0.5, so it ends halfway to the transformed
// reference and returns z = 2.
PerspectivePoint PerspectiveVertex(const float reference[3], const float corner[3], const D3DMATRIX& world) {
  const float d = 7.0f * std::max(reference[0], reference[1]);
  float r[3] = {reference[0], reference[1], reference[2]}, rOut[3];
  float c[3] = {corner[0], corner[1], corner[2]}, vOut[3];
  TransformVector3(r, rOut, world);
  TransformVector3(c, vOut, world);
  const float e = d / (d + vOut[2]);
  // Foreshortened toward the reference point: the corner weighted by e.
  return {vOut[0] * e + rOut[0] * (1.0f - e), vOut[1] * e + rOut[1] * (1.0f - e), 1.0f / e};
}

// Both kinds assemble the same pixel program; rows and columns differ in the noise, texture
// coordinates and constants that _DrawShader sets up.
struct CStreakNoiseMotionTexture::Statics {
  CD3DPixelShader shader;
  Base::CRandom random;
  // Assembled again when a re-created device has discarded it.
  bool Ready() {
    if (shader.GetHandle() != 0) return true;
    shader.CreateShader(Graphics3D::ShaderZyami::GetPixelProgram(), Graphics3D::ShaderZyami::GetPixelProgramLength());
    return shader.GetHandle() != 0;
  }
};

CStreakNoiseMotionTexture::Statics& CZyamizyami1MotionTexture::_Statics() {
  static Statics statics;
  return statics;
}

CStreakNoiseMotionTexture::Statics& CZyamizyami2MotionTexture::_Statics() {
  static Statics statics;
  return statics;
}

CStreakNoiseMotionTexture::CStreakNoiseMotionTexture(bool vertical) : m_bVertical(vertical) {
  _AddCounter(&m_NoiseCounter, 0, 256);
  Reset();
}

void CStreakNoiseMotionTexture::_DrawPlay(const D3DMATRIX& matrix) {
  ITexture* texture = GetTexture();
  const int v = m_NoiseCounter.GetValue();
  if (texture == nullptr || v <= 0) return;
  const D3DMATRIX world = _PlacedMatrix(matrix);
  // From 255 on no noise is applied, but the alpha still follows the counter: m_Alpha = 255 gives
  // 254 at v = 255 and 255 at v = 256.
  if (v >= 255) {
    _DrawWorld(world, _Color((m_Alpha * v) / 256));
    return;
  }
  CD3DDevice* device = CD3DDeviceReference::GetDevice();
  CD3DDeviceCaps* caps = CD3DDeviceReference::GetDeviceCaps();
  if (device == nullptr || caps == nullptr) return;
  // The shader path binds the picture and the noise together, hence two stages. The result of
  // either path is dropped, so a failed shader draw is not repeated in software.
  if (caps->GetCaps().MaxTextureBlendStages >= 2 && caps->CanUsePixelShader(4))
    _DrawShader(world, v);
  else
    _DrawSoftware(world, v);
}

namespace {

// The corners are transformed on the CPU, so a vertex carries a screen position with rhw. Field
// order and size must match the FVF 0x204: D3DFVF_XYZRHW with two texture coordinate sets.
struct NoiseVertex {
  float x, y, z, rhw;
  float u0, v0;
  float u1, v1;
};
static_assert(sizeof(NoiseVertex) == 32);
constexpr DWORD kNoiseVertexFVF = 0x204;

}  // namespace

bool CStreakNoiseMotionTexture::_DrawShader(const D3DMATRIX& world, int v) {
  Statics& statics = _Statics();
  if (!statics.Ready()) return false;
  CD3DDevice* device = CD3DDeviceReference::GetDevice();
  ITexture* texture = GetTexture();
  const SIZE size = texture->GetSize();
  if (size.cx <= 0 || size.cy <= 0) return false;

  CD3DTexture copy;
  if (!copy.Create(size.cx, size.cy, texture->GetFormat(), D3DPOOL_DEFAULT, false)) return false;
  if (!CopyTextureToD3DTexture(texture, &copy, 0, 0, 0, 0, size.cx, size.cy)) return false;

  // Managed because it is locked and filled here. It has 256 rows for both kinds, whatever the
  // picture's size.
  CD3DTexture noise;
  if (!noise.Create(size.cx, 256, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) return false;
  // Unfilled noise would tear the picture with whatever the texture held.
  if (!noise.Lock()) return false;
  FillStreakNoise(noise.GetBits(), noise.GetPitch(), size.cx, v, m_bVertical, statics.random);
  noise.Unlock();

  const SIZE allocated = copy.GetTextureSize();
  const SIZE noiseAllocated = noise.GetTextureSize();
  // Limits the coordinates to the used part of the allocation: a 640 x 480 picture in a 1024 x 512
  // texture gives m = 0.625 and o = 0.9375.
  const float m = static_cast<float>(size.cx) / static_cast<float>(allocated.cx);
  const float o = static_cast<float>(size.cy) / static_cast<float>(allocated.cy);
  const float s = static_cast<float>(size.cx) / static_cast<float>(noiseAllocated.cx);
  // Gives each picture row or column one noise row: a height of 480 makes L = 1.875, so the 256
  // noise rows repeat, which relies on the wrap addressing of stage 1.
  const float L = static_cast<float>(m_bVertical ? size.cx : size.cy) / 256.0f;

  const float w = static_cast<float>(m_SourceRect.right - m_SourceRect.left);
  const float h = static_cast<float>(m_SourceRect.bottom - m_SourceRect.top);
  const float reference[3] = {static_cast<float>(size.cx), static_cast<float>(size.cy), 0.0f};
  const float corners[4][3] = {{-0.5f, -0.5f, 0}, {w - 0.5f, -0.5f, 0}, {-0.5f, h - 0.5f, 0}, {w - 0.5f, h - 0.5f, 0}};
  const float stage0[4][2] = {{0, 0}, {m, 0}, {0, o}, {m, o}};
  const float stage1h[4][2] = {{0, 0}, {s, 0}, {0, L}, {s, L}};
  // Swaps the axes: going right across the picture steps through the noise rows, so each picture
  // column reads a single one.
  const float stage1v[4][2] = {{0, 0}, {0, L}, {s, 0}, {s, L}};
  const float(*stage1)[2] = m_bVertical ? stage1v : stage1h;

  CD3DVertexBuffer buffer;
  buffer.SetRestoreFlag(false);
  if (!buffer.Create(D3DPOOL_DEFAULT, sizeof(NoiseVertex), kNoiseVertexFVF, 4, true, true)) return false;
  if (!buffer.Lock()) return false;
  auto* vertices = static_cast<NoiseVertex*>(buffer.GetData());
  for (int i = 0; i < 4; ++i) {
    // With rhw 1 at all four corners the texture coordinates are interpolated linearly; the
    // foreshortening is in x and y alone.
    const PerspectivePoint p = PerspectiveVertex(reference, corners[i], world);
    vertices[i] = {p.x, p.y, p.z, 1.0f, stage0[i][0], stage0[i][1], stage1[i][0], stage1[i][1]};
  }
  buffer.Unlock();

  // Relative to the side along which the streaks move, the width for torn rows and the height for
  // torn columns: 100 / 640 = 0.15625 for rows 640 wide.
  const float k = 100.0f / static_cast<float>(m_bVertical ? size.cy : size.cx);
  const float constants[16] = {k, k, k, k, m, o, 0, 0, 0, 0, 0, 0,
                               1.0f / static_cast<float>(allocated.cx), 1.0f / static_cast<float>(allocated.cy), 0, 0};

  device->SetRenderState(D3DCULL_NONE);
  device->SetTextureAddressMode(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
  device->SetTextureAddressMode(1, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
  device->SetTexture(&copy, 0);
  device->SetTexture(&noise, 1);
  device->SetVertexShader(kNoiseVertexFVF);
  device->SetPixelShader(statics.shader.GetHandle());
  device->SetVertexBuffer(&buffer);
  device->SetPixelShaderConstant(constants, 4);
  device->SetAlphaBlendMode(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  const bool drawn = device->DrawPrimitive();

  // The buffer and both textures are locals that die on return, so they are unbound whether or not
  // the draw succeeded.
  device->SetVertexShader(0);
  device->SetPixelShader(0);
  device->SetVertexBuffer(nullptr);
  device->SetTexture(nullptr, 0);
  device->SetTexture(nullptr, 1);
  return drawn;
}

bool CStreakNoiseMotionTexture::_DrawSoftware(const D3DMATRIX& world, int v) {
  ITexture* texture = GetTexture();
  const SIZE size = texture->GetSize();
  if (size.cx <= 0 || size.cy <= 0) return false;
  CD3DSurface surface;
  CD3DTexture target;
  if (!surface.Create(size.cx, size.cy, texture->GetFormat())) return false;
  // Managed: the kernel locks the texture, which a default-pool one refuses.
  if (!target.Create(size.cx, size.cy, texture->GetFormat(), D3DPOOL_MANAGED, false)) return false;
  if (!CopyTextureToSurface(texture, &surface, 0, 0, 0, 0, size.cx, size.cy)) return false;
  // Cleared before the blit so that a pixel the kernel leaves unwritten cannot show leftover
  // memory.
  if (!target.Clear()) return false;
  // The counter arrives here as 1 to 254, so the kernels are given 769 to 1022.
  const bool blitted = m_bVertical ? ZyamiZyami2BlitSurface(&target, &surface, 768 + v, 0, 0)
                                   : ZyamiZyami1BlitSurface(&target, &surface, 768 + v, 0, 0);
  if (!blitted) return false;
  const RECT& r = m_SourceRect;
  // The target has the picture's own size, so m_SourceRect applies to it unchanged.
  return target.DrawTransformCenter(world, 0.0f, 0.0f, static_cast<float>(r.right - r.left),
                                    static_cast<float>(r.bottom - r.top), static_cast<float>(r.left),
                                    static_cast<float>(r.top), static_cast<float>(r.right),
                                    static_cast<float>(r.bottom), 0xFFFFFFFFu);
}

}  // namespace VeskGameSDK4th::GameBase
