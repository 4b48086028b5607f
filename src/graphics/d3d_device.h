// The Direct3D device of one window and the wrappers through which the engine
// talks to it. Every operation holds the device's re-entrant lock; every
// wrapper answers false (or null) at once on a lost device and reports a
// refused Direct3D call in one form: "<Class>::<Method>() <Call>()に失敗
// [APIReturnValue:<result name>]". Setters always send their value and record
// it for the state queries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/critical_section.h"
#include "graphics/material.h"
#include "graphics/texture_pool.h"
#include "graphics/viewport.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_textured_draw.h"

namespace VeskGameSDK4th::Base::Graphics {

class CDirect3D8;
class CD3DDeviceCaps;
class CD3DSurface;
class CD3DVertexBuffer;
class ID3DTexture;

// The symbolic name of a Direct3D result ("D3DERR_INVALIDCALL").
std::string FormatD3DError(HRESULT result);

class CD3DDevice {
 public:
  static constexpr DWORD kStages = 8;

  explicit CD3DDevice(CDirect3D8* owner);
  virtual ~CD3DDevice();
  CD3DDevice(const CD3DDevice&) = delete;
  CD3DDevice& operator=(const CD3DDevice&) = delete;

  // ---- Life ----
  // Windowed creation at the window's client size: four attempts (HAL with
  // hardware then software vertex processing, SW, REF).
  bool CreateDevice();
  bool CreateDevice(int width, int height);
  bool ResetDevice(int width, int height);
  // Releases the window's resources (once), resets, rebuilds them.
  bool RestoreDevice();
  void ReleaseDevice();
  bool IsDeviceLost();
  bool IsLostUnresettable();
  bool IsDeviceUsable() { return !IsDeviceLost(); }
  void GetBackBufferSize(int* width, int* height);
  D3DFORMAT GetBackBufferFormat();
  CDirect3D8* GetDirect3D8() { return m_pOwner; }
  // Which device object of the process this is, counted from 1 in the order
  // they were built; addresses of freed devices may come back, this never does.
  std::uint64_t GetGeneration() const { return m_Generation; }
  CD3DDeviceCaps* GetDeviceCaps();
  IDirect3DDevice8* GetD3DDevice8() { return m_pDevice; }
  bool IsVSyncPresent();
  bool IsResetFailed() { return m_bResetFailed; }
  // The window's resources were released as for a reset and wait for the
  // next device of the window: destruction leaves them registered.
  void KeepResourcesOnDestroy() { m_bKeepResources = true; }
  CD3DTexturePool& GetTexturePool() { return m_TexturePool; }
  CCriticalSection& GetLock() { return m_Lock; }
  bool SetDefaultState();

  // ---- Render states ----
  bool EnableZBuffer(bool enable, bool write);
  bool SetZBufferFunc();
  bool EnableStencil();
  bool EnableDither();
  bool EnableSpecular();
  bool EnableAntialias();
  bool SetShadeMode();
  bool SetRenderState(D3DCULL cull);
  bool EnableAlphaBlend(bool enable);
  bool SetAlphaBlendMode(D3DBLEND source, D3DBLEND dest);
  bool EnableAlphaBlendTest();
  bool SetAlphaBlendTestFunc();
  bool EnableLight(bool enable);
  bool SetLightAmbient();
  bool EnableFog();
  bool SetFogColor();
  bool SetFogRange(float start, float end);

  // ---- State queries (recorded values) ----
  DWORD GetRenderState();
  bool IsZBufferEnabled();
  bool IsZBufferWriteEnabled();
  bool IsAlphaBlendEnabled();
  bool IsLightEnabled();
  CD3DVertexBuffer* GetVertexBuffer();
  DWORD GetVertexShader();
  DWORD GetPixelShader();
  ID3DTexture* GetTexture(DWORD stage);
  bool IsInScene();
  DWORD GetSourceBlend();
  DWORD GetDestBlend();
  // Forget a texture or buffer that is going away, without asking Direct3D
  // (used when the device is lost and cannot be told).
  void ForgetTexture(ID3DTexture* texture);
  void ForgetVertexBuffer(CD3DVertexBuffer* buffer);

