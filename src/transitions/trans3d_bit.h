// Dissolves of the old picture into the new scene through 4 x 4 patterns: an
// ordered dither, a spiral and random blocks. There is no device path: every
// frame the old picture is read back into system memory, the software
// kernel copies the pixels the pattern still shows into a cleared texture,
// and that texture is drawn over the new scene.
#pragma once

#include "transitions/read_back_scratch.h"
#include "transitions/trans3d_base.h"

namespace VeskGameSDK4th::Base::Graphics {
class ISurface;
}

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

// A kernel's whole-surface entry: destination, source, level, x, y.
using Trans3DBitBlit = bool (*)(ISurface* dest, ISurface* source, int level, int x, int y);

// One dither frame over the new scene with the given kernel; false (nothing
// drawn) when a temporary cannot be made or the kernel refuses. Without
// scratch, the temporaries are made for this frame alone.
bool DrawTrans3DBit(CD3DDevice* device, ITexture* oldImage, int level, Trans3DBitBlit blit,
                    ReadBackScratch* scratch = nullptr);

// Names made here: CTrans3DBit1 (ordered dither), CTrans3DBit2 (spiral),
// CTrans3DBit3 (random blocks).
#define VESK_TRANS3D_BIT_CLASS(Name)                                              \
  class Name : public ITrans3DBase {                                              \
   public:                                                                        \
    int GetKind() override { return kTrans3DKindOld; }                            \
    bool DrawOld(CD3DDevice* device, ITexture* oldImage, int level) override;     \
                                                                                  \
   private:                                                                       \
    ReadBackScratch m_Scratch;                                                    \
  };
VESK_TRANS3D_BIT_CLASS(CTrans3DBit1)
VESK_TRANS3D_BIT_CLASS(CTrans3DBit2)
VESK_TRANS3D_BIT_CLASS(CTrans3DBit3)
#undef VESK_TRANS3D_BIT_CLASS

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
