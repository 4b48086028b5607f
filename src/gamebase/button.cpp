/*
 * Turns pointer input into a button's flags, and the flags into the one grid cell that is drawn.
 * Update sets the pointer and toggle flags, UpdateAutoRelease then springs a checked button back
 * or steps the enter animation, and drawing picks the cell through GetCurrentLook. Update goes
 * first in a frame, because it clears the one-frame flags that UpdateAutoRelease reads or sets.
 * Clicks, hover and the hover looks all depend on _IsReact. CButtonEx puts a squash matrix in
 * front of the base drawing.
 */
#include "gamebase/button.h"

#include "base/matrix.h"
#include "base/sin_table.h"
#include "graphics/d3d_device.h"
#include "graphics/device_reference.h"

namespace VeskGameSDK4th::GameBase {

// ---- CButton ------------------------------------------------------------------------------

void CButton::Release() {
  m_pTexture = nullptr;
  m_Divide.Set(nullptr, 0, 0);
  m_Columns = 0;
  m_Rows = 0;
  m_bMouseOver = m_bMouseEnter = m_bCheck = m_bCheckOnNow = m_bCheckOffNow = m_bDisable = false;
  m_AutoReleaseCount = 0;
  m_Hit = {kUnsetHit, kUnsetHit, kUnsetHit, kUnsetHit};
}

bool CButton::Create(ITexture* texture, int columns, int rows, int normalColumn, int normalRow, int overColumn,
                     int overRow, int checkedColumn, int checkedRow, int checkedOverColumn, int checkedOverRow,
                     int disabledColumn, int disabledRow) {
  // Runs before the null check, so a failed Create leaves the button invalid instead of keeping
  // the former texture.
  Release();
  if (texture == nullptr) return false;
  m_Columns = columns < 1 ? 1 : columns;
  m_Rows = rows < 1 ? 1 : rows;
  m_Cells[kLookNormal] = {normalColumn, normalRow};
  m_Cells[kLookOver] = {overColumn, overRow};
  m_Cells[kLookChecked] = {checkedColumn, checkedRow};
  m_Cells[kLookCheckedOver] = {checkedOverColumn, checkedOverRow};
  m_Cells[kLookDisabled] = {disabledColumn, disabledRow};
  m_pTexture = texture;
  m_Divide.Set(texture, m_Columns, m_Rows);
  // Has to follow m_Divide.Set, since the hit rectangle is built from the cell size.
  SetPosition(0, 0);
  return true;
}

void CButton::SetPosition(int x, int y) {
  m_X = x;
  m_Y = y;
  const SIZE cell = GetSize();
  // A 300x40 texture in 5 columns and 1 row has 60x40 cells, so position (100, 50) gives the hit
  // rectangle {100, 50, 160, 90}. A rectangle from SetHitRect is overwritten here and must be set
  // after the position.
  m_Hit = {x, y, x + cell.cx, y + cell.cy};
}

bool CButton::_IsReact() const {
  if (m_pTexture == nullptr || m_bDisable) return false;
  // A pressed auto-release button ignores the pointer until it springs back, even with
  // m_bEnableChecked set.
  if (m_bAutoRelease && m_bCheck) return false;
  return m_bCheck ? m_bEnableChecked : m_bEnableUnchecked;
}

int CButton::GetCurrentLook() const {
  if (m_bDisable) return kLookDisabled;
  // IsMouseOver includes _IsReact, so a checked button that does not react keeps the plain checked
  // look under the pointer.
  if (m_bCheck) return IsMouseOver() ? kLookCheckedOver : kLookChecked;
  return IsMouseOver() ? kLookOver : kLookNormal;
}

bool CButton::_IsIntersect(int x, int y) const {
  if (m_pTexture == nullptr) return false;
  // Right and bottom are exclusive, so buttons that touch never share a pixel, and the unset
  // rectangle, having no width, is never hit.
  if (x < m_Hit.left || x >= m_Hit.right || y < m_Hit.top || y >= m_Hit.bottom) return false;
  return !m_bIntersectAlpha || _IsOpaqueAt(x, y);
}

bool CButton::_IsOpaqueAt(int x, int y) const {
  const POINT cell = m_Cells[GetCurrentLook()];
  // The offset is taken from the position, not from m_Hit, which SetHitRect can place elsewhere.
  // The top byte is alpha, and a value of 1 is already enough for a hit.
  return (m_Divide.GetCellPixel(cell.x, cell.y, x - m_X, y - m_Y) >> 24) > 0;
}

bool CButton::Update(int x, int y, bool clicked) {
  if (m_pTexture == nullptr) return false;
  // Read before the flags are cleared, or every frame over the button would count as an enter.
  const bool wasOver = IsMouseOver();
  m_bMouseOver = m_bMouseEnter = m_bCheckOnNow = m_bCheckOffNow = false;
  if (m_bDisable) return false;
  bool toggled = false;
  // The click comes first, so the hover tests below see the new check state. With the default
  // switches, a click checks the button, _IsReact turns false, and neither an enter nor the hover
  // look follows.
  if (clicked && IsHitEnable(x, y)) {
    if (m_bCheck) {
      ResetCheck();
      m_bCheckOffNow = true;
    } else {
      SetCheck();
      m_bCheckOnNow = true;
    }
    toggled = true;
  }
  if (_IsIntersect(x, y)) m_bMouseOver = true;
  if (IsHitEnable(x, y) && !wasOver) m_bMouseEnter = true;
  return toggled;
}

void CButton::UpdateAutoRelease() {
  if (m_pTexture == nullptr || m_bDisable) return;
  if (m_bAutoRelease && m_bCheck) {
    // Reached when the counter is at least the frame count, so a count of 0
    // or less springs back at once instead of never.
    if (++m_AutoReleaseCount >= m_AutoReleaseFrame) {
      ResetCheck();
      // Stays set until the next Update clears it, so the owner has to read it before then.
      m_bCheckOffNow = true;
    }
  } else {
    m_AutoReleaseCount = 0;
  }
}

void CButton::DrawMatrix(D3DCOLOR color, const D3DMATRIX& matrix) {
  if (m_pTexture == nullptr) return;
  D3DMATRIX move, used;
  Base::MatrixTranslation(&move, static_cast<float>(m_X), static_cast<float>(m_Y), 0.0f);
  Base::MatrixMultiply(&used, &matrix, &move);
  const POINT cell = m_Cells[GetCurrentLook()];
  // A plain position draws without the transform, pixel for pixel.
  bool plain = true;
  // Multiplying by an identity matrix leaves move unchanged, so exact equality is enough to detect
  // a draw without a transform.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) plain = plain && used.m[i][j] == move.m[i][j];
  if (plain) {
    m_Divide.DrawCell(cell.x, cell.y, static_cast<float>(m_X), static_cast<float>(m_Y), color);
  } else {
    // The offset is zero because used already contains the move to the button's position.
    m_Divide.DrawCellMatrix(used, 0.0f, 0.0f, color, cell.x, cell.y);
  }
}

void CButton::Draw(D3DCOLOR color) {
  if (!IsValid()) return;
  D3DMATRIX identity;
  Base::MatrixIdentity(&identity);
  DrawMatrix(color, identity);
}

void CButton::Recreate() {
  if (!IsValid()) return;
  // Create calls Release and SetPosition, which wipe these flags, the position and the hit
  // rectangle, so they are saved here and put back afterwards. The auto-release count is not kept
  // and starts again at 0.
  const bool over = m_bMouseOver, enter = m_bMouseEnter, check = m_bCheck, on = m_bCheckOnNow,
             off = m_bCheckOffNow, disable = m_bDisable;
  const RECT hit = m_Hit;
  const int x = m_X, y = m_Y;
  const POINT* c = m_Cells;
  Create(m_pTexture, m_Columns, m_Rows, c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y, c[4].x,
         c[4].y);
  m_bMouseOver = over;
  m_bMouseEnter = enter;
  m_bCheck = check;
  m_bCheckOnNow = on;
  m_bCheckOffNow = off;
  m_bDisable = disable;
  m_Hit = hit;
  m_X = x;
  m_Y = y;
}

void CButton::SetCheck() {
  if (!IsValid()) return;
  m_bCheck = true;
  m_bDisable = false;
  m_AutoReleaseCount = 0;
}

void CButton::ResetCheck() {
  if (!IsValid()) return;
  m_bCheck = false;
  m_bDisable = false;
  m_AutoReleaseCount = 0;
}

void CButton::SetDisable() {
  if (!IsValid()) return;
  m_bDisable = true;
  m_AutoReleaseCount = 0;
}

// ---- CButtonEx ----------------------------------------------------------------------------

void CButtonEx::UpdateAutoRelease() {
  // The base goes first because it may uncheck the button, and the test below needs the resulting
  // state.
  CButton::UpdateAutoRelease();
  if (IsDisable()) return;
  if (IsMouseEnter()) {
    if (IsAutoRelease() && IsCheck()) {
      m_bAnimating = false;
    } else {
      m_Counter.Set(0, kAnimationEnd, kAnimationSteps);
      m_bAnimating = true;
    }
  }
  // Without the pointer the counter stands still, and the next enter starts it from 0 again.
  if (IsMouseOver() && m_bAnimating) {
    m_Counter.Next();
    if (m_Counter.IsEnd()) m_bAnimating = false;
  }
}

void CButtonEx::DrawMatrix(D3DCOLOR color, const D3DMATRIX& matrix) {
  if (!IsMouseOver() || !m_bAnimating) {
    CButton::DrawMatrix(color, matrix);
    return;
  }
  const SIZE cell = GetSize();
  const float w = static_cast<float>(cell.cx) * m_SizeFactor, h = static_cast<float>(cell.cy) * m_SizeFactor;
  // Starts half as wide again and half as high, and swings back to the
  // normal size as the counter reaches its end.
  const unsigned angle = static_cast<unsigned>(kAnimationEnd - m_Counter.GetValue());
  // At counter 0 the angle is 128, a quarter turn, which gives 1.5 by 0.5. At 64 the scale is
  // about 1.35 by 0.85, and at 128 it is 1 by 1.
  const float sx = 1.0f + 0.5f * Base::LookupSin(angle);
  const float sy = 0.5f + 0.5f * Base::LookupCos(angle);
  D3DMATRIX toCentre, scale, back, a, b, used;
  Base::MatrixTranslation(&toCentre, -w / 2.0f, -h / 2.0f, 0.0f);
  Base::MatrixScaling(&scale, sx, sy, 1.0f);
  Base::MatrixTranslation(&back, w / 2.0f, h / 2.0f, 0.0f);
  // Shifting the centre to the origin and back makes the cell scale about its middle. For a 60x40
  // cell at 1.5 by 0.5 and a size factor of 1, the corner (0, 0) goes to (-30, -20), then (-45,
  // -10), then (-15, 10).
  Base::MatrixMultiply(&a, &matrix, &toCentre);
  Base::MatrixMultiply(&b, &a, &scale);
  Base::MatrixMultiply(&used, &b, &back);
  // The scaled cell is filtered, not sampled by the nearest texel.
  if (Base::Graphics::CD3DDevice* device = Base::Graphics::CD3DDeviceReference::GetDevice())
    device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  CButton::DrawMatrix(color, used);
}

void CButtonEx::Draw(D3DCOLOR color) {
  if (!IsValid()) return;
  D3DMATRIX identity;
  Base::MatrixIdentity(&identity);
  DrawMatrix(color, identity);
}

}  // namespace VeskGameSDK4th::GameBase
