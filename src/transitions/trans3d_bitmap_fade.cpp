/*
 * Fades the old picture out in an order set by a rule picture. Loading keeps the rule as a byte
 * map and, where the device can run the program, as a texture too; one lock guards both. Each
 * frame DrawOld picks a path: a plain fade without a rule, a pixel-shader draw when the edge width
 * is 255 and the shaders and rule texture exist, otherwise a half-size alpha mask. For the mask,
 * the level becomes a 256-entry ramp, each mask texel looks its map value up in it, and the
 * picture is drawn with the resulting alpha.
 */
#include "transitions/trans3d_bitmap_fade.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/critical_lock.h"
#include "base/singleton.h"
#include "graphics/d3d_device.h"
#include "graphics/device_caps.h"
#include "graphics/device_reference.h"
#include "graphics/surface.h"
#include "graphics/texture.h"
#include "graphics/vertex_buffer.h"
#include "pixel/pixel_format.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

namespace {

struct SharedRule {
  CCriticalSection lock;
  CBitmapFadeInfo info;
  CD3DTexture texture;
};

// Never destroyed: at exit the restore manager its texture unregisters from may
// already be gone, and the process takes the memory back anyway.
SharedRule& Shared() {
  static SharedRule* shared = [] {
    CCriticalLock lock(GetSingletonLock());
    return new SharedRule;
  }();
  return *shared;
}

// ---- Mask writers ------------------------------------------------------------

// One writer per pixel format; those without alpha write nothing.
template <D3DFORMAT F>
struct MaskAlphaWriter {
  // The mask is half the picture's size, so mask texel (x, y) takes map value (2x, 2y), modulo the
  // map: with a map 600 rows high, mask row 400 reads row 200. The rect must be clipped, since a
  // negative coordinate would give a negative remainder, and the map must not be empty;
  // BuildBitmapFadeMask sees to both.
  static void Run(BYTE* bits, int pitch, const RECT& rect, const BYTE* ramp, const CBitmapFadeInfo& info) {
    using Traits = PixelFormatTraits<F>;
    if constexpr (Traits::kHasAlpha) {
      const BYTE* map = info.GetMap();
      const int mw = info.GetWidth(), mh = info.GetHeight(), mp = info.GetPitch();
      for (LONG y = rect.top; y < rect.bottom; ++y) {
        // The map repeats: a rule loaded for a smaller screen still covers it.
        const BYTE* row = map + static_cast<std::ptrdiff_t>((2 * static_cast<std::int64_t>(y)) % mh) * mp;
        BYTE* p = bits + static_cast<std::ptrdiff_t>(y) * pitch + static_cast<std::ptrdiff_t>(rect.left) * Traits::kBytes;
        int mx = static_cast<int>((2 * static_cast<std::int64_t>(rect.left)) % mw);
        const int n = static_cast<int>(rect.right - rect.left);
        if (mx + 2 * static_cast<std::int64_t>(n - 1) < mw) {
          // The row stays inside the map: no wrap to look for.
          const BYTE* values = row + mx;
          for (int i = 0; i < n; ++i, p += Traits::kBytes) Traits::WriteAlpha(p, ramp[values[2 * i]]);
          continue;
        }
        for (LONG x = rect.left; x < rect.right; ++x, p += Traits::kBytes) {
          Traits::WriteAlpha(p, ramp[row[mx]]);
          mx += 2;
          if (mx >= mw) mx -= mw;
          if (mx >= mw) mx -= mw;  // a map one pixel wide
        }
      }
    }
  }
};

using MaskWriterFn = void (*)(BYTE*, int, const RECT&, const BYTE*, const CBitmapFadeInfo&);
// Names made here: MaskAlphaWriter<F>::Run for the ten pixel formats.
constexpr auto kMaskWriters = MakePixelFormatTable<MaskAlphaWriter>();

// ---- Drawing ------------------------------------------------------------------

std::uint32_t FadeColor(int level) { return WhiteAlpha(255u - LevelAlpha(level)); }

struct ProgramVertex {
  float x, y, z, u, v;
};
static_assert(sizeof(ProgramVertex) == 20);

struct MaskVertex {
  float x, y, z, rhw;
  DWORD color;
  float u0, v0, u1, v1;
};
static_assert(sizeof(MaskVertex) == 36);

}  // namespace

