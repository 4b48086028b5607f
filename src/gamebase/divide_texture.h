// CDivideTexture: one texture seen as a grid of equal cells (button looks,
// digit strips, animation frames) that draws, copies or samples one cell.
// The texture is not owned.
#pragma once

#include "graphics/texture.h"
#include "platform/d3d8/d3d8_types.h"

namespace VeskGameSDK4th::GameBase {

class CDivideTexture {
 public:
  using ITexture = Base::Graphics::ITexture;

  CDivideTexture() = default;
  // Forgets the texture and the grid; the texture itself stays with its owner.
  virtual ~CDivideTexture();

  void Set(ITexture* texture, int columns, int rows) {
    m_pTexture = texture;
    m_Columns = columns;
    m_Rows = rows;
  }
  void SetTexture(ITexture* texture) { m_pTexture = texture; }
  void SetDivide(int columns, int rows) {
    m_Columns = columns;
    m_Rows = rows;
  }
  ITexture* GetTexture() const { return m_pTexture; }
  int GetColumns() const { return m_Columns; }
  int GetRows() const { return m_Rows; }

  // Texture size divided by the grid in whole pixels; (0, 0) without a texture.
  SIZE GetCellSize() const;
  // The cell's source rectangle in floats, so that cells of a texture that
  // the grid does not divide evenly still cover it exactly.
  void GetCellSourceRect(int column, int row, float* left, float* top, float* right, float* bottom) const;

  // The cell at (x, y) at its source size, normal blending.
  bool DrawCell(int column, int row, float x, float y, D3DCOLOR color);
  // The cell in its own space (origin at its top-left corner) through the
  // matrix, then moved to (x, y); the pivot is the middle of the cell.
  bool DrawCellMatrix(const D3DMATRIX& matrix, float x, float y, D3DCOLOR color, int column, int row);
  bool DrawCellMatrixAdd(const D3DMATRIX& matrix, float x, float y, D3DCOLOR color, int column, int row);
  bool DrawCellMatrixSub(const D3DMATRIX& matrix, float x, float y, D3DCOLOR color, int column, int row);

  // Copies the cell to (0, 0) of the target.
  bool SetSourceCell(ITexture* target, int column, int row);
  // The texel at (x, y) of the cell; 0 without a texture.
  DWORD GetCellPixel(int column, int row, int x, int y) const;

 private:
  enum class Blend { kNormal, kAdd, kSub };

  // A script may set a grid of 0 or fewer cells: it counts as one.
  int _Columns() const { return m_Columns < 1 ? 1 : m_Columns; }
  int _Rows() const { return m_Rows < 1 ? 1 : m_Rows; }
  int _ClampColumn(int column) const;
  int _ClampRow(int row) const;
  // Top-left texel of a cell, in whole pixels.
  POINT _CellOrigin(int column, int row) const;
  bool _DrawMatrix(Blend blend, const D3DMATRIX& matrix, float x, float y, D3DCOLOR color, int column, int row);

  ITexture* m_pTexture = nullptr;
  int m_Columns = 0;
  int m_Rows = 0;
};

}  // namespace VeskGameSDK4th::GameBase
