// The frame that swings in behind the choices: the two halves of the
// yes/no window's frame picture, each turned in about its outer top corner
// while it slides in and fades up, and turned out again as the choice
// closes.
#pragma once

#include <string>
#include <vector>

#include "base/counter.h"
#include "screens/system/two_cell_frame.h"

class CChoiceFrame : public CTwoCellFrame {
 public:
  // The files it loads by a fixed name (joined in screens/screen_files.cpp).
  static std::vector<std::string> FixedFiles();
  static constexpr const char* kPictureFile = "obj\\a003_001.bmp";
  static constexpr const char* kOpenSound = "se\\se_bun01.ogg";
  static constexpr const char* kArriveSound = "se\\se_kin01.ogg";
  static constexpr float kY = 228.0f;

  struct Position {
    float x;
    float y;
  };

  // Opens a frame for a choice of `count` (1 to 3) choices.
  void Open(int count, VeskGameSDK4th::GameLibrary::CConfigData* config);
  void Close();
  void Update();
  void Draw(float scale);
  // The sound of the frame coming in; the scene plays it once as it starts.
  void PlayOpenSound() { m_FirstSound.Play(false, 0.0); }

  // Hundredths of a degree.
  int GetAngle(int cell) const { return m_Angle[cell].GetValue(); }
  int GetOffset(int cell) const { return m_Offset[cell].GetValue(); }
  int GetAlpha(int cell) const { return m_Alpha[cell].GetValue(); }
  const std::vector<Position>& GetPositions() const { return m_Positions; }

 private:
  VeskGameSDK4th::Base::CQuadraticCounter m_Offset[2];
  VeskGameSDK4th::Base::CQuadraticCounter m_Angle[2];
  VeskGameSDK4th::Base::CLinearCounter m_Alpha[2];
  std::vector<Position> m_Positions;
};
