/*
 * Supplies do-nothing defaults for the base drawing methods and four small overrides that each
 * draw one step of a transition. The defaults return false, so a class can succeed only through
 * the entry it overrides. Both flashes take their colours from one process-wide record reached
 * through GetTrans3DFlashColor, which must be filled before they draw.
 */
#include "transitions/trans3d_simple.h"

#include "graphics/d3d_device.h"
#include "graphics/texture.h"
#include "graphics/texture_draw.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

namespace {
constinit Trans3DFlashColorRecord g_FlashColor;
}  // namespace

Trans3DFlashColorRecord& GetTrans3DFlashColor() { return g_FlashColor; }

bool ITrans3DBase::Draw(CD3DDevice*, int) { return false; }
bool ITrans3DBase::DrawOld(CD3DDevice*, ITexture*, int) { return false; }
bool ITrans3DBase::DrawNew(CD3DDevice*, ITexture*, int) { return false; }
bool ITrans3DBase::DrawBoth(CD3DDevice*, ITexture*, ITexture*, int) { return false; }

bool CTrans3DNone::Draw(CD3DDevice*, int) { return true; }

bool CTrans3DFade::DrawOld(CD3DDevice* device, ITexture* oldImage, int level) {
  if (device == nullptr || oldImage == nullptr) return false;
  if (level < 1) return oldImage->Draw(0.0f, 0.0f, 0xFFFFFFFFu);
  // Drawing nothing counts as success here: the old picture has faded out and the target keeps
  // what it already shows.
  if (level >= 1023) return true;
  return oldImage->Draw(0.0f, 0.0f, WhiteAlpha(255u - LevelAlpha(level)));
}

bool CTrans3DFlush::Draw(CD3DDevice* device, int) {
  if (device == nullptr) return false;
  return device->ClearTarget(GetTrans3DFlashColor().FlashColor);
}

bool CTrans3DFlushFade::Draw(CD3DDevice* device, int level) {
  if (device == nullptr) return false;
  // At level 300 the shift leaves alpha 300 - 256 = 44. Masking each channel to 8 bits keeps it
  // from spilling into its neighbour.
  Trans3DFlashColorRecord& flash = GetTrans3DFlashColor();
  // Only the low byte of the level reaches the alpha: an ordinary 0..1024
  // transition of this number wraps every 256 levels.
  flash.FlashFadeColor = (static_cast<std::uint32_t>(level) << 24) |
                         ((static_cast<std::uint32_t>(flash.FlashRed) & 255u) << 16) |
                         ((static_cast<std::uint32_t>(flash.FlashGreen) & 255u) << 8) |
                         (static_cast<std::uint32_t>(flash.FlashBlue) & 255u);
  int width = 0, height = 0;
  device->GetBackBufferSize(&width, &height);
  return DrawFillRect(device, flash.FlashFadeColor, 0.0f, 0.0f, static_cast<float>(width),
                      static_cast<float>(height));
}

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
