/*
 * Draws the pictures strip by strip, each strip displaced by a sine lookup. The three public
 * entries each accept one kind and pass _Draw null for the picture they lack; _Draw picks
 * amplitude, phase and colours from which pointers are set. A single picture fades as it moves,
 * while with two the new one fades in over an opaque old one.
 */
#include "transitions/trans3d_wave.h"

#include <algorithm>
#include <cstdint>

#include "base/sin_table.h"
#include "graphics/d3d_device.h"
#include "graphics/texture.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

bool CTrans3DWaveBase::DrawOld(CD3DDevice* device, ITexture* oldImage, int level) {
  if (m_Variant.kind != kTrans3DKindOld) return false;
  if (oldImage == nullptr) return false;
  return _Draw(device, oldImage, nullptr, level);
}

bool CTrans3DWaveBase::DrawNew(CD3DDevice* device, ITexture* newImage, int level) {
  if (m_Variant.kind != kTrans3DKindNew) return false;
  if (newImage == nullptr) return false;
  return _Draw(device, nullptr, newImage, level);
}

bool CTrans3DWaveBase::DrawBoth(CD3DDevice* device, ITexture* oldImage, ITexture* newImage, int level) {
  if (m_Variant.kind != kTrans3DKindBoth) return false;
  if (oldImage == nullptr || newImage == nullptr) return false;
  return _Draw(device, oldImage, newImage, level);
}

bool CTrans3DWaveBase::_Draw(CD3DDevice* device, ITexture* oldImage, ITexture* newImage, int level) {
  if (device == nullptr) return false;
  if (level < 1) return oldImage != nullptr ? oldImage->Draw(0.0f, 0.0f, 0xFFFFFFFFu) : true;
  if (level >= 1023) return newImage != nullptr ? newImage->Draw(0.0f, 0.0f, 0xFFFFFFFFu) : true;

  const bool both = oldImage != nullptr && newImage != nullptr;
  int amplitude, phase, step;
  if (both) {
    // The swing reaches 256 pixels at level 512 and shrinks again, so both ends meet undisturbed
    // pictures. With 512 table steps to a turn, step 8 repeats the wave every 64 strips (256
    // pixels) and step 4 every 512 pixels.
    amplitude = level < 512 ? level >> 1 : (1024 - level) >> 1;
    phase = level;
    step = 8;
  } else if (oldImage != nullptr) {
    amplitude = level >> 2;
    phase = level;
    step = 4;
  } else {
    amplitude = (1024 - level) >> 2;
    phase = 1024 - level;
    step = 4;
  }
  const D3DCOLOR oldColor = both ? 0xFFFFFFFFu : WhiteAlpha(255u - LevelAlpha(level));
  const D3DCOLOR newColor = WhiteAlpha(LevelAlpha(level));

  // Gaps left by the shifted strips show black, not the scene underneath.
  if (both) device->ClearTarget(0xFF000000u);

  // With two pictures, the new one's size lays out the old one too.
  const SIZE size = (newImage != nullptr ? newImage : oldImage)->GetSize();
  const bool vertical = m_Variant.vertical;
  const int length = vertical ? size.cx : size.cy;
  if (length <= 3) return true;
  const float w = static_cast<float>(size.cx), h = static_cast<float>(size.cy);
  // Every strip, the last one cut to the picture when the length is not a
  // multiple of 4 (else its last rows would keep the picture underneath).
  for (int k = 0, p = 0; p < length; ++k, p += 4) {
    // The phase makes the wave travel along the strips as the level rises. Amplitude 255 with sine
    // -32768 gives -127.5, which the shift below turns into -128.
    const std::int32_t sine = CSinTable::Get(static_cast<unsigned>(step * k + phase));
    // Arithmetic shift: negative products round toward minus infinity.
    const float d = static_cast<float>((amplitude * sine) >> 16);
    const float a = static_cast<float>(p), b = static_cast<float>(std::min(p + 4, length));
    auto strip = [&](ITexture* image, D3DCOLOR color) {
      if (vertical)
        image->DrawStretch(a, d, b, h + d, a, 0.0f, b, h, color);
      else
        image->DrawStretch(d, a, w + d, b, 0.0f, a, w, b, color);
    };
    // Strips of different p cover separate rows or columns, so old then new within each strip
    // layers the same as two full passes.
    if (oldImage != nullptr) strip(oldImage, oldColor);
    if (newImage != nullptr) strip(newImage, newColor);
  }
  return true;
}

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
