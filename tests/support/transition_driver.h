// The frame driver of the transition tests: on SDL's dummy video, with the
// window and device of d3d_test_support.h, it runs frames in the task
// container's order (clear black, BeginRenderOld, clear, old list,
// EndRenderOld, BeginRenderNew, clear, new list, EndRenderNew, Draw(level))
// and reads the back buffer. The two lists draw two different pictures that
// are detailed at every scale (fine noise over coarse bands), so no
// transition shows the right picture by accident.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "graphics/d3d_device.h"
#include "graphics/d3d_texture.h"
#include "graphics/texture_multi.h"
#include "platform/d3d8/d3d8_hooks.h"
#include "support/d3d_test_support.h"
#include "transitions/trans3d_base.h"
#include "transitions/trans3d_factory.h"
#include "transitions/transiter3d.h"

namespace transition_test {

using namespace VeskGameSDK4th::Base::Graphics;
using namespace VeskGameSDK4th::Base::Graphics::Graphics3D;

using Frame = std::vector<std::uint32_t>;  // X8R8G8B8 without the X byte

// A colour per pixel that differs between neighbours, between 8-pixel blocks
// and between 64-pixel bands, and between the two seeds everywhere.
inline std::uint32_t PatternPixel(std::uint32_t seed, int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
  h ^= seed * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 13;
  // Each channel stays below 0xC0, so the parts never carry into another.
  const std::uint32_t fine = h & 0x1F1F1Fu;
  const std::uint32_t block = ((static_cast<std::uint32_t>(x / 8 + y / 8) * 37u + seed * 91u) & 0x1Fu) * 0x010101u;
  const std::uint32_t band = ((static_cast<std::uint32_t>(x / 64 * 3 + y / 64 * 5) + seed) & 1u) ? 0x808080u : 0u;
  // The lowest bit of blue tells the seeds apart, so the two pictures never
  // agree on a pixel.
  return ((band + fine + block) & 0xFFFFFEu) | (seed & 1u);
}

// A picture of the given size filled with the pattern of the seed, in the
// managed pool and kept out of the restore broadcast, so that it keeps its
// content through a device reset.
inline bool FillPattern(CTextureMulti* texture, int width, int height, std::uint32_t seed) {
  texture->SetManaged(false);
  if (!texture->Create(width, height, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, false)) return false;
  const SIZE tiles = texture->GetTileCount();
  int top = 0;
  for (int r = 0; r < tiles.cy; ++r) {
    int left = 0;
    const int rowHeight = texture->GetTileSize(0, r).cy;
    for (int c = 0; c < tiles.cx; ++c) {
      CD3DTexture* tile = texture->GetTile(c, r);
      const SIZE size = texture->GetTileSize(c, r);
      const SIZE allocated = tile->GetTextureSize();
      if (!tile->Lock()) return false;
      auto* bits = static_cast<std::uint8_t*>(tile->GetBits());
      for (int y = 0; y < allocated.cy; ++y)
        for (int x = 0; x < allocated.cx; ++x) {
          const std::uint32_t v = 0xFF000000u | PatternPixel(seed, left + std::min<int>(x, size.cx - 1),
                                                             top + std::min<int>(y, size.cy - 1));
          std::memcpy(bits + y * tile->GetPitch() + x * 4, &v, 4);
        }
      tile->Unlock();
      left += size.cx;
    }
    top += rowHeight;
  }
  return true;
}

class TransitionDriver {
 public:
  TransitionDriver(CD3DDevice* device, ITransiter3D* runner) : m_pDevice(device), m_pRunner(runner) {
    m_pDevice->GetBackBufferSize(&m_Width, &m_Height);
    EXPECT_TRUE(FillPattern(&m_Old, m_Width, m_Height, 1));
    EXPECT_TRUE(FillPattern(&m_New, m_Width, m_Height, 2));
    m_DrawOld = [this] { m_Old.Draw(0.0f, 0.0f, 0xFFFFFFFFu); };
    m_DrawNew = [this] { m_New.Draw(0.0f, 0.0f, 0xFFFFFFFFu); };
  }

