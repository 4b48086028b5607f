// The shader programs the engine assembles at run time. The device has no
// shader compiler: the assembler recognises each program by its exact text
// and emits a token stream naming it, and the device runs a native routine
// with the program's meaning.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/d3d8/d3d8_types.h"

namespace platform {

enum class ShaderProgramId : DWORD {
  kNone = 0,
  kRuleFadeVertex = 1,     // position through, coordinate set 0 to stages 0 and 1
  kRuleFadePixel = 2,      // ps.1.0: colour of stage 0, alpha 1 - sat(2 c0 - stage 1 alpha)
  kStreakNoiseVertex = 3,  // position through, coordinate sets 0 and 1
  kStreakNoisePixel = 4,   // ps.1.4: dependent read displaced by the noise texture
  kBlurTapsVertex = 5,     // four coordinates v1 + c0..c3 clamped to [c4, c5]
  kBlurTapsPixel = 6,      // ps.1.0: sum of four samples weighted by c0..c3
};

// The exact program text, or null.
const char* ShaderProgramText(ShaderProgramId id);
// Which program the text is (kNone for any other text).
ShaderProgramId RecogniseShaderProgram(const void* text, std::size_t length);
bool IsPixelProgram(ShaderProgramId id);

// Token stream of an assembled program: version token, a comment naming the
// program, end token.
std::vector<DWORD> ShaderProgramTokens(ShaderProgramId id);
// The program a token stream names, or kNone. `tokens` is read only as far
// as it is well formed.
ShaderProgramId ShaderProgramFromTokens(const DWORD* tokens);

}  // namespace platform