  // ---- Texture stages ----
  bool SetTexture(ID3DTexture* texture, DWORD stage);
  bool SetTextureAddressMode(DWORD stage, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v);
  bool SetTextureFilter(DWORD stage, D3DTEXTUREFILTERTYPE min, D3DTEXTUREFILTERTYPE mag);
  bool SetTextureColorBlendMode(DWORD stage, D3DTEXTUREOP op, DWORD arg1);
  bool SetTextureAlphaBlendMode(DWORD stage, D3DTEXTUREOP op, DWORD arg1, DWORD arg2);

  // ---- Transforms, material, viewport ----
  bool SetViewTransform(const D3DMATRIX& matrix);
  bool SetProjectionTransform(const D3DMATRIX& matrix);
  bool SetPerspective(float nearPlane, float farPlane, float fov);
  bool SetMaterial();
  bool SetViewport(const CD3DViewport* viewport);
  CD3DViewport GetViewport();
  bool SetDefaultViewport();

  // ---- Shaders ----
  bool SetVertexShader(DWORD handle);
  bool SetVertexShaderConstant(const void* data);
  bool SetPixelShader(DWORD handle);
  bool SetPixelShaderConstant(const void* data, DWORD count);
  DWORD CreateVertexShader(const DWORD* declaration, const DWORD* function);
  bool DeleteVertexShader(DWORD handle);
  DWORD CreatePixelShader(const DWORD* function);
  bool DeletePixelShader(DWORD handle);

  // ---- Vertex stream and drawing ----
  bool SetVertexBuffer(CD3DVertexBuffer* buffer);
  bool DrawPrimitive();
  bool DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT stride);
  // A draw of a picture as the texture draws make it, under one lock: the
  // texture on stage 0 (clamped, colour and alpha modulated by the diffuse
  // colour), the vertex format, blending from src to dst and no culling; then
  // culling counter-clockwise, no vertex shader and no texture again. The
  // device gets the same calls, in the same order, as from the setters one
  // by one; false when nothing was drawn.
  bool DrawTexturedUP(ID3DTexture* texture, DWORD fvf, D3DBLEND src, D3DBLEND dst, D3DPRIMITIVETYPE type,
                      UINT count, const void* vertices, UINT stride);
  // Quads of pictures one after the other, each a strip of two triangles as
  // DrawTexturedUP draws it with its own texture (vertices `stride` apart),
  // under one lock, with the same pixels and the device left the same. False
  // when the device takes them only one by one (nothing done: each is then
  // DrawTexturedUP's); otherwise *drawn tells whether every one was drawn.
  bool DrawTexturedQuadsUP(const platform::D3DTexturedQuad* quads, std::size_t count, DWORD fvf, D3DBLEND src,
                           D3DBLEND dst, UINT stride, bool* drawn);

  // ---- Targets, clearing, scene, presentation ----
  bool ClearTarget(D3DCOLOR color);
  bool ClearZBuffer(float depth);
  bool BeginScene();
  bool EndScene();
  bool Present();
  bool Present(RECT rect);
  bool ResourceManagerDiscardBytes();
  bool CopyRects(CD3DSurface* dest, CD3DSurface* source, const POINT& point, const RECT& rect);
  // Surfaces with one reference for the caller, or null.
  IDirect3DSurface8* GetBackBuffer();
  IDirect3DSurface8* GetRenderTargetSurface();
  IDirect3DSurface8* GetRenderZBufferSurface();
  bool SetRenderTarget(CD3DSurface* target);
  bool SetRenderTargetAndZBuffer(CD3DSurface* target, CD3DSurface* depth);
  bool DefaultRenderTargetAndZBuffer();
  bool SetRenderTargetTexture(ID3DTexture* texture);

