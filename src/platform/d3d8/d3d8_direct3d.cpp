// The Direct3D object: adapter modes, caps from the installed profile,
// format checks and device creation.
#include <algorithm>

#include "platform/d3d8/d3d8_device.h"
#include "platform/d3d8/d3d8_pixel_format.h"
#include "platform/d3d8/window_bridge.h"

namespace platform {

// The range test leans on the numeric order of the D3DFORMAT values: R8G8B8 is 20 and X4R4G4B4 is
// 30, eleven values, and taking out A8 (28) leaves ten. D3DFMT_UNKNOWN (0) falls below the range
// and D3DFMT_D16 (80) above it.
bool D3DTextureFormatOffered(const D3DCapsProfile& profile, D3DFORMAT f) {
  // The ten formats of the engine; A8 and depth formats are not offered.
  if (f < D3DFMT_R8G8B8 || f > D3DFMT_X4R4G4B4 || f == D3DFMT_A8) return false;
  // The profile can only take formats away; an empty list refuses none.
  return std::find(profile.refused_texture_formats.begin(), profile.refused_texture_formats.end(), f) ==
         profile.refused_texture_formats.end();
}

Direct3D8::Direct3D8() : profile_(InstalledCapsProfile()) {}

ULONG Direct3D8::AddRef() { return ++refs_; }

ULONG Direct3D8::Release() {
  // The count is kept in a local because refs_ no longer exists once the object has deleted
  // itself.
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

UINT Direct3D8::GetAdapterModeCount(UINT adapter) {
  if (adapter != 0) return 0;
  // Clamped before the cast, since a count of -1 would otherwise turn into 4294967295 modes.
  return static_cast<UINT>(std::max(0, BridgeModeCount()));
}

HRESULT Direct3D8::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) {
  // Any non-zero injected result goes back as it is, ahead of the argument checks, with out left
  // unwritten.
  if (HRESULT hr = D3DInjectedFailure("EnumAdapterModes")) return hr;
  if (adapter != 0 || out == nullptr) return D3DERR_INVALIDCALL;
  DisplayModeInfo m;
  // The range check on the index is left to BridgeModeAt; out is written only after it succeeds.
  if (!BridgeModeAt(static_cast<int>(mode), &m)) return D3DERR_INVALIDCALL;
  out->Width = static_cast<UINT>(m.width);
  out->Height = static_cast<UINT>(m.height);
  out->RefreshRate = static_cast<UINT>(m.refresh_rate);
  // CheckDeviceFormat accepts only this adapter format, so the two must change together.
  out->Format = D3DFMT_X8R8G8B8;
  return D3D_OK;
}

HRESULT Direct3D8::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) {
  if (HRESULT hr = D3DInjectedFailure("GetAdapterDisplayMode")) return hr;
  if (adapter != 0 || out == nullptr) return D3DERR_INVALIDCALL;
  DisplayModeInfo m = BridgeDesktopMode();
  out->Width = static_cast<UINT>(m.width);
  out->Height = static_cast<UINT>(m.height);
  out->RefreshRate = static_cast<UINT>(m.refresh_rate);
  out->Format = D3DFMT_X8R8G8B8;
  return D3D_OK;
}

