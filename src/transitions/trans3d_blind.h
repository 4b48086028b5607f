// Transitions that uncover the new picture over the old scene in bands, like
// window blinds: many 32-pixel slats at once, or sixteen wide bands opening
// one after another from an edge. Each band is the new picture's own
// rectangle drawn in place.
#pragma once

#include "transitions/trans3d_base.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

struct Trans3DBlindVariant {
  enum class Shape { kSlats, kCascadeFromStart, kCascadeFromEnd };
  Shape shape;
  bool vertical;  // bands are columns; else rows
  bool fade;
};

class CTrans3DBlindBase : public ITrans3DBase {
 public:
  explicit CTrans3DBlindBase(Trans3DBlindVariant variant) : m_Variant(variant) {}
  int GetKind() override { return kTrans3DKindNew; }
  // False while a cascade still has a closed band; the runner ignores it.
  bool DrawNew(CD3DDevice* device, ITexture* newImage, int level) override;

 private:
  Trans3DBlindVariant m_Variant;
};

#define VESK_BLIND_CLASS(Name, shape, vertical, fade)                                          \
  class Name : public CTrans3DBlindBase {                                                      \
   public:                                                                                     \
    Name() : CTrans3DBlindBase({Trans3DBlindVariant::Shape::shape, vertical, fade}) {}         \
  };
VESK_BLIND_CLASS(CTrans3DBlind1, kSlats, false, false)
VESK_BLIND_CLASS(CTrans3DBlindFade1, kSlats, false, true)
VESK_BLIND_CLASS(CTrans3DBlind2, kSlats, true, false)
VESK_BLIND_CLASS(CTrans3DBlindFade2, kSlats, true, true)
VESK_BLIND_CLASS(CTrans3DBlind3, kCascadeFromStart, false, false)
VESK_BLIND_CLASS(CTrans3DBlindFade3, kCascadeFromStart, false, true)
VESK_BLIND_CLASS(CTrans3DBlind4, kCascadeFromStart, true, false)
VESK_BLIND_CLASS(CTrans3DBlindFade4, kCascadeFromStart, true, true)
VESK_BLIND_CLASS(CTrans3DBlind5, kCascadeFromEnd, false, false)
VESK_BLIND_CLASS(CTrans3DBlindFade5, kCascadeFromEnd, false, true)
VESK_BLIND_CLASS(CTrans3DBlind6, kCascadeFromEnd, true, false)
VESK_BLIND_CLASS(CTrans3DBlindFade6, kCascadeFromEnd, true, true)
#undef VESK_BLIND_CLASS

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
