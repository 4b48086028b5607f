// The two shader holders the rule fade and the streak-noise transitions
// embed. Each assembles its vertex and pixel program when built; the shader
// wrappers rebuild them after a device reset. A failed assembly is reported
// by the wrapper and leaves handle 0, which the transitions test for. The
// program texts are kept once, in the device layer that recognises them;
// the streak-noise motion textures read the same texts from here.
#pragma once

#include "graphics/shaders.h"
#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

// Position through; one texture coordinate to stages 0 and 1 (vs.1.0).
// Colour of stage 0; alpha 1 - saturate(2 c0 - stage-1 alpha) (ps.1.0).
class Shader {
 public:
  Shader();
  virtual ~Shader();
  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;

  static const char* GetVertexProgram();
  static const char* GetPixelProgram();
  static UINT GetVertexProgramLength();
  static UINT GetPixelProgramLength();
  // Stream 0: v0 three floats (position), v1 two floats; end token last.
  static const DWORD* GetDeclaration();

  CD3DVertexShader& GetVertexShader() { return m_VertexShader; }
  CD3DPixelShader& GetPixelShader() { return m_PixelShader; }

 private:
  CD3DVertexShader m_VertexShader;
  CD3DPixelShader m_PixelShader;
};

// Position through; coordinate sets 0 and 1 (vs.1.0). A dependent read of
// stage 0 at coordinate 0 displaced by the stage-1 noise scaled by c0, with
// coordinates beyond c1 or below 0 replaced (ps.1.4).
class ShaderZyami {
 public:
  ShaderZyami();
  virtual ~ShaderZyami();
  ShaderZyami(const ShaderZyami&) = delete;
  ShaderZyami& operator=(const ShaderZyami&) = delete;

  static const char* GetVertexProgram();
  static const char* GetPixelProgram();
  static UINT GetVertexProgramLength();
  static UINT GetPixelProgramLength();
  // Stream 0: v0 three floats, v1 and v2 two floats each; end token last.
  static const DWORD* GetDeclaration();

  CD3DVertexShader& GetVertexShader() { return m_VertexShader; }
  CD3DPixelShader& GetPixelShader() { return m_PixelShader; }

 private:
  CD3DVertexShader m_VertexShader;
  CD3DPixelShader m_PixelShader;
};

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
