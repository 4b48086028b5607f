// Textured quads kept in their order and handed to the device together: the
// same vertices, states and pixels as drawing each where it was added, for
// the cost of one device call a batch instead of a call, its locks and its
// states a quad (many small pictures of one kind, as drops of rain).
#pragma once

#include <cstddef>
#include <vector>

#include "graphics/texture_draw.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_textured_draw.h"

namespace VeskGameSDK4th::Base::Graphics {

class CD3DTexture;

class CTexturedQuadBatch {
 public:
  CTexturedQuadBatch() = default;
  ~CTexturedQuadBatch();
  CTexturedQuadBatch(const CTexturedQuadBatch&) = delete;
  CTexturedQuadBatch& operator=(const CTexturedQuadBatch&) = delete;

  // A quad of the tile (a strip, as DrawPrimitives takes it) to be drawn
  // with the normal blend; its texture is held until the flush. Called with
  // the tile's lock held and the tile created.
  void Add(CD3DTexture* tile, const TexturedVertex (&vertices)[4]);
  // Draws the quads in the order they came, as each tile's DrawPrimitives
  // would one after the other, and empties the batch; false when any of them
  // was not drawn.
  bool Flush();
  std::size_t Size() const { return m_Quads.size(); }

 private:
  struct Quad {
    CD3DTexture* tile;
    TexturedVertex vertices[4];
  };
  void _ReleaseHeld();

  std::vector<Quad> m_Quads;
  std::vector<platform::D3DTexturedQuad> m_Device;
  // One reference to each texture the quads use.
  std::vector<IDirect3DTexture8*> m_Held;
};

}  // namespace VeskGameSDK4th::Base::Graphics
