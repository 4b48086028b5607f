/*
 * Keeps the credit pages in a constant table and turns one of them into burning lines.
 * CreatePageFlames finds the page through GetCreditPage, takes each line's height from FlameY, and
 * hands that line, the shared settings and one decoded picture to the caller's emitter at the same
 * index. The settings are passed in, not built there, so the caller makes them first;
 * CreditFlameSettings gives such a set for a scale. Pages count from 1, the table from 0.
 */
#include "screens/staff_roll/staff_roll_pages.h"

#include "graphics/image_file.h"

namespace staff_roll {

namespace {

// Most credit flames run 32 emitters over 65 frames; short names get 16 or 20.
constexpr CreditLineRow Long(int row, int light, int putOut, float left, float right) {
  // The closing 0 leaves fixedY unset, so FlameY works the height out from the row.
  return {row, light, putOut, left, right, 32, 65, 0};
}
constexpr CreditLineRow Short(int row, int light, int putOut, float left, float right, int frames) {
  return {row, light, putOut, left, right, 16, frames, 0};
}

// The count beside each picture has to match the rows listed after it, since it alone ends the
// loop in CreatePageFlames; places left over are filled with zeros. Row numbers may skip: page 5
// uses 0, 2, 3, 4 and 6.
constexpr CreditPage kPageTable[kPages] = {
    {"obj\\n001_041.bmp", 1, {Long(2, 2, 7, 175, 486)}},
    {"obj\\n001_042.bmp",
     8,
     {{0, 2, 7, 290, 380, 16, 40, 163}, Long(1, 2, 7, 173, 505), Long(2, 2, 7, 173, 522), Long(3, 2, 7, 173, 505),
      Long(4, 2, 7, 173, 472), Long(5, 2, 7, 173, 522), Long(6, 2, 7, 173, 490), Long(7, 2, 7, 173, 522)}},
    {"obj\\n001_043.bmp",
     5,
     {Long(0, 3, 8, 173, 522), Long(1, 3, 8, 173, 508), Long(2, 3, 8, 173, 490), Long(3, 3, 8, 173, 508),
      Long(4, 3, 8, 173, 508)}},
    {"obj\\n001_044.bmp",
     4,
     {Long(0, 2, 7, 173, 525), Long(1, 3, 8, 173, 562), Long(2, 2, 7, 173, 490), Long(3, 3, 8, 173, 515)}},
    {"obj\\n001_045.bmp",
     5,
     {Short(0, 2, 8, 296, 388, 40), Long(2, 2, 8, 173, 500), Short(3, 2, 8, 410, 490, 65),
      Short(4, 2, 8, 410, 525, 65), Long(6, 2, 8, 173, 525)}},
    {"obj\\n001_046.bmp",
     6,
     {Long(0, 3, 7, 173, 526), Long(2, 3, 7, 173, 550), Long(4, 3, 7, 173, 525), Short(5, 3, 7, 410, 525, 40),
      Short(6, 3, 7, 410, 505, 40), Short(7, 3, 7, 410, 470, 40)}},
    {"obj\\n001_047.bmp",
     7,
     {{0, 2, 7, 320, 550, 20, 40, 0}, {1, 2, 7, 350, 550, 20, 40, 0}, {2, 2, 7, 350, 550, 20, 40, 0},
      Short(3, 2, 7, 410, 530, 40), Short(4, 2, 7, 410, 475, 40), Short(5, 2, 7, 410, 475, 40),
      Short(6, 2, 7, 410, 475, 40)}},
    {"obj\\n001_048.bmp",
     5,
     {Long(0, 3, 8, 170, 540), Long(2, 2, 7, 170, 555), Long(4, 3, 8, 170, 545), Short(5, 2, 7, 410, 565, 65),
      Short(6, 3, 8, 410, 545, 65)}},
    {"obj\\n001_049.bmp",
     4,
     {Long(0, 5, 6, 173, 510), Long(2, 5, 6, 173, 510), Long(4, 5, 6, 173, 480), Long(6, 5, 6, 173, 480)}},
    {"obj\\n001_050.bmp", 3, {Long(0, 2, 7, 173, 550), Long(2, 3, 8, 173, 545), Long(4, 2, 7, 173, 510)}},
    {"obj\\n001_051.bmp", 2, {Long(0, 1, 7, 173, 545), Long(2, 1, 8, 173, 520)}},
};

}  // namespace

const CreditPage* GetCreditPage(int page) {
  if (page < 1 || page > kPages) return nullptr;
  return &kPageTable[page - 1];
}

// Row 2 at size class 1 gives 160 + 90 - 5 = 245, while the first row of page 2 stays at its fixed
// 163 in every class. As 0 means unset, no flame can be fixed at y 0.
float FlameY(const CreditLineRow& line, int sizeClass) {
  if (line.fixedY != 0) return static_cast<float>(line.fixedY);
  return static_cast<float>(kFlameTop + kRowPitch * line.row - kFlameClassLift * sizeClass);
}

FIRE_EMITTER_INFO CreditFlameSettings(float s) {
  FIRE_EMITTER_INFO info;
  info.count = 30;
  info.halfWidth = 10.0f;
  info.halfHeight = 8.0f;
  info.alphaStepSpread = 0.1f;
  info.xSpeedSpread = 0.5f;
  info.ySpeedSpread = 0.5f;
  info.baseAlphaStep = -10.0f;
  info.baseXSpeed = 0.0f;
  info.baseYSpeed = -1.5f;
  info.sizeScale = s;
  info.interval = 3;
  info.burst = 1;
  info.shape = 0;
  return info;
}

bool CreatePageFlames(int page, float s, int sizeClass, const FIRE_EMITTER_INFO& settings, CFireEmitterLine* lines) {
  const CreditPage* table = GetCreditPage(page);
  if (table == nullptr) return false;
  bool all = true;
  // Every line burns the same picture: read and decoded once for the page.
  VeskGameSDK4th::Base::Graphics::CImageFile image;
  image.Load(kCreditFlamePicture);
  for (int i = 0; i < table->lines; ++i) {
    const CreditLineRow& row = table->line[i];
    FIRE_LINE_INFO info;
    info.left = row.left;
    info.right = row.right;
    // Top and bottom are the same, so the flame line is level.
    info.top = info.bottom = FlameY(row, sizeClass);
    info.n = row.emitters;
    info.totalFrames = row.totalFrames;
    info.scale = s;
    info.picture = kCreditFlamePicture;
    // Create stands before the && so that one failing line does not keep the later ones from being
    // created; the result still ends up false.
    all = lines[i].Create(info, &settings, &image) && all;
  }
  return all;
}

}  // namespace staff_roll
