// Transitions that pixelate the pictures into growing, then shrinking
// blocks: a picture is drawn shrunk into the target's top-left corner, that
// corner is copied back into the picture's texture and stretched over the
// screen with point filtering. The plain variants pixelate the old picture,
// then the new one; the fades pixelate both and cross-fade them.
#pragma once

#include "transitions/trans3d_base.h"

namespace VeskGameSDK4th::Base::Graphics {
class CD3DSurface;
}

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

struct Trans3DMosaicVariant {
  bool across;  // the width is divided
  bool down;    // the height is divided
  bool fade;
};

class CTrans3DMosaicBase : public ITrans3DBase {
 public:
  explicit CTrans3DMosaicBase(Trans3DMosaicVariant variant) : m_Variant(variant) {}
  int GetKind() override { return kTrans3DKindBoth; }
  bool DrawBoth(CD3DDevice* device, ITexture* oldImage, ITexture* newImage, int level) override;

 private:
  Trans3DMosaicVariant m_Variant;
};

#define VESK_MOSAIC_CLASS(Name, across, down, fade)                  \
  class Name : public CTrans3DMosaicBase {                           \
   public:                                                           \
    Name() : CTrans3DMosaicBase({across, down, fade}) {}             \
  };
VESK_MOSAIC_CLASS(CTrans3DMosaic1, true, false, false)
VESK_MOSAIC_CLASS(CTrans3DMosaicFade1, true, false, true)
VESK_MOSAIC_CLASS(CTrans3DMosaic2, false, true, false)
VESK_MOSAIC_CLASS(CTrans3DMosaicFade2, false, true, true)
VESK_MOSAIC_CLASS(CTrans3DMosaic3, true, true, false)
VESK_MOSAIC_CLASS(CTrans3DMosaicFade3, true, true, true)
#undef VESK_MOSAIC_CLASS

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
