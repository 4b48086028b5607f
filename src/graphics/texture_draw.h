// Untextured rectangles on the render target and the point transform of the
// textured draws (the draws themselves are members of CD3DTexture).
#pragma once

#include "platform/d3d8/d3d8.h"

namespace VeskGameSDK4th::Base::Graphics {

class CD3DDevice;

// Alpha blended; drawn with counter-clockwise culling, so a rectangle turned
// inside out in one direction draws nothing.
bool DrawFillRect(CD3DDevice* device, D3DCOLOR color, float left, float top, float right, float bottom);
// Every colour channel becomes 1 - itself.
bool InvertTargetRect(CD3DDevice* device, float left, float top, float right, float bottom);
// (x, y, z, 1) times the matrix, divided by w; written back into v and out.
void TransformVector3(float* v, float* out, const D3DMATRIX& m);

// The point of a transformed (x, y, z, w): divided by w, unless w is 1 or 0.
inline void ProjectedPoint(float r[4], float out[3]) {
  if (r[3] != 1.0f && r[3] != 0.0f) {
    r[0] /= r[3];
    r[1] /= r[3];
    r[2] /= r[3];
  }
  out[0] = r[0];
  out[1] = r[1];
  out[2] = r[2];
}

// (x, y, 0) through m as D3DXVec3TransformCoord takes it, the same sums in
// the same order (so the same bits), without its calls and copies: the
// transformed draws do this five times each.
inline void TransformPlanePoint(const D3DMATRIX& m, float x, float y, float out[3]) {
  const float in[4] = {x, y, 0.0f, 1.0f};
  float r[4];
  for (int j = 0; j < 4; ++j) r[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j] + in[3] * m.m[3][j];
  ProjectedPoint(r, out);
}

// Textured and coloured pre-transformed vertices of the draws.
struct TexturedVertex {
  float x, y, z, rhw;
  D3DCOLOR diffuse;
  float u, v;
};
struct ColoredVertex {
  float x, y, z, rhw;
  D3DCOLOR diffuse;
};
static_assert(sizeof(TexturedVertex) == 28 && sizeof(ColoredVertex) == 20);
constexpr DWORD kTexturedVertexFVF = 0x144;
constexpr DWORD kColoredVertexFVF = 0x44;

}  // namespace VeskGameSDK4th::Base::Graphics
