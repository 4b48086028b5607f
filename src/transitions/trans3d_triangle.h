// Transitions that cut one captured picture into triangles of 64-pixel cells
// that fly apart while they tumble (the old picture breaking away) or fly
// together (the new one assembling). A generator re-seeded every frame gives
// each piece the same path whatever the frame rate.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/texture_draw.h"
#include "transitions/trans3d_base.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

struct Trans3DTriangleVariant {
  bool movesNew;  // pieces gather into the new picture; else the old one breaks
  bool random;    // random directions; else away from the centre
  bool fade;
};

// One triangle of a cell: screen corners and the corners in the cell
// (0 or 64), which become texture coordinates in the cell's tile.
struct Trans3DPiece {
  int cellX, cellY;  // the cell's top-left corner in the picture
  float x[3], y[3];
  int cornerX[3], cornerY[3];
};

// Where a cell centred at (cx, cy) goes at progress p when pieces move away
// from the centre of a width x height picture over the radius.
void Trans3DRadialOffset(int cx, int cy, int width, int height, float radius, int progress, float* dx, float* dy);

class CTrans3DTriangleBase : public ITrans3DBase {
 public:
  explicit CTrans3DTriangleBase(Trans3DTriangleVariant variant) : m_Variant(variant) {}
  int GetKind() override { return m_Variant.movesNew ? kTrans3DKindNew : kTrans3DKindOld; }
  bool DrawOld(CD3DDevice* device, ITexture* oldImage, int level) override;
  bool DrawNew(CD3DDevice* device, ITexture* newImage, int level) override;

  // Every triangle of a width x height picture at the progress, in the
  // order drawn: rows from the top, cells from the left, A before B.
  std::vector<Trans3DPiece> Pieces(int width, int height, int progress) const;

 private:
  bool _Draw(CD3DDevice* device, ITexture* image, int level);
  Trans3DTriangleVariant m_Variant;
};

#define VESK_TRIANGLE_CLASS(Name, movesNew, random, fade)                   \
  class Name : public CTrans3DTriangleBase {                                \
   public:                                                                  \
    Name() : CTrans3DTriangleBase({movesNew, random, fade}) {}              \
  };
VESK_TRIANGLE_CLASS(CTrans3DTriangleBreak1, false, false, false)
VESK_TRIANGLE_CLASS(CTrans3DTriangleBreakFade1, false, false, true)
VESK_TRIANGLE_CLASS(CTrans3DTriangleBreak2, true, false, false)
VESK_TRIANGLE_CLASS(CTrans3DTriangleBreakFade2, true, false, true)
VESK_TRIANGLE_CLASS(CTrans3DTriangleBreak3, false, true, false)
VESK_TRIANGLE_CLASS(CTrans3DTriangleBreakFade3, false, true, true)
VESK_TRIANGLE_CLASS(CTrans3DTriangleBreak4, true, true, false)
VESK_TRIANGLE_CLASS(CTrans3DTriangleBreakFade4, true, true, true)
#undef VESK_TRIANGLE_CLASS

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