  int Width() const { return m_Width; }
  int Height() const { return m_Height; }
  void SetRunner(ITransiter3D* runner) { m_pRunner = runner; }
  // Runs after the transition's draw (the container's motion blur step).
  void SetAfterDraw(std::function<void()> after) { m_AfterDraw = std::move(after); }

  // One frame of the container at the level; the back buffer afterwards.
  Frame RunFrame(int level) {
    EXPECT_TRUE(m_pDevice->BeginScene());
    DrawFrame(level);
    m_pDevice->EndScene();
    return ReadBackBuffer();
  }
  // The steps of one frame without the scene bracket and the read.
  void DrawFrame(int level) {
    m_pDevice->ClearTarget(0xFF000000u);
    m_pRunner->BeginRenderOld();
    m_pDevice->ClearTarget(0xFF000000u);
    m_DrawOld();
    m_pRunner->EndRenderOld();
    m_pRunner->BeginRenderNew();
    m_pDevice->ClearTarget(0xFF000000u);
    m_DrawNew();
    m_pRunner->EndRenderNew();
    m_pRunner->Draw(level);
    if (m_AfterDraw) m_AfterDraw();
  }
  // Frames at the levels 1024 * k / n for k = 0..n.
  std::vector<Frame> RunTransition(int n) {
    std::vector<Frame> frames;
    for (int k = 0; k <= n; ++k) frames.push_back(RunFrame(1024 * k / n));
    return frames;
  }

  // What each list alone puts on the back buffer.
  Frame OldPicture() { return _Alone(m_DrawOld); }
  Frame NewPicture() { return _Alone(m_DrawNew); }

  Frame ReadBackBuffer() {
    Frame frame(static_cast<std::size_t>(m_Width) * m_Height);
    IDirect3DSurface8* bb = m_pDevice->GetBackBuffer();
    if (bb == nullptr) return frame;
    D3DLOCKED_RECT lr{};
    platform::D3DPeekSurface(bb, &lr, nullptr);
    for (int y = 0; y < m_Height; ++y)
      for (int x = 0; x < m_Width; ++x) {
        std::uint32_t v;
        std::memcpy(&v, static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
        frame[static_cast<std::size_t>(y) * m_Width + x] = v & 0xFFFFFFu;
      }
    bb->Release();
    return frame;
  }

  CTextureMulti& OldList() { return m_Old; }
  CTextureMulti& NewList() { return m_New; }

 private:
  Frame _Alone(const std::function<void()>& draw) {
    m_pDevice->BeginScene();
    m_pDevice->ClearTarget(0xFF000000u);
    draw();
    m_pDevice->EndScene();
    return ReadBackBuffer();
  }

  CD3DDevice* m_pDevice;
  ITransiter3D* m_pRunner;
  int m_Width = 0;
  int m_Height = 0;
  CTextureMulti m_Old;
  CTextureMulti m_New;
  std::function<void()> m_DrawOld;
  std::function<void()> m_DrawNew;
  std::function<void()> m_AfterDraw;
};

// Pixels of a frame that differ from a picture.
inline int CountDiffering(const Frame& a, const Frame& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

// The transition test fixture: a window of the size set before SetUp, a caps
// profile installed before the device is built, and the driver.
class TransitionTest : public d3d_test::DeviceTest {
 protected:
  // Builds the device under the profile (the default one when not given).
  void MakeDevice(const platform::D3DCapsProfile& profile = platform::DefaultCapsProfile()) {
    platform::InstallCapsProfile(profile);
    ASSERT_TRUE(MakeFrame());
  }
  static platform::D3DCapsProfile Profile(DWORD maxTexture) {
    platform::D3DCapsProfile p = platform::DefaultCapsProfile();
    p.max_texture_width = p.max_texture_height = maxTexture;
    return p;
  }
};

}  // namespace transition_test
