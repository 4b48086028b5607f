// The state, drawing and resource wrappers of the device.
#include <cstring>

#include "base/app_manager.h"
#include "base/critical_lock.h"
#include "base/debug_trace.h"
#include "base/matrix.h"
#include "graphics/d3d_device.h"
#include "graphics/d3d_surface.h"
#include "graphics/d3d_texture.h"
#include "graphics/vertex_buffer.h"
#include "platform/d3d8/d3d8_textured_draw.h"
#include "platform/win32/window.h"

namespace VeskGameSDK4th::Base::Graphics {

namespace {

// Direct3D 8 takes render states as DWORDs even where the state is a float, so the bits are copied
// unchanged rather than converted. For example, 1.0f becomes 0x3F800000, while a cast would give
// 1. memcpy is used because reading a float through a DWORD pointer is undefined in C++.
DWORD FloatBits(float f) {
  DWORD d;
  std::memcpy(&d, &f, sizeof d);
  return d;
}

}  // namespace

// Takes the lock and answers `fail` at once when the device is not usable.
#define VESK_DEVICE_ENTER(fail)   \
  CCriticalLock lock_(&m_Lock);   \
  if (!_IsUsableHeld()) return fail

// Only traces and leaves m_State alone. Callers put it on the left of a comma, as in "return
// _Report(...), false", so that logging and returning the failure value are one statement.
void CD3DDevice::_Report(const char* method, const char* call, HRESULT result) {
  DebugTrace("CD3DDevice::%s() %sに失敗[APIReturnValue:%s]", method, call, FormatD3DError(result).c_str());
}

// Sends the value to the device without comparing it with m_State. It uses m_pDevice unchecked, so
// the caller must hold m_Lock and have found the device usable. The caller also writes the
// matching m_State field, and only after true, so the record keeps the last value the device
// accepted.
bool CD3DDevice::_SetState(const char* method, const char* stateName, D3DRENDERSTATETYPE state, DWORD value) {
  const HRESULT hr = m_pDevice->SetRenderState(state, value);
  if (FAILED(hr)) {
    DebugTrace("CD3DDevice::%s() SetRenderState(%s)に失敗[APIReturnValue:%s]", method, stateName,
               FormatD3DError(hr).c_str());
    return false;
  }
  return true;
}

// The per-stage counterpart of _SetState, with the same duties for the caller. The stage is not
// checked here: callers compare it with kStages first, because they also use it as an index into
// the m_State arrays.
bool CD3DDevice::_SetStageState(const char* method, const char* stateName, DWORD stage,
                                D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  const HRESULT hr = m_pDevice->SetTextureStageState(stage, type, value);
  if (FAILED(hr)) {
    DebugTrace("CD3DDevice::%s() SetTextureStageState(%s)に失敗[APIReturnValue:%s]", method, stateName,
               FormatD3DError(hr).c_str());
    return false;
  }
  return true;
}

// ---- Render states ---------------------------------------------------------------

bool CD3DDevice::EnableZBuffer(bool, bool) {
  // The macro declares lock_ in this scope, so the lock is held until the function returns. Use it
  // once, as a statement at the top of the body; inside a nested block the lock would end with
  // that block.
  VESK_DEVICE_ENTER(false);
  // No depth buffer: both are always off.
  if (!_SetState("EnableZBuffer", "D3DRS_ZENABLE", D3DRS_ZENABLE, FALSE)) return false;
  // Recorded between the two calls, so that if the second one fails m_State still agrees with what
  // the device took from the first. The other setters that write several states keep this order,
  // and false from them can mean that some states have changed.
  m_State.zEnable = false;
  if (!_SetState("EnableZBuffer", "D3DRS_ZWRITEENABLE", D3DRS_ZWRITEENABLE, FALSE)) return false;
  m_State.zWrite = false;
  return true;
}

bool CD3DDevice::SetZBufferFunc() {
  CCriticalLock lock(&m_Lock);
  return false;  // no depth buffer
}

// Takes no argument and switches the state off. EnableDither, EnableSpecular, EnableAntialias,
// EnableAlphaBlendTest and EnableFog do the same with theirs. True means that the device accepted
// FALSE, not that the feature is on.
bool CD3DDevice::EnableStencil() {
  VESK_DEVICE_ENTER(false);
  if (!_SetState("EnableStencil", "D3DRS_STENCILENABLE", D3DRS_STENCILENABLE, FALSE)) return false;
  m_State.stencil = false;
  return true;
}

bool CD3DDevice::EnableDither() {
  VESK_DEVICE_ENTER(false);
  if (!_SetState("EnableDither", "D3DRS_DITHERENABLE", D3DRS_DITHERENABLE, FALSE)) return false;
  m_State.dither = false;
  return true;
}

bool CD3DDevice::EnableSpecular() {
  VESK_DEVICE_ENTER(false);
  if (!_SetState("EnableSpecular", "D3DRS_SPECULARENABLE", D3DRS_SPECULARENABLE, FALSE)) return false;
  m_State.specular = false;
  return true;
}

bool CD3DDevice::EnableAntialias() {
  VESK_DEVICE_ENTER(false);
  if (!_SetState("EnableAntialias", "D3DRS_EDGEANTIALIAS", D3DRS_EDGEANTIALIAS, FALSE)) return false;
  m_State.antialias = false;
  return true;
}

// The modes are fixed: Gouraud interpolates vertex colours across a triangle, and solid fills it.
// Calling this again restores both after something else has changed them on the device.
bool CD3DDevice::SetShadeMode() {
  VESK_DEVICE_ENTER(false);
  if (!_SetState("SetShadeMode", "D3DRS_SHADEMODE", D3DRS_SHADEMODE, D3DSHADE_GOURAUD)) return false;
  m_State.shadeMode = D3DSHADE_GOURAUD;
  if (!_SetState("SetShadeMode", "D3DRS_FILLMODE", D3DRS_FILLMODE, D3DFILL_SOLID)) return false;
  m_State.fillMode = D3DFILL_SOLID;
  return true;
}

// Despite the general name, this sets the cull mode and nothing else. GetRenderState is its
// counterpart and returns the recorded cull mode.
bool CD3DDevice::SetRenderState(D3DCULL cull) {
  VESK_DEVICE_ENTER(false);
  return _SetRenderStateHeld(cull);
}

// The Held methods neither lock nor test the device; the caller must have done both. This lets
// DrawTexturedUP run a whole series of them under one lock and one check.
bool CD3DDevice::_SetRenderStateHeld(D3DCULL cull) {
  if (!_SetState("SetRenderState", "D3DRS_CULLMODE", D3DRS_CULLMODE, cull)) return false;
  m_State.cullMode = cull;
  return true;
}

bool CD3DDevice::EnableAlphaBlend(bool enable) {
  VESK_DEVICE_ENTER(false);
  return _EnableAlphaBlendHeld(enable);
}

bool CD3DDevice::_EnableAlphaBlendHeld(bool enable) {
  if (!_SetState("EnableAlphaBlend", "D3DRS_ALPHABLENDENABLE", D3DRS_ALPHABLENDENABLE, enable ? TRUE : FALSE))
    return false;
  m_State.alphaBlend = enable;
  return true;
}

bool CD3DDevice::SetAlphaBlendMode(D3DBLEND source, D3DBLEND dest) {
  VESK_DEVICE_ENTER(false);
  return _SetAlphaBlendModeHeld(source, dest);
}

// The factors take effect only while alpha blending is enabled. With D3DBLEND_SRCALPHA and
// D3DBLEND_INVSRCALPHA, a source value of 200 at alpha 0.25 over a target value of 100 gives 200 *
// 0.25 + 100 * 0.75 = 125.
bool CD3DDevice::_SetAlphaBlendModeHeld(D3DBLEND source, D3DBLEND dest) {
  if (!_SetState("SetAlphaBlendMode", "D3DRS_SRCBLEND", D3DRS_SRCBLEND, source)) return false;
  m_State.srcBlend = source;
  if (!_SetState("SetAlphaBlendMode", "D3DRS_DESTBLEND", D3DRS_DESTBLEND, dest)) return false;
  m_State.destBlend = dest;
  return true;
}

bool CD3DDevice::EnableAlphaBlendTest() {
  VESK_DEVICE_ENTER(false);
  if (!_SetState("EnableAlphaBlendTest", "D3DRS_ALPHATESTENABLE", D3DRS_ALPHATESTENABLE, FALSE)) return false;
  m_State.alphaTest = false;
  return true;
}

// With D3DCMP_ALWAYS every pixel passes whatever its alpha, so the reference value of 0 has no
// influence. Even with the alpha test switched on, these settings would reject nothing.
bool CD3DDevice::SetAlphaBlendTestFunc() {
  VESK_DEVICE_ENTER(false);
  if (!_SetState("SetAlphaBlendTestFunc", "D3DRS_ALPHAREF", D3DRS_ALPHAREF, 0)) return false;
  m_State.alphaRef = 0;
  if (!_SetState("SetAlphaBlendTestFunc", "D3DRS_ALPHAFUNC", D3DRS_ALPHAFUNC, D3DCMP_ALWAYS)) return false;
  m_State.alphaFunc = D3DCMP_ALWAYS;
  return true;
}

bool CD3DDevice::EnableLight(bool enable) {
  VESK_DEVICE_ENTER(false);
  if (!_SetState("EnableLight", "D3DRS_LIGHTING", D3DRS_LIGHTING, enable ? TRUE : FALSE)) return false;
  m_State.lighting = enable;
  return true;
}

bool CD3DDevice::SetLightAmbient() {
  VESK_DEVICE_ENTER(false);
  if (!_SetState("SetLightAmbient", "D3DRS_AMBIENT", D3DRS_AMBIENT, 0)) return false;
  m_State.ambient = 0;
  return true;
}

bool CD3DDevice::EnableFog() {
  VESK_DEVICE_ENTER(false);
  if (!_SetState("EnableFog", "D3DRS_FOGENABLE", D3DRS_FOGENABLE, FALSE)) return false;
  m_State.fog = false;
  return true;
}

bool CD3DDevice::SetFogColor() {
  VESK_DEVICE_ENTER(false);
  // The colour is a D3DCOLOR in ARGB order: alpha 0xff and zero for red, green and blue, which is
  // black.
  if (!_SetState("SetFogColor", "D3DRS_FOGCOLOR", D3DRS_FOGCOLOR, 0xff000000)) return false;
  m_State.fogColor = 0xff000000;
  return true;
}

// Start and end travel as float bits and are recorded in that form, so m_State.fogStart and
// m_State.fogEnd are not numeric distances. They are not checked for order. Range-based fog is
// turned off last, which leaves fog to depend on depth instead of true distance from the eye.
bool CD3DDevice::SetFogRange(float start, float end) {
  VESK_DEVICE_ENTER(false);
  if (!_SetState("SetFogRange", "D3DRS_FOGSTART", D3DRS_FOGSTART, FloatBits(start))) return false;
  m_State.fogStart = FloatBits(start);
  if (!_SetState("SetFogRange", "D3DRS_FOGEND", D3DRS_FOGEND, FloatBits(end))) return false;
  m_State.fogEnd = FloatBits(end);
  if (!_SetState("SetFogRange", "D3DRS_RANGEFOGENABLE", D3DRS_RANGEFOGENABLE, FALSE)) return false;
  m_State.rangeFog = false;
  return true;
}

// ---- Queries ----------------------------------------------------------------------

DWORD CD3DDevice::GetRenderState() {
  // The getters from here to GetDestBlend answer from the object's own fields and do not ask the
  // device for the value. Apart from IsInScene they skip the usability test as well, so they still
  // answer while the device cannot be used.
  CCriticalLock lock(&m_Lock);
  return m_State.cullMode;
}
bool CD3DDevice::IsZBufferEnabled() {
  CCriticalLock lock(&m_Lock);
  return m_State.zEnable;
}
bool CD3DDevice::IsZBufferWriteEnabled() {
  CCriticalLock lock(&m_Lock);
  return m_State.zWrite;
}
bool CD3DDevice::IsAlphaBlendEnabled() {
  CCriticalLock lock(&m_Lock);
  return m_State.alphaBlend;
}
bool CD3DDevice::IsLightEnabled() {
  CCriticalLock lock(&m_Lock);
  return m_State.lighting;
}
CD3DVertexBuffer* CD3DDevice::GetVertexBuffer() {
  CCriticalLock lock(&m_Lock);
  return m_State.vertexBuffer;
}
DWORD CD3DDevice::GetVertexShader() {
  CCriticalLock lock(&m_Lock);
  return m_State.vertexShader;
}
DWORD CD3DDevice::GetPixelShader() {
  CCriticalLock lock(&m_Lock);
  return m_State.pixelShader;
}
ID3DTexture* CD3DDevice::GetTexture(DWORD stage) {
  CCriticalLock lock(&m_Lock);
  // An out-of-range stage gives null, the same answer as a stage with no texture recorded.
  return stage < kStages ? m_State.texture[stage] : nullptr;
}
bool CD3DDevice::IsInScene() {
  CCriticalLock lock(&m_Lock);
  // The flag alone is not enough: it can still be set from an earlier BeginScene when the device
  // has since become unusable, and then the answer must be false.
  return _IsUsableHeld() && m_bInScene;
}
DWORD CD3DDevice::GetSourceBlend() {
  CCriticalLock lock(&m_Lock);
  return m_State.srcBlend;
}
DWORD CD3DDevice::GetDestBlend() {
  CCriticalLock lock(&m_Lock);
  return m_State.destBlend;
}

// Clears each stage that records this texture, since one texture may be set on several. Without
// this, GetTexture could hand out a pointer to an object that is gone. Only the record changes;
// the device's own binding is not touched.
void CD3DDevice::ForgetTexture(ID3DTexture* texture) {
  CCriticalLock lock(&m_Lock);
  for (ID3DTexture*& t : m_State.texture)
    if (t == texture) t = nullptr;
}

// Once the record is cleared, DrawPrimitive refuses to draw until SetVertexBuffer succeeds again.
void CD3DDevice::ForgetVertexBuffer(CD3DVertexBuffer* buffer) {
  CCriticalLock lock(&m_Lock);
  if (m_State.vertexBuffer == buffer) m_State.vertexBuffer = nullptr;
}

// ---- Texture stages -----------------------------------------------------------------

bool CD3DDevice::SetTexture(ID3DTexture* texture, DWORD stage) {
  VESK_DEVICE_ENTER(false);
  return _SetTextureHeld(texture, stage);
}

// A null texture unbinds the stage. The stage test has to come first, because the next statement
// already indexes m_State.texture.
bool CD3DDevice::_SetTextureHeld(ID3DTexture* texture, DWORD stage) {
  if (stage >= kStages) return false;
  // Unlike the render states, the record is emptied before the call, so after a failure GetTexture
  // reports null and not the previous texture.
  m_State.texture[stage] = nullptr;
  const HRESULT hr = m_pDevice->SetTexture(stage, texture ? texture->GetD3DTexture8() : nullptr);
  if (FAILED(hr)) {
    DebugTrace("D3DDevice::SetTexture() SetTexture()に失敗[APIReturnValue:%s]", FormatD3DError(hr).c_str());
    return false;
  }
  m_State.texture[stage] = texture;
  return true;
}

bool CD3DDevice::SetTextureAddressMode(DWORD stage, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v) {
  VESK_DEVICE_ENTER(false);
  return _SetTextureAddressModeHeld(stage, u, v);
}

// Sets how coordinates outside 0 to 1 are treated, separately for u and v. With D3DTADDRESS_CLAMP
// a u of 1.2 reads the edge texel, while D3DTADDRESS_WRAP would read at 0.2.
bool CD3DDevice::_SetTextureAddressModeHeld(DWORD stage, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v) {
  if (stage >= kStages) return false;
  if (!_SetStageState("SetTextureAddressMode", "D3DTSS_ADDRESSU", stage, D3DTSS_ADDRESSU, u)) return false;
  m_State.addressU[stage] = u;
  if (!_SetStageState("SetTextureAddressMode", "D3DTSS_ADDRESSV", stage, D3DTSS_ADDRESSV, v)) return false;
  m_State.addressV[stage] = v;
  return true;
}

// Sets the filters for shrinking and enlarging; the mip filter is left as it is. There is no Held
// variant, so code that already owns the lock would enter it a second time here.
bool CD3DDevice::SetTextureFilter(DWORD stage, D3DTEXTUREFILTERTYPE min, D3DTEXTUREFILTERTYPE mag) {
  VESK_DEVICE_ENTER(false);
  if (stage >= kStages) return false;
  if (!_SetStageState("SetTextureFilter", "D3DTSS_MINFILTER", stage, D3DTSS_MINFILTER, min)) return false;
  m_State.minFilter[stage] = min;
  if (!_SetStageState("SetTextureFilter", "D3DTSS_MAGFILTER", stage, D3DTSS_MAGFILTER, mag)) return false;
  m_State.magFilter[stage] = mag;
  return true;
}

bool CD3DDevice::SetTextureColorBlendMode(DWORD stage, D3DTEXTUREOP op, DWORD arg1) {
  VESK_DEVICE_ENTER(false);
  return _SetTextureColorBlendModeHeld(stage, op, arg1);
}

// The second argument is always D3DTA_CURRENT, the result of the stage before. At stage 0 that is
// the diffuse colour, so D3DTOP_MODULATE with D3DTA_TEXTURE multiplies texel and vertex colour:
// 0.5 * 0.5 = 0.25.
bool CD3DDevice::_SetTextureColorBlendModeHeld(DWORD stage, D3DTEXTUREOP op, DWORD arg1) {
  if (stage >= kStages) return false;
  const char* m = "SetTextureColorBlendMode";
  if (!_SetStageState(m, "D3DTSS_COLOROP", stage, D3DTSS_COLOROP, op)) return false;
  m_State.colorOp[stage] = op;
  if (!_SetStageState(m, "D3DTSS_COLORARG1", stage, D3DTSS_COLORARG1, arg1)) return false;
  m_State.colorArg1[stage] = arg1;
  if (!_SetStageState(m, "D3DTSS_COLORARG2", stage, D3DTSS_COLORARG2, D3DTA_CURRENT)) return false;
  m_State.colorArg2[stage] = D3DTA_CURRENT;
  return true;
}

bool CD3DDevice::SetTextureAlphaBlendMode(DWORD stage, D3DTEXTUREOP op, DWORD arg1, DWORD arg2) {
  VESK_DEVICE_ENTER(false);
  return _SetTextureAlphaBlendModeHeld(stage, op, arg1, arg2);
}

// Here the caller chooses both arguments, unlike the colour version. The alpha result matters on
// screen only when blending or the alpha test uses it.
bool CD3DDevice::_SetTextureAlphaBlendModeHeld(DWORD stage, D3DTEXTUREOP op, DWORD arg1, DWORD arg2) {
  if (stage >= kStages) return false;
  const char* m = "SetTextureAlphaBlendMode";
  if (!_SetStageState(m, "D3DTSS_ALPHAOP", stage, D3DTSS_ALPHAOP, op)) return false;
  m_State.alphaOp[stage] = op;
  if (!_SetStageState(m, "D3DTSS_ALPHAARG1", stage, D3DTSS_ALPHAARG1, arg1)) return false;
  m_State.alphaArg1[stage] = arg1;
  if (!_SetStageState(m, "D3DTSS_ALPHAARG2", stage, D3DTSS_ALPHAARG2, arg2)) return false;
  m_State.alphaArg2[stage] = arg2;
  return true;
}

// ---- Transforms, material, viewport ---------------------------------------------------

bool CD3DDevice::SetViewTransform(const D3DMATRIX& matrix) {
  // The matrix is handed to the device and not kept in m_State, so a caller that wants the old
  // transform back must save it. The projection works the same way.
  VESK_DEVICE_ENTER(false);
  const HRESULT hr = m_pDevice->SetTransform(D3DTS_VIEW, &matrix);
  if (FAILED(hr)) return _Report("SetViewTransform", "SetTransform()", hr), false;
  return true;
}

bool CD3DDevice::SetProjectionTransform(const D3DMATRIX& matrix) {
  VESK_DEVICE_ENTER(false);
  const HRESULT hr = m_pDevice->SetTransform(D3DTS_PROJECTION, &matrix);
  if (FAILED(hr)) return _Report("SetProjectionTransform", "SetTransform()", hr), false;
  return true;
}

// Builds a projection for the window's current client area, so it has to be called again after the
// window changes size.
bool CD3DDevice::SetPerspective(float nearPlane, float farPlane, float fov) {
  VESK_DEVICE_ENTER(false);
  RECT rc{};
  // The result is not checked: rc starts as zeros, so a failed call gives a size of 0 by 0 and
  // leads into the fallback below, as does a window without client area.
  GetClientRect(CAppManager::GetHWnd(), &rc);
  int width = rc.right - rc.left, height = rc.bottom - rc.top;
  // Without a window of the calling thread the aspect comes from the back
  // buffer (never a division by zero).
  if (width <= 0 || height <= 0) {
    // The inner fallback to 1 covers a back buffer size that is not positive. With m_Width 640 and
    // m_Height 480 the aspect is 640 / 480, about 1.33; with neither set it is 1 / 1.
    width = m_Width > 0 ? m_Width : 1;
    height = m_Height > 0 ? m_Height : 1;
  }
  D3DMATRIX projection;
  MatrixPerspective(&projection, nearPlane, farPlane, fov, width, height);
  // This takes m_Lock again while it is already held, so the lock must allow the same thread to
  // enter it twice. SetDefaultViewport, SetRenderTargetAndZBuffer and SetRenderTargetTexture
  // depend on that as well.
  return SetProjectionTransform(projection);
}

bool CD3DDevice::SetMaterial() {
  VESK_DEVICE_ENTER(false);
  // Replaces the recorded material with a default one before the call, because the device is given
  // the address of the record itself.
  m_State.material = CD3DMaterial();
  const HRESULT hr = m_pDevice->SetMaterial(&m_State.material.Get());
  if (FAILED(hr)) return _Report("SetMaterial", "SetMaterial()", hr), false;
  return true;
}

bool CD3DDevice::SetViewport(const CD3DViewport* viewport) {
  VESK_DEVICE_ENTER(false);
  const HRESULT hr = m_pDevice->SetViewport(viewport ? &viewport->Get() : nullptr);
  if (FAILED(hr)) return _Report("SetViewport", "SetViewport()", hr), false;
  return true;
}

CD3DViewport CD3DDevice::GetViewport() {
  // A failure yields a default viewport, so the caller cannot tell it from a real answer by the
  // return value; a failed device call also leaves a trace.
  VESK_DEVICE_ENTER(CD3DViewport());
  D3DVIEWPORT8 vp{};
  const HRESULT hr = m_pDevice->GetViewport(&vp);
  if (FAILED(hr)) return _Report("GetViewport", "GetViewport()", hr), CD3DViewport();
  return CD3DViewport(vp);
}

bool CD3DDevice::SetDefaultViewport() {
  CCriticalLock lock(&m_Lock);
  return SetViewport(&m_DefaultViewport);
}

// ---- Shaders ----------------------------------------------------------------------

bool CD3DDevice::SetVertexShader(DWORD handle) {
  VESK_DEVICE_ENTER(false);
  return _SetVertexShaderHeld(handle);
}

bool CD3DDevice::_SetVertexShaderHeld(DWORD handle) {
  // Handle 0 only clears the record and never reaches the device, which keeps its current shader.
  // Other values go to the device and may be a created shader or a fixed-function vertex format,
  // as DrawTexturedUP uses it.
  if (handle == 0) {
    m_State.vertexShader = 0;
    return true;
  }
  const HRESULT hr = m_pDevice->SetVertexShader(handle);
  if (FAILED(hr)) return _Report("SetVertexShader", "SetVertexShader()", hr), false;
  m_State.vertexShader = handle;
  return true;
}

bool CD3DDevice::SetVertexShaderConstant(const void* data) {
  VESK_DEVICE_ENTER(false);
  // Fills six registers from register 0. A register is four floats, so data must point to at least
  // 6 * 4 * 4 = 96 readable bytes.
  const HRESULT hr = m_pDevice->SetVertexShaderConstant(0, data, 6);
  if (FAILED(hr)) return _Report("SetVertexShaderConstant", "SetVertexShaderConstant()", hr), false;
  return true;
}

// Zero is passed on here, unlike in SetVertexShader: for Direct3D it means no pixel shader, and
// the texture stage settings apply again.
bool CD3DDevice::SetPixelShader(DWORD handle) {
  VESK_DEVICE_ENTER(false);
  const HRESULT hr = m_pDevice->SetPixelShader(handle);
  if (FAILED(hr)) return _Report("SetPixelShader", "SetPixelShader()", hr), false;
  m_State.pixelShader = handle;
  return true;
}

// count is in registers of four floats, not in bytes or floats, so a count of 2 reads 32 bytes
// from data.
bool CD3DDevice::SetPixelShaderConstant(const void* data, DWORD count) {
  VESK_DEVICE_ENTER(false);
  const HRESULT hr = m_pDevice->SetPixelShaderConstant(0, data, count);
  if (FAILED(hr)) return _Report("SetPixelShaderConstant", "SetPixelShaderConstant()", hr), false;
  return true;
}

// Returns 0 on failure. The caller keeps the handle and must pass it to DeleteVertexShader;
// nothing here records it.
DWORD CD3DDevice::CreateVertexShader(const DWORD* declaration, const DWORD* function) {
  VESK_DEVICE_ENTER(0);
  DWORD software = TRUE;
  // A shader has to be created for the kind of vertex processing it will run under, so the current
  // mode is read first. If the device will not tell, software processing is assumed.
  if (FAILED(m_pDevice->GetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, &software))) software = TRUE;
  DWORD handle = 0;
  const HRESULT hr =
      m_pDevice->CreateVertexShader(declaration, function, &handle, software ? D3DUSAGE_SOFTWAREPROCESSING : 0);
  if (FAILED(hr)) return _Report("CreateVertexShader", "CreateVertexShader()", hr), 0;
  return handle;
}

