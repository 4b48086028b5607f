/*
 * Places a whole picture with one matrix per frame: centre to the origin, turn, scale, and back.
 * In CTrans3DZoomBase, DrawOld and DrawNew admit only the picture the variant moves, and _Draw
 * runs both directions along one path by letting x rise with the level for an incoming picture and
 * fall for a leaving one. CTrans3DZoom3 uses the same helpers to layer two pictures. Each
 * transformed draw is followed by a return to point filtering.
 */
#include "transitions/trans3d_zoom.h"

#include <cstdint>

#include "base/matrix.h"
#include "base/sin_table.h"
#include "graphics/d3d_device.h"
#include "graphics/texture.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

namespace {

// The table has 512 steps to a turn, so adding 128 below turns sine into cosine.
float SinIndex(int i) { return static_cast<float>(CSinTable::Get(static_cast<unsigned>(i))) / 65536.0f; }
float CosIndex(int i) { return SinIndex(i + 128); }
// A quarter sine and a quarter cosine over 0..1023.
float QuarterSin(int x) { return SinIndex(x / 8); }
// Dividing by 8 maps 1024 to 128 steps, a quarter turn; at x = 512 both quarter curves give about
// 0.707.
float QuarterCos(int x) { return SinIndex(x / 8 + 128); }
// The spin: up to two turns, fast at first.
int SpinAngle(int x) { return CSinTable::Get(static_cast<unsigned>(x / 8)) >> 6; }

// Moves the centre of a w x h picture to the origin.
D3DMATRIX ToCentre(const SIZE& size) {
  D3DMATRIX m;
  MatrixTranslation(&m, -size.cx / 2.0f, -size.cy / 2.0f, 0.0f);
  return m;
}
// Scales by s and moves the origin back to the picture's centre.
D3DMATRIX ScaleBack(const SIZE& size, float s) {
  D3DMATRIX m;
  // The offset sits in the fourth row and is not scaled. For 640 x 480 at s = 0.5, the centred
  // corner (-320, -240) becomes (-160, -120) and lands on (160, 120).
  MatrixSet(&m, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1, 0, size.cx / 2.0f, size.cy / 2.0f, 0, 1);
  return m;
}
// With row vectors, a acts before b.
D3DMATRIX Times(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX m;
  MatrixMultiply(&m, &a, &b);
  return m;
}
D3DMATRIX TurnZ(int angle) {
  const float c = CosIndex(angle), s = SinIndex(angle);
  D3DMATRIX m;
  MatrixSet(&m, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  return m;
}
D3DMATRIX TurnX(int angle) {
  const float c = CosIndex(angle), s = SinIndex(angle);
  D3DMATRIX m;
  MatrixSet(&m, 1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
  return m;
}
D3DMATRIX TurnY(int angle) {
  const float c = CosIndex(angle), s = SinIndex(angle);
  D3DMATRIX m;
  MatrixSet(&m, c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
  return m;
}

}  // namespace

bool CTrans3DZoomBase::DrawOld(CD3DDevice* device, ITexture* oldImage, int level) {
  if (m_Variant.movesNew) return false;
  return _Draw(device, oldImage, level);
}

bool CTrans3DZoomBase::DrawNew(CD3DDevice* device, ITexture* newImage, int level) {
  if (!m_Variant.movesNew) return false;
  return _Draw(device, newImage, level);
}

bool CTrans3DZoomBase::_Draw(CD3DDevice* device, ITexture* image, int level) {
  if (device == nullptr || image == nullptr) return false;
  const bool movesNew = m_Variant.movesNew;
  if (level < 1) return movesNew ? true : image->Draw(0.0f, 0.0f, 0xFFFFFFFFu);
  if (level >= 1023) return movesNew ? image->Draw(0.0f, 0.0f, 0xFFFFFFFFu) : true;

  const SIZE size = image->GetSize();
  const int x = movesNew ? level : 1024 - level;
  D3DCOLOR color = 0xFFFFFFFFu;
  if (m_Variant.fade)
    color = WhiteAlpha(movesNew ? LevelAlpha(level) : 255u - LevelAlpha(level));

  using Turn = Trans3DZoomVariant::Turn;
  if (m_Variant.turn == Turn::kNone) {
    // The sine makes an incoming picture grow fast and then settle: it is already 0.707 of full
    // size at x = 512.
    const D3DMATRIX m = Times(ToCentre(size), ScaleBack(size, QuarterSin(x)));
    device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
    image->DrawTransform(m, 0.0f, 0.0f, color);
    device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
    return true;
  }

  const float scale = static_cast<float>(x) / 1024.0f;
  // At x = 512 the angle is 724 steps, about 1.4 turns. Near 1024 it closes on two whole turns, so
  // the picture is upright at full size.
  const D3DMATRIX spin = TurnZ(SpinAngle(x));
  if (m_Variant.turn == Turn::kScreen) {
    // The spin must sit between the two moves, or the picture would swing about its top-left
    // corner.
    const D3DMATRIX m = Times(Times(ToCentre(size), spin), ScaleBack(size, scale));
    device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
    image->DrawTransform(m, 0.0f, 0.0f, color);
    device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
    return true;
  }

  // Tumbling about both picture axes; the depth it gives is not drawn with.
  const int y = 1024 - x;
  // Both tilts vanish as x nears 1024, leaving the picture flat. At x = 512 they are 128 steps, a
  // quarter turn, about X and 85 steps, about 60 degrees, about Y.
  const D3DMATRIX m =
      Times(Times(Times(Times(ToCentre(size), TurnX(y / 4)), spin), TurnY(y / 6)), ScaleBack(size, scale));
  // The tumble can show the picture's back, whose reversed winding would be culled.
  device->SetRenderState(D3DCULL_NONE);
  device->EnableZBuffer(false, false);
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  image->DrawTransform(m, 0.0f, 0.0f, color);
  device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
  device->SetRenderState(D3DCULL_CCW);
  device->EnableZBuffer(false, false);
  return true;
}

bool CTrans3DZoom3::DrawBoth(CD3DDevice* device, ITexture* oldImage, ITexture* newImage, int level) {
  if (device == nullptr || oldImage == nullptr || newImage == nullptr) return false;
  if (level < 1) return oldImage->Draw(0.0f, 0.0f, 0xFFFFFFFFu);
  if (level >= 1023) return newImage->Draw(0.0f, 0.0f, 0xFFFFFFFFu);
  // Both pictures are placed by the new one's size.
  const SIZE size = newImage->GetSize();
  // At level 512 the old picture is at about 1.35 and the new one at about 1.15. The cosine takes
  // 1024 - level so that the new scale ends at 1.
  const float oldScale = QuarterSin(level) * 0.5f + 1.0f;
  const float newScale = 1.5f - QuarterCos(1024 - level) * 0.5f;
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  // The old picture goes first and opaque; the new one blends over it.
  oldImage->DrawTransform(Times(ToCentre(size), ScaleBack(size, oldScale)), 0.0f, 0.0f, 0xFFFFFFFFu);
  newImage->DrawTransform(Times(ToCentre(size), ScaleBack(size, newScale)), 0.0f, 0.0f,
                          WhiteAlpha(LevelAlpha(level)));
  device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
  return true;
}

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
