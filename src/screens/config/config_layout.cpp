/*
 * Does the arithmetic of the settings screen without drawing or keeping state: slider values to
 * digits and rectangles, pointer positions back to values, and screen modes to size indexes.
 * Positions start as design pixels and are scaled by s where a function takes it.
 * DeriveSharedVoices is the one function that changes its input.
 */
#include "screens/config/config_layout.h"

#include <algorithm>

namespace config_layout {

namespace {

// Truncates toward zero, so 5 at scale 0.5 gives 2.
int Scaled(int design, float s) { return static_cast<int>(static_cast<float>(design) * s); }
int Range(int slider) { return kSliders[slider].range; }
// Design pixels a value step moves the knob: the scale is 400 wide for every range.
int KnobStep(int slider) { return slider == kWaitSpeedSlider ? 2 : 4; }

}  // namespace

// Splits the value into three digits, with -1 for an unused leading place: 57 gives -1, 5, 7 and 0
// gives -1, -1, 0. The wait speed slider keeps its zeros, so 57 gives 0, 5, 7.
ReadOut SliderReadOut(int slider, int value) {
  value = std::clamp(value, 0, 999);
  ReadOut out{{value / 100 % 10, value / 10 % 10, value % 10}};
  if (slider == kWaitSpeedSlider) return out;
  if (value <= 99) out.digits[0] = -1;
  if (value <= 9) out.digits[1] = -1;
  return out;
}

SliderRects SliderGeometry(int slider, int value, SIZE scale, SIZE knob, float s) {
  const SliderPlace& p = kSliders[slider];
  SliderRects r{};
  r.slider.left = Scaled(p.trackX, s);
  r.slider.top = Scaled(p.trackY, s);
  r.slider.right = r.slider.left + static_cast<int>(static_cast<float>(scale.cx) * s);
  r.slider.bottom = r.slider.top + static_cast<int>(static_cast<float>(scale.cy) * s);
  // Centres the knob on its value: with a track at 100, a knob 20 wide and a step of 4, value 50
  // gives 290 before scaling.
  r.knob.left = Scaled(p.trackX - knob.cx / 2 + value * KnobStep(slider), s);
  r.knob.top = Scaled(p.knobY, s);
  r.knob.right = r.knob.left + static_cast<int>(static_cast<float>(knob.cx) * s);
  r.knob.bottom = r.knob.top + static_cast<int>(static_cast<float>(knob.cy) * s);
  return r;
}

float KnobX(int slider, int value, int scaleWidth, int knobWidth) {
  const SliderPlace& p = kSliders[slider];
  // Stays in design pixels and multiplies before dividing, so the integer division loses less than
  // one pixel.
  return static_cast<float>(p.trackX - knobWidth / 2 + value * scaleWidth / p.range);
}

int DragValue(int slider, int pointerX, int sliderLeft, int scaleWidth, float s) {
  const float unit = static_cast<float>(scaleWidth) * s / static_cast<float>(Range(slider));
  // A zero or negative width or scale gives -1, which no valid drag returns. Otherwise, 400 wide
  // at scale 0.5 over a range of 100 makes 2 pixels a step, and a pointer 61 pixels in gives 30.
  if (!(unit > 0.0f)) return -1;
  const int value = static_cast<int>(static_cast<float>(pointerX - sliderLeft) / unit);
  return std::clamp(value, 0, Range(slider));
}

int PageValue(int slider, int value, int pointerX, int knobLeft) {
  // A pointer exactly on the knob's left edge counts as a step down.
  const int moved = pointerX > knobLeft ? value + kPageStep : value - kPageStep;
  return std::clamp(moved, 0, Range(slider));
}

RECT HelpRect(int k, float s) {
  // A k past the last help picture uses the last place.
  const HelpPlace& h = kHelp[std::min(k, kHelpPictures - 1)];
  return RECT{Scaled(h.left, s), Scaled(h.top, s), Scaled(h.right, s), Scaled(h.bottom, s)};
}

int SizeIndexOfMode(int mode) {
  for (int i = 0; i < 6; ++i)
    if (kModeOfSize[i] == mode) return i;
  return -1;
}

void DeriveSharedVoices(std::vector<std::int32_t>& config) {
  // A record too short for the shared entries is left unchanged.
  if (config.size() <= static_cast<std::size_t>(kConfigSharedVoiceVolume + kSharedVoiceCount)) return;
  for (int v = 0; v < kSharedVoiceCount; ++v) {
    // One member at 0 makes the shared entry 0; otherwise it is 100, whatever the members' own
    // volumes.
    bool all = true;
    for (int m = 0; m < kSharedVoices[v].count; ++m)
      if (config[static_cast<std::size_t>(kConfigVoiceTypeVolume + kSharedVoices[v].members[m])] == 0) all = false;
    config[static_cast<std::size_t>(kConfigSharedVoiceVolume + v)] = all ? 100 : 0;
  }
}

}  // namespace config_layout