bool CD3DDevice::DeleteVertexShader(DWORD handle) {
  VESK_DEVICE_ENTER(false);
  const HRESULT hr = m_pDevice->DeleteVertexShader(handle);
  if (FAILED(hr)) return _Report("DeleteVertexShader", "DeleteVertexShader()", hr), false;
  return true;
}

DWORD CD3DDevice::CreatePixelShader(const DWORD* function) {
  VESK_DEVICE_ENTER(0);
  DWORD handle = 0;
  const HRESULT hr = m_pDevice->CreatePixelShader(function, &handle);
  if (FAILED(hr)) return _Report("CreatePixelShader", "CreatePixelShader()", hr), 0;
  return handle;
}

bool CD3DDevice::DeletePixelShader(DWORD handle) {
  VESK_DEVICE_ENTER(false);
  const HRESULT hr = m_pDevice->DeletePixelShader(handle);
  if (FAILED(hr)) return _Report("DeletePixelShader", "DeletePixelShader()", hr), false;
  return true;
}

// ---- Vertex stream and drawing ----------------------------------------------------------

bool CD3DDevice::SetVertexBuffer(CD3DVertexBuffer* buffer) {
  VESK_DEVICE_ENTER(false);
  // Cleared first, as in _SetTextureHeld, so that a failed call leaves no buffer recorded and
  // DrawPrimitive will not draw from one the device did not accept.
  m_State.vertexBuffer = nullptr;
  const HRESULT hr = m_pDevice->SetStreamSource(0, buffer ? buffer->GetD3DVertexBuffer() : nullptr,
                                                buffer ? buffer->GetStride() : 0);
  if (FAILED(hr)) return _Report("SetVertexBuffer", "SetStreamSource()", hr), false;
  m_State.vertexBuffer = buffer;
  return true;
}

