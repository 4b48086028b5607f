// Pixel and vertex shaders assembled from text at run time; after a lost
// device they are assembled again from the same text and get new handles,
// which users must read again.
#pragma once

#include <vector>

#include "graphics/device_reference.h"
#include "graphics/restore_manager.h"
#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base::Graphics {

class CD3DPixelShader : public CD3DDeviceReference {
 public:
  CD3DPixelShader();
  ~CD3DPixelShader() override;
  CD3DPixelShader(const CD3DPixelShader&) = delete;
  CD3DPixelShader& operator=(const CD3DPixelShader&) = delete;

  bool CreateShader(const char* text, UINT length);
  // Deletes the shader (unbinding it first when it is current).
  void Release();
  DWORD GetHandle() const { return m_Handle; }

  void ReleaseForReset();
  void RestoreAfterReset();
  void Discard();
  IRestore3DResource* GetRestoreResource() { return &m_RestoreLink; }

 private:
  DWORD m_Handle = 0;
  std::vector<char> m_Text;
  bool m_bSaved = false;
  std::vector<char> m_SavedText;
  CRestore3DResourceLink<CD3DPixelShader> m_RestoreLink{this};
};

class CD3DVertexShader : public CD3DDeviceReference {
 public:
  CD3DVertexShader();
  ~CD3DVertexShader() override;
  CD3DVertexShader(const CD3DVertexShader&) = delete;
  CD3DVertexShader& operator=(const CD3DVertexShader&) = delete;

  // The declaration runs up to and including its D3DVSD_END token.
  bool CreateShader(const DWORD* declaration, const char* text, UINT length);
  void Release();
  DWORD GetHandle() const { return m_Handle; }
  const std::vector<DWORD>& GetDeclaration() const { return m_Declaration; }

  void ReleaseForReset();
  void RestoreAfterReset();
  void Discard();
  IRestore3DResource* GetRestoreResource() { return &m_RestoreLink; }

 private:
  DWORD m_Handle = 0;
  std::vector<DWORD> m_Declaration;
  std::vector<char> m_Text;
  bool m_bSaved = false;
  std::vector<DWORD> m_SavedDeclaration;
  std::vector<char> m_SavedText;
  CRestore3DResourceLink<CD3DVertexShader> m_RestoreLink{this};
};

}  // namespace VeskGameSDK4th::Base::Graphics