// A wrong adapter or adapter format is an invalid call, while a well-formed question whose answer
// is no gets D3DERR_NOTAVAILABLE: an A8 texture, for example, passes the first three checks and is
// refused by the last.
HRESULT Direct3D8::CheckDeviceFormat(UINT adapter, D3DDEVTYPE /*type*/, D3DFORMAT adapter_format, DWORD usage,
                                     D3DRESOURCETYPE resource_type, D3DFORMAT check_format) {
  if (HRESULT hr = D3DInjectedFailure("CheckDeviceFormat")) return hr;
  if (adapter != 0 || adapter_format != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
  if (resource_type != D3DRTYPE_TEXTURE && resource_type != D3DRTYPE_SURFACE) return D3DERR_NOTAVAILABLE;
  if (usage & D3DUSAGE_DEPTHSTENCIL) return D3DERR_NOTAVAILABLE;  // no depth buffers
  return D3DTextureFormatOffered(profile_, check_format) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// The structure is cleared first, so a capability not set below reads as absent, such as the depth
// compare caps.
void Direct3D8::FillCaps(D3DCAPS8* caps) const {
  *caps = D3DCAPS8{};
  caps->DeviceType = D3DDEVTYPE_HAL;
  caps->AdapterOrdinal = 0;
  caps->DevCaps = profile_.hardware_tnl ? D3DDEVCAPS_HWTRANSFORMANDLIGHT : 0;
  caps->PrimitiveMiscCaps = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
  const DWORD blends = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR | D3DPBLENDCAPS_INVSRCCOLOR |
                       D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA | D3DPBLENDCAPS_DESTALPHA |
                       D3DPBLENDCAPS_INVDESTALPHA | D3DPBLENDCAPS_DESTCOLOR | D3DPBLENDCAPS_INVDESTCOLOR;
  caps->SrcBlendCaps = blends;
  caps->DestBlendCaps = blends;
  // POW2 and SQUAREONLY are restrictions rather than features: setting them narrows the sizes a
  // caller may ask for.
  caps->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_ALPHA |
                      (profile_.square_only ? D3DPTEXTURECAPS_SQUAREONLY : 0);
  caps->TextureFilterCaps =
      D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
  caps->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP;
  caps->MaxTextureWidth = profile_.max_texture_width;
  caps->MaxTextureHeight = profile_.max_texture_height;
  caps->MaxTextureRepeat = 8192;
  // Without the square rule the extreme shape is full width by one texel, so a width of 256 gives
  // a ratio of 256. The max keeps the ratio at 1 if the profile's width is 0.
  caps->MaxTextureAspectRatio = profile_.square_only ? 1 : std::max(profile_.max_texture_width, 1u);
  caps->MaxVertexW = 1e10f;
  caps->GuardBandLeft = -1e6f;
  caps->GuardBandTop = -1e6f;
  caps->GuardBandRight = 1e6f;
  caps->GuardBandBottom = 1e6f;
  // The low word of FVFCaps is the number of texture coordinate sets, the same limit of eight that
  // FvfLayoutOf puts on its offsets.
  caps->FVFCaps = 8;
  caps->TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 | D3DTEXOPCAPS_MODULATE;
  // BuildRasterState limits its stages by this same profile value.
  caps->MaxTextureBlendStages = profile_.max_texture_blend_stages;
  caps->MaxSimultaneousTextures = profile_.max_texture_blend_stages;
  // Device8::Draw refuses counts above this constant, so the two have to agree.
  caps->MaxPrimitiveCount = kD3DMaxPrimitiveCount;
  caps->MaxVertexIndex = 0xFFFFF;
  caps->MaxStreams = 1;
  caps->MaxStreamStride = 256;
  caps->VertexShaderVersion = profile_.vertex_shader_version;
  caps->MaxVertexShaderConst = 96;
  caps->PixelShaderVersion = profile_.pixel_shader_version;
  // Matches the [-1, 1] clamp BuildRasterState applies to pixel shader constants; 0 goes with a
  // profile that has no pixel shaders.
  caps->MaxPixelShaderValue = profile_.pixel_shader_version ? 1.0f : 0.0f;
}

// The device type is ignored, so a REF query also gets caps that name HAL.
HRESULT Direct3D8::GetDeviceCaps(UINT adapter, D3DDEVTYPE /*type*/, D3DCAPS8* caps) {
  if (HRESULT hr = D3DInjectedFailure("GetDeviceCaps")) return hr;
  if (adapter != 0 || caps == nullptr) return D3DERR_INVALIDCALL;
  FillCaps(caps);
  return D3D_OK;
}

HRESULT Direct3D8::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD /*behavior_flags*/,
                                D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) {
  if (HRESULT hr = D3DInjectedFailure("IDirect3D8::CreateDevice")) return hr;
  // Tested apart from the other arguments so that the result can be cleared at once: each failure
  // after this leaves the caller with a null device.
  if (device == nullptr) return D3DERR_INVALIDCALL;
  *device = nullptr;
  if (adapter != 0 || params == nullptr) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF && type != D3DDEVTYPE_SW) return D3DERR_INVALIDCALL;
  HWND window = nullptr;
  if (HRESULT hr = CompletePresentParameters(params, focus_window, &window); hr != D3D_OK) return hr;
  // Read only after CompletePresentParameters, which gets the caller's structure by pointer and
  // can change it.
  const UINT w = params->BackBufferWidth, h = params->BackBufferHeight;
  *device = new Device8(this, window, *params, w, h);
  return D3D_OK;
}

}  // namespace platform

IDirect3D8* Direct3DCreate8(UINT sdk_version) {
  if (sdk_version != D3D_SDK_VERSION) return nullptr;
  if (platform::D3DInjectedFailure("Direct3DCreate8") != D3D_OK) return nullptr;
  // Has to come from new, because Release deletes the object when its count reaches zero.
  return new platform::Direct3D8();
}