bool CD3DDevice::DrawPrimitive() {
  VESK_DEVICE_ENTER(false);
  // Refuses to draw when no buffer is recorded. The vertex format is not checked; it must have
  // been set through SetVertexShader beforehand.
  if (m_State.vertexBuffer == nullptr) return false;
  // Two triangles in a strip use 2 + 2 = 4 vertices, so this draws one quad from the first four
  // vertices of the buffer.
  const HRESULT hr = m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  if (FAILED(hr)) return _Report("DrawPrimitive", "DrawPrimitive()", hr), false;
  return true;
}

bool CD3DDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT stride) {
  VESK_DEVICE_ENTER(false);
  return _DrawPrimitiveUPHeld(type, count, vertices, stride);
}

// count is the number of primitives, not of vertices. A strip with count 2 and stride 28 reads 4 *
// 28 = 112 bytes from vertices.
bool CD3DDevice::_DrawPrimitiveUPHeld(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT stride) {
  const HRESULT hr = m_pDevice->DrawPrimitiveUP(type, count, vertices, stride);
  if (FAILED(hr)) return _Report("DrawPrimitiveUP", "DrawPrimitiveUP()", hr), false;
  return true;
}

// Brings m_State in line after a draw that bypassed the setters. The values must equal those left
// by the setter sequence in DrawTexturedUP, its closing resets included, so a change to that
// sequence belongs here too.
void CD3DDevice::_NoteTexturedDraw(D3DBLEND src, D3DBLEND dst) {
  // What DrawTexturedUP's setters leave behind.
  m_State.texture[0] = nullptr;
  m_State.vertexShader = 0;
  m_State.alphaBlend = true;
  m_State.addressU[0] = D3DTADDRESS_CLAMP;
  m_State.addressV[0] = D3DTADDRESS_CLAMP;
  m_State.cullMode = D3DCULL_CCW;
  m_State.srcBlend = src;
  m_State.destBlend = dst;
  m_State.colorOp[0] = D3DTOP_MODULATE;
  m_State.colorArg1[0] = D3DTA_TEXTURE;
  m_State.colorArg2[0] = D3DTA_CURRENT;
  m_State.alphaOp[0] = D3DTOP_MODULATE;
  m_State.alphaArg1[0] = D3DTA_TEXTURE;
  m_State.alphaArg2[0] = D3DTA_DIFFUSE;
}