  // ---- Resource creation: one reference for the caller, or null ----
  IDirect3DSurface8* CreateSurface(int width, int height, D3DFORMAT format);
  IDirect3DSurface8* CreateStencilSurface(int width, int height, D3DFORMAT format);
  IDirect3DTexture8* CreateTexture(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget);
  IDirect3DVertexBuffer8* CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);

  // ---- Texture pool ----
  CD3DTexture* CreatePoolTexture(D3DFORMAT format, bool keep, int width, int height);
  void ReleasePoolTexture(CD3DTexture* texture);

 private:
  // IsDeviceUsable for a caller that holds m_Lock already (the same test
  // without entering the lock again).
  bool _IsUsableHeld() {
    return m_pDevice != nullptr && !m_bResetFailed && SUCCEEDED(m_pDevice->TestCooperativeLevel());
  }
  struct States {
    DWORD vertexShader;
    CD3DVertexBuffer* vertexBuffer;
    bool dither, specular, antialias;
    DWORD shadeMode, fillMode, cullMode;
    bool zEnable, zWrite;
    DWORD zFunc;
    bool stencil, alphaBlend;
    DWORD srcBlend, destBlend;
    bool alphaTest;
    DWORD alphaFunc;
    BYTE alphaRef;
    bool lighting;
    DWORD ambient;
    CD3DMaterial material;
    std::array<ID3DTexture*, kStages> texture;
    std::array<DWORD, kStages> addressU, addressV, minFilter, magFilter, colorOp, colorArg1, colorArg2, alphaOp,
        alphaArg1, alphaArg2;
    bool fog;
    DWORD fogColor, fogStart, fogEnd;
    bool rangeFog;
    DWORD pixelShader;
  };

  // Windowed presentation parameters for the current display; sets the
  // v-synced flag and records the back-buffer format.
  bool _BuildPresentParameters(D3DPRESENT_PARAMETERS* params);
  bool _CreateAttempts(D3DPRESENT_PARAMETERS* params);
  bool _ClientSize(int* width, int* height);
  // The state calls and the draw below, for a caller that holds m_Lock and
  // has found the device usable.
  bool _SetRenderStateHeld(D3DCULL cull);
  bool _EnableAlphaBlendHeld(bool enable);
  bool _SetAlphaBlendModeHeld(D3DBLEND source, D3DBLEND dest);
  bool _SetTextureHeld(ID3DTexture* texture, DWORD stage);
  bool _SetTextureAddressModeHeld(DWORD stage, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v);
  bool _SetTextureColorBlendModeHeld(DWORD stage, D3DTEXTUREOP op, DWORD arg1);
  bool _SetTextureAlphaBlendModeHeld(DWORD stage, D3DTEXTUREOP op, DWORD arg1, DWORD arg2);
  bool _SetVertexShaderHeld(DWORD handle);
  bool _DrawPrimitiveUPHeld(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT stride);
  bool _SetState(const char* method, const char* stateName, D3DRENDERSTATETYPE state, DWORD value);
  bool _SetStageState(const char* method, const char* stateName, DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                      DWORD value);
  void _Report(const char* method, const char* call, HRESULT result);
  // Records the states a textured draw leaves behind.
  void _NoteTexturedDraw(D3DBLEND src, D3DBLEND dst);
  void _ReleaseDefaultSurfaces();
  void _TakeDefaultSurfaces();

  CCriticalSection m_Lock;
  CDirect3D8* m_pOwner;
  IDirect3DDevice8* m_pDevice = nullptr;
  std::uint64_t m_Generation = 0;
  int m_Width = 0;
  int m_Height = 0;
  D3DFORMAT m_Format = D3DFMT_UNKNOWN;
  bool m_bInScene = false;
  bool m_bVSyncPresent = false;
  CD3DTexturePool m_TexturePool;
  States m_State{};
  IDirect3DSurface8* m_pDefaultTarget = nullptr;
  IDirect3DSurface8* m_pDefaultDepth = nullptr;
  CD3DViewport m_DefaultViewport;
  bool m_bResetFailed = false;
  bool m_bKeepResources = false;
  // A creation that keeps failing is reported once, not on every frame.
  bool m_bCreateFailureReported = false;
};

}  // namespace VeskGameSDK4th::Base::Graphics
