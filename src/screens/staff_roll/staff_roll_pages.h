// The staff roll's eleven credit pages: for each page its picture (one column
// of text rows, one cell per credit line) and, for each credit line, the text
// row it stands on, how its flame is lit and put out, and where the flame
// runs. Positions are in the 1280-wide base layout.
#pragma once

#include "screens/staff_roll/fire_emitter.h"

namespace staff_roll {

constexpr int kPages = 11;
constexpr int kMaxLines = 8;
constexpr int kTextX = 133;
constexpr int kTextTop = 163;
constexpr int kRowPitch = 45;
// Flames stand 3 base pixels above their row, and 5 higher per size class.
constexpr int kFlameTop = 160;
constexpr int kFlameClassLift = 5;
constexpr const char* kCreditFlamePicture = "effect\\_fireS.bmp";

struct CreditLineRow {
  int row;
  int lightMode;
  int putOutMode;
  float left;
  float right;
  int emitters;
  int totalFrames;
  // The flame's y in every size class; 0: from the flame height table.
  int fixedY;
};

struct CreditPage {
  const char* picture;
  int lines;
  CreditLineRow line[kMaxLines];
};

// Page 1 to 11; null outside.
const CreditPage* GetCreditPage(int page);
// The text row's top in base pixels.
inline float TextY(int row) { return static_cast<float>(kTextTop + kRowPitch * row); }
// The y of a credit line's flame in base pixels.
float FlameY(const CreditLineRow& line, int sizeClass);
// The settings every credit flame shares; the size scale is s.
FIRE_EMITTER_INFO CreditFlameSettings(float s);
// Creates the flame lines of page `page` (lines[0 .. lines - 1]) at scale s.
bool CreatePageFlames(int page, float s, int sizeClass, const FIRE_EMITTER_INFO& settings, CFireEmitterLine* lines);

}  // namespace staff_roll
