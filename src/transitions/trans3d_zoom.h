// Transitions that scale, and some that also spin or tumble, one captured
// picture about its centre; CTrans3DZoom3 swells the old picture while the
// new one settles over it. Every class is one row of parameters for the
// shared draw.
#pragma once

#include "transitions/trans3d_base.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

struct Trans3DZoomVariant {
  enum class Turn { kNone, kScreen, kThreeAxes };
  bool movesNew;  // the new picture comes in; else the old one goes away
  Turn turn;
  bool fade;
};

class CTrans3DZoomBase : public ITrans3DBase {
 public:
  explicit CTrans3DZoomBase(Trans3DZoomVariant variant) : m_Variant(variant) {}
  int GetKind() override { return m_Variant.movesNew ? kTrans3DKindNew : kTrans3DKindOld; }
  bool DrawOld(CD3DDevice* device, ITexture* oldImage, int level) override;
  bool DrawNew(CD3DDevice* device, ITexture* newImage, int level) override;

 private:
  bool _Draw(CD3DDevice* device, ITexture* image, int level);
  Trans3DZoomVariant m_Variant;
};

#define VESK_ZOOM_CLASS(Name, movesNew, turn, fade)                                                 \
  class Name : public CTrans3DZoomBase {                                                            \
   public:                                                                                          \
    Name() : CTrans3DZoomBase({movesNew, Trans3DZoomVariant::Turn::turn, fade}) {}                  \
  };
VESK_ZOOM_CLASS(CTrans3DZoom1, true, kNone, false)
VESK_ZOOM_CLASS(CTrans3DZoomFade1, true, kNone, true)
VESK_ZOOM_CLASS(CTrans3DZoom2, false, kNone, false)
VESK_ZOOM_CLASS(CTrans3DZoomFade2, false, kNone, true)
VESK_ZOOM_CLASS(CTrans3DRotateZoom1, true, kScreen, false)
VESK_ZOOM_CLASS(CTrans3DRotateZoomFade1, true, kScreen, true)
VESK_ZOOM_CLASS(CTrans3DRotateZoom2, false, kScreen, false)
VESK_ZOOM_CLASS(CTrans3DRotateZoomFade2, false, kScreen, true)
VESK_ZOOM_CLASS(CTrans3DRotateZoom3, true, kThreeAxes, false)
VESK_ZOOM_CLASS(CTrans3DRotateZoomFade3, true, kThreeAxes, true)
VESK_ZOOM_CLASS(CTrans3DRotateZoom4, false, kThreeAxes, false)
VESK_ZOOM_CLASS(CTrans3DRotateZoomFade4, false, kThreeAxes, true)
#undef VESK_ZOOM_CLASS

// The old picture grows from 1 to 1.5 times while the new one shrinks from
// 1.5 to 1 and fades in over it.
class CTrans3DZoom3 : public ITrans3DBase {
 public:
  int GetKind() override { return kTrans3DKindBoth; }
  bool DrawBoth(CD3DDevice* device, ITexture* oldImage, ITexture* newImage, int level) override;
};

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
