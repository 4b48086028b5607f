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
