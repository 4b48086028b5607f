// Test hooks and configuration of the software Direct3D 8 device: caps
// profiles, device loss on demand, injected failures, the call recorder, the
// presented-frame hook and the rasteriser's thread count. The switches of
// the fast paths are in d3d8_fast_path_hooks.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_fast_path_hooks.h"

namespace platform {

// ---- Caps profiles -------------------------------------------------------
struct D3DCapsProfile {
  DWORD pixel_shader_version = D3DPS_VERSION(1, 4);  // 0: no pixel shader
  DWORD vertex_shader_version = D3DVS_VERSION(1, 1);
  DWORD max_texture_blend_stages = 4;
  DWORD max_texture_width = 2048;
  DWORD max_texture_height = 2048;
  bool square_only = false;
  bool hardware_tnl = true;
  // What DirectDraw reports as texture memory, in bytes.
  std::uint32_t texture_memory = 256u * 1024u * 1024u;
  // Texture formats CheckDeviceFormat refuses (besides those we never offer).
  std::vector<D3DFORMAT> refused_texture_formats;
};

D3DCapsProfile DefaultCapsProfile();
// Applies to Direct3D objects and devices created afterwards.
void InstallCapsProfile(const D3DCapsProfile& profile);
void ResetCapsProfile();
D3DCapsProfile InstalledCapsProfile();

// ---- Device loss -----------------------------------------------------------
// Every existing device reports D3DERR_DEVICELOST from TestCooperativeLevel
// (and Present, Reset) until D3DAllowDeviceReset; then D3DERR_DEVICENOTRESET
// until a Reset succeeds.
void D3DSimulateDeviceLoss();
void D3DAllowDeviceReset();

// ---- Injected failures -----------------------------------------------------
// The next `times` calls of the named method (e.g. "CreateTexture",
// "BeginScene", "IDirect3D8::CreateDevice", "Direct3DCreate8") fail with
// `result` without doing anything.
void D3DFailNextCalls(const std::string& method, HRESULT result, int times = 1);
void D3DClearInjectedFailures();

// ---- Recorder --------------------------------------------------------------
struct D3DCallRecord {
  std::string call;           // method name, e.g. "SetRenderState"
  std::vector<DWORD> args;    // its numeric arguments (floats as their bits)
  std::vector<BYTE> vertices;  // draws: the vertex bytes drawn
  std::string Text() const;   // "SetRenderState(27, 1)"
};
void D3DStartRecording();
void D3DStopRecording();
std::vector<D3DCallRecord> D3DRecordedCalls();
void D3DClearRecording();

// ---- Presentation ----------------------------------------------------------
struct D3DPresentedFrame {
  HWND window = nullptr;
  int width = 0;   // of the presented source rectangle
  int height = 0;
  std::vector<std::uint32_t> pixels;  // X8R8G8B8, width * height
  bool has_dest = false;
  RECT dest{};
};
// Called with a copy of each presented frame (null removes it).
void SetD3DPresentHook(std::function<void(const D3DPresentedFrame&)> hook);

// Read access to any surface's pixels, bypassing the lock rules (tests). Draws
// still waiting in the surface's device are drawn first.
bool D3DPeekSurface(IDirect3DSurface8* surface, D3DLOCKED_RECT* bits, D3DSURFACE_DESC* desc);

// ---- Rasteriser threads -----------------------------------------------------
// 0: as many as the machine has, at most 8. A count of the machine's own
// shares out only batches of a few screens of work; a count set here shares
// out any batch worth splitting (tests of the bands, benchmarks).
void SetD3DRasterThreads(int count);
int D3DRasterThreads();
bool D3DRasterThreadsSet();



}  // namespace platform
