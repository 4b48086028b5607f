// The fixture of every transition benchmark: a 1280 x 720 window on SDL's
// dummy video driver, registered as this thread's application, its device,
// and two different pictures already captured in display-format
// render-target textures, as the runner holds them mid-transition. The
// rasteriser keeps to one thread: the figures are CPU time, which sees the
// calling thread only, so every pixel must be drawn there.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_fixture.h"
#include "graphics/d3d_device.h"
#include "graphics/d3d_surface.h"
#include "graphics/d3d_texture.h"
#include "graphics/draw_frame.h"
#include "graphics/texture_multi.h"
#include "graphics/texture_single.h"
#include "platform/d3d8/d3d8_hooks.h"

namespace transition_bench {

using namespace VeskGameSDK4th::Base;
using namespace VeskGameSDK4th::Base::Graphics;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

class TransitionFixture {
 public:
  // One per process, built on first use on the benchmark thread.
  static TransitionFixture& Get() {
    static TransitionFixture fixture;
    return fixture;
  }

  CD3DDevice* Device() { return m_Device.Device(); }
  ITexture* OldImage() { return &m_OldWrapper; }
  ITexture* NewImage() { return &m_NewWrapper; }
  // The two pictures as task lists would draw them.
  void DrawOldList() { m_OldWrapper.Draw(0.0f, 0.0f, 0xFFFFFFFFu); }
  void DrawNewList() { m_NewWrapper.Draw(0.0f, 0.0f, 0xFFFFFFFFu); }

 private:
  TransitionFixture() {
    platform::SetD3DRasterThreads(1);
    m_pOld = _Capture(1);
    m_pNew = _Capture(2);
    m_OldWrapper.SetTexture(m_pOld.get());
    m_NewWrapper.SetTexture(m_pNew.get());
  }
  ~TransitionFixture() {
    m_pOld.reset();
    m_pNew.reset();
  }

  // A detailed picture drawn onto the back buffer and copied into a
  // render-target texture of the display format.
  std::unique_ptr<CD3DTexture> _Capture(std::uint32_t seed) {
    CTextureMulti picture;
    picture.SetManaged(false);
    picture.Create(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, false);
    const SIZE tiles = picture.GetTileCount();
    int top = 0;
    for (int r = 0; r < tiles.cy; ++r) {
      int left = 0;
      for (int c = 0; c < tiles.cx; ++c) {
        CD3DTexture* tile = picture.GetTile(c, r);
        const SIZE size = picture.GetTileSize(c, r);
        if (tile->Lock()) {
          auto* bits = static_cast<std::uint8_t*>(tile->GetBits());
          for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x) {
              const std::uint32_t gx = static_cast<std::uint32_t>(left + x), gy = static_cast<std::uint32_t>(top + y);
              std::uint32_t v = (gx * 0x9E3779B1u ^ gy * 0x85EBCA77u ^ seed * 0xC2B2AE3Du) * 0x2C1B3C6Du;
              v = 0xFF000000u | ((v >> 8) & 0x3F3F3Fu) | (((gx / 64 + gy / 64 + seed) & 1u) ? 0x808080u : 0u);
              std::memcpy(bits + y * tile->GetPitch() + x * 4, &v, 4);
            }
          tile->Unlock();
        }
        left += size.cx;
      }
      top += picture.GetTileSize(0, r).cy;
    }
    CD3DDevice* device = Device();
    auto texture = std::make_unique<CD3DTexture>();
    texture->Create(kWidth, kHeight, kD3DFormatDisplay, D3DPOOL_DEFAULT, true);
    device->BeginScene();
    device->ClearTarget(0xFF000000u);
    picture.Draw(0.0f, 0.0f, 0xFFFFFFFFu);
    device->EndScene();
    CD3DSurface target;
    target.Attach(device->GetRenderTargetSurface());
    texture->CopyFromD3DSurface(&target, 0, 0, 0, 0, kWidth, kHeight);
    return texture;
  }

  bench_support::BenchDevice m_Device{"TransitionBenchmark", kWidth, kHeight};
  // Released before the device goes.
  std::unique_ptr<CD3DTexture> m_pOld;
  std::unique_ptr<CD3DTexture> m_pNew;
  CTextureSingleInD3DWrapperNonOwner m_OldWrapper;
  CTextureSingleInD3DWrapperNonOwner m_NewWrapper;
};

// The reference of every transition figure: one back buffer's bytes.
// The reference of every transition figure: one copy of the back buffer.
inline void BackBufferReference(benchmark::State& state) { bench_support::BackBufferCopy(state, kWidth, kHeight); }

}  // namespace transition_bench
