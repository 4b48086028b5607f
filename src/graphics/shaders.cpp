/*
 * Assembles Direct3D pixel and vertex shaders from text and keeps that source, so that a shader
 * can be built again after a device reset. Each object registers its link with the restore manager
 * for its lifetime. Before a reset ReleaseForReset deletes the shader and sets its source aside;
 * afterwards RestoreAfterReset sends that source through CreateShader again. A handle of 0 means
 * there is no shader.
 */
#include "graphics/shaders.h"

#include "base/debug_trace.h"
#include "graphics/d3d_device.h"
#include "platform/d3dx/d3dx8.h"

namespace VeskGameSDK4th::Base::Graphics {

namespace {

// Assembles the text; null (reported under the method's name) on failure.
ID3DXBuffer* Assemble(const char* method, const char* text, UINT length) {
  // On success the caller owns the returned buffer and must release it once the device has read
  // the code.
  ID3DXBuffer* code = nullptr;
  const HRESULT hr = D3DXAssembleShader(text, length, 0, nullptr, &code, nullptr);
  if (FAILED(hr) || code == nullptr) {
    DebugTrace("%s D3DXAssembleShader()に失敗[APIReturnValue:%s]", method, FormatD3DError(hr).c_str());
    // A buffer can be present although the call failed, so it is given back here.
    if (code != nullptr) code->Release();
    return nullptr;
  }
  return code;
}

}  // namespace

// ---- CD3DPixelShader ---------------------------------------------------------------

CD3DPixelShader::CD3DPixelShader() { CRestore3DResourceManager::GetInstance()->Register(&m_RestoreLink); }

// The link leaves the manager first, so that a broadcast cannot reach the object while it is being
// taken down.
CD3DPixelShader::~CD3DPixelShader() {
  CRestore3DResourceManager::GetInstance()->Unregister(&m_RestoreLink);
  Release();
}

bool CD3DPixelShader::CreateShader(const char* text, UINT length) {
  Release();
  CD3DDevice* device = GetDevice();
  if (device == nullptr) return false;
  ID3DXBuffer* code = Assemble("CD3DPixelShader::CreateShader()", text, length);
  if (code == nullptr) return false;
  m_Handle = device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()));
  code->Release();
  m_Text.assign(text, text + length);
  return m_Handle != 0;
}

void CD3DPixelShader::Release() {
  CD3DDevice* device = GetDevice();
  if (device != nullptr && m_Handle != 0) {
    // A bound shader is unbound before deletion, so the device does not go on using a deleted
    // handle.
    if (device->GetPixelShader() == m_Handle) device->SetPixelShader(0);
    device->DeletePixelShader(m_Handle);
  }
  m_Handle = 0;
  m_Text.clear();
  m_bSaved = false;
  m_SavedText.clear();
}

void CD3DPixelShader::ReleaseForReset() {
  if (m_Handle == 0) return;
  // Release clears both the live and the saved text, so the source is copied out first and stored
  // only after it.
  std::vector<char> text = m_Text;
  Release();
  m_SavedText = std::move(text);
  m_bSaved = true;
}

void CD3DPixelShader::RestoreAfterReset() {
  if (!m_bSaved) return;
  // CreateShader starts with Release, which would empty m_SavedText while it is being read; the
  // text therefore moves to a local.
  std::vector<char> text = std::move(m_SavedText);
  m_SavedText.clear();
  m_bSaved = false;
  CreateShader(text.data(), static_cast<UINT>(text.size()));
}

void CD3DPixelShader::Discard() { Release(); }

// ---- CD3DVertexShader ---------------------------------------------------------------

CD3DVertexShader::CD3DVertexShader() { CRestore3DResourceManager::GetInstance()->Register(&m_RestoreLink); }

CD3DVertexShader::~CD3DVertexShader() {
  CRestore3DResourceManager::GetInstance()->Unregister(&m_RestoreLink);
  Release();
}

bool CD3DVertexShader::CreateShader(const DWORD* declaration, const char* text, UINT length) {
  Release();
  CD3DDevice* device = GetDevice();
  if (device == nullptr || declaration == nullptr) return false;
  ID3DXBuffer* code = Assemble("CD3DVertexShader::CreateShader()", text, length);
  if (code == nullptr) return false;
  m_Handle = device->CreateVertexShader(declaration, static_cast<const DWORD*>(code->GetBufferPointer()));
  code->Release();
  // The end token is stored too: with D3DVSD_END at index 4, five tokens are copied. A later
  // rebuild needs it to find the end again.
  const DWORD* end = declaration;
  while (*end != D3DVSD_END()) ++end;
  m_Declaration.assign(declaration, end + 1);
  m_Text.assign(text, text + length);
  return m_Handle != 0;
}

void CD3DVertexShader::Release() {
  CD3DDevice* device = GetDevice();
  if (device != nullptr && m_Handle != 0) {
    if (device->GetVertexShader() == m_Handle) device->SetVertexShader(0);
    device->DeleteVertexShader(m_Handle);
  }
  m_Handle = 0;
  m_Declaration.clear();
  m_Text.clear();
  m_bSaved = false;
  m_SavedDeclaration.clear();
  m_SavedText.clear();
}

void CD3DVertexShader::ReleaseForReset() {
  if (m_Handle == 0) return;
  // As with the pixel shader, both parts are copied before Release empties them.
  std::vector<DWORD> declaration = m_Declaration;
  std::vector<char> text = m_Text;
  Release();
  m_SavedDeclaration = std::move(declaration);
  m_SavedText = std::move(text);
  m_bSaved = true;
}

void CD3DVertexShader::RestoreAfterReset() {
  // Without a saved source there is nothing to rebuild, so a repeated restore does nothing.
  if (!m_bSaved) return;
  std::vector<DWORD> declaration = std::move(m_SavedDeclaration);
  std::vector<char> text = std::move(m_SavedText);
  m_SavedDeclaration.clear();
  m_SavedText.clear();
  m_bSaved = false;
  CreateShader(declaration.data(), text.data(), static_cast<UINT>(text.size()));
}

void CD3DVertexShader::Discard() { Release(); }

}  // namespace VeskGameSDK4th::Base::Graphics
