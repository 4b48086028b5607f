/*
 * Runs a small state machine that shows one picture in a start, forward, end or reverse state. The
 * state changes through Play, PlayReverse, SetEnd and Reset, which call the subclass hooks first
 * and store the new state last. Update advances the running motion and moves on to the end or
 * start pose when its hook reports completion, while DrawMatrix picks the draw hook for the same
 * state. The picture is either the caller's texture or a private copy of one grid cell, and both
 * are reached through GetTexture.
 */
#include "gamebase/motion_texture.h"

#include "base/matrix.h"
#include "gamebase/divide_texture.h"
#include "graphics/d3d_device.h"
#include "graphics/device_reference.h"

namespace VeskGameSDK4th::GameBase {

using Base::Graphics::CD3DDevice;
using Base::Graphics::CD3DDeviceReference;

CMotionTextureBase::CMotionTextureBase() { Reset(); }

// The qualified call names the base version because the derived part is already gone here. The
// caller's texture is not deleted.
CMotionTextureBase::~CMotionTextureBase() { CMotionTextureBase::ReleaseTexture(); }

void CMotionTextureBase::Update() {
  switch (m_State) {
    case kStart:
      _UpdateStart();
      break;
    case kPlay:
      // SetEnd runs while the state is still kPlay, so _OnStopPlay comes before _OnSetEnd. The
      // reverse case ends the same way through Reset.
      if (_UpdatePlay()) SetEnd();
      break;
    case kEnd:
      _UpdateEnd();
      break;
    case kPlayReverse:
      if (_UpdatePlayReverse()) Reset();
      break;
    default:
      break;
  }
}

void CMotionTextureBase::Draw() {
  D3DMATRIX identity;
  Base::MatrixIdentity(&identity);
  DrawMatrix(identity);
}

void CMotionTextureBase::DrawMatrix(const D3DMATRIX& matrix) {
  switch (m_State) {
    case kStart:
      _DrawStart(matrix);
      break;
    case kPlay:
      _DrawPlay(matrix);
      break;
    case kEnd:
      _DrawEnd(matrix);
      break;
    case kPlayReverse:
      _DrawPlayReverse(matrix);
      break;
    default:
      break;
  }
}

void CMotionTextureBase::Restore() {
  // A plain texture belongs to the caller, so there is nothing to rebuild. The cell copy lives in
  // D3DPOOL_DEFAULT, whose contents do not survive a device reset.
  if (m_pDivideTexture == nullptr) return;
  _CopyCell();
}

bool CMotionTextureBase::_CopyCell() {
  CDivideTexture divide;
  divide.Set(m_pDivideTexture, m_Columns, m_Rows);
  const SIZE cell = divide.GetCellSize();
  m_OwnTexture.Release();
  // A failed create leaves the own texture empty, which draws nothing.
  if (!m_OwnTexture.Create(cell.cx, cell.cy, m_pDivideTexture->GetFormat(), D3DPOOL_DEFAULT, false)) return false;
  return divide.SetSourceCell(&m_OwnTexture, m_CellColumn, m_CellRow);
}

void CMotionTextureBase::SetDivideTexture(ITexture* texture, int columns, int rows, int column, int row) {
  // Clearing first means a null texture leaves no picture at all. The new sheet is kept as a bare
  // pointer and read again by Restore, so it must outlive its use here.
  ReleaseTexture();
  if (texture == nullptr) return;
  // A grid of 0 or fewer cells counts as one, as in the divided texture.
  m_pDivideTexture = texture;
  m_Columns = columns < 1 ? 1 : columns;
  m_Rows = rows < 1 ? 1 : rows;
  m_CellColumn = column;
  m_CellRow = row;
  _CopyCell();
  m_pTexture = &m_OwnTexture;
  CDivideTexture divide;
  divide.Set(texture, m_Columns, m_Rows);
  const SIZE cell = divide.GetCellSize();
  // The rectangle starts at 0, 0 whatever the cell, because the own texture holds that one cell
  // and not the whole sheet.
  m_SourceRect = {0, 0, cell.cx, cell.cy};
  Reset();
}

void CMotionTextureBase::SetTexture(ITexture* texture) {
  ReleaseTexture();
  m_pTexture = texture;
  m_pDivideTexture = nullptr;
  if (texture == nullptr) return;
  const SIZE size = texture->GetSize();
  m_SourceRect = {0, 0, size.cx, size.cy};
  Reset();
}

void CMotionTextureBase::ReleaseTexture() {
  m_OwnTexture.Release();
  m_pTexture = nullptr;
  m_pDivideTexture = nullptr;
}

CMotionTextureBase::ITexture* CMotionTextureBase::GetTexture() { return m_pTexture; }

void CMotionTextureBase::Play() {
  // A finished motion does not replay until Reset or PlayReverse has left kEnd. A call during
  // kPlayReverse turns the motion round without calling _OnStopPlayReverse.
  if (m_State == kPlay || m_State == kEnd) return;
  _OnPlay();
  m_State = kPlay;
}

void CMotionTextureBase::PlayReverse() {
  if (m_State == kPlayReverse || m_State == kStart) return;
  _OnPlayReverse();
  m_State = kPlayReverse;
}

void CMotionTextureBase::SetEnd() {
  // This returns early in kEnd alone, so a picture still in kStart can jump straight to its end
  // pose.
  if (!IsPlayAny() && m_State != kStart) return;
  if (IsPlay()) _OnStopPlay();
  if (IsPlayReverse()) _OnStopPlayReverse();
  _OnSetEnd();
  m_State = kEnd;
}

void CMotionTextureBase::Reset() {
  // In kStart no hook runs, so a repeated Reset does not set up the start pose again.
  if (!IsPlayAny() && m_State == kStart) return;
  if (IsPlay()) _OnStopPlay();
  if (IsPlayReverse()) _OnStopPlayReverse();
  _OnReset();
  m_State = kStart;
}

void CMotionTextureBase::SetPosition(int x, int y) {
  m_X = x;
  m_Y = y;
}

// _Color shifts the alpha into the top byte unmasked, so 256 would wrap to 0 and make the picture
// invisible.
void CMotionTextureBase::SetAlpha(int alpha) { m_Alpha = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha); }