// Draws with one texture, or none, under a fixed set of blend and stage settings, in one of two
// ways. The combined platform call is tried first; if it declines, the setters below do the same
// work step by step. Either way the cull mode ends as D3DCULL_CCW, and the texture and vertex
// shader records end empty.
bool CD3DDevice::DrawTexturedUP(ID3DTexture* texture, DWORD fvf, D3DBLEND src, D3DBLEND dst, D3DPRIMITIVETYPE type,
                                UINT count, const void* vertices, UINT stride) {
  VESK_DEVICE_ENTER(false);
  platform::D3DTexturedDraw draw;
  draw.texture = texture != nullptr ? texture->GetD3DTexture8() : nullptr;
  draw.fvf = fvf;
  draw.src = src;
  draw.dst = dst;
  draw.type = type;
  draw.count = count;
  draw.vertices = vertices;
  draw.stride = stride;
  HRESULT hr = D3D_OK;
  // The return value says whether the call took over the draw, and hr says how the draw went. A
  // failed draw therefore ends here too and is not repeated through the setters.
  if (platform::D3DDrawTexturedAtOnce(m_pDevice, draw, &hr)) {
    _NoteTexturedDraw(src, dst);
    if (FAILED(hr)) return _Report("DrawPrimitiveUP", "DrawPrimitiveUP()", hr), false;
    return true;
  }
  // The results of the setters are ignored, so a refused state does not stop the draw; only the
  // draw call decides the return value.
  _SetTextureHeld(texture, 0);
  _SetVertexShaderHeld(fvf);
  _EnableAlphaBlendHeld(true);
  _SetTextureAddressModeHeld(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
  // Culling is off during the draw, so triangles of either winding appear, for example a quad
  // mirrored by swapping its corners.
  _SetRenderStateHeld(D3DCULL_NONE);
  _SetAlphaBlendModeHeld(src, dst);
  _SetTextureColorBlendModeHeld(0, D3DTOP_MODULATE, D3DTA_TEXTURE);
  _SetTextureAlphaBlendModeHeld(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  const bool drawn = _DrawPrimitiveUPHeld(type, count, vertices, stride);
  // The resets run whether or not the draw succeeded. The shader reset changes only the record,
  // while the null texture also makes the device let go of its reference.
  _SetRenderStateHeld(D3DCULL_CCW);
  _SetVertexShaderHeld(0);
  _SetTextureHeld(nullptr, 0);
  return drawn;
}

// False means that nothing was taken over, drawn is left unwritten, and the caller must draw the
// quads another way. True means that they were dealt with and *drawn tells whether it worked, so
// drawn must not be null.
bool CD3DDevice::DrawTexturedQuadsUP(const platform::D3DTexturedQuad* quads, std::size_t count, DWORD fvf,
                                     D3DBLEND src, D3DBLEND dst, UINT stride, bool* drawn) {
  VESK_DEVICE_ENTER(false);
  platform::D3DTexturedDraw draw;
  draw.fvf = fvf;
  draw.src = src;
  draw.dst = dst;
  draw.stride = stride;
  HRESULT hr = D3D_OK;
  if (!platform::D3DDrawTexturedQuadsAtOnce(m_pDevice, draw, quads, count, &hr)) return false;
  // The states are noted even when hr is a failure, since the call had already taken over the
  // state changes.
  _NoteTexturedDraw(src, dst);
  *drawn = SUCCEEDED(hr);
  if (FAILED(hr)) _Report("DrawPrimitiveUP", "DrawPrimitiveUP()", hr);
  return true;
}

// ---- Targets, clearing, scene, presentation ------------------------------------------------

bool CD3DDevice::ClearTarget(D3DCOLOR color) {
  VESK_DEVICE_ENTER(false);
  // Only the colour is cleared: without the depth and stencil flags the last two values are
  // ignored. No rectangles are given, so the clear covers the whole current viewport.
  const HRESULT hr = m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, color, 0.0f, 0);
  if (FAILED(hr)) return _Report("ClearTarget", "Clear()", hr), false;
  return true;
}

bool CD3DDevice::ClearZBuffer(float) {
  CCriticalLock lock(&m_Lock);
  return false;  // no depth buffer
}

bool CD3DDevice::BeginScene() {
  VESK_DEVICE_ENTER(false);
  const HRESULT hr = m_pDevice->BeginScene();
  if (FAILED(hr)) return _Report("BeginScene", "BeginScene()", hr), false;
  m_bInScene = true;
  return true;
}

bool CD3DDevice::EndScene() {
  CCriticalLock lock(&m_Lock);
  // Cleared before the usability test, so that a scene interrupted by losing the device does not
  // stay marked as open. BeginScene, in contrast, sets the flag only after the device has agreed.
  m_bInScene = false;
  if (!_IsUsableHeld()) return false;
  const HRESULT hr = m_pDevice->EndScene();
  if (FAILED(hr)) return _Report("EndScene", "EndScene()", hr), false;
  return true;
}

bool CD3DDevice::Present() {
  VESK_DEVICE_ENTER(false);
  const HRESULT hr = m_pDevice->Present(nullptr, nullptr, nullptr, nullptr);
  if (FAILED(hr)) return _Report("Present", "Present()", hr), false;
  return true;
}

bool CD3DDevice::Present(RECT rect) {
  VESK_DEVICE_ENTER(false);
  // Source and destination are the same rectangle, so that part of the back buffer appears at the
  // same place without scaling. Direct3D 8 accepts rectangles only when the swap effect is a
  // copying one.
  const HRESULT hr = m_pDevice->Present(&rect, &rect, nullptr, nullptr);
  if (FAILED(hr)) return _Report("Present", "Present()", hr), false;
  return true;
}

bool CD3DDevice::ResourceManagerDiscardBytes() {
  VESK_DEVICE_ENTER(false);
  // A byte count of 0 asks Direct3D to discard all the managed resources it can, not none.
  const HRESULT hr = m_pDevice->ResourceManagerDiscardBytes(0);
  if (FAILED(hr)) return _Report("ResourceManagerDiscardBytes", "ResourceManagerDiscardBytes()", hr), false;
  return true;
}

bool CD3DDevice::CopyRects(CD3DSurface* dest, CD3DSurface* source, const POINT& point, const RECT& rect) {
  VESK_DEVICE_ENTER(false);
  if (dest == nullptr || source == nullptr) return false;
  // Copies one rectangle, with point as its upper left corner in dest. Direct3D 8 neither scales
  // nor converts here, so both surfaces need the same format.
  const HRESULT hr = m_pDevice->CopyRects(source->GetD3DSurface(), &rect, 1, dest->GetD3DSurface(), &point);
  if (FAILED(hr)) return _Report("CopyRects", "CopyRects()", hr), false;
  return true;
}

// The surface comes back with a reference added by Direct3D, which the caller must release. The
// same holds for GetRenderTargetSurface; an unreleased one would make a later device reset fail.
IDirect3DSurface8* CD3DDevice::GetBackBuffer() {
  VESK_DEVICE_ENTER(nullptr);
  IDirect3DSurface8* surface = nullptr;
  const HRESULT hr = m_pDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface);
  if (FAILED(hr)) return _Report("GetBackBuffer", "GetBackBuffer()", hr), nullptr;
  return surface;
}