// Neither pointer comes with the lock held. A caller must hold GetSharedBitmapFadeLock for as long
// as it uses them, as loading clears and refills the same objects.
CBitmapFadeInfo* GetSharedBitmapFadeInfo() { return &Shared().info; }
CD3DTexture* GetSharedBitmapFadeTexture() { return &Shared().texture; }
CCriticalSection& GetSharedBitmapFadeLock() { return Shared().lock; }

bool LoadBitmapFadeRule(const std::string& fileName, int width, int height) {
  SharedRule& shared = Shared();
  CCriticalLock lock(&shared.lock);
  // The old rule goes first, so a load that fails at any step leaves no map, and DrawOld then does
  // a plain fade.
  shared.info.Clear();
  {
    CSurface surface;
    if (!surface.CreateFromFile(fileName, false, D3DFMT_R8G8B8, 0)) return false;
    if (!shared.info.Create(&surface, width, height)) {
      shared.info.Clear();
      return false;
    }
  }
  CD3DDevice* device = CD3DDeviceReference::GetDevice();
  CD3DDeviceCaps* caps = device != nullptr ? device->GetDeviceCaps() : nullptr;
  if (caps != nullptr && caps->GetCaps().MaxTextureBlendStages >= 2 && caps->CanUsePixelShader(2)) {
    // The program reads the rule from alpha: the picture's blue goes there, so
    // a rule without an alpha companion works as on the software path.
    if (!shared.texture.CreateAlphaFromFile(fileName, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED)) {
      shared.info.Clear();
      return false;
    }
  } else {
    // An earlier rule's texture would show instead of this one.
    shared.texture.Release();
  }
  return true;
}

void ReleaseBitmapFadeRule() {
  SharedRule& shared = Shared();
  CCriticalLock lock(&shared.lock);
  // Only the map goes. The rule texture may stay until the next load, but DrawOld asks for a map
  // before it takes either path.
  shared.info.Clear();
}

// ramp[i] is the alpha the old picture has where the map holds i; low values fade first. At
// opacity 255 and level 512, edge width 255 gives k = 255 and ramp[i] = i, a soft slope over the
// whole map, while width 0 gives k = 128 and a hard step: 0 up to i = 127, 255 from 128.
void BuildBitmapFadeRamp(BYTE ramp[256], int edgeWidth, int opacity, int level) {
  const int e = std::clamp(edgeWidth, 0, 255);
  const int a = std::clamp(opacity, 0, 255);
  const int l = std::clamp(level, 0, 1024);
  // k runs from 0 to e + 256, far enough that even i = 255 ends at 0: at level 1024 and opacity
  // 255 its t is 510 - 256 - 255 = -1.
  const int k = ((e + 256) * l) / 1024;
  for (int i = 0; i < 256; ++i) {
    const int t = 510 - (256 * k - 256 * i) / (e + 1) - a;
    ramp[i] = static_cast<BYTE>(std::clamp(t, 0, 255));
  }
}

bool BuildBitmapFadeMask(void* bits, D3DFORMAT format, int pitch, int width, int height, const RECT& rect,
                         int opacity, int level) {
  SharedRule& shared = Shared();
  CCriticalLock lock(&shared.lock);
  const CBitmapFadeInfo& info = shared.info;
  if (info.GetMap() == nullptr || info.GetWidth() <= 0 || info.GetHeight() <= 0) return false;
  const int index = PixelFormatIndex(format);
  if (index < 0 || bits == nullptr) return false;
  RECT clipped{std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0), std::min<LONG>(rect.right, width),
               std::min<LONG>(rect.bottom, height)};
  BYTE ramp[256];
  BuildBitmapFadeRamp(ramp, info.GetVagueness(), opacity, level);
  if (clipped.left >= clipped.right || clipped.top >= clipped.bottom) return true;
  kMaskWriters[static_cast<std::size_t>(index)](static_cast<BYTE*>(bits), pitch, clipped, ramp, info);
  return true;
}

// ---- CTrans3DBitmapFade -------------------------------------------------------------

