/*
 * Uncovers the new picture over what the target already holds by drawing rectangles of it in
 * place. DrawNew handles both ends of the level range first, then the variant picks axis, colour
 * and band layout. Nothing is kept between frames, so every call redraws all the open bands.
 */
#include "transitions/trans3d_blind.h"

#include <algorithm>
#include <cstdint>

#include "graphics/texture.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

bool CTrans3DBlindBase::DrawNew(CD3DDevice* device, ITexture* newImage, int level) {
  if (device == nullptr || newImage == nullptr) return false;
  if (level < 1) return true;
  // The slat formula tops out at 1022 * 32 / 1024 = 31 of 32 pixels, so the finished picture is
  // drawn whole here.
  if (level >= 1023) return newImage->Draw(0.0f, 0.0f, 0xFFFFFFFFu);

  const SIZE size = newImage->GetSize();
  const D3DCOLOR color = m_Variant.fade ? WhiteAlpha(LevelAlpha(level)) : 0xFFFFFFFFu;
  const bool vertical = m_Variant.vertical;
  // The band [from, to) along the axis, across the whole picture, in place.
  auto band = [&](int from, int to) {
    const float a = static_cast<float>(from), b = static_cast<float>(to);
    if (vertical)
      newImage->DrawRect(a, 0.0f, a, 0.0f, b, static_cast<float>(size.cy), color);
    else
      newImage->DrawRect(0.0f, a, 0.0f, a, static_cast<float>(size.cx), b, color);
  };
  const int length = vertical ? size.cx : size.cy;

  if (m_Variant.shape == Trans3DBlindVariant::Shape::kSlats) {
    const int open = level * 32 / 1024;
    for (int o = 0; o < length; o += 32) band(o, o + open);
    return true;
  }

  // A length below 16 gives 0, which must leave before the division below.
  const int thickness = length >> 4;
  // For a length of 800, thickness is 50 and level 512 gives 512 * 114 / 1024 = 57: band 1 is
  // fully open, band 2 shows 49 pixels and band 15 is still closed.
  if (thickness == 0) return false;
  // Each band lags 4 pixels of progress behind the one before it.
  const int progress = level * ((4 * length) / thickness + thickness) / 1024;
  if (m_Variant.shape == Trans3DBlindVariant::Shape::kCascadeFromStart) {
    for (int i = 0;; ++i) {
      const int open = progress - 4 * i;
      if (open <= 0) return false;
      const int p = i * thickness;
      band(p, p + std::min(thickness, open));
      if ((i + 1) * thickness >= length) return true;
    }
  }
  for (int i = 0; i * thickness < length; ++i) {
    const int open = progress - 4 * i;
    if (open < 1) return false;
    // Bands are counted from the far edge, and each one grows back towards the start.
    const int e = length - i * thickness;
    band(e - std::min(thickness, open), e);
  }
  return true;
}

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
