// Where everything of the configuration screen lies (design pixels of the
// 1280 x 720 layout) and the small calculations that do not need a screen:
// screen-mode codes, slider geometry and read-outs, the explanation rows'
// hover rectangles and the shared voice types derived from the characters'.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d8/d3d8_types.h"
#include "talk/config_slots.h"

namespace config_layout {

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

constexpr int kLooks = 5;

// ---- Pictures ----
constexpr const char* kDisplayPanelFile = "obj\\h001_000.bmp";
constexpr const char* kTextPanelFile = "obj\\h002_000.bmp";
constexpr const char* kControlPanelFile = "obj\\h003_000.bmp";
constexpr const char* kSoundPanelFile = "obj\\h004_000.bmp";
constexpr POINT kPanelPositions[4] = {{24, 89}, {24, 454}, {560, 89}, {560, 259}};

constexpr const char* kCommandFile = "obj\\h000_000.bmp";
constexpr const char* kCommandHelpFile = "obj\\h000_001.bmp";
constexpr const char* kDisplayFile = "obj\\h001_001.bmp";
constexpr const char* kSwitchFile = "obj\\h001_002.bmp";
constexpr const char* kStepFile = "obj\\h001_003.bmp";
constexpr const char* kStartUpFile = "obj\\h001_007.bmp";
constexpr const char* kControlFile = "obj\\h003_001.bmp";
constexpr const char* kPresetFile = "obj\\h004_001.bmp";
constexpr const char* kTestFile = "obj\\h004_003.bmp";
constexpr const char* kTrackFile = "obj\\h001_010.bmp";
constexpr const char* kFillFile = "obj\\h001_006.bmp";
constexpr const char* kScaleFile = "obj\\h001_005.bmp";
constexpr const char* kKnobFile = "obj\\h001_004.bmp";
constexpr const char* kDigitFile = "obj\\e002_002.bmp";
constexpr const char* kVoicePageFile = "obj\\h005_000.bmp";
constexpr const char* kCharacterFile = "obj\\h005_001.bmp";
constexpr const char* kCloseFile = "obj\\e001_001.bmp";
constexpr int kCloseColumns = 9;
constexpr int kCloseColumn = 8;

// ---- Buttons ----
enum Kind { kRadio, kToggle, kPush };
// A button: its sheet (one of the files above, by the group), the sheet's
// columns, its own column, its design position and how it reacts.
struct ButtonPlace {
  const char* file;
  int columns;
  int column;
  int x;
  int y;
  Kind kind;
};

constexpr int kCommandCount = 3;
enum Command { kDefault = 0, kUndo = 1, kBack = 2 };
constexpr ButtonPlace kCommandButtons[kCommandCount] = {
    {kCommandFile, 3, 0, 736, 31, kPush}, {kCommandFile, 3, 1, 856, 31, kPush}, {kCommandFile, 3, 2, 976, 31, kPush}};
constexpr int kCommandHelpX = 696;
constexpr int kCommandHelpPitch = 120;
constexpr int kCommandHelpY = 86;

constexpr int kDisplayCount = 18;
// Display buttons: 0 window, 1 full screen, 2 16 bits, 3 32 bits, 4 to 9 the
// six sizes, then effects, waits, confirmations and explanations on / off.
constexpr int kFirstSizeButton = 4;
constexpr ButtonPlace kDisplayButtons[kDisplayCount] = {
    {kDisplayFile, 10, 0, 264, 124, kRadio}, {kDisplayFile, 10, 1, 381, 124, kRadio},
    {kDisplayFile, 10, 2, 264, 152, kRadio}, {kDisplayFile, 10, 3, 381, 152, kRadio},
    {kDisplayFile, 10, 4, 216, 180, kRadio}, {kDisplayFile, 10, 5, 323, 180, kRadio},
    {kDisplayFile, 10, 6, 430, 180, kRadio}, {kDisplayFile, 10, 7, 216, 208, kRadio},
    {kDisplayFile, 10, 8, 323, 208, kRadio}, {kDisplayFile, 10, 9, 430, 208, kRadio},
    {kSwitchFile, 2, 0, 264, 236, kRadio},   {kSwitchFile, 2, 1, 381, 236, kRadio},
    {kSwitchFile, 2, 0, 264, 264, kRadio},   {kSwitchFile, 2, 1, 381, 264, kRadio},
    {kSwitchFile, 2, 0, 264, 348, kRadio},   {kSwitchFile, 2, 1, 381, 348, kRadio},
    {kSwitchFile, 2, 0, 264, 376, kRadio},   {kSwitchFile, 2, 1, 381, 376, kRadio},
};

constexpr int kControlCount = 9;
constexpr ButtonPlace kControlButtons[kControlCount] = {
    {kControlFile, 9, 0, 800, 124, kRadio}, {kControlFile, 9, 1, 917, 124, kRadio},
    {kControlFile, 9, 2, 752, 152, kRadio}, {kControlFile, 9, 3, 859, 152, kRadio},
    {kControlFile, 9, 4, 966, 152, kRadio}, {kControlFile, 9, 5, 800, 180, kRadio},
    {kControlFile, 9, 6, 917, 180, kRadio}, {kControlFile, 9, 7, 800, 208, kRadio},
    {kControlFile, 9, 8, 917, 208, kRadio},
};
// The right-click action each of control buttons 2 to 6 chooses.
constexpr int kRightClickActions[5] = {0, 2, 1, 3, 4};

constexpr int kVoiceCount = 8;
enum VoiceButton { kVoicesOn = 0, kVoicesOff = 1, kStopOnAdvance = 2, kKeepOnAdvance = 3, kFirstPreset = 4,
                   kVoicePageButton = 7 };
constexpr ButtonPlace kVoiceButtons[kVoiceCount] = {
    {kSwitchFile, 2, 0, 800, 518, kRadio},  {kSwitchFile, 2, 1, 917, 518, kRadio},
    {kSwitchFile, 2, 0, 800, 546, kRadio},  {kSwitchFile, 2, 1, 917, 546, kRadio},
    {kPresetFile, 4, 0, 752, 574, kToggle}, {kPresetFile, 4, 1, 859, 574, kToggle},
    {kPresetFile, 4, 2, 966, 574, kToggle}, {kPresetFile, 4, 3, 752, 602, kPush},
};

constexpr int kTestCount = 4;
constexpr ButtonPlace kTestButtons[kTestCount] = {
    {kTestFile, 1, 0, 949, 294, kToggle}, {kTestFile, 1, 0, 949, 350, kToggle},
    {kTestFile, 1, 0, 949, 406, kToggle}, {kTestFile, 1, 0, 949, 462, kToggle},
};
constexpr const char* kTestSounds[kTestCount] = {"bgm\\bgm01.ogg", "se\\se_707.ogg", "voice\\zeb0_0000.ogg",
                                                 "voice\\zeb9_0002.ogg"};
// The configuration value whose slider sets each test's volume.
constexpr int kTestVolumes[kTestCount] = {kConfigMusicVolume, kConfigEffectVolume, kConfigVoiceVolume,
                                          kConfigSubVoiceVolume};

constexpr ButtonPlace kStartUpButton = {kStartUpFile, 1, 0, 101, 403, kToggle};

constexpr int kCharacterCount = 12;
constexpr int kCharacterX = 115;
constexpr int kCharacterY = 143;
constexpr int kCharacterPitchX = 235;
constexpr int kCharacterPitchY = 175;
constexpr POINT CharacterPosition(int i) {
  return POINT{kCharacterX + kCharacterPitchX * (i % 4), kCharacterY + kCharacterPitchY * (i / 4)};
}
constexpr POINT kVoicePagePosition = {78, 89};
constexpr POINT kClosePosition = {928, 74};

// ---- Sliders ----
constexpr int kSliderCount = 8;
constexpr int kWaitSpeedSlider = 3;
constexpr int kPageStep = 10;
struct SliderPlace {
  int value;  // configuration value
  int range;
  int trackX;
  int trackY;
  int knobY;
  POINT minus;
  POINT plus;
  int digitX[3];  // hundreds, tens, units
  int digitY;
};
constexpr SliderPlace kSliders[kSliderCount] = {
    {kConfigWindowAlpha, 100, 88, 321, 315, {52, 317}, {516, 317}, {443, 458, 473}, 293},
    {kConfigTextSpeed, 100, 88, 518, 512, {52, 514}, {516, 514}, {443, 458, 473}, 490},
    {kConfigAutoSpeed, 100, 88, 574, 568, {52, 570}, {516, 570}, {443, 458, 473}, 546},
    {kConfigWaitSpeed, 200, 88, 630, 624, {52, 626}, {516, 626}, {435, 459, 474}, 602},
    {kConfigMusicVolume, 100, 624, 323, 317, {588, 319}, {1052, 319}, {979, 994, 1009}, 295},
    {kConfigEffectVolume, 100, 624, 379, 373, {588, 375}, {1052, 375}, {979, 994, 1009}, 351},
    {kConfigVoiceVolume, 100, 624, 435, 429, {588, 431}, {1052, 431}, {979, 994, 1009}, 407},
    {kConfigSubVoiceVolume, 100, 624, 491, 485, {588, 487}, {1052, 487}, {979, 994, 1009}, 463},
};
constexpr int kStepCount = 2 * kSliderCount;

// The digits a slider's read-out shows, hundreds first; -1 for a place left
// empty. The wait speed always shows three places.
struct ReadOut {
  int digits[3];
};
ReadOut SliderReadOut(int slider, int value);

// Screen rectangles of a slider at scale s: the whole slider (the scale
// overlay's size at the track) and the knob at the value.
struct SliderRects {
  RECT slider;
  RECT knob;
};
SliderRects SliderGeometry(int slider, int value, SIZE scale, SIZE knob, float s);
// The knob's design x at the value (its centre on the value's mark).
float KnobX(int slider, int value, int scaleWidth, int knobWidth);
// The value under pointer x while dragging; -1 when the scale has no width.
int DragValue(int slider, int pointerX, int sliderLeft, int scaleWidth, float s);
// A click beside the knob: ten toward the pointer, kept in range.
int PageValue(int slider, int value, int pointerX, int knobLeft);

// ---- Explanations ----
constexpr int kHelpCount = 22;
constexpr int kHelpPictures = 21;  // entry 21 has no picture
constexpr int kHelpFrames = 15;
struct HelpPlace {
  int sheet;   // index into kHelpSheets
  int column;
  int x, y;
  int left, right, top, bottom;  // hover rectangle, lower bounds in
};
struct HelpSheet {
  const char* file;
  int columns;
};
constexpr HelpSheet kHelpSheets[4] = {
    {"obj\\h001_008.bmp", 8}, {"obj\\h002_001.bmp", 3}, {"obj\\h003_002.bmp", 3}, {"obj\\h004_002.bmp", 7}};
constexpr HelpPlace kHelp[kHelpPictures] = {
    {0, 0, 29, 146, 50, 540, 120, 147},   {0, 1, 29, 174, 50, 540, 149, 175},   {0, 2, 29, 15, 50, 540, 177, 231},
    {0, 3, 29, 71, 50, 540, 233, 259},    {0, 4, 29, 99, 50, 540, 261, 287},    {0, 5, 29, 126, 50, 540, 290, 343},
    {0, 6, 29, 183, 50, 540, 345, 371},   {0, 7, 29, 211, 50, 540, 373, 399},   {1, 0, 29, 321, 50, 540, 486, 540},
    {1, 1, 29, 378, 50, 540, 542, 596},   {1, 2, 29, 435, 50, 540, 598, 652},   {2, 0, 555, 146, 585, 1080, 119, 147},
    {2, 1, 555, 174, 585, 1080, 149, 203}, {2, 2, 555, 42, 585, 1080, 205, 231}, {3, 0, 555, 126, 585, 1080, 290, 345},
    {3, 1, 555, 184, 585, 1080, 348, 401}, {3, 2, 555, 240, 585, 1080, 404, 456}, {3, 3, 555, 296, 585, 1080, 460, 512},
    {3, 4, 555, 353, 585, 1080, 516, 540}, {3, 5, 555, 380, 585, 1080, 543, 568}, {3, 6, 555, 407, 585, 1080, 571, 625},
};
// The hover rectangle of entry k (entry 21 shares 20's) at scale s.
RECT HelpRect(int k, float s);
inline bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// ---- Screen modes ----
// The screen-mode code of window-size index 0 to 5, and back (-1 for a code
// naming no size).
constexpr int kModeOfSize[6] = {0, 1, 2, 10, 11, 12};
int SizeIndexOfMode(int mode);
inline bool IsModeCode(int mode) { return SizeIndexOfMode(mode) >= 0; }
// 0 for the 1280-wide sizes, 1 for 1024, 2 for 800.
inline int SizeClassOfMode(int mode) { return SizeIndexOfMode(mode) % 3; }

// ---- Voices ----
// Voice types 12 to 20, spoken by several characters together: each is 100
// when every member's own voice (kConfigVoiceTypeVolume + member) is on, else 0.
constexpr int kSharedVoiceCount = 9;
struct SharedVoice {
  int members[5];
  int count;
};
constexpr SharedVoice kSharedVoices[kSharedVoiceCount] = {
    {{0, 1}, 2},    {{0, 2, 3}, 3}, {{1, 3, 4}, 3},          {{0, 3, 4}, 3}, {{0, 2}, 2},
    {{0, 1, 2}, 3}, {{0, 1, 2, 3, 4}, 5}, {{6, 7}, 2}, {{7, 8, 9}, 3},
};
// Writes the shared voice volumes (kConfigSharedVoiceVolume + 0..8) from the
// characters' own (kConfigVoiceTypeVolume + 0..11).
void DeriveSharedVoices(std::vector<std::int32_t>& config);

// ---- Voice page ----
enum PageState { kPageClosed = -1, kPageOpenAsked = 0, kPageOpening = 1, kPageOpen = 2, kPageCloseAsked = 3,
                 kPageClosing = 4 };
constexpr int kPageFrames = 30;
// The page's dimmer alpha at slide v (0 in place, 100 one screen below).
constexpr int PageDimmerAlpha(int v) { return v >= 100 ? 0 : v <= 0 ? 128 : (100 - v) * 128 / 100; }

}  // namespace config_layout