IDirect3DSurface8* CD3DDevice::GetRenderTargetSurface() {
  VESK_DEVICE_ENTER(nullptr);
  IDirect3DSurface8* surface = nullptr;
  const HRESULT hr = m_pDevice->GetRenderTarget(&surface);
  if (FAILED(hr)) return _Report("GetRenderTargetSurface", "GetRenderTarget()", hr), nullptr;
  return surface;
}

IDirect3DSurface8* CD3DDevice::GetRenderZBufferSurface() {
  CCriticalLock lock(&m_Lock);
  return nullptr;  // no depth buffer
}

bool CD3DDevice::SetRenderTarget(CD3DSurface* target) {
  VESK_DEVICE_ENTER(false);
  if (target == nullptr) return false;
  // The null second argument detaches any depth surface. On success Direct3D 8 also sets the
  // viewport to the whole new target, so a narrower viewport has to be set again afterwards.
  const HRESULT hr = m_pDevice->SetRenderTarget(target->GetD3DSurface(), nullptr);
  if (FAILED(hr)) return _Report("SetRenderTarget", "SetRenderTarget()", hr), false;
  return true;
}

bool CD3DDevice::SetRenderTargetAndZBuffer(CD3DSurface* target, CD3DSurface*) {
  CCriticalLock lock(&m_Lock);
  return SetRenderTarget(target);  // no depth buffer
}