void CMotionTextureBase::SetSourceRect(int left, int top, int right, int bottom) {
  m_SourceRect = {left, top, right, bottom};
}

void CMotionTextureBase::SetMotionTime(int frames) { m_MotionTime = frames; }
bool CMotionTextureBase::IsMoved() { return m_State != kStart; }
bool CMotionTextureBase::IsPlayAny() { return IsPlay() || IsPlayReverse(); }
bool CMotionTextureBase::IsPlay() { return m_State == kPlay; }
bool CMotionTextureBase::IsPlayReverse() { return m_State == kPlayReverse; }
POINT CMotionTextureBase::GetPosition() { return {m_X, m_Y}; }
int CMotionTextureBase::GetAlpha() { return m_Alpha; }
RECT CMotionTextureBase::GetSourceRect() { return m_SourceRect; }
int CMotionTextureBase::GetMotionTime() { return m_MotionTime; }
void CMotionTextureBase::SetUserPoint(int x, int y) { m_UserPoint = {x, y}; }
POINT CMotionTextureBase::GetUserPoint() { return m_UserPoint; }
void CMotionTextureBase::SetUserValue(int value) { m_UserValue = value; }
int CMotionTextureBase::GetUserValue() { return m_UserValue; }

D3DMATRIX CMotionTextureBase::_PlacedMatrix(const D3DMATRIX& matrix, float dx, float dy) const {
  D3DMATRIX move, world;
  Base::MatrixTranslation(&move, static_cast<float>(m_X) + dx, static_cast<float>(m_Y) + dy, 0.0f);
  // The caller's matrix comes first and the move second, so a scale or rotation in it does not
  // affect the position or dx and dy.
  Base::MatrixMultiply(&world, &matrix, &move);
  return world;
}

void CMotionTextureBase::_DrawWorld(const D3DMATRIX& world, D3DCOLOR color) {
  ITexture* texture = GetTexture();
  if (texture == nullptr) return;
  const RECT& s = m_SourceRect;
  const float w = static_cast<float>(s.right - s.left), h = static_cast<float>(s.bottom - s.top);
  texture->DrawTransformCenter(world, 0.0f, 0.0f, w, h, static_cast<float>(s.left), static_cast<float>(s.top),
                               static_cast<float>(s.right), static_cast<float>(s.bottom), color);
}

void CMotionTextureBase::_DrawEnd(const D3DMATRIX& matrix) {
  if (GetTexture() == nullptr) return;
  _DrawWorld(_PlacedMatrix(matrix), _Color(m_Alpha));
}

void CMotionTextureFactory::Destroy(CMotionTextureBase* texture) { delete texture; }

void SetTextureFilterCurrent(int minFilter, int magFilter) {
  CD3DDevice* device = CD3DDeviceReference::GetDevice();
  if (device == nullptr) return;
  device->SetTextureFilter(0, static_cast<D3DTEXTUREFILTERTYPE>(minFilter),
                           static_cast<D3DTEXTUREFILTERTYPE>(magFilter));
}

void SetTextureFilterLinear() { SetTextureFilterCurrent(D3DTEXF_LINEAR, D3DTEXF_LINEAR); }

}  // namespace VeskGameSDK4th::GameBase
