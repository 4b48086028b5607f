// The script frame's menu screens and their shared navigation.
#include "demogen.h"

#include <cstdint>
#include <string>
#include <vector>

#include "demo_palette.h"

namespace demogen {

// The script frame's menu screens (laid out by their "cfg" files). The
// navigation sheet is shared by every menu screen.
void WriteFrameMenuPictures() {
  using namespace demo_palette;
  // Takes a plain function pointer, so a palette function that needs a column as well as a look
  // cannot be passed directly.
  const auto looks = [](std::uint32_t (*colour)(int)) {
    std::vector<std::uint32_t> colours;
    for (int look = 0; look < 5; ++look) colours.push_back(colour(look));
    return colours;
  };
  // The position of a name is its column in the sheet and also the number in its hint file, so
  // reordering the list changes both.
  const std::vector<std::string> nav = {"SAVE", "LOAD", "CG", "PLAY", "SOUND", "CONFIG", "TITLE", "EXIT", "RETURN"};
  // With one scale for all, "CONFIG" sets the size: 67 / 36 = 1. On its own, "CG" would have been
  // drawn at scale 2, limited by the height.
  WriteGameFile("sys\\menu_nav.bmp", BmpBytes(LabelledGrid(84, 30, std::vector<std::vector<std::string>>(5, nav),
                                                            looks(FrameMenuNav), 0xFFFFFF, true)));

  Picture bg(800, 600, kFrameConfigBackground);
  bg.Frame(0, 0, 800, 600, 4, 0x607080);
  // A rule two pixels high below the heading area, drawn over the frame in the same colour.
  bg.Fill(0, 48, 800, 50, 0x607080);
  WriteGameFile("sys\\cfg_bg.bmp", BmpBytes(bg));
  // One column of seven rows, all in the single colour given; the rows are the settings, not
  // looks.
  WriteGameFile("sys\\cfg_labels.bmp",
                BmpBytes(LabelledGrid(140, 24,
                                      {{"WINDOW"}, {"TEXT SPEED"}, {"AUTO SPEED"}, {"WAIT SPEED"}, {"MUSIC"},
                                       {"EFFECTS"}, {"VOICE"}},
                                      {kFrameConfigLabel}, 0xE0E0E0, true)));
  // Twenty entries, each a column 90 pixels wide, so the sheet is 1800 x 130. The hint loop below
  // counts to the same twenty.
  const std::vector<std::string> options = {
      "WINDOW",    "FULL",     "16BIT",   "24BIT",   "32BIT",   "EFFECT ON", "EFFECT OFF",
      "WAIT ON",   "WAIT OFF", "HINT ON", "HINT OFF", "ASK ON",  "ASK OFF",   "SKIP READ",
      "SKIP ALL",  "R WINDOW", "R SKIP",  "R SAVE",  "R LOAD",  "R CONFIG"};
  WriteGameFile("sys\\cfg_options.bmp", BmpBytes(LabelledGrid(90, 26, std::vector<std::vector<std::string>>(5, options),
                                                               looks(FrameConfigOption), 0xFFFFFF, true)));
  std::vector<std::string> voices;
  // Voices are numbered from 1 on the buttons, while their columns count from 0: "VOICE 1" is in
  // column 0.
  for (int v = 1; v <= 20; ++v) voices.push_back("VOICE " + std::to_string(v));
  WriteGameFile("sys\\cfg_voices.bmp", BmpBytes(LabelledGrid(74, 22, std::vector<std::vector<std::string>>(5, voices),
                                                              looks(FrameConfigVoice), 0xFFFFFF, true)));
  // The order matters to the hints: the first three entries become "cmd" files and the last three
  // "preview" files.
  const std::vector<std::string> commands = {"INIT", "CANCEL", "OK", "BGM TEST", "SE TEST", "VOICE TEST"};
  WriteGameFile("sys\\cfg_commands.bmp",
                BmpBytes(LabelledGrid(100, 30, std::vector<std::vector<std::string>>(5, commands),
                                      looks(FrameConfigCommand), 0xFFFFFF, true)));

  // The base, drawn over the fill, is the rail under it.
  WriteGameFile("sys\\cfg_slider_base.bmp", BmpBytes(Picture(220, 3, kFrameSliderBase)));
  // At their own sizes, the base's 3 rows can cover only part of the fill's 10, so the fill stays
  // visible around the rail.
  WriteGameFile("sys\\cfg_slider_fill.bmp", BmpBytes(Picture(200, 10, kFrameSliderFill)));
  WriteGameFile("sys\\cfg_slider_knob.bmp", BmpBytes(Picture(8, 18, kFrameSliderKnob)));
  // Twelve cells of 12 pixels, with the glyphs at a fixed scale of 2 so that they all match in
  // size.
  Picture digits(12 * 12, 16, kFrameDigitPlate);
  // Digits sit at the index of their value, then "X" at 10 and the point at 11; the loop's limit
  // must match the length of this string.
  const std::string glyphs = "0123456789X.";
  for (int g = 0; g < 12; ++g) DrawLabel(digits, std::string(1, glyphs[static_cast<std::size_t>(g)]), g * 12, 0, g * 12 + 12, 16, 2, 0xFFFFFF);
  WriteGameFile("sys\\cfg_digits.bmp", BmpBytes(digits));

  // One explanation per control; the voice switches share one.
  const auto hint = [](const std::string& name, const std::string& text) {
    // A strip 22 pixels high allows only 13 / 7 = 1, so every hint comes out at scale 1 whatever
    // its length.
    WriteGameFile("sys\\hint_" + name + ".bmp", BmpBytes(LabelledGrid(400, 22, {{"HINT: " + text}}, {kFrameHint}, 0xF0F0C0)));
  };
  // Stops before "RETURN", the ninth entry, whose hint is written as "hint_return.bmp" by
  // WriteScriptDataScreenPictures.
  for (int i = 0; i < 8; ++i) hint("nav" + std::to_string(i), nav[static_cast<std::size_t>(i)]);
  for (int i = 0; i < 20; ++i) hint("opt" + std::to_string(i), options[static_cast<std::size_t>(i)]);
  for (int i = 0; i < 3; ++i) hint("cmd" + std::to_string(i), commands[static_cast<std::size_t>(i)]);
  // The offset of 3 skips the plain commands, so "hint_preview0.bmp" reads "HINT: BGM TEST".
  for (int i = 0; i < 3; ++i) hint("preview" + std::to_string(i), commands[static_cast<std::size_t>(3 + i)]);
  hint("voice", "VOICE SWITCH");
  // The same seven names in the same order as the rows of "cfg_labels.bmp", so slider 4 is "MUSIC"
  // in both.
  const char* sliders[] = {"WINDOW", "TEXT SPEED", "AUTO SPEED", "WAIT SPEED", "MUSIC", "EFFECTS", "VOICE"};
  for (int i = 0; i < 7; ++i) hint("slider" + std::to_string(i), sliders[i]);
}

}  // namespace demogen
