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
class ITexture;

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
  // Holds a reference to the texture until the flush, for the quads added in
  // place with it.
  void Hold(IDirect3DTexture8* texture);
  // A quad of the tile whose texture (read under the tile's lock) is held:
  // the caller writes its four vertices at the place returned, before the
  // next add or the flush.
  TexturedVertex* AddInPlace(CD3DTexture* tile, IDirect3DTexture8* texture) {
    m_Device.push_back({texture, nullptr});
    Quad& q = m_Quads.emplace_back();
    q.tile = tile;
    return q.vertices;
  }
  // Draws the quads in the order they came, as each tile's DrawPrimitives
  // would one after the other, and empties the batch; false when any of them
  // was not drawn.
  bool Flush();
  std::size_t Size() const { return m_Quads.size(); }

 private:
  struct Quad {
    // Provided, so that quads are not zeroed as the vector grows: every
    // member is written when a quad is added.
    Quad() {}  // NOLINT(modernize-use-equals-default)
    CD3DTexture* tile;
    TexturedVertex vertices[4];
  };
  void _ReleaseHeld();

  std::vector<Quad> m_Quads;
  std::vector<platform::D3DTexturedQuad> m_Device;
  // One reference to each texture the quads use.
  std::vector<IDirect3DTexture8*> m_Held;
};

// A picture's DrawTransform(m, x, y, color) worked out once for many
// matrices (a frame's drops of rain): the pieces its tiles draw, their
// corners before the matrix and their texture coordinates, so that each
// matrix only takes the corners through it, a corner that neighbouring tiles
// share once. The quads, their vertices and their order are the draw's.
class CTransformedPicture {
 public:
  // Plans the picture's tiles (each read under its lock) and holds their
  // textures in the batch until its flush; false when the picture is not
  // created, or a tile of it could not be drawn.
  bool Plan(ITexture* picture, float x, float y, D3DCOLOR color, CTexturedQuadBatch* batch);
  // The quads DrawTransform(m, x, y, color) would draw, added to the batch
  // planned for; false as that draw would answer (nothing planned, a tile not
  // drawable, a corner at or behind the eye).
  bool AddTo(CTexturedQuadBatch* batch, const D3DMATRIX& m);

  // The picture's walk over its tiles (ITexture::PlanTransformTo) calls these.
  void _Begin(float pivotX, float pivotY, D3DCOLOR color);
  bool _AddTile(CD3DTexture* tile, float dstLeft, float dstTop, float dstRight, float dstBottom, float srcLeft,
                float srcTop, float srcRight, float srcBottom);

 private:
  struct Piece {
    CD3DTexture* tile;
    IDirect3DTexture8* texture;
    int corner[4];
    float u[2], v[2];
  };
  // A corner through the matrix: where it lands and whether it is drawable.
  struct Placed {
    float x, y, z, rhw;
    bool drawable;
  };
  int _Corner(float x, float y);

  bool m_bPlanned = false;
  bool m_bAllTiles = false;
  float m_PivotX = 0.0f;
  float m_PivotY = 0.0f;
  D3DCOLOR m_Color = 0;
  std::vector<float> m_Corners;  // x, y pairs
  std::vector<Piece> m_Pieces;
  std::vector<Placed> m_Placed;
};

}  // namespace VeskGameSDK4th::Base::Graphics
