// The four plainest transitions: the cut, the cross-fade (also what the
// factory gives a device too weak for a richer transition), the flat flash
// and the flash laid over the picture with an alpha that follows the level.
#pragma once

#include <cstdint>

#include "transitions/trans3d_base.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

// The colours of the two flashes. The talk engine's flash command writes them
// before it starts the transition; one record for the process, written and
// read on the application thread only, so it takes no lock.
struct Trans3DFlashColorRecord {
  std::uint32_t FlashColor = 0xFFFFFFFFu;      // what CTrans3DFlush clears to
  std::uint32_t FlashFadeColor = 0xFFFFFFFFu;  // what CTrans3DFlushFade composed last
  std::int32_t FlashRed = 255;                 // low 8 bits used
  std::int32_t FlashGreen = 255;
  std::int32_t FlashBlue = 255;
};
Trans3DFlashColorRecord& GetTrans3DFlashColor();

// Draws nothing: the new picture shows at once.
class CTrans3DNone : public ITrans3DBase {
 public:
  int GetKind() override { return kTrans3DKindNone; }
  // True even without a device.
  bool Draw(CD3DDevice* device, int level) override;
};

// The old picture over the new one, its alpha falling with the level.
class CTrans3DFade : public ITrans3DBase {
 public:
  int GetKind() override { return kTrans3DKindOld; }
  bool DrawOld(CD3DDevice* device, ITexture* oldImage, int level) override;
};

// The whole target in FlashColor until the transition ends.
class CTrans3DFlush : public ITrans3DBase {
 public:
  int GetKind() override { return kTrans3DKindNone; }
  bool Draw(CD3DDevice* device, int level) override;
};

// The fade flash colour over the picture with the low byte of the level as
// alpha (the container's fade transition runs the level 0..255..0).
class CTrans3DFlushFade : public ITrans3DBase {
 public:
  int GetKind() override { return kTrans3DKindNone; }
  bool Draw(CD3DDevice* device, int level) override;
};

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
