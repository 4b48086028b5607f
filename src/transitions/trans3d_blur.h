// Transitions that blur the old picture away while the new one comes in
// sharp: horizontally (1), vertically (2) or both ways (3). A device with four
// blend stages and pixel shaders reduces both pictures to a quarter of the
// screen, blurs them with the Gaussian passes and stretches them back;
// otherwise each picture is shrunk along the blur's axes into the target's
// corner and stretched back with linear filtering.
#pragma once

#include "transitions/trans3d_base.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

struct Trans3DBlurVariant {
  bool across;  // blurred horizontally
  bool down;    // blurred vertically
};

class CTrans3DBlurBase : public ITrans3DBase {
 public:
  explicit CTrans3DBlurBase(Trans3DBlurVariant variant) : m_Variant(variant) {}
  int GetKind() override { return kTrans3DKindBoth; }
  bool DrawBoth(CD3DDevice* device, ITexture* oldImage, ITexture* newImage, int level) override;

  // The Gaussian strengths of the two pictures at a level (0 sharp, 24 the
  // most blurred).
  static double OldSigma(int level) { return level * 24.0 / 1024.0; }
  static double NewSigma(int level) { return (1024 - level) * 24.0 / 1024.0; }

 private:
  // False when the device path cannot run this frame (then the fallback draws).
  bool _DrawBlurred(CD3DDevice* device, ITexture* oldImage, ITexture* newImage, int level);
  bool _DrawShrunk(CD3DDevice* device, ITexture* oldImage, ITexture* newImage, int level);

  Trans3DBlurVariant m_Variant;
};

// Names made here: CTrans3DBlur1, CTrans3DBlur2, CTrans3DBlur3.
#define VESK_BLUR_CLASS(Name, across, down)                 \
  class Name : public CTrans3DBlurBase {                    \
   public:                                                  \
    Name() : CTrans3DBlurBase({across, down}) {}            \
  };
VESK_BLUR_CLASS(CTrans3DBlur1, true, false)
VESK_BLUR_CLASS(CTrans3DBlur2, false, true)
VESK_BLUR_CLASS(CTrans3DBlur3, true, true)
#undef VESK_BLUR_CLASS

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
