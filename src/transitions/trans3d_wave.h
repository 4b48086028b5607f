// Transitions that cut a picture into strips 4 pixels thick and shift each
// strip sideways along a sine wave whose amplitude follows the level.
#pragma once

#include "transitions/trans3d_base.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

struct Trans3DWaveVariant {
  int kind;       // old picture away, new one in, or both
  bool vertical;  // column strips shifted up and down; else row strips
};

class CTrans3DWaveBase : public ITrans3DBase {
 public:
  explicit CTrans3DWaveBase(Trans3DWaveVariant variant) : m_Variant(variant) {}
  int GetKind() override { return m_Variant.kind; }
  bool DrawOld(CD3DDevice* device, ITexture* oldImage, int level) override;
  bool DrawNew(CD3DDevice* device, ITexture* newImage, int level) override;
  bool DrawBoth(CD3DDevice* device, ITexture* oldImage, ITexture* newImage, int level) override;

 private:
  // One of the pictures may be null when the kind has only the other.
  bool _Draw(CD3DDevice* device, ITexture* oldImage, ITexture* newImage, int level);
  Trans3DWaveVariant m_Variant;
};

#define VESK_WAVE_CLASS(Name, kind, vertical)                           \
  class Name : public CTrans3DWaveBase {                                \
   public:                                                              \
    Name() : CTrans3DWaveBase({kind, vertical}) {}                      \
  };
VESK_WAVE_CLASS(CTrans3DWave1, kTrans3DKindOld, false)
VESK_WAVE_CLASS(CTrans3DWave2, kTrans3DKindNew, false)
VESK_WAVE_CLASS(CTrans3DWave3, kTrans3DKindBoth, false)
VESK_WAVE_CLASS(CTrans3DWave4, kTrans3DKindOld, true)
VESK_WAVE_CLASS(CTrans3DWave5, kTrans3DKindNew, true)
VESK_WAVE_CLASS(CTrans3DWave6, kTrans3DKindBoth, true)
#undef VESK_WAVE_CLASS

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
