// The configuration screen: its pictures and its sound tests.
#include "demogen.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "demo_palette.h"

namespace demogen {

// The configuration screen: the four panels, the option buttons in five
// looks (each cell labelled with its option and look), the slider pictures,
// the explanation strips and the voice page with its twelve
// character switches.
void WriteConfigPictures() {
  namespace pal = demo_palette;
  const char* looks[] = {"", " OVER", " ON", " ON OVER", " OFF"};
  const char* shortLooks[] = {"", " O", " C", " CO", " X"};
  auto sheet = [&](const char* file, int sheetIndex, int cellW, int cellH, const std::vector<std::string>& names,
                   bool shortLabels = false) {
    std::vector<std::vector<std::string>> labels(5);
    for (int r = 0; r < 5; ++r)
      for (const std::string& n : names)
        labels[static_cast<std::size_t>(r)].push_back(n + (shortLabels ? shortLooks[r] : looks[r]));
    WriteGameFile(file, BmpBytes(PaletteGrid(cellW, cellH, static_cast<int>(names.size()), 5, labels,
                                             [sheetIndex](int c, int r) { return pal::ConfigCell(sheetIndex, c, r); })));
  };
  const char* panels[4] = {"DISPLAY", "TEXT", "CONTROL", "SOUND"};
  const int panelSizes[4][2] = {{520, 355}, {520, 240}, {520, 160}, {520, 400}};
  for (int i = 0; i < 4; ++i) {
    Picture panel(panelSizes[i][0], panelSizes[i][1], pal::kConfigPanels[i]);
    panel.Frame(0, 0, panel.width, panel.height, 2, 0xA0A0A0);
    DrawLabel(panel, panels[i], 8, 6, 200, 26, 2, 0xD0D0D0);
    WriteGameFile("obj\\h00" + std::to_string(i + 1) + "_000.bmp", BmpBytes(panel));
  }
  sheet("obj\\h000_000.bmp", pal::kConfigCommand, 110, 48, {"DEFAULT", "UNDO", "BACK"});
  sheet("obj\\h001_001.bmp", pal::kConfigDisplay, 104, 24,
        {"WINDOW", "FULL", "16 BIT", "32 BIT", "1280X720", "1024X576", "800X450", "1280X960", "1024X768", "800X600"});
  sheet("obj\\h001_002.bmp", pal::kConfigSwitch, 104, 24, {"YES", "NO"});
  sheet("obj\\h001_003.bmp", pal::kConfigStep, 30, 20, {"-", "+"}, true);
  sheet("obj\\h001_007.bmp", pal::kConfigStartUp, 300, 24, {"START-UP SCREEN"});
  sheet("obj\\h003_001.bmp", pal::kConfigControl, 104, 24,
        {"READ ONLY", "ALL", "HIDE", "SKIP", "CONFIG", "SAVE", "LOAD", "SPACE", "RETURN"});
  sheet("obj\\h004_001.bmp", pal::kConfigPreset, 104, 24, {"PRESET 1", "PRESET 2", "PRESET 3", "VOICES"});
  // Narrow: the volume read-outs start 30 pixels to its right.
  sheet("obj\\h004_003.bmp", pal::kConfigTest, 28, 24, {"T"}, true);
  std::vector<std::string> characters;
  for (int i = 0; i < 12; ++i) characters.push_back("CHARA " + std::to_string(i + 1));
  sheet("obj\\h005_001.bmp", pal::kConfigCharacter, 200, 150, characters);
  Picture page(1000, 560, pal::kConfigVoicePage);
  page.Frame(0, 0, 1000, 560, 4, 0xC0C0C0);
  DrawLabel(page, "VOICE PAGE", 0, 8, 1000, 44, 3, 0xE0E0E0);
  WriteGameFile("obj\\h005_000.bmp", BmpBytes(page));

  // Sliders: track, fill and the scale (marks every 40 pixels, clear
  // between them) 400 wide; the knob; digits 0 to 9.
  WriteGameFile("obj\\h001_010.bmp", BmpBytes(LabelledPlane(400, 12, "", pal::kConfigTrack)));
  WriteGameFile("obj\\h001_006.bmp", BmpBytes(Picture(400, 12, pal::kConfigFill)));
  {
    Picture scale(400, 12, pal::kConfigScaleMark);
    std::vector<std::uint8_t> alpha(scale.pixels.size(), 0);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 400; x += 40) alpha[static_cast<std::size_t>(y * 400 + x)] = 255;
    WriteTranslucent("obj\\h001_005.bmp", scale, alpha);
  }
  WriteGameFile("obj\\h001_004.bmp", BmpBytes(Picture(12, 24, pal::kConfigKnob)));
  // The read-outs use the save screen's digit sheet "obj\e002_002.bmp".

  // Explanations: one column each, labelled with its row.
  auto strip = [&](const char* file, int first, int count, int cellW) {
    Picture p(cellW * count, 24, 0);
    for (int c = 0; c < count; ++c) {
      p.Fill(c * cellW, 0, (c + 1) * cellW, 24, pal::ConfigHelp(first + c));
      DrawLabel(p, "ABOUT ROW " + std::to_string(first + c), c * cellW, 0, (c + 1) * cellW, 24, 2, 0xFFFFFF);
    }
    WriteGameFile(file, BmpBytes(p));
  };
  strip("obj\\h001_008.bmp", 0, 8, 240);
  strip("obj\\h002_001.bmp", 8, 3, 240);
  strip("obj\\h003_002.bmp", 11, 3, 240);
  strip("obj\\h004_002.bmp", 14, 7, 240);
  const std::vector<std::string> commands = {"ABOUT DEFAULT", "ABOUT UNDO", "ABOUT BACK"};
  WriteGameFile("obj\\h000_001.bmp", BmpBytes(PaletteGrid(120, 30, 3, 1, {commands}, [](int c, int) {
                  return pal::ConfigCommandHelp(c);
                })));
}

// The configuration screen's four sound tests, each of its own pitch (the
// music test is the sound room's track "bgm\bgm01.ogg").
void WriteConfigTones() {
  const struct {
    const char* name;
    double frequency;
  } tones[] = {{"se\\se_707.ogg", 1568.0}, {"voice\\zeb0_0000.ogg", 587.0}, {"voice\\zeb9_0002.ogg", 740.0}};
  for (const auto& t : tones) {
    const Bytes bytes = OggTone(t.frequency, 1.0);
    if (bytes.empty()) {
      std::fprintf(stderr, "demogen: cannot encode %s\n", t.name);
      g_Failed = true;
      continue;
    }
    WriteGameFile(t.name, bytes);
  }
}

}  // namespace demogen