bool CD3DDevice::DefaultRenderTargetAndZBuffer() {
  VESK_DEVICE_ENTER(false);
  const HRESULT hr = m_pDevice->SetRenderTarget(m_pDefaultTarget, nullptr);
  if (FAILED(hr)) return _Report("DefaultRenderTargetAndZBuffer", "SetRenderTarget()", hr), false;
  return true;
}

bool CD3DDevice::SetRenderTargetTexture(ID3DTexture* texture) {
  VESK_DEVICE_ENTER(false);
  if (texture == nullptr) return false;
  bool result = false;
  if (texture->OpenSurface()) {
    // The surface may be closed right after this, because the device holds its own reference to
    // the current target. CloseSurface runs even if the target was refused, to match the
    // successful OpenSurface.
    result = SetRenderTarget(texture->GetSurfaceObject());
    texture->CloseSurface();
  }
  return result;
}

// ---- Resource creation ------------------------------------------------------------------

IDirect3DSurface8* CD3DDevice::CreateSurface(int width, int height, D3DFORMAT format) {
  VESK_DEVICE_ENTER(nullptr);
  IDirect3DSurface8* surface = nullptr;
  // An image surface lies in system memory: it can be locked and copied from, but cannot be a
  // render target. Negative sizes would turn into huge unsigned values, so callers must pass
  // positive ones.
  const HRESULT hr =
      m_pDevice->CreateImageSurface(static_cast<UINT>(width), static_cast<UINT>(height), format, &surface);
  if (FAILED(hr)) return _Report("CreateSurface", "CreateImageSurface()", hr), nullptr;
  return surface;
}