bool CTrans3DBitmapFade::DrawOld(CD3DDevice* device, ITexture* oldImage, int level) {
  if (device == nullptr || oldImage == nullptr) return false;
  CD3DDeviceCaps* caps = device->GetDeviceCaps();
  if (caps == nullptr) return false;
  if (level < 1) return oldImage->Draw(0.0f, 0.0f, 0xFFFFFFFFu);
  if (level >= 1023) return true;
  const SIZE tiles = oldImage->GetTileCount();
  CD3DTexture* tile = oldImage->GetTile(0, 0);
  SharedRule& shared = Shared();
  bool loaded, edgeFull, ruleTexture;
  {
    // Held only for this look at the rule; the drawing paths take the lock again when they use it.
    CCriticalLock lock(&shared.lock);
    loaded = shared.info.GetMap() != nullptr;
    // The program is handed the level but no edge width, so other widths go through the mask,
    // whose ramp takes them into account.
    edgeFull = shared.info.GetVagueness() == 255;
    ruleTexture = shared.texture.IsCreated();
  }
  // Without a rule either path would be a plain fade or worse (an unwritten
  // mask, a stale rule texture).
  if (caps->GetCaps().MaxTextureBlendStages < 2 || tiles.cx != 1 || tiles.cy != 1 || tile == nullptr || !loaded)
    return oldImage->Draw(0.0f, 0.0f, FadeColor(level));
  const SIZE image = oldImage->GetSize();
  // A holder whose programs failed to assemble falls back to the mask.
  const bool program = caps->CanUsePixelShader(2) && edgeFull && ruleTexture &&
                       m_Shader.GetVertexShader().GetHandle() != 0 && m_Shader.GetPixelShader().GetHandle() != 0;
  return program ? _DrawProgram(device, tile, image, level) : _DrawMask(device, tile, image, level);
}

