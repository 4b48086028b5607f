#include "screens/story/choice_frame.h"

#include <algorithm>

#include "base/matrix.h"

namespace {

constexpr float kDesignCentre = 640.0f;
constexpr float kPi = 3.14159265f;

D3DCOLOR White(int alpha) { return (static_cast<D3DCOLOR>(std::clamp(alpha, 0, 255)) << 24) | 0xFFFFFFu; }

}  // namespace

void CChoiceFrame::Open(int count, VeskGameSDK4th::GameLibrary::CConfigData* config) {
  _Open(kPictureFile, config, kOpenSound, kArriveSound, true);
  m_Angle[0].Set(-18000, 0, 20);
  m_Angle[1].Set(18000, 0, 20);
  m_Offset[0].Set(-80, 0, 20);
  m_Offset[1].Set(80, 0, 20);
  for (auto& alpha : m_Alpha) alpha.Set(0, 255, 20);
  // Both halves of a frame are drawn at its one position, each cell holding
  // its own side: one frame is centred on the screen, two stand behind the
  // two choices side by side, three behind the middle one.
  const float cell = static_cast<float>(GetCellSize().cx);
  m_Positions.clear();
  if (count == 1 || count == 3) {
    m_Positions.push_back({kDesignCentre - cell / 2.0f, kY});
  } else if (count == 2) {
    m_Positions.push_back({351.0f, kY});
    m_Positions.push_back({695.0f, kY});
  }
}

void CChoiceFrame::Close() {
  _StartClosing();
  for (auto& angle : m_Angle) angle.Set(0, 0, 0);
  m_Offset[0].Set(0, -40, -10);
  m_Offset[1].Set(0, 40, -10);
  for (auto& alpha : m_Alpha) alpha.Set(255, 0, 10);
}

void CChoiceFrame::Update() {
  bool ended = true;
  for (int i = 0; i < 2; ++i) ended = ended && m_Angle[i].IsEnd() && m_Offset[i].IsEnd() && m_Alpha[i].IsEnd();
  if (!_BeginStep(ended)) return;
  for (int i = 0; i < 2; ++i) {
    if (!m_Active[i]) continue;
    m_Angle[i].Next();
    m_Alpha[i].Next();
    m_Offset[i].Next();
  }
}

void CChoiceFrame::Draw(float scale) {
  if (!m_Picture.IsCreated()) return;
  const SIZE cell = GetCellSize();
  D3DMATRIX scaling;
  VeskGameSDK4th::Base::MatrixScaling(&scaling, scale, scale, 1.0f);
  for (const Position& p : m_Positions) {
    for (int i = 0; i < 2; ++i) {
      // Each half turns about its outer top corner: the left cell about its
      // top-left, the right cell about its top-right.
      D3DMATRIX turn, matrix;
      const float radians = static_cast<float>(m_Angle[i].GetValue()) / 100.0f * kPi / 180.0f;
      VeskGameSDK4th::Base::MatrixRotationPivot(&turn, 0.0f, 0.0f, radians, cell.cx, cell.cy, i == 0 ? 0.0f : 1.0f,
                                                0.0f);
      VeskGameSDK4th::Base::MatrixMultiply(&matrix, &turn, &scaling);
      const float x = (p.x + static_cast<float>(m_Offset[i].GetValue())) * scale;
      m_Divide.DrawCellMatrix(matrix, x, p.y * scale, White(m_Alpha[i].GetValue()), i, 0);
    }
  }
}

std::vector<std::string> CChoiceFrame::FixedFiles() { return {kPictureFile, kOpenSound, kArriveSound}; }