IDirect3DSurface8* CD3DDevice::CreateStencilSurface(int, int, D3DFORMAT) {
  CCriticalLock lock(&m_Lock);
  return nullptr;  // no depth buffer
}

IDirect3DTexture8* CD3DDevice::CreateTexture(int width, int height, D3DFORMAT format, D3DPOOL pool,
                                             bool renderTarget) {
  VESK_DEVICE_ENTER(nullptr);
  IDirect3DTexture8* texture = nullptr;
  // One level means no mipmaps. A render target texture must be requested with D3DPOOL_DEFAULT, as
  // Direct3D rejects the other pools for that usage.
  const HRESULT hr = m_pDevice->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1,
                                              renderTarget ? D3DUSAGE_RENDERTARGET : 0, format, pool, &texture);
  if (FAILED(hr)) return _Report("CreateTexture", "CreateTexture()", hr), nullptr;
  return texture;
}

// length is in bytes, so four vertices of 28 bytes need 112. The caller owns the returned buffer
// and must release it.
IDirect3DVertexBuffer8* CD3DDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool) {
  VESK_DEVICE_ENTER(nullptr);
  IDirect3DVertexBuffer8* buffer = nullptr;
  const HRESULT hr = m_pDevice->CreateVertexBuffer(length, usage, fvf, pool, &buffer);
  if (FAILED(hr)) return _Report("CreateVertexBuffer", "CreateVertexBuffer()", hr), nullptr;
  return buffer;
}

}  // namespace VeskGameSDK4th::Base::Graphics
