// The placement every picture layer keeps: position, shake offset, scale and
// rotation about their centres, an extra matrix, alpha, blur and draw mode;
// and the matrix pieces the layers build their transforms from.
#pragma once

#include "talk/cg/talk_cg_image_task_base.h"

namespace VeskGameSDK4th::GameLibrary {

namespace CgMatrix {

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b);
D3DMATRIX Translation(float x, float y, float z = 0.0f);
D3DMATRIX Scaling(float x, float y, float z = 1.0f);
// Rotation by the angle (512 steps a turn) about (cx, cy), row vectors.
D3DMATRIX RotationAbout(int angle, float cx, float cy);
D3DMATRIX ScalingAbout(float sx, float sy, float cx, float cy);

}  // namespace CgMatrix

// A picture through the draw family of the draw mode (0 plain, 1 add,
// 2 subtract); another mode draws nothing.
template <class Texture>
void DrawTransformByMode(Texture& texture, int mode, const D3DMATRIX& m, D3DCOLOR color) {
  switch (mode) {
    case 0:
      texture.DrawTransform(m, 0.0f, 0.0f, color);
      break;
    case 1:
      texture.DrawTransformAdd(m, 0.0f, 0.0f, color);
      break;
    case 2:
      texture.DrawTransformSub(m, 0.0f, 0.0f, color);
      break;
    default:
      break;
  }
}

// One cell of a divided picture the same way.
template <class Cells>
void DrawCellByMode(Cells& cells, int mode, const D3DMATRIX& m, D3DCOLOR color, int column, int row) {
  switch (mode) {
    case 0:
      cells.DrawCellMatrix(m, 0.0f, 0.0f, color, column, row);
      break;
    case 1:
      cells.DrawCellMatrixAdd(m, 0.0f, 0.0f, color, column, row);
      break;
    case 2:
      cells.DrawCellMatrixSub(m, 0.0f, 0.0f, color, column, row);
      break;
    default:
      break;
  }
}

class CTalkCgImageLayer : public ITalkCgImageTaskBase {
 public:
  CTalkCgImageLayer();

  void SetPosition(int x, int y) override {
    m_X = x;
    m_Y = y;
  }
  void SetScale(float sx, float sy, int cx, int cy) override;
  void SetRotate(int angle, int cx, int cy) override;
  void SetMatrix(const D3DMATRIX& matrix) override { m_Matrix = matrix; }
  // Alpha and blur are kept within 0 to 255.
  void SetAlpha(int alpha) override;
  void SetBlur(int blur) override;
  void SetDrawMode(int mode) override { m_DrawMode = mode; }
  void SetShakeOffset(int x, int y) override {
    m_ShakeX = x;
    m_ShakeY = y;
  }
  POINT GetPosition() override { return {m_X, m_Y}; }
  void GetScale(float* sx, float* sy, POINT* center) override;
  void GetRotate(int* angle, POINT* center) override;
  D3DMATRIX GetMatrix() override { return m_Matrix; }
  int GetAlpha() override { return m_Alpha; }
  int GetBlur() override { return m_Blur; }
  int GetDrawMode() override { return m_DrawMode; }
  POINT GetShakeOffset() override { return {m_ShakeX, m_ShakeY}; }

 protected:
  int m_X = 0;
  int m_Y = 0;
  int m_ShakeX = 0;
  int m_ShakeY = 0;
  float m_ScaleX = 1.0f;
  float m_ScaleY = 1.0f;
  int m_ScaleCenterX = 0;
  int m_ScaleCenterY = 0;
  int m_Angle = 0;
  int m_RotateCenterX = 0;
  int m_RotateCenterY = 0;
  D3DMATRIX m_Matrix;
  int m_Alpha = 255;
  int m_Blur = 0;
  int m_DrawMode = 0;
};

}  // namespace VeskGameSDK4th::GameLibrary
