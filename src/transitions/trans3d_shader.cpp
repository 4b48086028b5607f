/*
 * Builds the vertex and pixel shader pairs for two effects, the rule fade and the streak noise.
 * Each class passes its own program texts and vertex declaration to its two shader members in the
 * constructor and releases them in the destructor. The declaration, the vertex program's inputs
 * and the vertices drawn with it have to agree, so change them together.
 */
#include "transitions/trans3d_shader.h"

#include <cstring>

#include "platform/d3d8/d3d8_shader_programs.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

namespace {

using platform::ShaderProgramId;

const char* Text(ShaderProgramId id) { return platform::ShaderProgramText(id); }
// Counts up to the terminating zero, which is not included, so the text must be zero-terminated.
UINT Length(ShaderProgramId id) { return static_cast<UINT>(std::strlen(Text(id))); }

// Elements are read from stream 0 in this order without gaps: three floats for register 0, then
// two for register 1, making 20 bytes a vertex.
constexpr DWORD kShaderDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                        D3DVSD_REG(1, D3DVSDT_FLOAT2), D3DVSD_END()};
// Same start, with a second pair of floats for register 2 at byte offset 20, so a vertex takes 28
// bytes.
constexpr DWORD kShaderZyamiDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                             D3DVSD_REG(1, D3DVSDT_FLOAT2), D3DVSD_REG(2, D3DVSDT_FLOAT2),
                                             D3DVSD_END()};

}  // namespace

// ---- Shader ------------------------------------------------------------------

Shader::Shader() {
  // Results ignored: a failure is traced by the wrapper and leaves handle 0.
  m_VertexShader.CreateShader(GetDeclaration(), GetVertexProgram(), GetVertexProgramLength());
  // Tried even when the vertex shader failed, so one of the pair can exist without the other.
  m_PixelShader.CreateShader(GetPixelProgram(), GetPixelProgramLength());
}

Shader::~Shader() {
  m_VertexShader.Release();
  m_PixelShader.Release();
}

const char* Shader::GetVertexProgram() { return Text(ShaderProgramId::kRuleFadeVertex); }
const char* Shader::GetPixelProgram() { return Text(ShaderProgramId::kRuleFadePixel); }
UINT Shader::GetVertexProgramLength() { return Length(ShaderProgramId::kRuleFadeVertex); }
UINT Shader::GetPixelProgramLength() { return Length(ShaderProgramId::kRuleFadePixel); }
const DWORD* Shader::GetDeclaration() { return kShaderDeclaration; }

// ---- ShaderZyami ---------------------------------------------------------------

ShaderZyami::ShaderZyami() {
  // The order matches Shader's constructor, and these results are ignored too, so a constructed
  // object does not prove that either shader exists.
  m_VertexShader.CreateShader(GetDeclaration(), GetVertexProgram(), GetVertexProgramLength());
  m_PixelShader.CreateShader(GetPixelProgram(), GetPixelProgramLength());
}

ShaderZyami::~ShaderZyami() {
  m_VertexShader.Release();
  m_PixelShader.Release();
}

const char* ShaderZyami::GetVertexProgram() { return Text(ShaderProgramId::kStreakNoiseVertex); }
const char* ShaderZyami::GetPixelProgram() { return Text(ShaderProgramId::kStreakNoisePixel); }
UINT ShaderZyami::GetVertexProgramLength() { return Length(ShaderProgramId::kStreakNoiseVertex); }
UINT ShaderZyami::GetPixelProgramLength() { return Length(ShaderProgramId::kStreakNoisePixel); }
const DWORD* ShaderZyami::GetDeclaration() { return kShaderZyamiDeclaration; }

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
