/*
 * Scrolls a picture endlessly along one axis by drawing copies of it one picture length apart.
 * Load resets the placement and sets the speed, Update advances the coordinate and wraps it by one
 * length, and _DrawCopies turns it into matrices at a given scale. The wrap stays unseen because
 * neighbouring copies are identical.
 */
#include "talk/cg/talk_cg_image_scroll.h"

#include <cmath>
#include <cstdint>

#include "base/debug_trace.h"
#include "gamebase/motion_texture.h"
#include "graphics/device_reference.h"
#include "talk/cg/talk_cg_image_effect.h"

namespace VeskGameSDK4th::GameLibrary {

using namespace CgEffect;
using GameBase::SetTextureFilterCurrent;

CTalkCgImageScroll::~CTalkCgImageScroll() { m_Texture.Release(); }

void CTalkCgImageScroll::GetRotate(int* angle, POINT* center) {
  if (angle != nullptr) *angle = m_Angle;
  if (center != nullptr) *center = {m_CenterX, m_CenterY};
}

bool CTalkCgImageScroll::Load(const std::string& file, float speed) {
  // Released before the speed check, so a refused speed leaves no old picture behind.
  m_Texture.Release();
  m_X = m_Y = 0.0f;
  SetRotate(0, 0, 0);
  m_Alpha = 256;
  m_Speed = speed;
  // A speed that is not a number would stop the wrap and carry the picture
  // off for good.
  if (!std::isfinite(speed)) {
    DebugTrace("スクロール速度が不正です:%s", file.c_str());
    return false;
  }
  return m_Texture.CreateFromFile(file, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
}

void CTalkCgImageScroll::Update() {
  const SIZE size = m_Texture.GetSize();
  const float length = static_cast<float>(m_bVertical ? size.cy : size.cx);
  float& p = m_bVertical ? m_Y : m_X;
  p += m_Speed;
  // A negative speed wraps as soon as the coordinate reaches 0, so the
  // picture never shows the gap before the first copy.
  if (m_Speed > 0.0f) {
    // With length 800 and speed 3, 799 goes to 802 and wraps to 2. One length at most is taken off
    // per update.
    if (std::trunc(p) >= length) p -= length;
  } else if (std::trunc(p) <= 0.0f) {
    p += length;
  }
}

void CTalkCgImageScroll::_DrawCopies(float s) {
  const SIZE size = m_Texture.GetSize();
  const float gx = s * static_cast<float>(m_CenterX), gy = s * static_cast<float>(m_CenterY);
  D3DMATRIX r = Rotation(m_Angle);
  // Filling the translation row moves the centre back after the turn, undoing the shift by (-gx,
  // -gy) without another product.
  r.m[3][0] = gx;
  r.m[3][1] = gy;
  D3DMATRIX world = Multiply(Multiply(Translation(s * m_X, s * m_Y), Translation(-gx, -gy)), r);
  // Applied after the turn, so the shake follows the screen's axes. With the effect off the copies
  // are still drawn, just unshaken.
  if (_IsEffectOn())
    world = Multiply(world, Translation(s * static_cast<float>(m_ShakeX), s * static_cast<float>(m_ShakeY)));

  if (Base::Graphics::CD3DDeviceReference::GetDevice() == nullptr) return;
  SetTextureFilterCurrent(kFilterLinear, kFilterLinear);
  const D3DCOLOR color = (static_cast<std::uint32_t>(m_Alpha) << 24) | 0xFFFFFFu;
  const D3DMATRIX scale = Scaling(s, s, 1.0f);
  const float step = s * static_cast<float>(m_bVertical ? size.cy : size.cx);
  // At coordinate 2 and length 800 the unscaled copies span -1598 to 1602.
  for (float k : {1.0f, 0.0f, -1.0f, -2.0f}) {
    const D3DMATRIX offset = m_bVertical ? Translation(0.0f, k * step) : Translation(k * step, 0.0f);
    // The offset follows the scaling because step already includes s, and precedes world so that
    // the row of copies turns as one.
    const D3DMATRIX m = Multiply(Multiply(scale, offset), world);
    switch (m_DrawMode) {
      case 0:
        m_Texture.DrawTransform(m, 0.0f, 0.0f, color);
        break;
      case 1:
        m_Texture.DrawTransformAdd(m, 0.0f, 0.0f, color);
        break;
      case 2:
        m_Texture.DrawTransformSub(m, 0.0f, 0.0f, color);
        break;
      default:
        break;
    }
  }
  SetTextureFilterCurrent(kFilterPoint, kFilterPoint);
}

}  // namespace VeskGameSDK4th::GameLibrary