bool CTrans3DBitmapFade::_DrawProgram(CD3DDevice* device, CD3DTexture* tile, SIZE image, int level) {
  const SIZE texture = tile->GetTextureSize();
  if (texture.cx <= 0 || texture.cy <= 0) return false;
  const float tw = static_cast<float>(texture.cx), th = static_cast<float>(texture.cy);
  // The picture may fill only part of its texture: 640 x 480 in 1024 x 512 ends at u 0.625, v
  // 0.9375.
  const float u1 = static_cast<float>(image.cx) / tw, v1 = static_cast<float>(image.cy) / th;
  // Clip space is 2 units across, so 1/1024 is half of one of 1024 columns. The quad moves left
  // and up by that much because this Direct3D pipeline has pixel centres at whole coordinates.
  const float dx = 1.0f / tw, dy = 1.0f / th;
  CD3DVertexBuffer quad;
  quad.SetRestoreFlag(false);  // lives for this frame only
  if (!quad.Create(D3DPOOL_MANAGED, sizeof(ProgramVertex), D3DFVF_XYZ | D3DFVF_TEX1, 4, false, false)) return false;
  if (!quad.Lock()) return false;
  const ProgramVertex vertices[4] = {{-1.0f - dx, -1.0f + dy, 0.0f, 0.0f, v1},
                                     {-1.0f - dx, 1.0f + dy, 0.0f, 0.0f, 0.0f},
                                     {1.0f - dx, -1.0f + dy, 0.0f, u1, v1},
                                     {1.0f - dx, 1.0f + dy, 0.0f, u1, 0.0f}};
  std::memcpy(quad.GetData(), vertices, sizeof(vertices));
  quad.Unlock();

  SharedRule& shared = Shared();
  // Held to the end of the draw, so a load on another thread cannot replace the rule texture while
  // it is bound.
  CCriticalLock lock(&shared.lock);
  device->SetTexture(tile, 0);
  device->SetTexture(&shared.texture, 1);
  device->SetVertexShader(m_Shader.GetVertexShader().GetHandle());
  device->SetPixelShader(m_Shader.GetPixelShader().GetHandle());
  device->SetVertexBuffer(&quad);
  const float l = static_cast<float>(level) * (1.0f / 1024.0f);
  const float c0[4] = {l, l, l, l};
  device->SetPixelShaderConstant(c0, 1);
  device->EnableAlphaBlend(true);
  device->SetAlphaBlendMode(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  // The result is kept so that the bindings below are undone after a failed draw too. The quad is
  // unbound before it is released, and the rule texture before the lock goes.
  const bool drawn = device->DrawPrimitive();
  device->SetVertexShader(0);
  device->SetPixelShader(0);
  device->SetVertexBuffer(nullptr);
  device->SetTexture(nullptr, 0);
  device->SetTexture(nullptr, 1);
  quad.Release();
  return drawn;
}

bool CTrans3DBitmapFade::_WriteMask(int width, int height, int level) {
  CD3DTexture& mask = m_Mask;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const SIZE size = mask.GetSize();
    if (!mask.IsCreated() || size.cx != width || size.cy != height) {
      mask.Release();
      mask.SetManaged(false);  // this transition's own, given back with it
      if (!mask.Create(width, height, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) return false;
    }
    if (mask.Lock()) {
      BuildBitmapFadeMask(mask.GetBits(), mask.GetFormat(), mask.GetPitch(), width, height,
                          RECT{0, 0, width, height}, 255, level);
      mask.Unlock();
      return true;
    }
    // A kept texture that no longer locks (a lost device) is made again; a
    // new one that does not is drawn unwritten.
    if (attempt == 0) mask.Release();
  }
  return true;
}

bool CTrans3DBitmapFade::_DrawMask(CD3DDevice* device, CD3DTexture* tile, SIZE image, int level) {
  // Matches the step of 2 in MaskAlphaWriter. Odd sizes round down, and a picture one pixel wide
  // or high has no mask, which ends the draw.
  const int mw = image.cx / 2, mh = image.cy / 2;
  if (mw <= 0 || mh <= 0) return false;
  if (!_WriteMask(mw, mh, level)) return false;
  CD3DTexture& mask = m_Mask;
  const SIZE maskTexture = mask.GetTextureSize();
  const SIZE texture = tile->GetTextureSize();
  const float w = static_cast<float>(image.cx), h = static_cast<float>(image.cy);
  const float mu = static_cast<float>(mw) / static_cast<float>(maskTexture.cx);
  const float mv = static_cast<float>(mh) / static_cast<float>(maskTexture.cy);
  const float iu = w / static_cast<float>(texture.cx), iv = h / static_cast<float>(texture.cy);
  // The corners sit half a pixel up and left so that texel centres fall on pixel centres. The
  // colour is plain white because stage 0 passes it on for the picture to be multiplied into.
  const MaskVertex vertices[4] = {{-0.5f, -0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f, 0.0f, 0.0f},
                                  {w - 0.5f, -0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, mu, 0.0f, iu, 0.0f},
                                  {-0.5f, h - 0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, mv, 0.0f, iv},
                                  {w - 0.5f, h - 0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, mu, mv, iu, iv}};
  device->SetTexture(&mask, 0);
  device->SetTexture(tile, 1);
  device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2);
  device->EnableAlphaBlend(true);
  // Without clamping, filtering at the left and top edges could mix in the mask texture's far
  // side.
  device->SetTextureAddressMode(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
  // The strip starts top left, top right, bottom left, which is clockwise, so this culling leaves
  // it.
  device->SetRenderState(D3DCULL_CCW);
  device->SetAlphaBlendMode(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  // Stage 0 hands on white and the mask's alpha; stage 1 multiplies the picture's colour into the
  // white and keeps that alpha. The picture's own alpha plays no part: what shows is its colour at
  // the mask's weight.
  device->SetTextureColorBlendMode(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE);
  device->SetTextureAlphaBlendMode(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  device->SetTextureColorBlendMode(1, D3DTOP_MODULATE, D3DTA_TEXTURE);
  device->SetTextureAlphaBlendMode(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_DIFFUSE);
  const bool drawn = device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(MaskVertex));
  device->SetVertexShader(0);
  device->SetTexture(nullptr, 0);
  device->SetTexture(nullptr, 1);
  // Later draws use stage 0 alone.
  device->SetTextureColorBlendMode(1, D3DTOP_DISABLE, D3DTA_TEXTURE);
  device->SetTextureAlphaBlendMode(1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
  return drawn;
}

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
