// Small helpers shared by the software Direct3D device tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_hooks.h"
#include "platform/d3d8/window_bridge.h"

namespace d3d8_test {

// A transformed, lit vertex with one texture coordinate set.
struct TL1 {
  float x, y, z, rhw;
  DWORD color;
  float u, v;
};
struct TL2 {
  float x, y, z, rhw;
  DWORD color;
  float u0, v0, u1, v1;
};

// A well-mixed pixel pattern: neighbouring pixels differ in every channel.
inline std::uint32_t Hash(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return h ^ (h >> 15);
}

// Textured quads modulated by the diffuse colour and alpha blended over the
// target, as the game's picture layers draw.
inline void SetModulatedBlendStates(IDirect3DDevice8* dev) {
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

// Draws the rectangle (l, t)-(r, b) as a two-triangle strip of TL1 vertices.
inline HRESULT DrawTL1Quad(IDirect3DDevice8* dev, float l, float t, float r, float b, DWORD color, float u0 = 0,
                           float u1 = 1) {
  TL1 v[4] = {{l, t, 0, 1, color, u0, 0}, {r, t, 0, 1, color, u1, 0}, {l, b, 0, 1, color, u0, 1},
              {r, b, 0, 1, color, u1, 1}};
  dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  return dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TL1));
}

// How many pixels of two frames of the same size differ (a frame of
// another size fails the test).
inline std::size_t Differ(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  EXPECT_EQ(a.size(), b.size());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) differ += a[i] != b[i];
  return differ;
}

// A device with an explicit back buffer, on a fresh Direct3D object with the
// given caps profile; everything global is put back afterwards.
class DeviceFixture : public ::testing::Test {
 public:
  void SetUp() override { Make(platform::DefaultCapsProfile(), 16, 8); }
  void TearDown() override {
    Drop();
    platform::ResetCapsProfile();
    platform::D3DClearInjectedFailures();
    platform::D3DStopRecording();
    platform::D3DClearRecording();
    platform::SetD3DPresentHook(nullptr);
    platform::ResetWindowBridge();
    platform::SetD3DRasterThreads(0);
  }
  void Make(const platform::D3DCapsProfile& profile, UINT w, UINT h) {
    Drop();
    platform::InstallCapsProfile(profile);
    d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    D3DPRESENT_PARAMETERS pp = Params(w, h);
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev_), D3D_OK);
  }
  // One texture stage's colour and alpha operations and arguments.
  void Stage(DWORD s, DWORD cop, DWORD c1, DWORD c2, DWORD aop, DWORD a1, DWORD a2) {
    dev_->SetTextureStageState(s, D3DTSS_COLOROP, cop);
    dev_->SetTextureStageState(s, D3DTSS_COLORARG1, c1);
    dev_->SetTextureStageState(s, D3DTSS_COLORARG2, c2);
    dev_->SetTextureStageState(s, D3DTSS_ALPHAOP, aop);
    dev_->SetTextureStageState(s, D3DTSS_ALPHAARG1, a1);
    dev_->SetTextureStageState(s, D3DTSS_ALPHAARG2, a2);
  }
  void Drop() {
    if (dev_ != nullptr) dev_->Release();
    if (d3d_ != nullptr) d3d_->Release();
    dev_ = nullptr;
    d3d_ = nullptr;
  }
  static D3DPRESENT_PARAMETERS Params(UINT w, UINT h) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.Windowed = TRUE;
    return pp;
  }
  IDirect3DTexture8* Texture(UINT w, UINT h, D3DFORMAT f, D3DPOOL pool, DWORD usage = 0) {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(dev_->CreateTexture(w, h, 1, usage, f, pool, &t), D3D_OK);
    return t;
  }
  // Reads a 32-bit pixel of any surface (bypassing the lock rules).
  static std::uint32_t Pixel32(IDirect3DSurface8* s, int x, int y) {
    D3DLOCKED_RECT lr{};
    platform::D3DPeekSurface(s, &lr, nullptr);
    std::uint32_t v;
    std::memcpy(&v, static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
    return v;
  }
  std::uint32_t BackPixel(int x, int y) {
    IDirect3DSurface8* bb = nullptr;
    dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb);
    std::uint32_t v = Pixel32(bb, x, y);
    bb->Release();
    return v;
  }
  static void Fill32(IDirect3DSurface8* s, std::uint32_t (*f)(int x, int y)) {
    D3DLOCKED_RECT lr{};
    D3DSURFACE_DESC d{};
    platform::D3DPeekSurface(s, &lr, &d);
    for (UINT y = 0; y < d.Height; ++y)
      for (UINT x = 0; x < d.Width; ++x) {
        std::uint32_t v = f(static_cast<int>(x), static_cast<int>(y));
        std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &v, 4);
      }
  }
  static IDirect3DSurface8* Level0(IDirect3DTexture8* t) {
    IDirect3DSurface8* s = nullptr;
    t->GetSurfaceLevel(0, &s);
    s->Release();  // the texture keeps it alive
    return s;
  }

  IDirect3D8* d3d_ = nullptr;
  IDirect3DDevice8* dev_ = nullptr;
};

}  // namespace d3d8_test
