// A picture's whole draw in one call to the software device, for the
// graphics wrapper's textured draws (each state set on its own costs a lock
// and a check per call).
#pragma once

#include <cstddef>

#include "platform/d3d8/d3d8.h"

namespace platform {

// A picture drawn with its own states: stage 0's texture (modulated by the
// diffuse colour, clamped), the vertex format, alpha blending with the given
// factors and no culling; afterwards the cull mode is counter-clockwise again
// and stage 0 holds no texture.
struct D3DTexturedDraw {
  IDirect3DBaseTexture8* texture = nullptr;
  DWORD fvf = 0;
  D3DBLEND src = D3DBLEND_ONE;
  D3DBLEND dst = D3DBLEND_ZERO;
  D3DPRIMITIVETYPE type = D3DPT_TRIANGLESTRIP;
  UINT count = 0;
  const void* vertices = nullptr;
  UINT stride = 0;
};
// Sets the states, draws and puts back the cull mode and texture in one call,
// leaving the device as SetTexture, SetVertexShader, the render and stage
// states, DrawPrimitiveUP, the cull mode and SetTexture(null) one by one would;
// *result is DrawPrimitiveUP's answer. False (nothing done) when the draw has
// to be made call by call: while calls are recorded or failures injected, or
// for a texture of another device or a vertex program.
bool D3DDrawTexturedAtOnce(IDirect3DDevice8* device, const D3DTexturedDraw& draw, HRESULT* result);

// One quad of a run of textured draws: its texture and its four vertices (a
// strip of two triangles, in draw.fvf's layout and draw.stride apart).
struct D3DTexturedQuad {
  IDirect3DBaseTexture8* texture = nullptr;
  const void* vertices = nullptr;
};
// The quads one after the other, each as D3DDrawTexturedAtOnce would draw it
// with draw's states and the quad's own texture and vertices (draw.texture,
// type, count and vertices are not used), under one lock; the device is left
// as after the last of them. *result is the first failure of any, else
// D3D_OK. False (nothing done) where D3DDrawTexturedAtOnce would be false
// for any of the quads.
bool D3DDrawTexturedQuadsAtOnce(IDirect3DDevice8* device, const D3DTexturedDraw& draw, const D3DTexturedQuad* quads,
                                std::size_t count, HRESULT* result);

}  // namespace platform
