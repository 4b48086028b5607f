// Pieces the drawing benchmarks share: a headless window with its software
// device and the back-buffer copy most figures are measured against.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/app_manager.h"
#include "base/window.h"
#include "graphics/d3d_device.h"
#include "graphics/draw_frame.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_hooks.h"
#include "platform/win32/messages.h"
#include "support/stub_app.h"

namespace bench_support {

// A window on the dummy video driver (one raster thread), registered as the
// thread's application; CloseBenchWindow undoes it.
inline void OpenBenchWindow(VeskGameSDK4th::Base::CGameWindow& window, vesk_test::StubApp& app,
                            const char* className, int width, int height) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  platform::SetD3DRasterThreads(0);
  VeskGameSDK4th::Base::CWindowInfo info;
  info.m_ClassName = className;
  info.m_Width = width;
  info.m_Height = height;
  window.Create(info);
  platform::PumpThreadMessages();
  VeskGameSDK4th::Base::CAppManager::GetInstance()->RegisterApp(&app);
}

inline void CloseBenchWindow(VeskGameSDK4th::Base::CGameWindow& window, vesk_test::StubApp& app) {
  VeskGameSDK4th::Base::CAppManager::GetInstance()->UnregisterApp(&app);
  window.Destroy();
}

// A window on the dummy video driver, registered as the thread's application,
// and a draw frame with its device (one raster thread). A caps profile given
// here is installed for the device and taken back when the object goes.
class BenchDevice {
 public:
  BenchDevice(const char* className, int width, int height,
              const std::optional<platform::D3DCapsProfile>& caps = std::nullopt)
      : m_bCaps(caps.has_value()) {
    if (caps) platform::InstallCapsProfile(*caps);
    OpenBenchWindow(m_Window, m_App, className, width, height);
    m_pFrame = std::make_unique<VeskGameSDK4th::Base::Graphics::CDirect3DDrawFrame>();
    m_pFrame->Initialize();
  }
  ~BenchDevice() {
    m_pFrame.reset();
    CloseBenchWindow(m_Window, m_App);
    if (m_bCaps) platform::ResetCapsProfile();
  }
  BenchDevice(const BenchDevice&) = delete;
  BenchDevice& operator=(const BenchDevice&) = delete;

  VeskGameSDK4th::Base::Graphics::CD3DDevice* Device() { return m_pFrame->GetDevice(); }
  VeskGameSDK4th::Base::Graphics::CDirect3DDrawFrame* DrawFrame() { return m_pFrame.get(); }

 private:
  bool m_bCaps;
  VeskGameSDK4th::Base::CGameWindow m_Window;
  vesk_test::StubApp m_App{&m_Window};
  std::unique_ptr<VeskGameSDK4th::Base::Graphics::CDirect3DDrawFrame> m_pFrame;
};

// Draws are recorded and carried out when the pixels are needed: a peek at
// the back buffer makes what was drawn.
inline void FinishDraws(VeskGameSDK4th::Base::Graphics::CD3DDevice* device) {
  IDirect3DSurface8* back = device->GetBackBuffer();
  D3DLOCKED_RECT bits{};
  platform::D3DPeekSurface(back, &bits, nullptr);
  benchmark::DoNotOptimize(bits.pBits);
  back->Release();
}

// n bytes of a fixed pseudo-random sequence.
inline std::vector<BYTE> RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<BYTE> v(n);
  for (auto& b : v) b = static_cast<BYTE>(rng());
  return v;
}

// The reference of the screen figures: one memcpy of a width x height
// 32-bit back buffer.
inline void BackBufferCopy(benchmark::State& state, int width, int height) {
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  std::vector<std::uint8_t> from(bytes, 0x5A), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

// The benches that drive the raw device: a vertex of a pre-transformed
// textured quad, the device over a windowed X8R8G8B8 back buffer, and the
// states of a layer blended over the target by its alpha.
struct RawVertex {
  float x, y, z, rhw;
  DWORD color;
  float u, v;
};

inline IDirect3DDevice8* CreateRawDevice(IDirect3D8* d3d, UINT width, UINT height) {
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = width;
  pp.BackBufferHeight = height;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_COPY;
  pp.Windowed = TRUE;
  IDirect3DDevice8* dev = nullptr;
  d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev);
  return dev;
}

// RawVertex quads, no culling, source-alpha blending, clamped texture
// coordinates; stage 0's filters are left as they are unless `linear`.
inline void SetBlendedLayerStates(IDirect3DDevice8* dev, bool linear) {
  dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  if (linear) {
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  }
  dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  dev->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
}

// Stage 0: the texture's colour times `colorArg2`, its alpha times the
// vertex colour's.
inline void SetModulatingStage(IDirect3DDevice8* dev, DWORD colorArg2) {
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev->SetTextureStageState(0, D3DTSS_COLORARG2, colorArg2);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

}  // namespace bench_support
