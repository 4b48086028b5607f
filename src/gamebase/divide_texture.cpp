/*
 * Maps a column and row to a region of a borrowed texture, then draws, copies or samples that
 * region. Drawing uses fractional edges from GetCellSourceRect, while copying and sampling use
 * whole texels from _CellOrigin and GetCellSize. Columns and rows outside the grid are clamped to
 * the nearest cell, and the counts used for division are at least 1. Without a texture the drawing
 * and copying calls return false and the queries give zeros.
 */
#include "gamebase/divide_texture.h"

#include <algorithm>
#include <cstdint>

#include "base/matrix.h"

namespace VeskGameSDK4th::GameBase {

CDivideTexture::~CDivideTexture() {
  m_pTexture = nullptr;
  m_Columns = 0;
  m_Rows = 0;
}

// _Columns() is at least 1, so the upper bound never drops below 0, as std::clamp requires. In a
// grid of 5 columns, 7 becomes 4 and -1 becomes 0.
int CDivideTexture::_ClampColumn(int column) const { return std::clamp(column, 0, _Columns() - 1); }

int CDivideTexture::_ClampRow(int row) const { return std::clamp(row, 0, _Rows() - 1); }

SIZE CDivideTexture::GetCellSize() const {
  if (m_pTexture == nullptr) return {0, 0};
  const SIZE size = m_pTexture->GetSize();
  // Integer division drops the remainder: 101 pixels in 3 columns give a width of 33.
  return {size.cx / _Columns(), size.cy / _Rows()};
}

void CDivideTexture::GetCellSourceRect(int column, int row, float* left, float* top, float* right,
                                       float* bottom) const {
  const SIZE size = m_pTexture != nullptr ? m_pTexture->GetSize() : SIZE{0, 0};
  const double c = _ClampColumn(column), r = _ClampRow(row);
  // Fractional sizes let neighbours share an edge: 100 pixels in 3 columns put the middle cell at
  // about 33.33 to 66.67, and the last one ends at 100.
  const double w = static_cast<double>(size.cx) / _Columns(), h = static_cast<double>(size.cy) / _Rows();
  *left = static_cast<float>(c * w);
  *top = static_cast<float>(r * h);
  *right = static_cast<float>((c + 1) * w);
  *bottom = static_cast<float>((r + 1) * h);
}

// The caller must have checked m_pTexture. Multiplying before dividing keeps the origin close to
// the fractional edge: column 2 of 3 in 101 pixels starts at 202 / 3 = 67, where two whole widths
// of 33 would give 66.
POINT CDivideTexture::_CellOrigin(int column, int row) const {
  const SIZE size = m_pTexture->GetSize();
  // In 64 bits: a huge grid times the texture size must not overflow.
  const std::int64_t x = std::int64_t{_ClampColumn(column)} * size.cx / _Columns();
  const std::int64_t y = std::int64_t{_ClampRow(row)} * size.cy / _Rows();
  return {static_cast<LONG>(x), static_cast<LONG>(y)};
}

bool CDivideTexture::DrawCell(int column, int row, float x, float y, D3DCOLOR color) {
  if (m_pTexture == nullptr) return false;
  float l, t, r, b;
  GetCellSourceRect(column, row, &l, &t, &r, &b);
  return m_pTexture->DrawStretch(x, y, x + (r - l), y + (b - t), l, t, r, b, color);
}

bool CDivideTexture::_DrawMatrix(Blend blend, const D3DMATRIX& matrix, float x, float y, D3DCOLOR color, int column,
                                 int row) {
  if (m_pTexture == nullptr) return false;
  float l, t, r, b;
  GetCellSourceRect(column, row, &l, &t, &r, &b);
  D3DMATRIX move, used;
  Base::MatrixTranslation(&move, x, y, 0.0f);
  // The caller's matrix acts in cell space first and the move to (x, y) comes after it, so a
  // rotation or scale does not affect the offset.
  Base::MatrixMultiply(&used, &matrix, &move);
  const SIZE cell = GetCellSize();
  // The pivot is halved in whole pixels, so a cell 33 wide has it at 16.
  const float px = static_cast<float>(cell.cx / 2), py = static_cast<float>(cell.cy / 2);
  const float w = r - l, h = b - t;
  switch (blend) {
    case Blend::kAdd:
      return m_pTexture->DrawTransformPivotAdd(used, 0.0f, 0.0f, w, h, l, t, r, b, color, px, py);
    case Blend::kSub:
      return m_pTexture->DrawTransformPivotSub(used, 0.0f, 0.0f, w, h, l, t, r, b, color, px, py);
    case Blend::kNormal:
      break;
  }
  return m_pTexture->DrawTransformPivot(used, 0.0f, 0.0f, w, h, l, t, r, b, color, px, py);
}

bool CDivideTexture::DrawCellMatrix(const D3DMATRIX& matrix, float x, float y, D3DCOLOR color, int column, int row) {
  return _DrawMatrix(Blend::kNormal, matrix, x, y, color, column, row);
}

bool CDivideTexture::DrawCellMatrixAdd(const D3DMATRIX& matrix, float x, float y, D3DCOLOR color, int column,
                                       int row) {
  return _DrawMatrix(Blend::kAdd, matrix, x, y, color, column, row);
}

bool CDivideTexture::DrawCellMatrixSub(const D3DMATRIX& matrix, float x, float y, D3DCOLOR color, int column,
                                       int row) {
  return _DrawMatrix(Blend::kSub, matrix, x, y, color, column, row);
}

bool CDivideTexture::SetSourceCell(ITexture* target, int column, int row) {
  if (m_pTexture == nullptr || target == nullptr) return false;
  const POINT origin = _CellOrigin(column, row);
  const SIZE cell = GetCellSize();
  // The copied size is the rounded-down one: with 101 pixels in 3 columns, the last cell copies
  // texels 67 to 99.
  return target->CopyFromTexture(m_pTexture, 0, 0, origin.x, origin.y, cell.cx, cell.cy);
}

DWORD CDivideTexture::GetCellPixel(int column, int row, int x, int y) const {
  if (m_pTexture == nullptr) return 0;
  const POINT origin = _CellOrigin(column, row);
  // The sum is made in 64 bits and checked before the cast, so extreme coordinates cannot wrap
  // round to a valid texel. The 0 returned for them has zero alpha, which CButton's alpha test
  // treats as a miss.
  const std::int64_t px = std::int64_t{x} + origin.x, py = std::int64_t{y} + origin.y;
  if (px < 0 || py < 0 || px > INT32_MAX || py > INT32_MAX) return 0;
  return Base::Graphics::GetTexturePixel(m_pTexture, static_cast<int>(px), static_cast<int>(py));
}

}  // namespace VeskGameSDK4th::GameBase
